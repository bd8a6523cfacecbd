#!/usr/bin/env bash
# The test runners keep runs apart and leave nothing behind:
# - two runs of one test at once through run_isolated.sh each keep their own home;
# - a runner killed with SIGKILL (as ctest kills a test past its time) takes its program along;
# - run_with_xvfb.sh killed so leaves no X server running.
# Usage: tst_run_wrappers.sh <scratch folder>
set -u
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
scratch="$1"
rm -rf "$scratch"
mkdir -p "$scratch"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Waits (up to 30 s) until the command succeeds.
wait_until() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}
gone() { ! kill -0 "$1" 2>/dev/null || [ "$(ps -o stat= -p "$1" | cut -c1)" = Z ]; }

# Each run writes its own mark into its home, and finds it there once the other run has started
# (and, had they shared the folder, emptied it).
mark='echo $$ >"$HOME/mine"; touch "$1"; while [ ! -e "$2" ]; do sleep 0.05; done; [ "$(cat "$HOME/mine" 2>/dev/null)" = $$ ]'
bash "$here/run_isolated.sh" "$scratch/homes/t" bash -c "$mark" mark "$scratch/first" "$scratch/second" &
first=$!
wait_until test -e "$scratch/first" || fail "the first run did not start"
bash "$here/run_isolated.sh" "$scratch/homes/t" bash -c "$mark" mark "$scratch/second" "$scratch/first" \
  || fail "the second run lost its home"
wait "$first" || fail "the first run lost its home to the second"
[ -z "$(ls -A "$scratch/homes/t")" ] || fail "runs left their folders: $(ls "$scratch/homes/t")"

# A runner killed with SIGKILL: its program ends too.
bash "$here/run_isolated.sh" "$scratch/homes/k" bash -c 'echo $$ >"$1"; exec sleep 600' sleeper "$scratch/program.pid" &
runner=$!
wait_until test -s "$scratch/program.pid" || fail "the program did not start"
kill -KILL "$runner"
wait "$runner" 2>/dev/null
wait_until gone "$(cat "$scratch/program.pid")" || fail "the program outlived its killed runner"

# run_with_xvfb.sh killed with SIGKILL: no X server stays behind.
bash "$here/run_with_xvfb.sh" 320x240 bash -c 'echo "$DISPLAY" >"$1"; exec sleep 600' shown "$scratch/display" &
runner=$!
wait_until test -s "$scratch/display" || fail "the program did not get a display"
server="$(ps -o pid= --ppid "$runner" -o comm= | awk '$2 == "Xvfb" { print $1 }')"
[ -n "$server" ] || fail "no X server under the runner"
kill -KILL "$runner"
wait "$runner" 2>/dev/null
[ -z "$server" ] || wait_until gone "$server" || fail "the X server $server outlived its killed runner"

rm -rf "$scratch"
[ "$failures" -eq 0 ] && echo "test runners: all checks passed"
exit "$failures"
