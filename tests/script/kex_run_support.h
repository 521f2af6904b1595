// Helpers of the interpreter, built-in, collector and driver tests: compiling and running KEX text with its output captured, temporary source files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "script/kex_compiler.h"
#include "script/kex_driver.h"
#include "script/kex_interp.h"
#include "script/kex_memory.h"
#include "platform/log.h"

namespace kex_runtest {

// A text stream in memory; text() is what was written so far.
struct MemoryStream {
  char* data = nullptr;
  size_t size = 0;
  FILE* stream = nullptr;
  MemoryStream() { stream = open_memstream(&data, &size); }
  ~MemoryStream() {
    if (stream != nullptr) fclose(stream);
    free(data);
  }
  std::string text() {
    fflush(stream);
    return std::string(data, size);
  }
};

// Source text served one byte at a time.
struct Source {
  std::string text;
  size_t next = 0;
};

inline int read_source(void* handle) {
  Source* s = static_cast<Source*>(handle);
  if (s->next >= s->text.size()) return -1;
  return static_cast<unsigned char>(s->text[s->next++]);
}

// What a compile and a run of main left behind.
struct RunResult {
  bool compiled = false;
  bool ran = false;
  std::string output;   // what print wrote
  std::string log;      // the diagnostic log: errors and notes
  std::string console;  // the console error stream: compile errors
};

// Routes print, the log and the console into memory for its lifetime.
struct Capture {
  MemoryStream out, log, console;
  FILE* saved_log = nullptr;
  FILE* saved_console = nullptr;
  Capture() {
    release(&kex_stdout);
    release(&kex_stderr);
    log_open();
    saved_log = log_stream;
    log_stream = log.stream;
    saved_console = kex_console_stream;
    kex_console_stream = console.stream;
    bind("stdout", &kex_stdout, out.stream);
    bind("stderr", &kex_stderr, console.stream);
  }
  ~Capture() {
    // The capture's FILE blocks must not close the memory streams later.
    release(&kex_stdout);
    release(&kex_stderr);
    bind("stdout", &kex_stdout, stdout);
    bind("stderr", &kex_stderr, stderr);
    log_stream = saved_log;
    kex_console_stream = saved_console;
  }
  // Points a stream root and the global variable of the same name at a new
  // FILE block for stream.
  static void bind(const char* name, KexValue* root, FILE* stream) {
    KexFile* f = kex_new_file(&kex_file_ops, stream);
    *root = kex_ref(KEX_FILE, f);
    KexEntry* e = kex_find_entry(&kex_symbols, name);
    if (e != nullptr) e->value = *root;
  }
  static void release(KexValue* root) {
    if (root->type == KEX_FILE) kex_as_file(*root)->handle = nullptr;
  }
};

// Starts the script system afresh (heap, stack, dictionaries, compiler).
inline void fresh_start() { kex_start(); }

// Starts the script system once for tests that share it.
inline void shared_start() {
  static bool started = false;
  if (!started) {
    kex_start();
    started = true;
  }
}

// Compiles the text; returns the compile's success.
inline bool compile_source(const std::string& text) {
  Source s{text};
  return kex_compile(read_source, &s);
}

// Compiles the text and, if that worked, calls main.
inline RunResult run_program(const std::string& text, const char* entry = "main") {
  RunResult r;
  {
    Capture c;
    r.compiled = compile_source(text);
    if (r.compiled) r.ran = kex_call_function(entry);
    r.output = c.out.text();
    r.log = c.log.text();
    r.console = c.console.text();
  }
  return r;
}

// The lines of the log that are errors or notes of a run (compile notes of
// functions and classes dropped), for comparing with expected texts.
inline std::string run_log(const std::string& log) {
  std::string kept, line;
  for (size_t i = 0; i < log.size(); i++) {
    line += log[i];
    if (log[i] == '\n' || i + 1 == log.size()) {
      bool compile_note = line.rfind("[ Function '", 0) == 0 || line.rfind("[ Class '", 0) == 0 ||
                          line.rfind("[ Member function '", 0) == 0;
      if (!compile_note) kept += line;
      line.clear();
    }
  }
  return kept;
}

// One small program with what it must print, whether main runs to its end,
// and the run-time notes and errors it logs (compile notes dropped).
struct ProgramCase {
  const char* name;
  const char* source;  // must define main
  const char* output;  // what print wrote
  bool ran;            // main ran to its end
  const char* log;     // run-time notes and errors
};

// Runs each program with the fused steps and, with the trace on, one
// instruction at a time: both must give the expected output and log.
inline void check_programs(const std::vector<ProgramCase>& cases) {
  shared_start();
  for (const ProgramCase& c : cases) {
    for (int traced = 0; traced < 2; traced++) {
      kex_execution_trace = traced;
      RunResult r = run_program(c.source);
      kex_execution_trace = 0;
      ASSERT_TRUE(r.compiled) << c.name << "\n" << r.console << r.log;
      EXPECT_EQ(r.output, c.output) << c.name << (traced ? " (traced)" : "");
      EXPECT_EQ(r.ran, c.ran) << c.name << (traced ? " (traced)" : "");
      EXPECT_EQ(run_log(r.log), c.log) << c.name << (traced ? " (traced)" : "");
    }
  }
}

// A temporary file holding text; removed at the end.
struct TempFile {
  std::string path;
  explicit TempFile(const std::string& text) {
    char name[] = "/tmp/kex_driver_XXXXXX.kex";
    int fd = mkstemps(name, 4);
    path = name;
    if (fd >= 0) {
      if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) path.clear();
      close(fd);
    }
  }
  ~TempFile() { remove(path.c_str()); }
};

}  // namespace kex_runtest
