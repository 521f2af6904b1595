#!/usr/bin/env bash
# The mouse in the real window under Xvfb: a window resized to 1000 x 400
# (not 4:3, so the picture has black bars), the pointer moved and clicked
# with xdotool on the right-hand of two cubes, and the screen saved with ^.
# The saved picture must equal the headless run's picture after a click on
# the same picture point (above the frame-rate line), so the object under the pointer is the one
# selected. Screenshots (X root window, PPM) are left in $OUT.
#   tools/xvfb_pointer_check.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
out=${OUT:-/tmp/talumen-xvfb-pointer}
rm -rf "$out" && mkdir -p "$out/x" "$out/headless"
cube() {  # name x y z colour: a cube of side 60
  local n=$1 x=$2 y=$3 z=$4 c=$5
  echo "$n 8 6"
  for k in 0 1 2 3 4 5 6 7; do
    echo "$((x + (k & 1 ? 30 : -30))) $((y + (k & 2 ? 30 : -30))) $((z + (k & 4 ? 30 : -30)))"
  done
  for f in "4 0 2 3 1" "4 4 5 7 6" "4 0 4 6 2" "4 1 3 7 5" "4 0 1 5 4" "4 2 6 7 3"; do echo "$c $f"; done
}
for d in x headless; do
  cube l -80 470 -3400 0x14FF > "$out/$d/l.plg"
  cube r 80 470 -3400 0x19FF > "$out/$d/r.plg"
  echo "start 0,500,-4000 0,0,0 3" > "$out/$d/view.wld"
done
echo "videodev vd256.tvd 14" > "$out/x/h.cfg"
echo "videodev vdmem.tvd 14" > "$out/headless/h.cfg"
# The reference: the same click on picture point (231, 126), headless.
echo 'click:231,126 ^ "shot.pcx" Enter' > "$out/headless/keys"
(cd "$out/headless" && TALUMEN_KEYS=keys "$build/bin/talumen" /C h.cfg view.wld l.plg r.plg 2>/dev/null)

Xvfb :97 -screen 0 1280x800x24 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true' EXIT
sleep 1
export DISPLAY=:97
(cd "$out/x" && "$build/bin/talumen" /C h.cfg view.wld l.plg r.plg >"$out/x/stdout" 2>"$out/x/stderr") &
prog=$!
win=$(xdotool search --sync --onlyvisible --name Talumen | head -1)
xdotool windowsize --sync "$win" 1000 400 || xdotool windowsize "$win" 1000 400
sleep 0.5
read -r ww wh < <(xdotool getwindowgeometry --shell "$win" | awk -F= '/WIDTH/{w=$2}/HEIGHT/{h=$2}END{print w, h}')
# The picture: 4:3 in the middle of the window.
pw=$((wh * 4 / 3)); px=$(((ww - pw) / 2))
wx=$((px + (231 * pw + pw / 2) / 320)); wy=$(((126 * wh + wh / 2) / 200))
echo "window ${ww}x${wh}, picture ${pw} wide at ${px}; clicking window point ${wx},${wy}"
xdotool mousemove --window "$win" "$wx" "$wy"
sleep 0.3
xdotool click --window "$win" 1
sleep 0.5
xwd -root -silent | xwdtopnm > "$out/selected.ppm" 2>/dev/null
xdotool key --window "$win" asciicircum
sleep 0.3
xdotool type --window "$win" shot.pcx
xdotool key --window "$win" Return
sleep 0.5
xwd -root -silent | xwdtopnm > "$out/after_save.ppm" 2>/dev/null
xdotool key --window "$win" q
sleep 0.2
xdotool key --window "$win" y 2>/dev/null || true  # the window may already be gone
wait $prog || true
# The frame-rate line at the bottom counts real frames in the window and
# timer ticks headless, so the pictures are compared above it.
above_rate() { pcxtoppm "$1" | pamcut -top 0 -height 160 | md5sum; }
if [ "$(above_rate "$out/x/shot.pcx")" = "$(above_rate "$out/headless/shot.pcx")" ]; then
  echo "PASS: the object under the pointer was selected (pictures equal)"
else
  echo "FAIL: the window's picture differs from the headless click's"
  exit 1
fi
