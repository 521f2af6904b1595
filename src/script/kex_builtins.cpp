// KEX built-in functions of the language itself and value printing.
#include "script/kex_builtins.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <sys/wait.h>

#include "platform/host_files.h"
#include "script/kex_driver.h"
#include "script/kex_host.h"
#include "script/kex_interp.h"

KexArguments kex_arguments = {0, nullptr};

void kex_check_argc(int32_t actual, int32_t expected) {
  if (actual < expected) kex_error("Too few arguments");
  if (actual > expected) kex_error("Too many arguments");
}

int32_t kex_integer_argument(int32_t k) {
  kex_check_type(k, KEX_INTEGER);
  return kex_sp[k].integer;
}

// --- printing --------------------------------------------------------------

// The stream of a FILE value that is still open, or null.
static KexFile* open_stream(const KexValue* stream) {
  if (stream->type != KEX_FILE) return nullptr;
  KexFile* f = kex_as_file(*stream);
  return f->handle != nullptr ? f : nullptr;
}

void kex_print_value(const KexValue* stream, int quote, const KexValue* value) {
  char text[200];
  char name[51];
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->block));
  switch (value->type) {
    case KEX_NIL: snprintf(text, sizeof text, "nil"); break;
    case KEX_CLASS:
      snprintf(text, sizeof text, "#<Class-%s>", kex_string_to_c(name, sizeof name, &kex_as_class(*value)->name));
      break;
    case KEX_OBJECT: snprintf(text, sizeof text, "#<Object-%lx>", static_cast<unsigned long>(address)); break;
    case KEX_VECTOR: snprintf(text, sizeof text, "#<Vector-%lx>", static_cast<unsigned long>(address)); break;
    case KEX_INTEGER: snprintf(text, sizeof text, "%ld", static_cast<long>(value->integer)); break;
    case KEX_STRING: {
      KexFile* f = open_stream(stream);
      if (f == nullptr) return;
      const KexString* s = kex_as_string(*value);
      if (quote) f->ops->putc('"', f->handle);
      for (int32_t i = 0; i < s->length; i++) f->ops->putc(s->bytes[i], f->handle);
      if (quote) f->ops->putc('"', f->handle);
      return;
    }
    case KEX_BYTECODE: snprintf(text, sizeof text, "#<Bytecode-%lx>", static_cast<unsigned long>(address)); break;
    case KEX_CODE:
      snprintf(text, sizeof text, "#<Code-%lx>",
               static_cast<unsigned long>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(value->code))));
      break;
    case KEX_VAR: {
      const KexEntry* e = kex_as_entry(*value);
      const KexValue owner = kex_as_dictionary(e->dictionary)->owner;
      text[0] = 0;
      if (owner.type == KEX_CLASS)
        snprintf(text, sizeof text, "%s::", kex_string_to_c(name, sizeof name, &kex_as_class(owner)->name));
      size_t used = strlen(text);
      kex_string_to_c(text + used, static_cast<int32_t>(sizeof text - used), &e->key);
      break;
    }
    case KEX_FILE: snprintf(text, sizeof text, "#<Stream-%lx>", static_cast<unsigned long>(address)); break;
    default: kex_error("Undefined type: %d", value->type);
  }
  KexFile* f = open_stream(stream);
  if (f != nullptr) f->ops->puts(text, f->handle);
}

// --- built-ins --------------------------------------------------------------

static void builtin_typeof(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_give_result(argc, kex_integer(kex_sp[0].type));
}

static void builtin_gc(int32_t argc) {
  kex_check_argc(argc, 0);
  kex_collect();
  kex_give_result(argc, kex_nil());
}

// newvector (n) and newstring (n): n is the low 16 bits of the integer; a
// negative count is reported ("Bad size: %d") by the constructor.
static void builtin_newvector(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t n = static_cast<int16_t>(kex_integer_argument(0));
  KexVector* v = kex_new_vector(n);
  kex_give_result(argc, kex_ref(KEX_VECTOR, v));
}

static void builtin_newstring(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t n = static_cast<int16_t>(kex_integer_argument(0));
  KexString* s = kex_new_string(n);
  kex_give_result(argc, kex_ref(KEX_STRING, s));
}

static void builtin_sizeof(int32_t argc) {
  kex_check_argc(argc, 1);
  if (kex_sp[0].type == KEX_VECTOR) kex_give_result(argc, kex_integer(kex_as_vector(kex_sp[0])->count));
  else if (kex_sp[0].type == KEX_STRING) kex_give_result(argc, kex_integer(kex_as_string(kex_sp[0])->length));
  else kex_give_itself(argc);
}

