#!/usr/bin/env bash
# Renders the application shell's views (launch phases, main window, the Clear Conversations and
# Full Disk Access alerts, the toast of a link nothing opened, compact drawer, sheets, menu-bar
# panel, toasts) to docs/screenshots/shell-*.png. Runs inside the virtual display and the private home of
# scripts/screenshots.sh; arguments: <build folder> <output folder>.
set -euo pipefail
build="$1"
out="$2"
cmake --build "$build" --target TovikScreens >/dev/null
"$build/shell/TovikScreens" "$out"
