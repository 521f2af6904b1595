#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the suite with
# warnings as errors, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the suite and each fuzz target briefly in
# a tree built with clang and the same sanitizers (clang's warnings and its
# bounds checks see what GCC's miss). Every stage runs; the script fails at
# the end if any stage failed.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${TALUMEN_TEST_DIR:-$here/build-test}
fuzz_seconds=${TALUMEN_FUZZ_SECONDS:-20}
jobs=$(nproc)
failed=()

"$here/tools/setup.sh" || exit 1

echo "== layers"
python3 "$here/tools/check_layers.py" || failed+=("layers")

echo "== build and test"
if "$here/tools/build.sh" "$out/plain" -DTALUMEN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo; then
  (cd "$out/plain" && ctest --output-on-failure -j "$jobs") || failed+=("tests")
else
  failed+=("build")
fi

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
# Leak detection is on: tests release what they build, and the programs
# free the world at exit and run the leak check there.
if "$here/tools/build.sh" "$out/sanitize" -DTALUMEN_WERROR=ON -DTALUMEN_SANITIZE=ON -DTALUMEN_BENCH=OFF \
     -DCMAKE_BUILD_TYPE=Debug; then
  (cd "$out/sanitize" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs") || failed+=("sanitizer tests")
else
  failed+=("sanitizer build")
fi

echo "== clang build, its tests and fuzz targets, ${fuzz_seconds}s each"
if "$here/tools/build.sh" "$out/fuzz" -DTALUMEN_WERROR=ON -DTALUMEN_FUZZ=ON -DTALUMEN_SANITIZE=ON \
     -DTALUMEN_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++; then
  (cd "$out/fuzz" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
     ctest --output-on-failure -j "$jobs") || failed+=("clang tests")
  shopt -s nullglob
  targets=("$out"/fuzz/bin/*_fuzz)
  # A fuzz stage that ran nothing would pass by saying nothing.
  [ ${#targets[@]} -ne 0 ] || failed+=("fuzz: no target was built")
  for f in "${targets[@]}"; do
    name=$(basename "$f")
    corpus="$out/fuzz/corpus/$name"
    mkdir -p "$corpus"
    seeds=()
    [ -d "$here/tests/fuzz/seeds/$name" ] && seeds=("$here/tests/fuzz/seeds/$name")
    # The mesh library asks for many gigabytes on some damaged files before
    # it gives up, and crashes inside its own readers on others (a program
    # that calls the library alone crashes on them the same way): that
    # target fuzzes in a child process whose running out of memory or
    # crashing is passed over; its seeds are then read once more in one
    # plain run, where any crash or sanitizer report fails.
    extra=()
    [ "$name" = mesh_fuzz ] && extra=(-fork=1 -ignore_ooms=1 -ignore_crashes=1)
    echo "-- $name"
    if (cd "$out/fuzz" && ASAN_OPTIONS=detect_leaks=1 "$f" -max_total_time="$fuzz_seconds" -timeout=10 \
          -rss_limit_mb=2048 "${extra[@]}" "$corpus" "${seeds[@]}" >"$out/fuzz/$name.log" 2>&1) &&
       { [ "$name" != mesh_fuzz ] || (cd "$out/fuzz" && ASAN_OPTIONS=detect_leaks=1 "$f" -runs=0 -timeout=10 \
          -rss_limit_mb=2048 "${seeds[@]}" >>"$out/fuzz/$name.log" 2>&1); }; then
      tail -n 2 "$out/fuzz/$name.log"
    else
      tail -n 40 "$out/fuzz/$name.log"
      failed+=("fuzz $name")
    fi
  done
else
  failed+=("clang build")
fi

if [ ${#failed[@]} -ne 0 ]; then
  printf '== failed: %s\n' "${failed[@]}"
  exit 1
fi
echo "== all tests passed"