// --- the host's permissions --------------------------------------------------

// Says on the error stream why a call was refused, with the host's note.
static void report_refusal(const char* call, const char* what, const char* reason) {
  const char* how = kex_host_permissions().how_to_allow;
  fprintf(stderr, "KEX: %s(\"%s\") refused: %s%s%s\n", call, what, reason, how ? "; " : "", how ? how : "");
}

// True when the path (as it will be opened) lies in the current directory
// tree once every link on its way is followed. A link at the end that leads
// nowhere counts as outside: writing through it would create its target.
static bool inside_current_tree(const char* path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path cwd = fs::canonical(fs::current_path(ec), ec);
  if (ec) return false;
  fs::path p = fs::path(path).is_absolute() ? fs::path(path) : cwd / path;
  fs::file_status link = fs::symlink_status(p, ec);
  if (fs::is_symlink(link) && !fs::exists(p, ec)) return false;
  fs::path full = fs::weakly_canonical(p, ec);
  if (ec) return false;
  fs::path rel = full.lexically_relative(cwd);
  return !rel.empty() && *rel.begin() != "..";
}

// May the script open this file with this mode? Reading always; writing
// (w, a or +) outside the current directory tree only when the host allows.
static bool write_permitted(const char* path, const char* name, const char* mode) {
  bool writes = strpbrk(mode, "wa+") != nullptr;
  if (!writes || kex_host_permissions().write_anywhere || inside_current_tree(path)) return true;
  report_refusal("fopen", name, "writing outside the current directory is not allowed");
  return false;
}

// May the script run a command?
static bool command_permitted(const char* command) {
  if (kex_host_permissions().run_commands) return true;
  report_refusal("system", command, "running commands is not allowed");
  return false;
}

// --- streams -------------------------------------------------------------

// The whole text of a STRING for the system: a text longer than limit
// bytes, or one holding a zero byte, is refused with an error, never cut,
// since a cut name or command would reach another file or run another
// command.
static std::string whole_text(const KexValue* value, size_t limit, const char* too_long, const char* zero_byte) {
  const KexString* s = kex_as_string(*value);
  size_t length = static_cast<size_t>(s->length);
  if (length > limit) kex_error("%s", too_long);
  if (std::memchr(s->bytes, 0, length) != nullptr) kex_error("%s", zero_byte);
  return std::string(reinterpret_cast<const char*>(s->bytes), length);
}

// fopen (name, mode): a FILE, or NIL when the file cannot be opened or the
// host does not allow writing there.
static void builtin_fopen(int32_t argc) {
  kex_check_argc(argc, 2);
  kex_check_type(0, KEX_STRING);
  kex_check_type(1, KEX_STRING);
  std::string whole_name = whole_text(&kex_sp[1], HOST_NAME_MAX_BYTES, "File name too long", "Zero byte in file name");
  const char* name = whole_name.c_str();
  char mode[10];
  kex_string_to_c(mode, sizeof mode, &kex_sp[0]);
  // Names may be written DOS-style: reading finds the file as the platform
  // resolves such names; writing creates it under the name as given.
  FILE* f = nullptr;
  if (mode[0] == 'r') {
    char path[HOST_NAME_MAX_BYTES + 1];
    if (resolve_read_name(name, path, sizeof path) && write_permitted(path, name, mode)) f = fopen(path, mode);
  } else {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    if (write_permitted(path.c_str(), name, mode)) f = open_for_writing(name, mode);
  }
  if (f == nullptr) {
    kex_give_result(argc, kex_nil());
    return;
  }
  // A stream whose block cannot be made is closed again, not lost.
  KexFile* file;
  try {
    file = kex_new_file(&kex_file_ops, f);
  } catch (const KexUnwind&) {
    fclose(f);
    throw;
  }
  kex_give_result(argc, kex_ref(KEX_FILE, file));
}

// fclose (file): closes the stream once; a stream already closed gives -1
// and is not touched again.
static void builtin_fclose(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_FILE);
  KexFile* f = kex_as_file(kex_sp[0]);
  int result = -1;
  if (f->handle != nullptr) {
    void* handle = f->handle;
    f->handle = nullptr;
    result = f->ops->close(handle);
  }
  kex_give_result(argc, kex_integer(result));
}

