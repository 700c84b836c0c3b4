#!/usr/bin/env bash
# The two programs side by side: one card, a day and a bit of travel, two
# settlements.
#
#   scripts/demo.sh
#
# Builds terminal and settlement_server (default preset, into build/), makes
# a fresh working directory under demo-runs/, starts settlement_server there
# in the background, drives terminal through a scripted day while it moves
# the simulated clock, lets the server settle at midnight, explains the
# settlement files and stops the server. The working directory stays in
# place for you to look at.
#
# For developers: with TRANSIT_DEMO_BIN_DIR set to a directory that holds
# already built terminal and settlement_server programs, nothing is built.
#
# The script checks every fee and every settlement figure against the values
# worked out by hand below, and ends with status 1 if any of them differs.
#
# ---------------------------------------------------------------------------
# The figures, worked out by hand
#
# The card starts with 8000 on it (one history line written by hand: a bus
# ride that ended on 27 February at 23:10 with 8000 left). Fees of the tags:
#
#   Saturday 28 February 2015            fee   balance
#    1 07:50 bus, on                     1050     6950  new day: standard fare
#    2 08:10 bus, off                       0     6950
#    3 08:20 metro 1, on                    0     6950  transfer from the bus
#    4 08:45 metro 3, off                 600     6350  transfer leg, 2 steps x 300
#    5 12:00 metro 2, on                 1050     5300
#    6 12:20 metro 4, off                 200     5100  stations 2 apart: +200
#    7 12:40 bus, on                        0     5100  transfer from the metro
#    8 16:50 bus, off                     100     5000  transfer leg of 250 min: +100
#    9 19:30 metro 5, on                 1050     3950  never tagged off
#   10 23:30 bus, on                     1250     2700  still on board: surcharge
#   11 23:50 bus, off                       0     2700
#   Sunday 1 March 2015
#   12 00:15 metro 1, on                 1050     1650  new day: no transfer
#   13 00:40 metro 2, off                   0     1650
#   14 10:00 bus, on                     1050      600
#   15 10:20 bus, off                       0      600
#   16 10:30 metro 4, on              refused      600  free transfer needs > 600
#
# Settlement of 28 February (the server cuts the day into journeys at every
# boarding of 1050 or more and shares each journey's receipts z among its
# legs in proportion to their weights: supplement + boarding fare, a free
# boarding counting as 1050; shares are truncated):
#   at tag 5: legs (1,2) bus weight 0+1050 = 1050, (3,4) metro 600+1050 = 1650;
#             z = 1050+0+0+600 = 1650, y = 2700;
#             bus 1050*1650/2700 = 641.67 -> 641, metro 1650*1650/2700 = 1008.33 -> 1008
#   at tag 9: legs (5,6) metro 200+1050 = 1250, (7,8) bus 100+1050 = 1150;
#             z = 1050+200+0+100 = 1350, y = 2400;
#             metro 1250*1350/2400 = 703.125 -> 703, bus 1150*1350/2400 = 646.875 -> 646
#   at tag 10 (surcharged boarding, one tag pending): tag 9 alone, weight 1050,
#             z = 1050 -> metro 1050
#   end of day: legs (10,11) bus weight 0+1250, z = 1250 -> bus 1250
#   bus   = 641 + 646 + 1250 = 2537, last bus tag 23:50
#   metro = 1008 + 703 + 1050 = 2761, last metro tag 19:30
#   receipts = 1050+600+1050+200+100+1050+1250 = 5300; lost = 5300-2537-2761 = 2
# Settlement of 1 March: journeys (12,13) metro 1050 and (14,15) bus 1050,
# each alone in its closing: bus 1050 (last 10:20), metro 1050 (last 00:40),
# receipts 2100, lost 0.
# ---------------------------------------------------------------------------
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"

say() { printf '%s\n' "$*"; }
rule() { say "-------------------------------------------------------------------------------"; }
problems=0
problem() {
  say "  !! $*"
  problems=$((problems + 1))
}

# --- build -------------------------------------------------------------------
if [[ -n "${TRANSIT_DEMO_BIN_DIR:-}" ]]; then
  bin_dir="$TRANSIT_DEMO_BIN_DIR"
else
  bin_dir="$repo/build/bin"
  say "Building terminal and settlement_server (default preset, into build/) ..."
  build_log="$(mktemp)"
  if ! { [[ -f build/CMakeCache.txt ]] || cmake --preset default; } >"$build_log" 2>&1 ||
    ! cmake --build --preset default --target terminal settlement_server >>"$build_log" 2>&1; then
    cat "$build_log"
    rm -f "$build_log"
    say "The build failed; see above."
    exit 1
  fi
  rm -f "$build_log"
fi
terminal="$bin_dir/terminal"
server="$bin_dir/settlement_server"
for program in "$terminal" "$server"; do
  [[ -x "$program" ]] || {
    say "missing program: $program"
    exit 1
  }
done

