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
#
# Every fee, fare case, balance and settlement of the scenario is worked out
# by hand in scripts/scenarios/demo.txt and stated there as an expectation;
# the replay checks each one and ends with status 1 if any of them differs.
# Exit status: 0 when everything went as worked out by hand; 1 when
# something differs or cannot be done; 2 for a bad argument.
#
# For developers: with TRANSIT_DEMO_BIN_DIR set to a directory that holds
# the three programs already built, nothing is built.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
scenario="$repo/scripts/scenarios/demo.txt"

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
TRANSIT_BIN_DIR="$bin_dir" "$repo/scripts/replay.sh" "$scenario" "$run_dir"
case $? in
  0)
    say ""
    say "Every expectation of $(basename "$scenario") met: each fee, fare case, balance and"
    say "settlement as worked out by hand there."
    ;;
  1) problem "the replay found something other than worked out by hand in $(basename "$scenario") (lines above)" ;;
  *) problem "the replay did not go through" ;;
esac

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
