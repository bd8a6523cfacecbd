#!/usr/bin/env bash
# Runs a program on an X server of its own (Xvfb), and ends the server with it. The server is
# this script's child with a parent-death signal, so it cannot outlive the script, however the
# script ends (even by SIGKILL); the server picks a free display itself (-displayfd), so two
# runs started at once never race for one; only clients holding this run's cookie may connect.
# Usage: run_with_xvfb.sh <width>x<height> <program> [arguments...]
set -eu
screen="$1"
shift
work="$(mktemp -d "${TMPDIR:-/tmp}/xvfb-XXXXXX")"
server=""
end_server() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap end_server EXIT
trap 'exit 143' TERM
trap 'exit 130' INT
trap 'exit 129' HUP

# The server reads every cookie in its file, whatever display the entry names.
export XAUTHORITY="$work/Xauthority"
cookie="$(mcookie)"
: >"$XAUTHORITY"
xauth -q -f "$XAUTHORITY" add :0 MIT-MAGIC-COOKIE-1 "$cookie"
mkfifo "$work/display"
setpriv --pdeathsig KILL -- Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp \
  -screen 0 "${screen}x24" 3>"$work/display" >"$work/server.log" 2>&1 </dev/null &
server=$!
# The server writes its display number once it takes clients; nothing when it fails to start.
display=""
read -r display <"$work/display" || true
if [ -z "$display" ]; then
  echo "run_with_xvfb: the X server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi
xauth -q -f "$XAUTHORITY" add ":$display" MIT-MAGIC-COOKIE-1 "$cookie"
export DISPLAY=":$display"
# The program, too, ends should this script be killed.
status=0
setpriv --pdeathsig KILL -- "$@" || status=$?
exit "$status"
