#!/usr/bin/env bash
# Makes the manual's pictures (docs/pictures/*.png) again with the program
# itself, headless, from the list in docs/pictures/pictures.txt.
#
#   bash tools/manual_pictures.sh [BUILD_DIRECTORY]     (default: build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
config="$here/docs/examples/world/headless.cfg"
while read -r picture dir world at keys; do
  [[ -z "$picture" || "$picture" == \#* ]] && continue
  printf '%s\n' "$keys" > "$tmp/keys"
  rm -f "$tmp"/shot*.ppm
  (cd "$here/$dir" && TALUMEN_KEYS="$tmp/keys" TALUMEN_SCREEN_DUMP="$tmp/shot" \
     "$build/bin/talumen" /C "$config" "$world" > "$tmp/output" 2>&1) || { cat "$tmp/output"; exit 1; }
  shots=("$tmp"/shot*.ppm)
  if [ "$at" = last ]; then
    last=${shots[${#shots[@]}-2]}
  else
    last=$(printf '%s/shot%04d.ppm' "$tmp" "$at")
  fi
  if [ "$picture" = palette ]; then
    "$build/bin/talumen-palette-pictures" "$last" "$here/docs/pictures" > /dev/null
    echo "docs/pictures/palette.png, docs/pictures/palette-chart.png"
  else
    "$build/bin/talumen-png" "$last" "$here/docs/pictures/$picture"
    echo "docs/pictures/$picture"
  fi
done < "$here/docs/pictures/pictures.txt"
