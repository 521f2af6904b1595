#!/usr/bin/env bash
# Builds tools/xvfb_check against a build tree and runs it on a window
# driver under Xvfb: screenshot in $OUT/shot.png, typed keys echoed.
#   tools/xvfb_check.sh BUILD_DIR [vd256.tvd|vd16.tvd]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$1
driver=${2:-vd256.tvd}
out=${OUT:-/tmp/talumen-xvfb}
mkdir -p "$out"
cmake --build "$build" --target talumen_platform talumen_drivers >/dev/null
g++ -std=c++20 -O1 -I"$here/src" -I"$here/drivers" "$here/tools/xvfb_check.cpp" \
  "$build/src/platform/libtalumen_platform.a" -ldl -lpthread -o "$out/xvfb_check"
Xvfb :99 -screen 0 ${SCREEN:-1024x768x24} >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=:99
# A window manager, when one is installed, so that full screen can be seen.
wm=
if command -v evilwm >/dev/null; then evilwm >/dev/null 2>&1 & wm=$!; fi
trap 'kill $xvfb ${wm} 2>/dev/null' EXIT
"$out/xvfb_check" "$build/bin/$driver" 20 >"$out/keys.txt" &
prog=$!
for _ in $(seq 50); do grep -q ready "$out/keys.txt" 2>/dev/null && break; sleep 0.1; done
sleep 0.5
import -window root "$out/shot.png"
win=$(xdotool search --name Talumen | head -1)
xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win"
xdotool key --window "$win" a shift+a Up shift+Up ctrl+Left ctrl+Right ctrl+Prior ctrl+Next \
  ctrl+Home ctrl+End Return Escape F1 shift+Tab plus asterisk 0 ctrl+c alt+x
xdotool mousemove --window "$win" 120 90
  sleep 0.2
  xdotool mousemove --window "$win" 900 700
sleep 0.3
xdotool key --window "$win" n
sleep 0.5
import -window root "$out/page2.png"
xdotool windowsize "$win" 1000 400
sleep 0.5
import -window root "$out/wide.png"
xdotool windowsize "$win" 640 480
sleep 0.3
xdotool key --window "$win" s
sleep 0.5
import -window root "$out/stereo.png"
xdotool key --window "$win" alt+Return
sleep 0.5
import -window root "$out/full.png"
xdotool key --window "$win" q
wait $prog || true
cat "$out/keys.txt"
