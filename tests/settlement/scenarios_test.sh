#!/usr/bin/env bash
# Every scenario of scripts/scenarios/ (the fare rules' conformance suite in
# conformance/, the demo's days and the week) played through the built
# programs by scripts/replay.sh, in TAP: every expectation must be met. A
# failed run leaves its working directories for a look and names them.
#
#   tests/settlement/scenarios_test.sh BIN_DIR
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
export TRANSIT_BIN_DIR="$1"
work="$(mktemp -d)"
"$repo/scripts/replay.sh" --tap --skip-quiet-days --jobs 8 "$repo/scripts/scenarios" "$work/suite" >"$work/tap.txt" 2>"$work/err.txt"
rc=$?
results="$(grep -cE '^(not )?ok [0-9]+ ' "$work/tap.txt")"
plan="$(sed -n 's/^1\.\.\([0-9]*\)$/\1/p' "$work/tap.txt")"
failed="$(grep -c '^not ok ' "$work/tap.txt")"
if ((rc == 0)) && [[ "$plan" == "$results" ]] && ((failed == 0 && results > 0)) &&
  [[ "$(head -n 1 "$work/tap.txt")" == "TAP version 13" ]]; then
  tail -n 1 "$work/tap.txt"
  echo "scenarios: all $results expectations met"
  rm -rf "$work"
  exit 0
fi
echo "FAIL the scenarios: exit status $rc, plan ${plan:-none}, $results results, $failed failed"
grep -A1 '^not ok ' "$work/tap.txt"
cat "$work/err.txt"
echo "The runs stay in $work for a look."
exit 1
