#!/usr/bin/env bash
# scripts/replay.sh end to end: a scenario of two days with a day between
# them and a card of 3000, played through the real programs; the outcome of
# every tag and the settlement files are as worked out by hand, and a bad
# scenario is refused before anything runs.
#
#   tests/settlement/replay_test.sh BIN_DIR
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
export TRANSIT_BIN_DIR="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  want: %q\n  got:  %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

# 12 December: bus ride 1050 (1950 left); 14 December: a metro boarding at
# 1050 (900 left), never tagged off, so the bus boarding is surcharged
# (1250 at least) and refused for the 900 left.
cat >"$work/scenario.txt" <<'SCENARIO'
# two days
card 3000
201412120800 bus
201412120820 bus
201412140900 metro 1   # two days later
201412140920 bus
SCENARIO
timeout 120 "$repo/scripts/replay.sh" "$work/scenario.txt" "$work/run" >"$work/out" 2>&1
check "exit status" 0 "$?"
check "tags" "201412120800 bus 1050
201412120820 bus 0
201412140900 metro 1 1050
201412140920 bus refused" "$(cat "$work/run/replay_tags.txt")"
check "card history" $'201412110000,B,0,3000,0_1 \r' "$(head -n 1 "$work/run/Card_Data.txt")"
check "bus 12" "1050,201412120820,B" "$(cat "$work/run/Settled_Bus_Fee_20141212.txt")"
check "metro 12" "0,,M" "$(cat "$work/run/Settled_Metro_Fee_20141212.txt")"
check "bus 14" "0,,B" "$(cat "$work/run/Settled_Bus_Fee_20141214.txt")"
check "metro 14" "1050,201412140900,M" "$(cat "$work/run/Settled_Metro_Fee_20141214.txt")"
check "day between not settled" "no" "$([[ -e "$work/run/Settled_Bus_Fee_20141213.txt" ]] && echo yes || echo no)"
check "reports shown" 2 "$(grep -c '^  Settlement of 2014121[24]$' "$work/out")"
# A running server would create OK.txt again within about a second.
rm -f "$work/run/OK.txt"
sleep 2.5
check "server stopped" "no" "$([[ -e "$work/run/OK.txt" ]] && echo yes || echo no)"

# A scenario whose times go backwards is refused whole: exit 2, nothing run.
printf '201412120800 bus\n201412120700 bus\n' >"$work/back.txt"
timeout 30 "$repo/scripts/replay.sh" "$work/back.txt" "$work/back" >"$work/out" 2>&1
check "backwards exit" 2 "$?"
check "backwards message" "replay.sh: $work/back.txt line 2: 201412120700 comes before 201412120800" "$(cat "$work/out")"
check "backwards ran nothing" "no" "$([[ -e "$work/back" ]] && echo yes || echo no)"

((failures == 0)) && echo "replay: all checks passed"
exit $((failures > 0))