# --- working directory -------------------------------------------------------
run_dir="$repo/demo-runs/$(date +%Y%m%d-%H%M%S)"
[[ -e "$run_dir" ]] && run_dir="$run_dir-$$"
mkdir -p "$run_dir"
terminal_console="$run_dir/console_terminal.log"
server_console="$run_dir/console_settlement_server.log"
: >"$terminal_console"

server_pid=""
stop_server() {
  [[ -n "$server_pid" ]] || return 0
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
}
trap stop_server EXIT

clock() { "$repo/scripts/set_clock.sh" "$run_dir" "$1"; }

# "201502280750" -> "Sat 2015-02-28 07:50" (the weekday only where date knows it)
pretty_time() {
  local t="$1" day
  day="$(date -d "${t:0:8}" +%a 2>/dev/null || true)"
  printf '%s%s-%s-%s %s:%s' "${day:+$day }" "${t:0:4}" "${t:4:2}" "${t:6:2}" "${t:8:2}" "${t:10:2}"
}

station_names=("" "Dorsan Univ." "DDP" "HJ" "SR" "GN")

# The terminal's console made readable: no menus, no carriage returns, the
# CP949 box characters shown as UTF-8. The files themselves stay untouched.
to_utf8() {
  if command -v iconv >/dev/null 2>&1 && iconv -f CP949 -t UTF-8 <"$1" >/dev/null 2>&1; then
    iconv -f CP949 -t UTF-8 <"$1"
  else
    cat "$1"
  fi
}
readable() {
  to_utf8 "$1" | tr -d '\r' | sed -e 's/^here//' |
    grep -v -e '^=* $' -e '^Choosing Tag$' -e '^1\.Metro' -e '^Choose Station' -e '^1\. Dorsan' -e '^$' |
    sed -e 's/^/      | /'
}

# tag TIME PLACE EXPECTED WHAT: one tag of the card, one run of the terminal
# with the tag's menu input. PLACE is "bus" or a station 1 to 5; EXPECTED is
# the fee worked out by hand, "refused" or "box" (the settlement gate).
tag() {
  local time="$1" place="$2" expected="$3" what="$4" input label out rc fee
  clock "$time" || exit 1
  if [[ "$place" == bus ]]; then
    input=$'2\n'
    label="bus"
  else
    input=$'1\n'"$place"$'\n'
    label="metro station $place (${station_names[place]})"
  fi
  say ""
  say "  $(pretty_time "$time")  $label: $what"
  out="$(mktemp)"
  (cd "$run_dir" && printf '%s' "$input" | "$terminal") >"$out" 2>&1
  rc=$?
  {
    printf '### tag at %s, %s, input %q, exit status %d\n' "$time" "$label" "$input" "$rc"
    cat "$out"
    printf '\n'
  } >>"$terminal_console"
  if [[ "${full_console:-0}" == 1 ]]; then
    say "    the terminal's whole console (carriage returns not shown):"
    to_utf8 "$out" | tr -d '\r' | sed -e 's/^/      | /'
    say ""
  else
    readable "$out"
  fi
  [[ $rc -eq 0 ]] || problem "the terminal ended with status $rc"
  fee="$(tr -d '\r' <"$out" | sed -n 's/^FEE : //p')"
  case "$expected" in
    refused) grep -q 'NOT ENOUGH MONEY' "$out" || problem "expected a refusal" ;;
    box) grep -q 'SETTLEMENT IS NOT READY' "$out" || problem "expected the settlement warning" ;;
    *) [[ "$fee" == "$expected" ]] || problem "expected fee $expected, the terminal showed '${fee:-no fee}'" ;;
  esac
  rm -f "$out"
}

# settle NEXT_DAY DAY BUS METRO RECEIPTS: sets the clock to 00:00 of
# NEXT_DAY, waits for the settlement of DAY and explains it, checking the
# figures worked out by hand.
settle() {
  local next="$1" day="$2" want_bus="$3" want_metro="$4" want_receipts="$5"
  local bus_file="Settled_Bus_Fee_$day.txt" metro_file="Settled_Metro_Fee_$day.txt"
  local log="Terminal_Data_$day.txt" waited=0 bus bus_last metro metro_last letter receipts lost
  rule
  say "Midnight. The clock goes to $(pretty_time "${next}0000"); within about two"
  say "seconds the server sees 00:00 and settles the day before, $day."
  clock "${next}0000" || exit 1
  while [[ ! -f "$run_dir/$bus_file" || ! -f "$run_dir/$metro_file" ]]; do
    sleep 0.2
    waited=$((waited + 1))
    if ((waited > 150)); then
      problem "no settlement files for $day after 30 s; the server's console is in $server_console"
      return
    fi
  done
  say ""
  say "  $bus_file   holds: $(cat "$run_dir/$bus_file")"
  say "  $metro_file holds: $(cat "$run_dir/$metro_file")"
  IFS=, read -r bus bus_last letter <"$run_dir/$bus_file"
  IFS=, read -r metro metro_last letter <"$run_dir/$metro_file"
  receipts="$(awk -F, '{ sum += $4 } END { print sum + 0 }' "$run_dir/$log")"
  lost=$((receipts - bus - metro))
  say ""
  say "  The bus company receives   $(printf '%6d' "$bus")   (its last tag of the day: $(pretty_time "$bus_last"))"
  say "  The metro company receives $(printf '%6d' "$metro")   (its last tag of the day: $(pretty_time "$metro_last"))"
  say "  The day's receipts         $(printf '%6d' "$receipts")   (the fee column of $log)"
  say "  Lost to truncation         $(printf '%6d' "$lost")   (receipts - bus - metro: each share is rounded down)"
  if [[ "$bus $metro $receipts $lost" == "$want_bus $want_metro $want_receipts $((want_receipts - want_bus - want_metro))" ]]; then
    say "  These are the figures worked out by hand at the top of scripts/demo.sh."
  else
    problem "worked out by hand: bus $want_bus, metro $want_metro, receipts $want_receipts"
  fi
}

