#!/usr/bin/env bash
# The script heap under growing live data: a chain of N objects all kept
# alive (heap.kex), for N = 100,000, 1,000,000 and 4,000,000. Prints the
# time per object made and the peak resident bytes per live object, both
# over an empty run of the same program; allocation is amortised constant
# time when the time per object stays flat as N grows.
# Usage: bench/kex/heap.sh [BUILD_DIR] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-3}
if [ ! -x "$build/bin/talumen-kex" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALUMEN_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target talumen-kex >/dev/null
kex="$build/bin/talumen-kex"
timefile=$(mktemp)
trap 'rm -f "$timefile"' EXIT

# Best wall seconds and peak resident KB of RUNS runs for N objects.
measure() {
  local best="" peak=0 start end kb
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    /usr/bin/time -o "$timefile" -f "%M" "$kex" "$here/heap.kex" "$1" >/dev/null 2>&1
    end=$EPOCHREALTIME
    kb=$(tail -1 "$timefile")
    best=$(awk -v b="$best" -v t="$(awk "BEGIN{print $end - $start}")" 'BEGIN{print (b == "" || t < b) ? t : b}')
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $peak"
}

read -r base_s base_kb < <(measure 0)
printf '%10s %14s %18s\n' objects "ns per object" "bytes per object"
for n in 100000 1000000 4000000; do
  read -r s kb < <(measure "$n")
  awk -v n="$n" -v s="$s" -v b="$base_s" -v kb="$kb" -v bkb="$base_kb" \
    'BEGIN{printf "%10d %14.1f %18.1f\n", n, (s - b) * 1e9 / n, (kb - bkb) * 1024 / n}'
done
