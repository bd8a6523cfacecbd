#!/usr/bin/env bash
# Runs every benchmark executable of the build (build/bench/**/bench_*), one after another.
set -euo pipefail
build="${1:-build}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
find "$build/bench" -type f -perm -u+x -name 'bench_*' | sort | while read -r bench; do
  echo "== $bench"
  "$bench" --benchmark_min_time=0.2
done
