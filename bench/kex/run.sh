#!/usr/bin/env bash
# Times each benchmark program in KEX (talumen-kex), in Lua 5.4 and, when
# it is installed, in LuaJIT's interpreter (luajit -joff), alternating the
# runners run by run so that all see the same state of the machine: the
# median CPU time of each, the ratios KEX/Lua and KEX/LuaJIT, the largest
# peak resident size of each and the ratios of those. The empty program
# measures the start-up and the end of each alone. A program that LuaJIT
# cannot run as written (it has no integer bit operators) has a version of
# its own, NAME.luajit.lua, that computes the same result.
# Usage: bench/kex/run.sh [BUILD_DIR] [RUNS]
# CPU=N pins every run to processor N (taskset), so that all run on one core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-5}
lua=${LUA:-lua5.4}
luajit=${LUAJIT:-luajit}

if [ ! -x "$build/bin/talumen-kex" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTALUMEN_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target talumen-kex >/dev/null
kex="$build/bin/talumen-kex"
command -v "$lua" >/dev/null || { echo "$lua is not installed"; exit 1; }
have_jit=0
command -v "$luajit" >/dev/null && have_jit=1
pin=()
if [ -n "${CPU:-}" ]; then pin=(taskset -c "$CPU"); fi
timefile=$(mktemp)
trap 'rm -f "$timefile"' EXIT

# One run: CPU seconds (user and system, from the kernel's accounting of
# the finished process and what it waited for, to the microsecond) and the
# peak resident KB that /usr/bin/time reports for the program. CPU time is
# what a run costs on its core even when other work shares the machine.
run_once() {
  "${pin[@]}" python3 -c '
import os, subprocess, sys
null = open(os.devnull, "w")
p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", sys.argv[1]] + sys.argv[2:], stdout=null, stderr=null)
_, _, r = os.wait4(p.pid, 0)
print("%.4f %s" % (r.ru_utime + r.ru_stime, open(sys.argv[1]).read().split()[-1]))' "$timefile" "$@"
}

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
ratio() { awk "BEGIN{ if ($2 > 0) printf \"%.2f\", $1 / $2; else print \"-\" }"; }

if [ "$have_jit" = 1 ]; then
  printf "%-8s %8s %8s %8s %6s %6s %9s %9s %9s %6s %6s\n" program kex_s lua_s jit_s /lua /jit \
    kex_KB lua_KB jit_KB /lua /jit
else
  printf "%-8s %8s %8s %6s %9s %9s %6s\n" program kex_s lua_s /lua kex_KB lua_KB /lua
fi
for p in empty fib loop string vector sends objects alloc; do
  jit_program="$here/$p.lua"
  [ -f "$here/$p.luajit.lua" ] && jit_program="$here/$p.luajit.lua"
  k_out=$("$kex" "$here/$p.kex" 2>/dev/null); l_out=$("$lua" "$here/$p.lua")
  if [ "$k_out" != "$l_out" ]; then echo "$p: outputs differ: kex '$k_out' lua '$l_out'"; exit 1; fi
  if [ "$have_jit" = 1 ]; then
    j_out=$("$luajit" -joff "$jit_program")
    if [ "$k_out" != "$j_out" ]; then echo "$p: outputs differ: kex '$k_out' luajit '$j_out'"; exit 1; fi
  fi
  kt=(); lt=(); jt=(); km=0; lm=0; jm=0
  for _ in $(seq "$runs"); do
    read -r t m < <(run_once "$kex" "$here/$p.kex"); kt+=("$t"); [ "$m" -gt "$km" ] && km=$m
    read -r t m < <(run_once "$lua" "$here/$p.lua"); lt+=("$t"); [ "$m" -gt "$lm" ] && lm=$m
    if [ "$have_jit" = 1 ]; then
      read -r t m < <(run_once "$luajit" -joff "$jit_program"); jt+=("$t"); [ "$m" -gt "$jm" ] && jm=$m
    fi
  done
  k=$(median "${kt[@]}"); l=$(median "${lt[@]}")
  if [ "$have_jit" = 1 ]; then
    j=$(median "${jt[@]}")
    printf "%-8s %8s %8s %8s %6s %6s %9s %9s %9s %6s %6s\n" "$p" "$k" "$l" "$j" "$(ratio "$k" "$l")" \
      "$(ratio "$k" "$j")" "$km" "$lm" "$jm" "$(ratio "$km" "$lm")" "$(ratio "$km" "$jm")"
  else
    printf "%-8s %8s %8s %6s %9s %9s %6s\n" "$p" "$k" "$l" "$(ratio "$k" "$l")" "$km" "$lm" "$(ratio "$km" "$lm")"
  fi
done
