#!/usr/bin/env bash
# Runs qmllint over the project's QML modules (the build's all_qmllint target) and fails on any
# warning in a QML file inside one of the given source folders (subfolders included).
# Usage: check-qml-lint.sh <build folder> <source folder>...   (folders relative to the source root)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$1"
shift

# Keep going: a module with warnings fails its lint target; the others still run.
keep_going=(-k)
[ -f "$build/build.ninja" ] && keep_going=(-k 0)
output="$(cmake --build "$build" --target all_qmllint -- "${keep_going[@]}" 2>&1)"

# Anything else that failed (a build step the lint targets wait for) is a failure of its own.
if grep '^FAILED: ' <<<"$output" | grep -v '_qmllint' | grep -q .; then
  echo "$output"
  echo "qml lint: the build failed before qmllint could run"
  exit 1
fi
if ! grep -q 'qmllint' <<<"$output"; then
  echo "$output"
  echo "qml lint: qmllint did not run"
  exit 1
fi

warnings=""
for folder in "$@"; do
  found="$(grep -E "^Warning: $here/$folder/.+\.qml:" <<<"$output" \
    | grep -v 'Warnings occurred while importing module "Qt5Compat.GraphicalEffects":')"
  # (Debian's Qt5Compat.GraphicalEffects names a private/plugins.qmltypes in its qmldir that the
  # package does not ship, so every file importing it gets that one line; nothing in our file
  # can change it.)
  [ -n "$found" ] && warnings+="$found"$'\n'
done

if [ -n "$warnings" ]; then
  # Each warning with the two lines qmllint prints under it (the code and the marker).
  grep -A2 -F -f <(sed -n 's/^\(Warning: [^ ]*\).*/\1/p' <<<"$warnings") <<<"$output" | grep -v '^--$'
  echo "qml lint: $(grep -c . <<<"$warnings") warning(s) in $*"
  exit 1
fi
echo "qml lint: no warnings in $*"