# --- the demo ----------------------------------------------------------------
rule
say "Working directory: $run_dir"
say ""
say "Both programs run in this directory and meet only through its files:"
say "  Clock.txt           the simulated time, 12 digits YYYYMMDDHHMM (this script sets it)"
say "  Card_Data.txt       the card's trip log: one line per tag, with the balance after it"
say "  Terminal_Data_*.txt the terminals' log of each day: one line per tag, with its fee"
say "  OK.txt              the server's 'I am running' marker; without it no tag is recorded"
say "  Settled_*_Fee_*.txt what each company gets for a day, written by the server at midnight"
say ""
say "The card: a fresh card would carry 1,000,000. To show a refusal for a low"
say "balance we give it a history instead, written by hand into Card_Data.txt"
say "(the system has no top-up machine): a bus ride that ended on 27 February at"
say "23:10 with 8000 left on the card."
printf '201502272310,B,0,8000,0_1 \r\n' >"$run_dir/Card_Data.txt"

rule
say "A tag before the settlement server has ever run: OK.txt is missing, so the"
say "terminal shows its warning box, records nothing and ends (exit status 0)."
full_console=1 tag 201502280700 bus box "try to board"

rule
say "Starting settlement_server in the background (its console goes to"
say "$(basename "$server_console")) and waiting for OK.txt ..."
(cd "$run_dir" && exec "$server" </dev/null >"$server_console" 2>&1) &
server_pid=$!
for _ in $(seq 1 100); do
  [[ -f "$run_dir/OK.txt" ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -f "$run_dir/OK.txt" ]]; then
  say "The server did not create OK.txt; its console:"
  cat "$server_console"
  exit 1
fi
say "OK.txt is there: the terminal may record tags. Each tag below is one run of"
say "the terminal, fed the tag's menu choice (2 = bus; 1 and a station number ="
say "metro), with the clock set first. The first one shows the whole console:"

rule
say "Saturday 28 February 2015"
full_console=1 tag 201502280750 bus 1050 "board: the standard fare"
tag 201502280810 bus 0 "tag off: nothing more to pay"
tag 201502280820 1 0 "board 10 minutes later: a free transfer from the bus"
tag 201502280845 3 600 "tag off two steps away: the transfer leg costs 2 x 300"
tag 201502281200 2 1050 "board: the standard fare (the morning trip is long over)"
tag 201502281220 4 200 "tag off two stations on: a supplement of 200"
tag 201502281240 bus 0 "board 20 minutes later: a free transfer from the metro"
tag 201502281650 bus 100 "tag off after 4 h 10 min: 100 for every full 4 hours of a transfer leg"
tag 201502281930 5 1050 "board ... and leave the metro without tagging off"
tag 201502282330 bus 1250 "board while still on board of the metro: a surcharged fare"
tag 201502282350 bus 0 "tag off"

settle 20150301 20150228 2537 2761 5300

rule
say "Sunday 1 March 2015"
tag 201503010015 1 1050 "board 25 minutes after the bus: a new day, so no free transfer"
tag 201503010040 2 0 "tag off one station on"
tag 201503011000 bus 1050 "board"
tag 201503011020 bus 0 "tag off: 600 left on the card"
tag 201503011030 4 refused "board: a free transfer needs more than 600 on the card"
say ""
say "  The refused tag left no line in either log: the card still shows 600."

settle 20150302 20150301 1050 1050 2100

rule
stop_server
say "The settlement server has been stopped. Everything stays in"
say "  $run_dir"
say "for you to look at:"
(cd "$run_dir" && ls -1 | sed -e 's/^/  /')
say ""
say "The card's whole history (the amount column is the balance after each tag):"
tr -d '\r' <"$run_dir/Card_Data.txt" | sed -e 's/^/  /'
if ((problems > 0)); then
  say ""
  say "$problems thing(s) did not go as worked out by hand; see the lines marked !! above."
  exit 1
fi
