#!/usr/bin/env bash
# scripts/replay.sh end to end, four replays side by side, each in its own
# directory with its own server:
#   - two days with a day without tags between them and a card of 3000: the
#     outcome of every tag and the settlement files of all three days are
#     as worked out by hand, and the wait for the quiet day is said before
#     the replay waits;
#   - --skip-quiet-days: a quiet day that an expectation names is settled,
#     one that none names is left out;
#   - a scenario with one wrong fee, in TAP: every expectation's result,
#     the failed one as FILE:LINE on standard error, exit status 1;
#   - a folder of a passing and a failing scenario: one line each and the
#     summary.
# Bad scenarios, bad arguments and a directory where a server runs are
# refused before anything runs; --help answers.
#
#   tests/settlement/replay_test.sh BIN_DIR
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
export TRANSIT_BIN_DIR="$1"
replay="$repo/scripts/replay.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  want: %q\n  got:  %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}
exists() { [[ -e "$1" ]] && echo yes || echo no; }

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
# 12 December: the same bus ride; 13 December quiet, its settlement
# expected; 14 December quiet and left out; 15 December: a metro boarding
# on another day, never tagged off: alone in the day, 1050 to the metro.
cat >"$work/skip.txt" <<'SCENARIO'
card 3000
201412120800 bus
expect fee 1050 balance 1950
201412120820 bus
expect settled 20141213 bus 0,,B metro 0,,M
201412150800 metro 1
expect fee 1050 case Calculate_Metro_On_Standard balance 900
expect settled 20141215 bus 0,,B metro 1050,201412150800,M adds-up
SCENARIO
# A new card: the bus, then station 3, the ride's tag-off from terminal 0:
# 200 (stated wrong as 300 on line 4). The one leg, 1250, to the metro.
cat >"$work/wrong.txt" <<'SCENARIO'
201412120800 bus
expect fee 1050 case Calculate_Bus_On_Standard
201412120820 metro 3
expect fee 300 balance 998750
expect settled 20141212 bus 0 metro 1250 adds-up
SCENARIO
mkdir -p "$work/folder/more"
cat >"$work/folder/more/right.txt" <<'SCENARIO'
201412120800 metro 2
expect fee 1050 case Calculate_Metro_On_Standard
SCENARIO
cp "$work/wrong.txt" "$work/folder/wrong.txt"

# What a server killed with SIGKILL leaves behind: its marker and its lock
# file, which binds nobody any more.
mkdir "$work/run"
: >"$work/run/OK.txt"
: >"$work/run/.settlement_server.lock"
timeout 120 "$replay" "$work/scenario.txt" "$work/run" >"$work/out" 2>&1 &
run_pid=$!
timeout 120 "$replay" --skip-quiet-days "$work/skip.txt" "$work/skip" >"$work/skip.out" 2>&1 &
skip_pid=$!
timeout 120 "$replay" --tap "$work/wrong.txt" "$work/wrong" >"$work/wrong.out" 2>"$work/wrong.err" &
wrong_pid=$!
timeout 120 "$replay" --jobs 2 "$work/folder" "$work/suite" >"$work/suite.out" 2>&1 &
suite_pid=$!

# The wait for the quiet day is said before the replay waits: when the line
# appears, the day's files are still seconds away (the server's 5 s pause).
wait_Line="Waiting about 7 s for the settlement of 20141213, a day without tags (the server pauses 5 s on its missing log)."
for _ in $(seq 1 300); do
  grep -qxF "$wait_Line" "$work/out" && break
  sleep 0.1
done
check "wait line said" "yes" "$(grep -qxF "$wait_Line" "$work/out" && echo yes || echo no)"
check "said before the wait" "no" "$(exists "$work/run/Settled_Bus_Fee_20141213.txt")"

wait "$run_pid"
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
check "no log of 13" "no" "$(exists "$work/run/Terminal_Data_20141213.txt")"
check "reports shown" 2 "$(grep -c '^  Settlement of 2014121[24]$' "$work/out")"
check "day between shown" "--- Saturday 13 December 2014 (no tags) ---