// getc (file): the next byte, or -1 at the end of the file or on a closed
// stream.
static void builtin_getc(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_FILE);
  KexFile* f = kex_as_file(kex_sp[0]);
  int c = f->handle != nullptr ? f->ops->getc(f->handle) : -1;
  kex_give_result(argc, kex_integer(c));
}

// putc (byte, file): writes the low byte; -1 on a closed stream.
static void builtin_putc(int32_t argc) {
  kex_check_argc(argc, 2);
  kex_check_type(0, KEX_FILE);
  kex_check_type(1, KEX_INTEGER);
  KexFile* f = kex_as_file(kex_sp[0]);
  int result = f->handle != nullptr ? f->ops->putc(kex_sp[1].integer & 0xff, f->handle) : -1;
  kex_give_result(argc, kex_integer(result));
}

// True when the value is a STRING holding a line end.
static bool ends_a_line(const KexValue& v) {
  if (v.type != KEX_STRING) return false;
  const KexString* s = kex_as_string(v);
  return memchr(s->bytes, '\n', static_cast<size_t>(s->length)) != nullptr;
}

// print goes out line by line wherever the output goes: a file stream
// (a pipe or a file is fully buffered) is flushed after every line end.
static void builtin_print(int32_t argc) {
  bool line_ended = false;
  for (int32_t k = argc - 1; k >= 0; k--) {
    kex_print_value(&kex_stdout, 0, &kex_sp[k]);
    line_ended = line_ended || ends_a_line(kex_sp[k]);
  }
  if (line_ended && kex_stdout.type == KEX_FILE) {
    KexFile* f = kex_as_file(kex_stdout);
    if (f->ops == &kex_file_ops && f->handle != nullptr) fflush(static_cast<FILE*>(f->handle));
  }
  kex_give_result(argc, kex_nil());
}

static void builtin_getarg(int32_t argc) {
  kex_check_argc(argc, 1);
  int32_t n = static_cast<int16_t>(kex_integer_argument(0));
  if (n < 0 || n >= kex_arguments.count) {
    kex_give_result(argc, kex_nil());
    return;
  }
  KexString* s = kex_string_from_c(kex_arguments.texts[n]);
  kex_give_result(argc, kex_ref(KEX_STRING, s));
}

// system (command): runs the whole command through the command interpreter
// (/bin/sh -c); running the script's own command is the job of this
// built-in. Output written so far is flushed first so that it comes before
// the command's.
static void builtin_system(int32_t argc) {
  kex_check_argc(argc, 1);
  kex_check_type(0, KEX_STRING);
  std::string command = whole_text(&kex_sp[0], HOST_COMMAND_MAX_BYTES, "Command too long", "Zero byte in command");
  if (!command_permitted(command.c_str())) {
    kex_give_result(argc, kex_integer(-1));
    return;
  }
  fflush(nullptr);
  int status = system(command.c_str());
  // The result is the command's exit code, as the command interpreter
  // reports it; -1 when it could not run or did not exit normally.
  int result = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  kex_give_result(argc, kex_integer(result));
}

// The language's own built-ins in their registration order; they follow
// the host's natives in the built-in table.
struct BuiltinRow {
  const char* name;
  KexNative function;
};
static const BuiltinRow builtin_table[] = {
    {"typeof", builtin_typeof},
    {"gc", builtin_gc},
    {"newvector", builtin_newvector},
    {"newstring", builtin_newstring},
    {"sizeof", builtin_sizeof},
    {"fopen", builtin_fopen},
    {"fclose", builtin_fclose},
    {"getc", builtin_getc},
    {"putc", builtin_putc},
    {"print", builtin_print},
    {"getarg", builtin_getarg},
    {"system", builtin_system},
};

// Enters one built-in: a CODE value, or NIL for a host name without a
// function.
static void enter_builtin(const char* name, KexNative function) {
  KexEntry* e = kex_add_entry(&kex_symbols, name, KIND_FUNCTION);
  KexValue code = kex_nil();
  if (function != nullptr) {
    code.type = KEX_CODE;
    code.code = function;
  }
  e->value = code;
}

void kex_register_builtins() {
  for (int32_t i = 0; i < KEX_HOST_WORLD_COUNT; i++) enter_builtin(kex_host_native_names[i], kex_host_function(i));
  for (const BuiltinRow& row : builtin_table) enter_builtin(row.name, row.function);
  for (int32_t i = KEX_HOST_WORLD_COUNT; i < KEX_HOST_NATIVE_COUNT; i++)
    enter_builtin(kex_host_native_names[i], kex_host_function(i));
}
