#!/usr/bin/env bash
# Renders the app's views to PNG under Xvfb (so the graphical effects show) into docs/screenshots/.
# Each script in scripts/screenshots/ renders one part of the app; it gets the build folder and the
# output folder as arguments and runs inside one virtual display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
out="$here/docs/screenshots"
mkdir -p "$out"
for part in "$here"/scripts/screenshots/*.sh; do
  [ -e "$part" ] || continue
  echo "== $(basename "$part")"
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$part" "$build" "$out"
done
