#!/usr/bin/env bash
# Times the start and the end of the program beside `lua5.4 -e ''`, the
# start of a small interpreter: the headless demo world read, drawn and
# left by a key script that quits at once, the same with a world of no
# objects, and the program's --version alone. The two commands run in
# turn, run by run, so that both see the same state of the machine; each
# line gives the median wall and CPU milliseconds of both and the medians
# of the ratios taken pair by pair (at most 1.0: the program starts as
# fast as the interpreter).
# Usage: bench/startup/run.sh [BUILD_DIR] [RUNS]
# CPU=N pins every run to processor N (taskset), so that all run on one core.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-$root/build-bench}
runs=${2:-31}
lua=${LUA:-lua5.4}

if [ ! -x "$build/bin/talumen" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALUMEN_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target talumen vdmem >/dev/null
build=$(cd "$build" && pwd)
command -v "$lua" >/dev/null || { echo "$lua is not installed"; exit 1; }
pin=()
if [ -n "${CPU:-}" ]; then pin=(taskset -c "$CPU"); fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'videodev vdmem.tvd 14\n' >"$work/headless.cfg"
printf 'q y\n' >"$work/quit.keys"
printf 'start 0,500,-1000 0,0,0 3\n' >"$work/empty.wld"

# Alternates the two commands RUNS times (after one run of each that is not
# counted) and prints the medians. Wall time is read around each run; CPU
# time is the kernel's accounting of the finished process.
compare() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && TALUMEN_KEYS="$work/quit.keys" "${pin[@]}" python3 - "$runs" "$name" "$lua" "$@" <<'PY'
import os, statistics, subprocess, sys, time
runs, name, lua, program = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4:]
null = open(os.devnull, "w")
def once(command):
    start = time.perf_counter()
    p = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=null, stderr=null)
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit("%s: %s ended with status %d" % (name, " ".join(command), status))
    return wall, usage.ru_utime + usage.ru_stime
ours, theirs = [], []
once(program), once([lua, "-e", ""])
for _ in range(runs):
    ours.append(once(program))
    theirs.append(once([lua, "-e", ""]))
med = lambda xs: statistics.median(xs) * 1000
ratio = lambda i: statistics.median(a[i] / b[i] for a, b in zip(ours, theirs) if b[i] > 0)
print("%-9s %8.2f %8.2f %8.2f %8.2f %6.2f %6.2f" % (name, med([w for w, _ in ours]), med([w for w, _ in theirs]),
      med([c for _, c in ours]), med([c for _, c in theirs]), ratio(0), ratio(1)))
PY
  )
}

printf "%-9s %8s %8s %8s %8s %6s %6s\n" start wall_ms lua_ms cpu_ms lua_ms /wall /cpu
compare version "$work" "$build/bin/talumen" --version
compare empty "$work" "$build/bin/talumen" /C "$work/headless.cfg" "$work/empty.wld"
compare demo "$root/worlds" "$build/bin/talumen" /C "$work/headless.cfg" demo.wld
