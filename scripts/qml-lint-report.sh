#!/usr/bin/env bash
# Runs qmllint (the command given) and keeps what it printed, with its exit status as the last
# line, in the report file. A warning is the lint test's to report: this build step never fails
# on one.
# Usage: qml-lint-report.sh <report file> <qmllint command...>
set -u
report="$1"
shift
mkdir -p "$(dirname "$report")"
output="$("$@" 2>&1)"
status=$?
printf '%s\nqmllint exit status %d\n' "$output" "$status" >"$report.partial" && mv "$report.partial" "$report"
