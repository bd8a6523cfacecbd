#!/usr/bin/env bash
# Renders the app's views to PNG under Xvfb (so the graphical effects show) into docs/screenshots/.
# Each script in scripts/screenshots/ renders one part of the app; it gets the build folder and the
# output folder as arguments and runs inside one virtual display.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-build}" && pwd)"
out="$here/docs/screenshots"
mkdir -p "$out"
# Every part renders with a private, empty home and the bundle's resources, so the pictures never
# show this machine's settings or keyring.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share"
export TOVIK_RESOURCES_DIR="$build/Tovik.app/Contents/Resources"
for part in "$here"/scripts/screenshots/*.sh; do
  [ -e "$part" ] || continue
  echo "== $(basename "$part")"
  xvfb-run -a -s "-screen 0 1280x800x24" bash "$part" "$build" "$out"
done
