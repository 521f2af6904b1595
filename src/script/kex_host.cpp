// KEX host interface: the host's natives by name and its root marker.
#include "script/kex_host.h"

#include <cstring>

// Keeps what a host program hands the interpreter in file-wide tables and variables that the
// accessors read back. Both registration forms fill the same slot array, so these names must stay
// in KexHostNative order: "SaveWorld" is entry 13, as is KEX_HOST_SAVEWORLD.
const char* const kex_host_native_names[KEX_HOST_NATIVE_COUNT] = {
    "Moveto",     "Move",        "Rotate",         "GetTime", "ScheduleTask", "DeleteTask", "MoveCamera",
    "TurnCamera", "EventLoop",   "RefreshDisplay", "GetArea", "PopMsg",       "GetKey",     "SaveWorld",
    "PollKey",    "GetMouse",    "GetSelected",    "PickObject", "BindKey",   "BindControl", "Unbind",
};

// Static storage starts null, which marks a name without a function; registering again replaces
// the earlier one.
static KexNative host_functions[KEX_HOST_NATIVE_COUNT];
static KexRootMarker host_marker = nullptr;
static KexPermissions host_permissions = {true, true, nullptr};

bool kex_host_register(const char* name, KexNative function) {
  for (int32_t i = 0; i < KEX_HOST_NATIVE_COUNT; i++) {
    if (strcmp(kex_host_native_names[i], name) == 0) {
      host_functions[i] = function;
      return true;
    }
  }
  return false;
}

void kex_host_register(KexHostNative native, KexNative function) {
  // An out-of-range place is ignored without a report, unlike an unknown name, which returns
  // false.
  if (native >= 0 && native < KEX_HOST_NATIVE_COUNT) host_functions[native] = function;
}

KexNative kex_host_function(int32_t index) {
  return index >= 0 && index < KEX_HOST_NATIVE_COUNT ? host_functions[index] : nullptr;
}

void kex_host_set_root_marker(KexRootMarker marker) { host_marker = marker; }

void kex_host_mark_roots(void (*mark)(KexValue* value)) {
  if (host_marker != nullptr) host_marker(mark);
}

// The struct is copied but how_to_allow only as a pointer, so its text must outlive the setting.
void kex_host_set_permissions(const KexPermissions& permissions) { host_permissions = permissions; }

const KexPermissions& kex_host_permissions() { return host_permissions; }
