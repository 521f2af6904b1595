// KEX host interface: the natives a host program enters into the built-in table, and the roots it holds.
#pragma once

#include <cstdint>

#include "script/kex_memory.h"

// The built-in table has a fixed order: the host's first
// KEX_HOST_WORLD_COUNT natives (the world bindings), in the order of
// kex_host_native_names, then the language's own built-ins, then the
// host's other natives (SaveWorld, then the input and binding natives). Every name keeps its place whether or
// not a host gives it a function; a host name without one is entered as a
// declared function (value NIL).
constexpr int32_t KEX_HOST_NATIVE_COUNT = 21;
constexpr int32_t KEX_HOST_WORLD_COUNT = 13;
extern const char* const kex_host_native_names[KEX_HOST_NATIVE_COUNT];
// The host natives' places in kex_host_native_names, by which a host names
// the native it gives a function.
enum KexHostNative : int32_t {
  KEX_HOST_MOVETO,
  KEX_HOST_MOVE,
  KEX_HOST_ROTATE,
  KEX_HOST_GETTIME,
  KEX_HOST_SCHEDULETASK,
  KEX_HOST_DELETETASK,
  KEX_HOST_MOVECAMERA,
  KEX_HOST_TURNCAMERA,
  KEX_HOST_EVENTLOOP,
  KEX_HOST_REFRESHDISPLAY,
  KEX_HOST_GETAREA,
  KEX_HOST_POPMSG,
  KEX_HOST_GETKEY,
  KEX_HOST_SAVEWORLD,
  KEX_HOST_POLLKEY,
  KEX_HOST_GETMOUSE,
  KEX_HOST_GETSELECTED,
  KEX_HOST_PICKOBJECT,
  KEX_HOST_BINDKEY,
  KEX_HOST_BINDCONTROL,
  KEX_HOST_UNBIND,
};
static_assert(KEX_HOST_UNBIND + 1 == KEX_HOST_NATIVE_COUNT, "one place for every host native");

// Gives the host native of that name its function. Called before kex_start
// (kex_init_memory enters the table). False if the name is no host name.
bool kex_host_register(const char* name, KexNative function);
// The same by the native's place.
void kex_host_register(KexHostNative native, KexNative function);

// The host's collector roots: the collector calls marker (mark) after its
// own roots, and marker calls mark on every value the host holds outside
// the heap. Null (the default) means the host holds none.
typedef void (*KexRootMarker)(void (*mark)(KexValue* value));
void kex_host_set_root_marker(KexRootMarker marker);

// Calls the host's marker, if any, with mark (the collector's root visit).
void kex_host_mark_roots(void (*mark)(KexValue* value));

// What scripts may do beyond the script heap: run commands (system) and
// open files for writing outside the current directory tree (fopen). A
// host that runs scripts the user did not write narrows it; by default
// both are allowed. A refused call fails and says why on the error
// stream, followed by the host's note on how to allow it (when given).
struct KexPermissions {
  bool run_commands;
  bool write_anywhere;
  const char* how_to_allow;  // or null
};
void kex_host_set_permissions(const KexPermissions& permissions);
const KexPermissions& kex_host_permissions();

// The native's function for a host name, or null (kex_register_builtins).
KexNative kex_host_function(int32_t index);

// Results of a native (calling convention of the interpreter): the result
// replaces the callee slot and the arguments are popped; or the arguments
// are popped and the callee slot, the native itself, is the result.
inline void kex_give_result(int32_t argc, KexValue result) {
  kex_sp[argc] = result;
  kex_sp += argc;
}
inline void kex_give_itself(int32_t argc) { kex_sp += argc; }
