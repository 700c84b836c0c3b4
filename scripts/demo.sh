#!/usr/bin/env bash
# The two programs side by side: one card, a day and a bit of travel, two
# settlements, each explained by settlement_report.
#
#   scripts/demo.sh [--dir DIR]
#
# Builds terminal, settlement_server and settlement_report without the tests
# (into build-demo/, so it needs no test framework), makes a fresh working
# directory (DIR, or one under demo-runs/), shows the terminal refusing a tag
# while no server runs, and then plays the scenario scripts/scenarios/demo.txt
# through scripts/replay.sh: the server is started, each tag is one run of
# the terminal, and at each midnight the server settles the day before and
# its report is shown. The working directory stays in place for you to look
# at, and the last lines are commands to paste: the report of either day,
# as text, csv or a page, by the programs' and the directory's real paths.
#
# The terminal's warning box is in the code page CP949. It is shown through
# luit when luit converts CP949 here (tried on one box character first: a
# luit without its encoding tables, as Debian 12's x11-utils brings, turns
# the box into "&#&!&!..."), else through iconv; the demo says which.
# Exit status: 0 when everything went as worked out below; 1 when something
# differs or cannot be done; 2 for a bad argument.
#
# For developers: with TRANSIT_DEMO_BIN_DIR set to a directory that holds
# the three programs already built, nothing is built.
#
# The script checks every fee and every settlement file against the values
# worked out by hand below, and ends with status 1 if any of them differs.
#
# ---------------------------------------------------------------------------
# The figures, worked out by hand
#
# The card starts with 8000 on it ("card 8000": one history line written by
# hand, a bus alighting at 00:00 on 27 February with 8000 left). Fees:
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
scenario="$repo/scripts/scenarios/demo.txt"

# The outcome of each tag of the scenario, as replay.sh records it.
expected_tags="201502280750 bus 1050
201502280810 bus 0
201502280820 metro 1 0
201502280845 metro 3 600
201502281200 metro 2 1050
201502281220 metro 4 200
201502281240 bus 0
201502281650 bus 100
201502281930 metro 5 1050
201502282330 bus 1250
201502282350 bus 0
201503010015 metro 1 1050
201503010040 metro 2 0
201503011000 bus 1050
201503011020 bus 0
201503011030 metro 4 refused"

# The settlement files of the two days: total, last tag time, letter.
expected_files=(
  "Settled_Bus_Fee_20150228.txt 2537,201502282350,B"
  "Settled_Metro_Fee_20150228.txt 2761,201502281930,M"
  "Settled_Bus_Fee_20150301.txt 1050,201503011020,B"
  "Settled_Metro_Fee_20150301.txt 1050,201503010040,M"
)

say() { printf '%s\n' "$*"; }
usage_Line="usage: scripts/demo.sh [--dir DIR]   (scripts/demo.sh --help tells more)"
usage() {
  [[ -z "${1:-}" ]] || say "demo.sh: $1" >&2
  say "$usage_Line" >&2
  exit 2
}
rule() { say "------------------------------------------------------------------------------"; }
fail() {
  say "demo.sh: $*" >&2
  exit 1
}
problems=0
problem() {
  say "  !! $*"
  problems=$((problems + 1))
}

run_dir=""
while (($# > 0)); do
  case "$1" in
    --dir)
      (($# >= 2)) && [[ -n "$2" ]] || usage "--dir needs a directory"
      run_dir="$2"
      shift 2
      ;;
    --help | -h)
      sed -n '2,/^# For developers/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
      exit 0
      ;;
    *) usage "unknown argument $1" ;;
  esac
done

# --- working directory (first, so that a bad place fails at once) -------------
if [[ -z "$run_dir" ]]; then
  run_dir="$repo/demo-runs/$(date +%Y%m%d-%H%M%S)"
  [[ -e "$run_dir" ]] && run_dir="$run_dir-$$"
fi
if [[ -e "$run_dir" && ! -d "$run_dir" ]]; then
  fail "cannot create the run directory $run_dir: something else is there"
fi
if [[ -d "$run_dir" && -n "$(ls -A "$run_dir" 2>/dev/null)" ]]; then
  fail "the run directory $run_dir is not empty; give a new or an empty one"
fi
mkdir -p "$run_dir" 2>/dev/null && [[ -w "$run_dir" ]] || fail "cannot create the run directory $run_dir"
run_dir="$(cd "$run_dir" && pwd)"

# --- build -------------------------------------------------------------------
if [[ -n "${TRANSIT_DEMO_BIN_DIR:-}" ]]; then
  bin_dir="$TRANSIT_DEMO_BIN_DIR"
else
  bin_dir="$repo/build-demo/bin"
  say "Building terminal, settlement_server and settlement_report (build-demo/) ..."
  build_log="$(mktemp)"
  if ! cmake -S "$repo" -B "$repo/build-demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTRANSIT_TESTS=OFF \
    >"$build_log" 2>&1 ||
    ! cmake --build "$repo/build-demo" --target terminal settlement_server settlement_report >>"$build_log" 2>&1; then
    cat "$build_log"
    rm -f "$build_log"
    fail "the build failed; see above"
  fi
  rm -f "$build_log"
fi
for program in terminal settlement_server settlement_report; do
  [[ -x "$bin_dir/$program" ]] || fail "missing program $bin_dir/$program"
done

# The terminal's console made readable: the CP949 box characters shown as
# UTF-8, by luit when it converts CP949 here, else by iconv. "─" (U+2500) is
# 0xA6 0xA1 in CP949: a luit without its encoding tables gives "&!" for it.
converter="raw"
if command -v luit >/dev/null 2>&1 &&
  [[ "$(printf '\246\241' | timeout 10 luit -encoding eucKR -c 2>/dev/null)" == $'\xe2\x94\x80' ]]; then
  converter="luit"
  converter_note="it is shown through luit -encoding eucKR, as on your console."
elif command -v iconv >/dev/null 2>&1 && [[ "$(printf '\246\241' | iconv -f CP949 -t UTF-8 2>/dev/null)" == $'\xe2\x94\x80' ]]; then
  converter="iconv"
  if command -v luit >/dev/null 2>&1; then
    converter_note="it is shown through iconv: the luit here lacks
its encoding tables and would show the box as &#&!&!...; scripts/install_deps.sh luit
(as root) installs them."
  else
    converter_note="it is shown through iconv; scripts/install_deps.sh
luit (as root) installs luit, which shows it on your console."
  fi
else
  converter_note="it is shown as it is: neither luit nor iconv
converts CP949 here, so its frame is unreadable."
fi
to_utf8() {
  case "$converter" in
    luit) timeout 10 luit -encoding eucKR -c <"$1" ;;
    iconv) iconv -f CP949 -t UTF-8 <"$1" ;;
    *) cat "$1" ;;
  esac
}

