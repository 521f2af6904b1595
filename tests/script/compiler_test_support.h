// Helpers of the compiler tests: compiling source text, reading back code vectors, capturing the console.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_memory.h"
#include "script/kex_scanner.h"

namespace kex_test {

// Source text served to the compiler one byte at a time.
struct TextSource {
  std::string text;
  size_t next = 0;
};

inline int read_text(void* handle) {
  TextSource* source = static_cast<TextSource*>(handle);
  if (source->next >= source->text.size()) return -1;
  return (unsigned char)source->text[source->next++];
}

// Starts the script system once per test program.
inline void start_script_system() {
  static bool started = false;
  if (!started) {
    kex_start();
    started = true;
  }
}

// Result of one compile: its success and what it wrote on the console.
struct CompileResult {
  bool ok;
  std::string console;
};

// Compiles source text with the console captured.
inline CompileResult compile_text(const std::string& text) {
  start_script_system();
  char* captured = nullptr;
  size_t captured_size = 0;
  FILE* stream = open_memstream(&captured, &captured_size);
  FILE* saved = kex_console_stream;
  kex_console_stream = stream;
  TextSource source{text};
  bool ok = kex_compile(read_text, &source);
  kex_console_stream = saved;
  fclose(stream);
  CompileResult result{ok, std::string(captured, captured_size)};
  free(captured);
  return result;
}

// The entry of a global name, or null.
inline KexEntry* global_entry(const char* name) { return kex_find_entry(&kex_symbols, name); }

// The class value of a class name, or null.
inline KexValue* class_value(const char* name) {
  KexEntry* entry = kex_find_entry(&kex_classes, name);
  return entry != nullptr ? &entry->value : nullptr;
}

// The code vector of a BYTECODE value, or null for any other value.
inline KexVector* code_vector(const KexValue& value) {
  return value.type == KEX_BYTECODE ? kex_as_vector(value) : nullptr;
}

// The bytecode of a code vector.
inline std::vector<int> code_bytes(const KexVector* code) {
  std::vector<int> bytes;
  const KexString* s = kex_as_string(code->values[0]);
  for (int i = 0; i < s->length; i++) bytes.push_back(s->bytes[i]);
  return bytes;
}

// A STRING value as std::string.
inline std::string string_text(const KexValue& value) {
  const KexString* s = kex_as_string(value);
  return std::string(reinterpret_cast<const char*>(s->bytes), (size_t)s->length);
}

// A short description of a literal: "int:5", "str:abc", "var:name",
// "var:Class::name", "class:Name", "nil", or "type:N".
inline std::string describe_literal(const KexValue& v) {
  switch (v.type) {
    case KEX_NIL: return "nil";
    case KEX_INTEGER: return "int:" + std::to_string(v.integer);
    case KEX_STRING: return "str:" + string_text(v);
    case KEX_CLASS: return "class:" + string_text(kex_as_class(v)->name);
    case KEX_VAR: {
      const KexEntry* e = kex_as_entry(v);
      std::string owner;
      const KexValue& o = kex_as_dictionary(e->dictionary)->owner;
      if (o.type == KEX_CLASS) owner = string_text(kex_as_class(o)->name) + "::";
      return "var:" + owner + string_text(e->key);
    }
    default: return "type:" + std::to_string(v.type);
  }
}

// Descriptions of the literals of a code vector from element 3 on.
inline std::vector<std::string> code_literals(const KexVector* code) {
  std::vector<std::string> literals;
  // The last element is the line table, not a literal.
  for (int i = 3; i < code->count - 1; i++) literals.push_back(describe_literal(code->values[i]));
  return literals;
}

// Bytes as hexadecimal text, for readable failure messages.
inline std::string hex(const std::vector<int>& bytes) {
  std::string text;
  char b[4];
  for (int x : bytes) {
    snprintf(b, sizeof b, "%02x ", x);
    text += b;
  }
  return text;
}

}  // namespace kex_test
