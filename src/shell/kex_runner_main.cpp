// talumen-kex: compiles one KEX file and runs its main, with the world bindings entered and the diagnostic log on the error stream.
#include <cstdio>
#include <cstring>

#include "script/kex_builtins.h"
#include "script/kex_driver.h"
#include "script/kex_host.h"
#include "script/kex_interp.h"
#include "platform/log.h"
#include "shell/script_bindings.h"

int main(int argc, char** argv) {
  if (argc < 2 || strcmp(argv[1], "--help") == 0) {
    fprintf(stderr, "usage: talumen-kex FILE.kex [ARG...]\n");
    return argc < 2 ? 1 : 0;
  }
  // The diagnostic log of the runner is always the error stream.
  log_open();
  if (log_stream != stderr) {
    if (log_stream != nullptr && log_stream != stdout) fclose(log_stream);
    log_stream = stderr;
  }
  log_flush_each = 1;
  kex_arguments.count = argc - 2;
  kex_arguments.texts = argv + 2;
  // The user runs this script on purpose: it may run commands and write
  // anywhere.
  kex_host_set_permissions({true, true, nullptr});
  register_script_bindings();
  kex_start();
  kex_compile_file(argv[1]);
  bool ran = kex_call_function("main");
  fflush(stdout);
  if (!ran) fputs("KEX: Error executing main\n", stderr);
  return ran ? 0 : 1;
}
