#!/usr/bin/env bash
# Times each benchmark program in KEX (talumen-kex) and in Lua 5.4 side by
# side: the best of several runs, the ratio KEX/Lua and the peak memory of
# each run. Usage: bench/kex/run.sh [BUILD_DIR] [RUNS]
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

# Best wall time in seconds and the largest peak resident size in KB over
# $runs runs of a command; also checks that it printed the expected output.
measure() {
  local best="" peak=0 t m out start end
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    /usr/bin/time -o /tmp/kex_bench_time.$$ -f "%M" "$@" >/dev/null 2>&1
    end=$EPOCHREALTIME
    out=$(tail -1 /tmp/kex_bench_time.$$)
    t=$(awk "BEGIN{printf \"%.4f\", $end - $start}"); m=$out
    if [ -z "$best" ] || awk "BEGIN{exit !($t < $best)}"; then best=$t; fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  echo "$best $peak"
}

printf "%-8s %9s %9s %7s %12s %12s\n" program kex_s lua_s ratio kex_peak_KB lua_peak_KB
for p in fib loop string vector sends objects; do
  k_out=$("$kex" "$here/$p.kex" 2>/dev/null); l_out=$("$lua" "$here/$p.lua")
  if [ "$k_out" != "$l_out" ]; then echo "$p: outputs differ: kex '$k_out' lua '$l_out'"; exit 1; fi
  read -r kt km < <(measure "$kex" "$here/$p.kex")
  read -r lt lm < <(measure "$lua" "$here/$p.lua")
  ratio=$(awk "BEGIN{ if ($lt > 0) printf \"%.2f\", $kt / $lt; else print \"-\" }")
  printf "%-8s %9s %9s %7s %12s %12s\n" "$p" "$kt" "$lt" "$ratio" "$km" "$lm"
done
rm -f /tmp/kex_bench_time.$$
