#!/usr/bin/env bash
# Installs what is missing, builds Talumen and runs it on the demo world:
#
#   bash tools/demo.sh [switches...]      for example: bash tools/demo.sh /M
#
# On a machine without a display (no DISPLAY or WAYLAND_DISPLAY, or a window
# that cannot be opened) it runs the demo world headless on a short
# scripted tour instead and saves pictures of it: PCX pictures saved by the
# program's ^ command, and PNG copies of them made with netpbm.
#
# TALUMEN_BUILD_DIR=DIR   use that build tree as it is (no installing, no building)
# TALUMEN_DEMO_PICTURES=DIR   where the tour's pictures go (default: ./demo-pictures)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
pictures=$(mkdir -p "${TALUMEN_DEMO_PICTURES:-demo-pictures}" && cd "${TALUMEN_DEMO_PICTURES:-demo-pictures}" && pwd)

if [ -n "${TALUMEN_BUILD_DIR:-}" ]; then
  build=$(cd "$TALUMEN_BUILD_DIR" && pwd)
else
  "$here/tools/setup.sh"
  "$here/tools/build.sh" "$here/build" -DTALUMEN_TESTS=OFF -DTALUMEN_BENCH=OFF
  build=$here/build
fi
talumen=$build/bin/talumen

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# With a display: the window, as a user would run it.
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  status=0
  (cd "$here/worlds" && "$talumen" "$@" demo.wld) 2> >(tee "$tmp/errors" >&2) || status=$?
  wait
  if [ "$status" -ne 1 ] || ! grep -q "Could not enter graphics mode" "$tmp/errors"; then
    exit "$status"
  fi
  echo "The window could not be opened; taking the headless tour instead."
fi

# Without one: the demo world in a copy of the worlds directory, drawn by
# the headless video driver and driven by a key script. Each ^ saves the
# screen as a PCX picture; the tour looks at the plaza, walks to the
# windmill, and walks into the house.
cp -R "$here/worlds" "$tmp/worlds"
printf 'videodev vdmem.tvd 14\n' > "$tmp/headless.cfg"
cat > "$tmp/tour.keys" <<'EOF'
ticks:150 ^ "tour1.pcx" Enter
Right Right Right Up R ticks:50 ^ "tour2.pcx" Enter
* Left Left Left Up R ticks:50 ^ "tour3.pcx" Enter
q y
EOF
(cd "$tmp/worlds" && TALUMEN_KEYS="$tmp/tour.keys" "$talumen" /C "$tmp/headless.cfg" "$@" demo.wld) \
  > "$tmp/output" 2>&1 || { cat "$tmp/output"; echo "The headless tour failed." >&2; exit 1; }

have_netpbm=1
command -v pcxtoppm > /dev/null && command -v pnmtopng > /dev/null || have_netpbm=0
for n in 1 2 3; do
  if [ ! -s "$tmp/worlds/tour$n.pcx" ]; then
    echo "The tour saved no picture tour$n.pcx." >&2
    exit 1
  fi
  cp "$tmp/worlds/tour$n.pcx" "$pictures/tour$n.pcx"
  if [ "$have_netpbm" -eq 1 ]; then
    pcxtoppm "$pictures/tour$n.pcx" 2> /dev/null | pnmtopng > "$pictures/tour$n.png.tmp" 2> /dev/null
    mv "$pictures/tour$n.png.tmp" "$pictures/tour$n.png"
  fi
done

echo "Without a window, Talumen took a headless tour of the demo world."
echo "Its pictures are in $pictures:"
for n in 1 2 3; do
  if [ "$have_netpbm" -eq 1 ]; then echo "  tour$n.pcx  tour$n.png"; else echo "  tour$n.pcx"; fi
done
if [ "$have_netpbm" -eq 0 ]; then
  echo "(Install netpbm for PNG copies: apt-get install netpbm.)"
fi
echo "To walk through the world in a window, run this command again on a"
echo "desktop (an X11 or Wayland session), or from here: cd $here/worlds && $talumen demo.wld"
