#!/usr/bin/env bash
# Renders the chat views (message rows, Markdown answer, terminal blocks, copy button) in the
# light and the dark scheme to docs/screenshots/chat-*.png. Runs inside the virtual display that
# scripts/screenshots.sh provides. Arguments: <build folder> <output folder>.
set -euo pipefail
build="$1"
out="$2"
gallery="$build/tests/chat/gallery/chat_gallery"
if [ ! -x "$gallery" ]; then
  echo "chat.sh: $gallery is missing; build the project first" >&2
  exit 1
fi
# At the app's window size, 600 x 500; the long answer page also from its end.
for page in messages answer terminal copy; do
  for scheme in light dark; do
    "$gallery" "$page" "$scheme" "$out/chat-$page-$scheme.png"
    echo "chat-$page-$scheme.png"
  done
done
for scheme in light dark; do
  "$gallery" answer "$scheme" "$out/chat-answer-end-$scheme.png" end
  echo "chat-answer-end-$scheme.png"
done
