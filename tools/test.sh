#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the suite with
# warnings as errors, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and each fuzz target briefly.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${TALUMEN_TEST_DIR:-$here/build-test}
fuzz_seconds=${TALUMEN_FUZZ_SECONDS:-20}
jobs=$(nproc)

"$here/tools/setup.sh"

echo "== build and test"
"$here/tools/build.sh" "$out/plain" -DTALUMEN_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd "$out/plain" && ctest --output-on-failure -j "$jobs")

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
"$here/tools/build.sh" "$out/sanitize" -DTALUMEN_WERROR=ON -DTALUMEN_SANITIZE=ON -DTALUMEN_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
(cd "$out/sanitize" && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j "$jobs")

echo "== fuzz targets, ${fuzz_seconds}s each"
"$here/tools/build.sh" "$out/fuzz" -DTALUMEN_WERROR=ON -DTALUMEN_FUZZ=ON -DTALUMEN_SANITIZE=ON \
  -DTALUMEN_TESTS=OFF -DTALUMEN_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
shopt -s nullglob
for f in "$out"/fuzz/bin/*_fuzz; do
  name=$(basename "$f")
  corpus="$out/fuzz/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$here/tests/fuzz/seeds/$name" ] && seeds=("$here/tests/fuzz/seeds/$name")
  echo "-- $name"
  if ! (cd "$out/fuzz" && ASAN_OPTIONS=detect_leaks=0 "$f" -max_total_time="$fuzz_seconds" -timeout=10 \
          -rss_limit_mb=2048 "$corpus" "${seeds[@]}" >"$out/fuzz/$name.log" 2>&1); then
    tail -n 40 "$out/fuzz/$name.log"; echo "fuzz target $name failed"; exit 1
  fi
  tail -n 2 "$out/fuzz/$name.log"
done
echo "== all tests passed"
