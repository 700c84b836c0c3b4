#!/usr/bin/env bash
# scripts/replay.sh end to end: a scenario of two days with a day without
# tags between them and a card of 3000, played through the real programs;
# the outcome of every tag and the settlement files of all three days are as
# worked out by hand. A bad scenario, a bad argument and a directory where a
# server runs are refused before anything runs; --help answers.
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
# What a server killed with SIGKILL leaves behind: its marker and its lock
# file, which binds nobody any more.
mkdir "$work/run"
: >"$work/run/OK.txt"
: >"$work/run/.settlement_server.lock"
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
# The day between has no log; the server settles it as it would running
# through it, with nothing for either company.
check "bus 13" "0,,B" "$(cat "$work/run/Settled_Bus_Fee_20141213.txt")"
check "metro 13" "0,,M" "$(cat "$work/run/Settled_Metro_Fee_20141213.txt")"
check "no log of 13" "no" "$([[ -e "$work/run/Terminal_Data_20141213.txt" ]] && echo yes || echo no)"
check "reports shown" 2 "$(grep -c '^  Settlement of 2014121[24]$' "$work/out")"
check "day between shown" "--- Saturday 13 December 2014 (no tags) ---

=== Sun 2014-12-14 00:00: the server settles 20141213 ===

  No log of 20141213 (Terminal_Data_20141213.txt): nobody travelled. The server
  settled the day with nothing (\"ERROR 02\" on its console, a 5 s pause):
    Settled_Bus_Fee_20141213.txt    0,,B
    Settled_Metro_Fee_20141213.txt  0,,M" "$(sed -n '/^--- Saturday/,/0,,M$/p' "$work/out")"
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

# A directory where a server runs is refused at once with one line (exit
# 2): nothing in it is touched, and its server runs on.
listing() { (cd "$1" && ls -A | sort && cat Clock.txt); }
one_tag="$work/one.txt"
printf '201412150800 bus
' >"$one_tag"
busy="$work/busy"
mkdir "$busy"
printf '201412120900' >"$busy/Clock.txt"
(cd "$busy" && exec "$TRANSIT_BIN_DIR/settlement_server" </dev/null >/dev/null 2>&1) &
busy_server=$!
for _ in $(seq 1 100); do
  [[ -e "$busy/OK.txt" ]] && break
  sleep 0.1
done
before="$(listing "$busy")"
timeout 30 "$repo/scripts/replay.sh" "$one_tag" "$busy" >"$work/out" 2>&1
check "busy exit" 2 "$?"
check "busy message" "replay.sh: a settlement server already runs in $busy; stop it, or replay into another directory" \
  "$(cat "$work/out")"
check "busy untouched" "$before" "$(listing "$busy")"
check "busy server runs on" "yes" "$(kill -0 "$busy_server" 2>/dev/null && echo yes || echo no)"
kill "$busy_server"
wait "$busy_server" 2>/dev/null

# The same after the server's lock file has been removed: the server is
# still seen by the name it holds, which no file clean-up can remove.
(cd "$busy" && exec "$TRANSIT_BIN_DIR/settlement_server" </dev/null >/dev/null 2>&1) &
busy_server=$!
for _ in $(seq 1 100); do
  [[ -e "$busy/.settlement_server.lock" ]] && break
  sleep 0.1
done
sleep 0.5
rm -f "$busy/.settlement_server.lock"
before="$(listing "$busy")"
timeout 30 "$repo/scripts/replay.sh" "$one_tag" "$busy" >"$work/out" 2>&1
check "unlocked busy exit" 2 "$?"
check "unlocked busy message" \
  "replay.sh: a settlement server already runs in $busy; stop it, or replay into another directory" "$(cat "$work/out")"
check "unlocked busy untouched" "$before" "$(listing "$busy")"
kill "$busy_server"
wait "$busy_server" 2>/dev/null

# The command line: --help is the script's usage on standard output; a bad
# argument is named, then the usage line, exit 2, nothing run.
timeout 30 "$repo/scripts/replay.sh" --help >"$work/out" 2>"$work/err"
check "help exit" 0 "$?"
check "help first lines" "Plays a scenario of tags through the real terminal and settlement_server,
across as many days as it covers, and shows each settled day's report.

  scripts/replay.sh SCENARIO [DIR]
  scripts/replay.sh --help" "$(head -n 5 "$work/out")"
check "help error output" "" "$(cat "$work/err")"
timeout 30 "$repo/scripts/replay.sh" --bogus "$one_tag" "$work/bogus" >"$work/out" 2>&1
check "bogus exit" 2 "$?"
check "bogus message" "replay.sh: unknown argument --bogus
usage: scripts/replay.sh SCENARIO [DIR]   (scripts/replay.sh --help tells more)" "$(cat "$work/out")"
check "bogus ran nothing" "no" "$([[ -e "$work/bogus" ]] && echo yes || echo no)"

((failures == 0)) && echo "replay: all checks passed"
exit $((failures > 0))
