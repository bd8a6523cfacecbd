#!/usr/bin/env bash
# Renders the parameter sheet (with the fetched model list), the share card and its preview
# overlay to docs/screenshots/export-*.png, light and dark. Runs inside the virtual display of
# scripts/screenshots.sh; arguments: <build folder> <output folder>.
set -euo pipefail
build="$1"
out="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cmake --build "$build" --target TovikExportScreens >/dev/null
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  TOVIK_RESOURCES_DIR="$build/Tovik.app/Contents/Resources" \
  "$build/shell/TovikExportScreens" "$out"