=== Sun 2014-12-14 00:00: the server settles 20141213 ===
$wait_Line

  No log of 20141213 (Terminal_Data_20141213.txt): nobody travelled. The server
  settled the day with nothing (\"ERROR 02\" on its console, a 5 s pause):
    Settled_Bus_Fee_20141213.txt    0,,B
    Settled_Metro_Fee_20141213.txt  0,,M" "$(sed -n '/^--- Saturday/,/0,,M$/p' "$work/out")"
check "waits said" "Waiting about 1 s for settlement_server to start (until it makes OK.txt).
Waiting up to 2 s for the settlement of 20141212 (the server reads the clock once a second).
$wait_Line
Waiting up to 7 s for the settlement of 20141214 (the server first looks again at the day before)." \
  "$(grep '^Waiting' "$work/out")"
check "no expectations" "Expectations: none in $work/scenario.txt." "$(tail -n 1 "$work/out")"
# A running server would create OK.txt again within about a second.
rm -f "$work/run/OK.txt"
sleep 2.5
check "server stopped" "no" "$(exists "$work/run/OK.txt")"

# --skip-quiet-days: the 13th, expected, is settled; the 14th is not.
wait "$skip_pid"
check "skip exit status" 0 "$?"
check "skip 13 settled" "0,,B 0,,M" "$(cat "$work/skip/Settled_Bus_Fee_20141213.txt") $(cat "$work/skip/Settled_Metro_Fee_20141213.txt")"
check "skip 14 left out" "no no" "$(exists "$work/skip/Settled_Bus_Fee_20141214.txt") $(exists "$work/skip/Settled_Metro_Fee_20141214.txt")"
check "skip 15 settled" "1050,201412150800,M" "$(cat "$work/skip/Settled_Metro_Fee_20141215.txt")"
check "skip heading" "--- Sunday 14 December 2014 (no tags; left out: --skip-quiet-days) ---" \
  "$(grep '^--- Sunday 14' "$work/skip.out")"
check "skip said" "The span holds 1 day(s) without tags to settle; the server settles each after
a 5 s pause on its missing log, as it would running through them (7 to 12 s a day).
The span holds 1 day(s) without tags that --skip-quiet-days leaves out:
they are not settled and get no settlement files." "$(grep -A1 '^The span holds' "$work/skip.out")"
check "skip summary" "Expectations: 10 met, 0 failed." "$(tail -n 1 "$work/skip.out")"

# A wrong fee, in TAP: one result per expectation, the failure's reason as
# a comment and as FILE:LINE on standard error; the replay's text in the
# working directory.
wait "$wrong_pid"
check "wrong exit status" 1 "$?"
w="$work/wrong.txt"
check "wrong TAP" "TAP version 13
1..7
ok 1 - $w:2: fee 1050
ok 2 - $w:2: case Calculate_Bus_On_Standard
not ok 3 - $w:4: fee 300
# $w:4: expected fee 300, got fee 200
ok 4 - $w:4: balance 998750
ok 5 - $w:5: settled 20141212 bus 0
ok 6 - $w:5: settled 20141212 metro 1250
ok 7 - $w:5: settled 20141212 adds-up
# Expectations: 6 met, 1 failed." "$(cat "$work/wrong.out")"
check "wrong error output" "$w:4: expected fee 300, got fee 200" "$(cat "$work/wrong.err")"
check "wrong console kept" "Expectations: 6 met, 1 failed." "$(tail -n 1 "$work/wrong/replay_console.txt")"
check "wrong files kept" "1250,201412120820,M" "$(cat "$work/wrong/Settled_Metro_Fee_20141212.txt")"
rm -f "$work/wrong/OK.txt"
sleep 2.5
check "wrong server stopped" "no" "$(exists "$work/wrong/OK.txt")"

# A folder: every scenario under it, one line each, the failures' lines,
# the summary; the runs stay for a look.
wait "$suite_pid"
check "folder exit status" 1 "$?"
check "folder output" "Checking the 2 scenarios of $work/folder before any runs (about 0.1 s each).
Playing 2 scenarios of $work/folder, 2 at a time, in $work/suite
(each about 3 s, and 2 s more for each further day, 7 s for a quiet one).
PASS $work/folder/more/right.txt (2 met)
FAIL $work/folder/wrong.txt (6 met, 1 failed; status 1; its run is in $work/suite/wrong)
  $work/folder/wrong.txt:4: expected fee 300, got fee 200
Expectations: 8 met, 1 failed, in 2 scenarios (N s).
The runs stay in $work/suite for a look." "$(sed -e 's/scenarios ([0-9]* s)/scenarios (N s)/' "$work/suite.out")"
check "folder runs kept" "yes yes" "$(exists "$work/suite/more/right/Card_Data.txt") $(exists "$work/suite/wrong/Card_Data.txt")"

# Bad scenarios are refused whole, each with one line and exit status 2:
# nothing runs and the directory is not made. Each case: its name, the
# scenario, the message after "replay.sh: FILE:".
bad_Cases=(
  "backwards|201412120800 bus
201412120700 bus|2: 201412120700 comes before 201412120800"
  "nothing to refer to|card 1000
expect fee 1050
201412120800 bus|2: 'expect fee' has no tag above it to refer to"
  "unknown field|201412120800 bus
expect fare 1050|2: unknown item 'fare' of 'expect' (fee N, refused, box, case NAME, balance N, settled YYYYMMDD)"
  "not a number|201412120800 bus
expect fee 10x0|2: 'fee' wants a number, not '10x0'"
  "balance not a number|201412120800 bus
expect balance|2: 'balance' wants a number, not ''"
  "no fare case|201412120800 bus
expect case Calculate_Tram_On_Standard|2: 'Calculate_Tram_On_Standard' is no fare case (Calculate_Bus_On_Standard ... Calculate_Metro_Off_Transfered)"
  "empty expect|201412120800 bus
expect|2: 'expect' states nothing (fee N, refused, box, case NAME, balance N, or settled YYYYMMDD ...)"
  "day not covered|201412120800 bus
expect settled 20141213 bus 0|2: a settlement of 20141213 is expected, but the scenario covers 20141212 to 20141212 only"
  "no real day|201412120800 bus
expect settled 20141232 bus 0|2: want 'expect settled YYYYMMDD ...' with a real date, not '20141232'"
  "settled amount not a number|201412120800 bus
expect settled 20141212 bus 64l|2: 'bus 64l' wants an amount (641) or the file's line (641,201412120840,B)"
  "settled line of the other company|201412120800 bus
expect settled 20141212 metro 0,,B|2: 'metro 0,,B' wants an amount (641) or the file's line (641,201412120840,M)"
  "settled states nothing|201412120800 bus
expect settled 20141212|2: 'expect settled 20141212' states nothing (bus N, metro N, adds-up)"
  "no such station|201412120800 metro 6|1: want 'TIME metro N', N a station 1 to 5"
)
for entry in "${bad_Cases[@]}"; do
  IFS='|' read -r -d '' name text message <<<"$entry"
  message="${message%$'\n'}"
  printf '%s\n' "$text" >"$work/bad.txt"
  timeout 30 "$replay" "$work/bad.txt" "$work/bad" >"$work/out" 2>&1
  check "$name: exit" 2 "$?"
  check "$name: message" "replay.sh: $work/bad.txt:$message" "$(cat "$work/out")"
  check "$name: ran nothing" "no" "$(exists "$work/bad")"
done
# A folder with one bad scenario runs none of them.
mkdir "$work/bad-folder"
cp "$work/folder/more/right.txt" "$work/bad-folder/right.txt"
printf '201412120800 bus\nexpect fee 10x0\n' >"$work/bad-folder/wrong.txt"
timeout 30 "$replay" "$work/bad-folder" "$work/bad" >"$work/out" 2>&1
check "bad folder exit" 2 "$?"
check "bad folder message" "Checking the 2 scenarios of $work/bad-folder before any runs (about 0.1 s each).
replay.sh: $work/bad-folder/wrong.txt:2: 'fee' wants a number, not '10x0'
replay.sh: 1 scenario(s) of $work/bad-folder are not right (above); nothing was run" "$(cat "$work/out")"
check "bad folder ran nothing" "no" "$(exists "$work/bad")"
timeout 30 "$replay" --check "$work/skip.txt" >"$work/out" 2>&1
check "check exit" 0 "$?"
check "check says" "$work/skip.txt: 3 tags from 20141212 to 20141215, 10 expectations" "$(cat "$work/out")"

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
timeout 30 "$replay" "$one_tag" "$busy" >"$work/out" 2>&1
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
timeout 30 "$replay" "$one_tag" "$busy" >"$work/out" 2>&1
check "unlocked busy exit" 2 "$?"
check "unlocked busy message" \
  "replay.sh: a settlement server already runs in $busy; stop it, or replay into another directory" "$(cat "$work/out")"
check "unlocked busy untouched" "$before" "$(listing "$busy")"
kill "$busy_server"
wait "$busy_server" 2>/dev/null

# A folder stopped from outside stops the scenarios still playing, and
# they stop their servers: none of them makes OK.txt again.
timeout 60 "$replay" "$work/folder" "$work/stopped" >"$work/out" 2>&1 &
stopped_pid=$!
for _ in $(seq 1 100); do
  [[ -e "$work/stopped/more/right/OK.txt" && -e "$work/stopped/wrong/OK.txt" ]] && break
  sleep 0.1
done
kill -TERM "$stopped_pid"
wait "$stopped_pid"
check "stopped exit" 1 "$?"
check "stopped said" "replay.sh: stopped; the runs so far stay in $work/stopped" "$(tail -n 1 "$work/out")"
rm -f "$work/stopped/more/right/OK.txt" "$work/stopped/wrong/OK.txt"
sleep 2.5
check "stopped servers" "no no" "$(exists "$work/stopped/more/right/OK.txt") $(exists "$work/stopped/wrong/OK.txt")"

# The command line: --help is the script's usage on standard output; a bad
# argument is named, then the usage line, exit 2, nothing run.
timeout 30 "$replay" --help >"$work/out" 2>"$work/err"
check "help exit" 0 "$?"
check "help first lines" "Plays a scenario of tags through the real terminal and settlement_server,
across as many days as it covers, and shows each settled day's report.

  scripts/replay.sh [--tap] [--skip-quiet-days] SCENARIO [DIR]
  scripts/replay.sh [--tap] [--skip-quiet-days] [--jobs N] FOLDER [DIR]
  scripts/replay.sh --check SCENARIO|FOLDER
  scripts/replay.sh --help" "$(head -n 7 "$work/out")"
check "help error output" "" "$(cat "$work/err")"
check "help names every item" "fee N refused box case NAME balance N bus N metro N adds-up" \
  "$(sed -n 's/^  \(fee N\|refused\|box\|case NAME\|balance N\|bus N\|metro N\|adds-up\)  .*/\1/p' "$work/out" | tr '\n' ' ' | sed 's/ $//')"
timeout 30 "$replay" --bogus "$one_tag" "$work/bogus" >"$work/out" 2>&1
check "bogus exit" 2 "$?"
check "bogus message" "replay.sh: unknown argument --bogus
usage: scripts/replay.sh SCENARIO [DIR]   (scripts/replay.sh --help tells more)" "$(cat "$work/out")"
check "bogus ran nothing" "no" "$(exists "$work/bogus")"

((failures == 0)) && echo "replay: all checks passed"
exit $((failures > 0))
