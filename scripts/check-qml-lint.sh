#!/usr/bin/env bash
# Reads the reports qmllint left in the build (one per QML module, see tests/CMakeLists.txt) and
# fails on any warning in a QML file inside one of the given source folders (subfolders
# included). It builds nothing: the build writes the reports.
# Usage: check-qml-lint.sh <report folder> <source folder>...   (folders relative to the source root)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
reports="$1"
shift

shopt -s nullglob
files=("$reports"/*.txt)
if [ ${#files[@]} -eq 0 ]; then
  echo "qml lint: no reports in $reports (build the default target first)"
  exit 1
fi
for file in "${files[@]}"; do
  # qmllint ends with 0 (clean) or 255 (warnings); anything else, or no status, means it failed.
  if ! tail -n 1 "$file" | grep -Eq '^qmllint exit status (0|255)$'; then
    cat "$file"
    echo "qml lint: qmllint did not run through for $(basename "$file" .txt)"
    exit 1
  fi
done
output="$(cat "${files[@]}")"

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
