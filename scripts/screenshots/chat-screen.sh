#!/usr/bin/env bash
# Renders the chat screen (welcome view, a chat with terminal blocks and an answer, an answer with a
# table and code at the chat's end and its table scrolled sideways, command card, chip, context
# counter, menu, approval card, the chat after a request the agent could not answer; 600 x 500 and
# 480 wide) in the light and the dark
# scheme to docs/screenshots/chat-screen-*.png. Runs inside the virtual display and the private home of
# scripts/screenshots.sh; arguments: <build folder> <output folder>.
set -euo pipefail
build="$1"
out="$2"
cmake --build "$build" --target TovikChatScreens >/dev/null
for scheme in light dark; do
  "$build/chat/TovikChatScreens" "$out" "$scheme"
done
