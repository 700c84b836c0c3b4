#!/usr/bin/env bash
# The soak at a size of your choice:
#
#   scripts/soak.sh [TAGS]      # default 10000, the size the test suite runs
#
# Builds the soak test (default preset, into build/) and runs it with TAGS
# tags: one terminal fed every tag through a pipe while the settlement server
# settles each simulated midnight, then every log line, every balance and
# every day's settlement is checked. 37 s for 10000 tags and 113 s for
# 30000, on two cores of the development machine (December 2026): every
# simulated day (some 550 tags) waits about 1.5 s for its midnight
# settlement. The card's history is never reread whole: each tag reads the
# card log backwards from its end, its last three lines, and counts the
# lines of that day's log so far.
set -euo pipefail
# --help (or -h) alone: the comment at the top, on standard output.
if (($# == 1)) && [[ "$1" == --help || "$1" == -h ]]; then
  sed -n '2,/^set -euo pipefail/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."

tags="${1:-10000}"
if [[ ! "$tags" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [TAGS]   (TAGS a positive whole number)" >&2
  exit 2
fi

[[ -f build/CMakeCache.txt ]] || cmake --preset default
cmake --build --preset default --target soak_test
TRANSIT_SOAK_TAGS="$tags" exec build/bin/soak_test
