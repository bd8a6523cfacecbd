#!/usr/bin/env bash
# Runs one test program with a home, runtime folder and temporary folder of its own under the
# build folder, emptied before each run: a test never reads what an earlier run left, never writes
# into the real home or /tmp, and parallel tests never share a file.
# Usage: run_isolated.sh <folder> <program> [arguments...]
set -eu
root="$1"
shift
rm -rf "$root"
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
exec "$@"
