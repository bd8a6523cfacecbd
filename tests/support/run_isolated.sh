#!/usr/bin/env bash
# Runs one test program with a home, runtime folder and temporary folder of its own, made fresh
# for this run under the given folder and removed when the run ends: a test never reads what an
# earlier run left, never writes into the real home or /tmp, and parallel tests never share a
# file, not even two runs of the same test (two ctest runs in one build, or a repeat loop).
# Usage: run_isolated.sh <folder> <program> [arguments...]
set -eu
base="$1"
shift
mkdir -p "$base"
# A run that was killed (ctest kills a test that overruns its time with SIGKILL) could not
# remove its folder: folders whose run has ended go now.
for earlier in "$base"/run-*; do
  if [ -f "$earlier/owner" ] && ! kill -0 "$(cat "$earlier/owner" 2>/dev/null)" 2>/dev/null; then
    rm -rf "$earlier"
  fi
done
root="$(mktemp -d "$base/run-XXXXXX")"
echo $$ >"$root/owner"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home/.config" "$root/home/.cache" "$root/home/.local/share" "$root/home/.local/state" \
  "$root/runtime" "$root/tmp"
chmod 700 "$root/runtime"
export HOME="$root/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export XDG_DATA_HOME="$HOME/.local/share" XDG_STATE_HOME="$HOME/.local/state"
export XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
# Qt Test's crash handler forks to print a stack; after a crash inside malloc that fork hangs on
# the allocator's lock until the run's time-out. A crash must end the test at once.
export QTEST_DISABLE_STACK_DUMP=1
# Not exec: the folder is removed once the program has ended, whatever its status. The program
# gets SIGKILL should this script be killed, so a test that overran its time never runs on.
status=0
setpriv --pdeathsig KILL -- "$@" || status=$?
exit "$status"
