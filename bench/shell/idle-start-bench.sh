#!/usr/bin/env bash
# Launch CPU, idle CPU, idle CPU after a big command's output, resident memory and time to the
# first frame of the app, each beside the same figure of a minimal Qt Quick window with a
# blinking cursor (bench/shell/minimal_quick_window) measured in the same round, so machine load
# hits both alike.
#
#   bench/shell/idle-start-bench.sh [build folder] [rounds (3)]
#
# Per round, under Xvfb (Mesa's software GL, as a user without a GPU), app and baseline run side
# by side: CPU over the first 5 s (launch, in core-seconds), resident and proportional memory
# 10 s after start, CPU share of a core over 10-30 s (the welcome view at rest); then the app
# again with a chat: one request typed into the welcome view, answered by the test stand-in
# agent with a command that prints 20,000 lines, and the CPU share over 20 s at rest after it.
# Then, offscreen, main() to the first frame of each. Prints min / median / max and the load.
set -euo pipefail
# Inside a virtual display (xvfb-run drops shell functions): "--measure MODE PROGRAM".
if [ "${1:-}" = --measure ]; then
  shift
  mode="$1" program="$2"
  ticks=$(getconf CLK_TCK)
  cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
  share() { awk -v a="$1" -v b="$2" -v s="$3" -v t="$ticks" 'BEGIN { printf "%.4f", (b - a) / t / s }'; }
  "$program" >/dev/null 2>&1 &
  pid=$!
  t0=$(cpu_ticks $pid)
  # Without a window manager nothing activates the window: activate it, as a user's click
  # would, so its text field has the focus and its cursor blinks.
  window=$(xdotool search --sync --pid $pid | tail -1)
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  sleep 5; t5=$(cpu_ticks $pid)
  sleep 5; t10=$(cpu_ticks $pid); rss=$(awk '/VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/status")
  pss=$(awk '/^Pss:/ { printf "%.1f", $2 / 1024 }' "/proc/$pid/smaps_rollup")
  if [ "$mode" = chat ]; then
    # One request typed into the welcome view's field (it has the focus); its command prints
    # 20,000 lines, drawn within a few seconds; the rest after it, from 8 s after the request.
    xdotool type --delay 20 "hello"; xdotool key Return
    sleep 8; t10=$(cpu_ticks $pid)
  fi
  sleep 20; t30=$(cpu_ticks $pid)
  kill $pid; wait $pid 2>/dev/null || true
  echo "$(share "$t0" "$t5" 1) $rss $pss $(share "$t10" "$t30" 20)"
  exit 0
fi
self="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/$(basename "${BASH_SOURCE[0]}")"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$(cd "${1:-$here/build}" && pwd)"
rounds="${2:-3}"
app="$build/Tovik.app/Contents/MacOS/Tovik"
baseline="$build/bench/shell/minimal_quick_window"
agent="$build/tests/support/tovik_standin_agent"
for needed in "$app" "$baseline" "$agent"; do
  [ -x "$needed" ] || { echo "missing $needed: build the project first" >&2; exit 1; }
done
command -v xdotool >/dev/null || { echo "needs xdotool" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
# The bundle's resources, with the stand-in agent as the bundled one (no network).
resources="$work/Resources"
mkdir -p "$resources/Helpers"
for entry in "$build/Tovik.app/Contents/Resources"/*; do
  [ "$(basename "$entry")" = Helpers ] || ln -s "$entry" "$resources/"
done
ln -s "$agent" "$resources/Helpers/codex"
export TOVIK_RESOURCES_DIR="$resources"
# Without a key the app starts no agent; the stand-in needs none, so any key will do.
export OPENAI_API_KEY=sk-bench-placeholder
# The stand-in's answer to every request: a command that prints 20,000 lines, then a message.
scenario="$work/scenario.txt"
{
  echo '[start]'
  echo 'emit {"id":"","msg":{"type":"session_configured","model":"gpt-4o-mini"}}'
  echo '[user_input]'
  echo 'task_started'
  echo 'exec call_$ID ["bash","-lc","ls -laR ~"]'
  listing=$(awk 'BEGIN { for (i = 0; i < 20000; i++) printf "-rw-r--r--  1 alice staff  %d Dec 17 20:16 file_%d.dat\\n", i * 37 % 100000, i }')
  echo "output call_\$ID stdout 8192 $listing"
  echo "end call_\$ID 0 $listing"
  echo 'message Listed everything.'
  echo 'task_complete'
} >"$scenario"
export STANDIN_SCENARIO="$scenario"
first_frame() {
  TOVIK_FIRST_FRAME_PROBE=1 QT_QPA_PLATFORM=offscreen "$1" 2>/dev/null | sed -n 's/first frame after \([0-9]*\) ms/\1/p'
}

: >"$work/results"
load_at_start=$(cat /proc/loadavg)
for round in $(seq "$rounds"); do
  xvfb-run -a -s "-screen 0 1280x800x24" "$self" --measure idle "$app" >"$work/app" &
  sleep 1 # two xvfb-run -a started at once can pick the same display
  xvfb-run -a -s "-screen 0 1280x800x24" "$self" --measure idle "$baseline" >"$work/base" &
  wait
  read -r a_launch a_rss a_pss a_idle <"$work/app"
  read -r b_launch b_rss b_pss b_idle <"$work/base"
  xvfb-run -a -s "-screen 0 1280x800x24" "$self" --measure chat "$app" >"$work/chat" &
  sleep 1
  xvfb-run -a -s "-screen 0 1280x800x24" "$self" --measure idle "$baseline" >"$work/base2" &
  wait
  read -r _ _ _ c_idle <"$work/chat"
  read -r _ _ _ b2_idle <"$work/base2"
  a_frame=$(first_frame "$app"); b_frame=$(first_frame "$baseline")
  load=$(cut -d' ' -f1 /proc/loadavg)
  echo "round $round (load $load): app launch $a_launch idle $a_idle chat-idle $c_idle rss $a_rss MB pss $a_pss MB frame $a_frame ms |" \
       "baseline launch $b_launch idle $b_idle/$b2_idle rss $b_rss MB pss $b_pss MB frame $b_frame ms"
  echo "launch $a_launch $b_launch" >>"$work/results"
  echo "idle $a_idle $b_idle" >>"$work/results"
  echo "chat_idle $c_idle $b2_idle" >>"$work/results"
  echo "rss $a_rss $b_rss" >>"$work/results"
  echo "pss $a_pss $b_pss" >>"$work/results"
  echo "first_frame $a_frame $b_frame" >>"$work/results"
done

echo "launch: core-seconds in the first 5 s; idle, chat_idle: share of a core at rest (chat_idle after"
echo "20,000 lines of output); rss, pss: MB 10 s after start; first_frame: ms from main(), offscreen"
echo "figure        app min/median/max          baseline min/median/max"
for figure in launch idle chat_idle rss pss first_frame; do
  for column in 2 3; do
    awk -v f="$figure" -v c="$column" '$1 == f { print $c }' "$work/results" | sort -g |
      awk '{ v[NR] = $1 } END { printf "%s/%s/%s ", v[1], v[int((NR + 1) / 2)], v[NR] }' >"$work/col$column"
  done
  printf "%-13s %-28s %s\n" "$figure" "$(cat "$work/col2")" "$(cat "$work/col3")"
done
echo "load at start: $load_at_start; at end: $(cat /proc/loadavg)"
