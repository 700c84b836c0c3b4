#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each of them for a while.
#   scripts/fuzz.sh            30 seconds per target (what CI runs)
#   scripts/fuzz.sh 600        ten minutes per target
#   scripts/fuzz.sh 600 menu_fuzz   one target only
# Each target starts from its seeds in fuzz/corpus/<target>/ and keeps what it
# finds in fuzz-runs/<target>/ (not committed); a crash leaves its input in
# fuzz-runs/<target>/artifacts/ and makes this script fail.
set -euo pipefail
# --help (or -h) alone: the comment at the top, on standard output.
if (($# == 1)) && [[ "$1" == --help || "$1" == -h ]]; then
  sed -n '2,/^set -euo pipefail/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
fi
cd "$(dirname "$0")/.."
seconds="${1:-30}"
only="${2:-}"
root="$(pwd)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"
status=0
for seeds in "$root"/fuzz/corpus/*/; do
  target="$(basename "$seeds")"
  if [[ -n "$only" && "$target" != "$only" ]]; then continue; fi
  work="$root/fuzz-runs/$target"
  mkdir -p "$work/corpus" "$work/artifacts"
  echo "== $target: ${seconds}s"
  # The targets change directory; every path handed to libFuzzer is absolute.
  if ! "$root/build-fuzz/bin/$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds" 2>"$work/log"; then
    status=1
    echo "!! $target found a failure; see $work/log and $work/artifacts/"
  fi
  grep -E '^stat::number_of_executed_units|^Done' "$work/log" || true
done
exit "$status"
