#!/usr/bin/env bash
# Builds the benchmark (bench preset: Release, into build-bench/) and runs
# it. It makes its own logs in a scratch directory under $TMPDIR (or /tmp;
# about 170 MB at most), prints the table of settlement and tag costs beside
# their floors and the targets, and removes the directory. A few minutes.
# "scripts/bench.sh --settlements N..." measures settlements of N lines only.
set -euo pipefail
cd "$(dirname "$0")/.."
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake --preset bench && cmake --build --preset bench -j "$(nproc)" --target transit_bench; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
build-bench/bin/transit_bench "$@"
