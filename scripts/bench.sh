#!/usr/bin/env bash
# Builds the benchmark (bench preset: Release, into build-bench/) and runs
# it. It makes its own logs in a scratch directory under $TMPDIR (or /tmp;
# about 620 MB at most, for the 20M-line day), prints the tables of
# settlement and tag costs beside their floors (counting the files' lines in
# 64 KiB reads) and wc -l's CPU time on the same files, the csv report of a
# day and the statement of a month (31 days of 200k lines, 179 MB) beside
# the server's settlements of the same days, the programs' memory on logs
# with a line of 1.5 GB (sparse files, which take no room on the disk),
# then the targets, and removes the directory; then the tag's syncs: the
# wall time of a run of tags by the terminal beside a loop of the same three
# syncs on the same disk. About a minute, the first build included. Exits 1
# when a target is missed.
set -euo pipefail
# --help (or -h) alone: the comment at the top, on standard output.
if (($# == 1)) && [[ "$1" == --help || "$1" == -h ]]; then
  sed -n '2,/^set -euo pipefail/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
if ! { cmake --preset bench && cmake --build --preset bench -j "$(nproc)" --target transit_bench transit_tag_syncs; } >"$log" 2>&1; then
  cat "$log" >&2
  exit 1
fi
status=0
build-bench/bin/transit_bench || status=1
build-bench/bin/transit_tag_syncs || status=1
exit "$status"
