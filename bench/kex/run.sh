#!/usr/bin/env bash
# Times each benchmark program in KEX (talumen-kex) and in Lua 5.4 side by
# side, alternating the two run by run so that both see the same state of
# the machine: the best wall time of each, the ratio KEX/Lua, the largest
# peak resident size of each and its ratio. The empty program measures the
# start-up and the end of each alone.
# Usage: bench/kex/run.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-5}
lua=${LUA:-lua5.4}

if [ ! -x "$build/bin/talumen-kex" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALUMEN_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target talumen-kex >/dev/null
kex="$build/bin/talumen-kex"
command -v "$lua" >/dev/null || { echo "$lua is not installed"; exit 1; }
timefile=$(mktemp)
trap 'rm -f "$timefile"' EXIT

# One run: wall seconds and peak resident KB.
run_once() {
  local start end
  start=$EPOCHREALTIME
  /usr/bin/time -o "$timefile" -f "%M" "$@" >/dev/null 2>&1
  end=$EPOCHREALTIME
  echo "$(awk "BEGIN{printf \"%.4f\", $end - $start}") $(tail -1 "$timefile")"
}

printf "%-8s %9s %9s %7s %11s %11s %7s\n" program kex_s lua_s time peak_kex_KB peak_lua_KB memory
for p in empty fib loop string vector sends objects alloc; do
  k_out=$("$kex" "$here/$p.kex" 2>/dev/null); l_out=$("$lua" "$here/$p.lua")
  if [ "$k_out" != "$l_out" ]; then echo "$p: outputs differ: kex '$k_out' lua '$l_out'"; exit 1; fi
  kt=""; lt=""; km=0; lm=0
  for _ in $(seq "$runs"); do
    read -r t m < <(run_once "$kex" "$here/$p.kex")
    if [ -z "$kt" ] || awk "BEGIN{exit !($t < $kt)}"; then kt=$t; fi
    [ "$m" -gt "$km" ] && km=$m
    read -r t m < <(run_once "$lua" "$here/$p.lua")
    if [ -z "$lt" ] || awk "BEGIN{exit !($t < $lt)}"; then lt=$t; fi
    [ "$m" -gt "$lm" ] && lm=$m
  done
  tr=$(awk "BEGIN{ if ($lt > 0) printf \"%.2f\", $kt / $lt; else print \"-\" }")
  mr=$(awk "BEGIN{ if ($lm > 0) printf \"%.2f\", $km / $lm; else print \"-\" }")
  printf "%-8s %9s %9s %7s %11s %11s %7s\n" "$p" "$kt" "$lt" "$tr" "$km" "$lm" "$mr"
done
