#!/usr/bin/env bash
# Renders the parameter sheet (with the fetched model list), the share card and its preview
# overlay to docs/screenshots/export-*.png, light and dark. Runs inside the virtual display and the private home of
# scripts/screenshots.sh; arguments: <build folder> <output folder>.
set -euo pipefail
build="$1"
out="$2"
cmake --build "$build" --target TovikExportScreens >/dev/null
"$build/shell/TovikExportScreens" "$out"