# $1 as the shell reads it back: as it is when it holds nothing special,
# else in single quotes.
quoted() {
  if [[ "$1" =~ ^[A-Za-z0-9_./:@%+=,-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}

# --- the demo ----------------------------------------------------------------
rule
say "Working directory: $run_dir"
say ""
say "Both programs run in this directory and meet only through its files:"
say "  Clock.txt            the simulated time, YYYYMMDDHHMM (the scripts set it)"
say "  Card_Data.txt        the card's trip log: a line per tag, with the balance"
say "  Terminal_Data_*.txt  each day's terminal log: a line per tag, with its fee"
say "  OK.txt               the server's 'I am running' marker; without it the"
say "                       terminal records no tag"
say "  Settled_*_Fee_*.txt  what each company gets for a day, written at midnight"

rule
say "A tag before the settlement server has ever run: OK.txt is missing, so the"
say "terminal shows its warning box, records nothing and ends (exit status 0)."
say "Its whole console (carriage returns not shown):"
"$repo/scripts/set_clock.sh" "$run_dir" 201502280700 || fail "cannot set the clock"
box_out="$(mktemp)"
(cd "$run_dir" && printf '2\n' | "$bin_dir/terminal") >"$box_out" 2>&1
rc=$?
say "The box is in the code page CP949; $converter_note"
say ""
to_utf8 "$box_out" | tr -d '\r' | sed -e 's/^/    | /'
# The box's last line has no line feed of its own.
[[ -z "$(tail -c 1 "$box_out")" ]] || say ""
grep -q 'SETTLEMENT IS NOT READY' "$box_out" || problem "expected the settlement warning"
((rc == 0)) || problem "the terminal ended with status $rc"
[[ ! -s "$run_dir/Card_Data.txt" ]] || problem "the refused tag left a card line"
rm -f "$box_out"

rule
say "Now the scenario $(basename "$scenario") (scripts/replay.sh): the server"
say "starts, the card gets 8000 as its history, and each tag is one run of the"
say "terminal, fed its menu choice (2 = bus; 1 and a station = metro), with the"
say "clock set first. At each midnight the server settles the day before, and"
say "settlement_report explains that day: every journey, how its money was"
say "split, what rounding lost, and whether the files and the card agree."
say ""
TRANSIT_BIN_DIR="$bin_dir" "$repo/scripts/replay.sh" "$scenario" "$run_dir" || problem "the replay did not go through"

rule
say "Checking against the figures worked out by hand (top of scripts/demo.sh):"
if [[ "$(cat "$run_dir/replay_tags.txt" 2>/dev/null)" == "$expected_tags" ]]; then
  say "  every fee, and the refusal, as worked out"
else
  problem "the tags' outcomes differ:"
  diff <(say "$expected_tags") "$run_dir/replay_tags.txt" | sed -e 's/^/      /'
fi
for entry in "${expected_files[@]}"; do
  name="${entry%% *}"
  want="${entry#* }"
  got="$(cat "$run_dir/$name" 2>/dev/null || echo "(missing)")"
  if [[ "$got" == "$want" ]]; then
    say "  $name holds $want, as worked out"
  else
    problem "$name holds '$got', worked out: $want"
  fi
done

rule
say "Everything stays in"
say "  $run_dir"
say "for you to look at:"
(cd "$run_dir" && ls -1 | sed -e 's/^/  /')
say ""
report="$(quoted "$bin_dir/settlement_report") --dir $(quoted "$run_dir")"
say "Any day again, as text, csv or an HTML page, or the list of days (paste"
say "a line; the page goes into the working directory):"
say "  $report 20150228"
say "  $report --format csv 20150301"
say "  $report --format html --output $(quoted "$run_dir/report-20150228.html") 20150228"
say "  $report --days"
if ((problems > 0)); then
  say ""
  say "$problems thing(s) did not go as worked out by hand; see the lines marked !! above."
  exit 1
fi
