#!/usr/bin/env bash
# Renders the application shell's views (launch phases, main window, compact drawer, sheets,
# menu-bar panel, toasts) to docs/screenshots/shell-*.png. Runs inside the virtual display of
# scripts/screenshots.sh; arguments: <build folder> <output folder>.
set -euo pipefail
build="$1"
out="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
cmake --build "$build" --target TovikScreens >/dev/null
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  TOVIK_RESOURCES_DIR="$build/Tovik.app/Contents/Resources" \
  "$build/shell/TovikScreens" "$out"
