#!/usr/bin/env bash
# Installs what is missing, builds Talumen and runs it on the demo world.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/tools/setup.sh"
"$here/tools/build.sh" "$here/build" -DTALUMEN_TESTS=OFF -DTALUMEN_BENCH=OFF
cd "$here/worlds"
exec "$here/build/bin/talumen" "$@" demo.wld
