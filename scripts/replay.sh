#!/usr/bin/env bash
# Plays a scenario of tags through the real terminal and settlement_server,
# across as many days as it covers, shows each settled day's report and
# checks every expectation that the scenario states. The user's guide is
# docs/scenarios.md; help_Text below is what --help prints.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
me="replay.sh"

# The metro stations of the network, numbered 1 to this: as many as the
# built terminal's --help names (below); this is the number until then.
metro_Stations=5

# The fourteen fare cases that an 'expect case' may name: the terminal's
# "TYPE: <<...>>" trace line names one per tag.
fare_Case_List=(
  Calculate_Bus_On_Standard Calculate_Bus_On_Transfer Calculate_Bus_On_Unchecked
  Calculate_Bus_On_Unchecked2 Calculate_Bus_On_Unchecked3 Calculate_Metro_On_Standard
  Calculate_Metro_On_Transfer Calculate_Metro_On_Unchecked Calculate_Metro_On_Unchecked2
  Calculate_Metro_On_Unchecked3 Calculate_Bus_Off_Standard Calculate_Bus_Off_Transfered
  Calculate_Metro_Off_Standard Calculate_Metro_Off_Transfered
)
fare_Cases=" ${fare_Case_List[*]} "

help_Text() {
  cat <<HELP
Plays a scenario of tags through the real terminal and settlement_server,
across as many days as it covers, and shows each settled day's report.

  scripts/replay.sh [--tap] [--skip-quiet-days] SCENARIO [DIR]
  scripts/replay.sh [--tap] [--skip-quiet-days] [--jobs N] FOLDER [DIR]
  scripts/replay.sh --check SCENARIO|FOLDER
  scripts/replay.sh --help

SCENARIO is a text file of one tag per line, in time order, and of the
expectations that follow from them:

  # a comment; blank lines are ignored too
  card 8000                  # optional, before the first tag
  201502280750 bus           # a tag on the bus
  expect fee 1050 case Calculate_Bus_On_Standard balance 6950
  201502280810 bus
  201502280820 metro 1       # a tag at metro station 1 (1 to $metro_Stations)
  expect fee 0
  201502280845 metro 3
  expect fee 600 balance 6350
  expect settled 20150228 bus 641 metro 1008 adds-up

"card BALANCE" starts the card with BALANCE instead of the 1000000 of a new
card. The system has no top-up machine, so the card is given a history: one
line written into Card_Data.txt, a bus alighting at 00:00 of the day before
the first tag with BALANCE left, which the terminal reads back as the
card's balance. It is only written when the card has no history yet.

An "expect" line states what must follow from the tag above it, one item
or several:
  fee N        the tag is accepted and charged N
  refused      the tag is refused ("NOT ENOUGH MONEY.")
  box          the terminal shows its warning box (no OK.txt)
  case NAME    the fare case of the TYPE line, e.g. Calculate_Bus_On_Standard
  balance N    the card's balance after the tag (after a refused tag, the
               balance it keeps)
or, as "expect settled YYYYMMDD ...", what the midnight after that day
settles:
  bus N        the bus company's settled amount; "bus 641,201412120840,B"
               states the whole file Settled_Bus_Fee_YYYYMMDD.txt
  metro N      the same for the metro company
  adds-up      settlement_report's "These add up." for the day
Each item is one expectation, checked as soon as its tag has run or its
day is settled. A failed one prints, on standard error,
  SCENARIO:LINE: expected fee 600, got 900
and the run ends with one line: "Expectations: N met, M failed."

The script checks the whole scenario before anything runs. It starts
settlement_server in DIR, sets the clock (scripts/set_clock.sh) to each
tag's time and runs the terminal once per tag, fed the tag's menu choice.
It passes through every midnight from the first tag's day to the day after
the last tag's, days without tags included, as a server running all along
would: at each it moves the clock to 00:00, waits for the server's
settlement files of the day before and prints settlement_report's text
report of that day. Before each wait of more than a second it prints one
line: what it waits for and about how long. A day with tags takes 1 to 2 s
(the server reads the clock once a second). A quiet day, without any tag,
has no log: the server pauses 5 s on it and then writes 0,,B and 0,,M, so
that such a day takes about 7 s, and 12 s after another one (the server
settles the first once more while the clock still shows its 00:00), and
the day with tags after it about 7 s too.

  --skip-quiet-days  leaves out the quiet days that no "expect settled"
                     names: their midnight is never shown to the server,
                     the clock goes on to the next tag, and such a day gets
                     no settlement files (settlement_report --days does not
                     list it; a statement over it shows it as "no log"
                     instead of "quiet day"). Fares do not change: a quiet
                     day has no tag whose fare could depend on it.
  --tap              writes TAP (version 13) on standard output: the plan,
                     then one "ok" or "not ok" line per expectation; the
                     replay's own text goes to DIR/replay_console.txt.
  --check            only checks the scenario (or each of a folder's) and
                     says what it holds; runs nothing.
  --jobs N           for a FOLDER: how many scenarios play at a time
                     (default 8).

A FOLDER plays every *.txt under it, each in its own directory
DIR/PATH (PATH the file's path in the folder, without .txt), several at a
time, prints one line per scenario (PASS or FAIL, with its failed
expectations) and one summary line; every file is checked before any runs.
"scripts/replay.sh scripts/scenarios/conformance" plays the fare rules'
conformance suite, every fare case and threshold worked out by hand; the
guide to writing scenarios is docs/scenarios.md.

DIR is the working directory of both programs (default: a fresh directory
under demo-runs/); it is created when missing, and an existing one goes on
from the files it holds. A DIR where a settlement server already runs is
refused at once (exit status 2), before anything in it is touched. At the
end the script stops the server and leaves DIR for a look, with the two
programs' consoles (console_terminal.log, console_settlement_server.log)
and replay_tags.txt, one line per tag: "TIME PLACE FEE", where FEE is the
fee charged, "refused" (balance too low) or "box" (the server's marker was
missing).

The programs are taken from TRANSIT_BIN_DIR when set, else from build/bin,
else from build-demo/bin (scripts/demo.sh builds them there); build them
first (cmake --preset default && cmake --build --preset default).
Exit status: 0 when every tag ran, every day was settled and every
expectation was met; 1 when an expectation failed, a program failed or a
settlement did not come; 2 for a bad scenario or usage, or a DIR where a
server already runs (nothing is run then).
HELP
}

say() { printf '%s\n' "$*"; }
usage_Line="usage: scripts/replay.sh SCENARIO [DIR]   (scripts/replay.sh --help tells more)"
usage() {
  say "$usage_Line" >&2
  exit 2
}
bad() {
  say "$me: $*" >&2
  exit 2
}
fail() {
  say "$me: $*" >&2
  exit 1
}

if (($# == 1)) && [[ "$1" == --help || "$1" == -h ]]; then
  help_Text
  exit 0
fi
tap=0
skip_Quiet=0
check_Only=0
jobs=8
operands=()
while (($# > 0)); do
  case "$1" in
    --tap) tap=1 ;;
    --skip-quiet-days) skip_Quiet=1 ;;
    --check) check_Only=1 ;;
    --jobs)
      (($# >= 2)) && [[ "$2" =~ ^[1-9][0-9]{0,2}$ ]] || bad "--jobs needs a number of scenarios, 1 to 999"
      jobs="$2"
      shift
      ;;
    --help | -h) usage ;; # only alone
    --)
      shift
      operands+=("$@")
      break
      ;;
    -*)
      say "$me: unknown argument $1" >&2
      usage
      ;;
    *) operands+=("$1") ;;
  esac
  shift
done
((${#operands[@]} == 1 || ${#operands[@]} == 2)) || usage
((check_Only == 0 || ${#operands[@]} == 1)) || usage
scenario="${operands[0]}"

# --- a folder: every scenario in it, several at a time ------------------------
if [[ -d "$scenario" ]]; then
  folder="${scenario%/}"
  mapfile -t files < <(find "$folder" -name '*.txt' -type f | LC_ALL=C sort)
  ((${#files[@]} > 0)) || bad "$folder holds no scenario (*.txt)"
  # All of them checked first: a bad one stops the run before anything runs.
  # Each one's span of days, so that the longest start first.
  ((tap == 0)) || say "TAP version 13"
  say "$( ((tap == 0)) || printf '# ')Checking the ${#files[@]} scenarios of $folder before any runs (about 0.1 s each)."
  broken=0
  spans=()
  for i in "${!files[@]}"; do
    if said="$("$BASH" "$0" --check "${files[i]}")"; then
      read -r first_Day last_Day <<<"$(sed -n 's/.* tags from \([0-9]*\) to \([0-9]*\),.*/\1 \2/p' <<<"$said")"
      spans+=("$((($(date -u -d "$last_Day" +%s) - $(date -u -d "$first_Day" +%s)) / 86400 + 1)) $i")
    else
      broken=$((broken + 1))
    fi
  done
  ((broken == 0)) || bad "$broken scenario(s) of $folder are not right (above); nothing was run"
  ((check_Only == 0)) || {
    say "$folder: ${#files[@]} scenarios, all well formed"
    exit 0
  }
  if ((${#operands[@]} == 2)); then
    suite_Dir="${operands[1]}"
  else
    suite_Dir="$repo/demo-runs/suite-$(date +%Y%m%d-%H%M%S)"
    [[ -e "$suite_Dir" ]] && suite_Dir="$suite_Dir-$$"
  fi
  mkdir -p "$suite_Dir" 2>/dev/null && [[ -d "$suite_Dir" && -w "$suite_Dir" ]] ||
    fail "cannot create the working directory $suite_Dir"
  suite_Dir="$(cd "$suite_Dir" && pwd)"
  options=()
  ((tap == 1)) && options+=(--tap)
  ((skip_Quiet == 1)) && options+=(--skip-quiet-days)
  if ((tap == 0)); then
    say "Playing ${#files[@]} scenarios of $folder, $jobs at a time, in $suite_Dir"
    say "(each about 3 s, and 2 s more for each further day, 7 s for a quiet one)."
  fi
  started=$SECONDS
  pids=()
  # Stopped from outside, the scenarios still playing are stopped too: each
  # stops its own server on the way out.
  stop_Scenarios() {
    kill "${pids[@]}" 2>/dev/null
    wait
    say "$me: stopped; the runs so far stay in $suite_Dir" >&2
    exit 1
  }
  trap stop_Scenarios INT TERM
  mapfile -t order < <(printf '%s\n' "${spans[@]}" | sort -s -k1,1nr | cut -d' ' -f2)
  for i in "${order[@]}"; do
    file="${files[i]}"
    relative="${file#"$folder"/}"
    place="$suite_Dir/${relative%.txt}"
    mkdir -p "$(dirname "$place")"
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n; done
    "$BASH" "$0" "${options[@]}" "$file" "$place" >"$place.out" 2>"$place.err" </dev/null &
    pids[i]=$!
  done
  met=0
  failed=0
  failing=()
  number=0
  for i in "${!files[@]}"; do
    file="${files[i]}"
    relative="${file#"$folder"/}"
    place="$suite_Dir/${relative%.txt}"
    wait "${pids[i]}"
    rc=$?
    if ((tap == 1)); then
      # Each scenario's results, numbered on from the last one's.
      while IFS= read -r line; do
        if [[ "$line" =~ ^(not ok|ok)\ [0-9]+(.*)$ ]]; then
          number=$((number + 1))
          say "${BASH_REMATCH[1]} $number${BASH_REMATCH[2]}"
          [[ "${BASH_REMATCH[1]}" == ok ]] && met=$((met + 1)) || failed=$((failed + 1))
        elif [[ "$line" == "# "* ]]; then
          say "$line"
        fi
      done <"$place.out"
      if ((rc != 0)) && ! grep -q '^not ok' "$place.out"; then
        number=$((number + 1))
        failed=$((failed + 1))
        say "not ok $number - $file: the replay ended with status $rc (see $place)"
      fi
    else
      summary="$(sed -n 's/^Expectations: \([0-9]*\) met, \([0-9]*\) failed\.$/\1 \2/p' "$place.out")"
      read -r one_Met one_Failed <<<"${summary:-0 0}"
      met=$((met + one_Met))
      failed=$((failed + one_Failed))
      if ((rc == 0)); then
        say "PASS $file ($one_Met met)"
      else
        say "FAIL $file ($one_Met met, $one_Failed failed; status $rc; its run is in $place)"
        sed -e 's/^/  /' "$place.err"
        ((one_Failed > 0)) || failed=$((failed + 1))
      fi
    fi
    ((rc == 0)) || failing+=("$file")
  done
  if ((tap == 1)); then
    say "1..$number"
    say "# Expectations: $met met, $failed failed, in ${#files[@]} scenarios ($((SECONDS - started)) s)."
  else
    say "Expectations: $met met, $failed failed, in ${#files[@]} scenarios ($((SECONDS - started)) s)."
    ((${#failing[@]} == 0)) || say "The runs stay in $suite_Dir for a look."
  fi
  ((${#failing[@]} == 0)) || exit 1
  exit 0
fi

[[ -f "$scenario" && -r "$scenario" ]] || bad "cannot read the scenario $scenario"

bin_dir="${TRANSIT_BIN_DIR:-$repo/build/bin}"
if [[ -z "${TRANSIT_BIN_DIR:-}" && ! -x "$bin_dir/terminal" && -x "$repo/build-demo/bin/terminal" ]]; then
  bin_dir="$repo/build-demo/bin"
fi
# Absolute, since the programs run in DIR.
[[ -d "$bin_dir" ]] && bin_dir="$(cd "$bin_dir" && pwd)"
terminal="$bin_dir/terminal"
server="$bin_dir/settlement_server"
report="$bin_dir/settlement_report"
# The stations, as many as the built terminal's --help names ("a station
# from 1 to N."); the network's own number until a terminal is built.
if [[ -x "$terminal" ]]; then
  metro_Stations="$("$terminal" --help | sed -n 's/.* a station from 1 to \([1-9][0-9]*\)\.$/\1/p')"
  [[ "$metro_Stations" =~ ^[1-9][0-9]*$ ]] || fail "cannot tell the number of stations from $terminal --help"
fi

# --- the scenario, read and checked whole before anything runs -------------
check_dir="$(mktemp -d)" || fail "cannot make a temporary directory"
trap 'rm -rf "$check_dir"' EXIT
times=()
places=()
card_balance=""
number=0
previous=""
# The expectations, one per item, in the order of the file: the line it
# stands on, what it is about (a tag's index, or a day), its field and the
# value expected.
e_Line=()
e_Tag=()
e_Day=()
e_Field=()
e_Value=()
declare -A tag_Expectations day_Expectations
is_Amount() { [[ "$1" =~ ^-?[0-9]{1,9}$ ]]; }
# An amount as the programs print it: "0600" -> "600", "-05" -> "-5".
amount_Of() {
  local digits="${1#-}" sign=1
  [[ "$1" == -* ]] && sign=-1
  printf '%d' "$((sign * 10#$digits))"
}
add_Expectation() { # line tag day field value
  local index=${#e_Line[@]}
  e_Line+=("$1")
  e_Tag+=("$2")
  e_Day+=("$3")
  e_Field+=("$4")
  e_Value+=("$5")
  if [[ -n "$3" ]]; then
    day_Expectations[$3]+="$index "
  else
    tag_Expectations[$2]+="$index "
  fi
}
# expect_Line WHERE LINE WORDS...: the items of one expect line.
expect_Line() {
  local where="$1" line="$2"
  shift 2
  (($# > 0)) || bad "$where: 'expect' states nothing (fee N, refused, box, case NAME, balance N, or settled YYYYMMDD ...)"
  if [[ "$1" == settled ]]; then
    local day="${2:-}"
    [[ "$day" =~ ^[0-9]{8}$ ]] && "$repo/scripts/set_clock.sh" "$check_dir" "${day}0000" >/dev/null 2>&1 ||
      bad "$where: want 'expect settled YYYYMMDD ...' with a real date, not '${day}'"
    shift 2
    (($# > 0)) || bad "$where: 'expect settled $day' states nothing (bus N, metro N, adds-up)"
    while (($# > 0)); do
      case "$1" in
        bus | metro)
          local value="${2:-}" letter=B
          [[ "$1" == metro ]] && letter=M
          if ! is_Amount "$value" && ! [[ "$value" =~ ^-?[0-9]{1,9},([0-9]{12})?,$letter$ ]]; then
            bad "$where: '$1 ${value}' wants an amount (641) or the file's line (641,201412120840,$letter)"
          fi
          is_Amount "$value" && value="$(amount_Of "$value")"
          add_Expectation "$line" "" "$day" "$1" "$value"
          shift 2
          ;;
        adds-up)
          add_Expectation "$line" "" "$day" adds-up ""
          shift
          ;;
        *) bad "$where: unknown item '$1' of 'expect settled' (bus N, metro N, adds-up)" ;;
      esac
    done
    return
  fi
  ((${#times[@]} > 0)) || bad "$where: 'expect $1' has no tag above it to refer to"
  local tag=$((${#times[@]} - 1))
  while (($# > 0)); do
    case "$1" in
      fee | balance)
        is_Amount "${2:-}" || bad "$where: '$1' wants a number, not '${2:-}'"
        add_Expectation "$line" "$tag" "" "$1" "$(amount_Of "$2")"
        shift 2
        ;;
      refused | box)
        add_Expectation "$line" "$tag" "" "$1" ""
        shift
        ;;
      case)
        [[ -n "${2:-}" && "$fare_Cases" == *" ${2} "* ]] ||
          bad "$where: '${2:-}' is no fare case (Calculate_Bus_On_Standard ... Calculate_Metro_Off_Transfered)"
        add_Expectation "$line" "$tag" "" case "$2"
        shift 2
        ;;
      settled) bad "$where: 'settled' starts its own expect line: expect settled YYYYMMDD ..." ;;
      *) bad "$where: unknown item '$1' of 'expect' (fee N, refused, box, case NAME, balance N, settled YYYYMMDD)" ;;
    esac
  done
}
while IFS= read -r line || [[ -n "$line" ]]; do
  number=$((number + 1))
  line="${line%%#*}"
  line="${line%$'\r'}"
  read -r -a words <<<"$line"
  ((${#words[@]} == 0)) && continue
  where="$scenario:$number"
  if [[ "${words[0]}" == card ]]; then
    ((${#words[@]} == 2)) && [[ "${words[1]}" =~ ^[0-9]{1,9}$ ]] || bad "$where: want 'card BALANCE' (0 to 999999999)"
    ((${#times[@]} == 0)) || bad "$where: 'card' comes before the first tag"
    [[ -z "$card_balance" ]] || bad "$where: a second 'card' line"
    card_balance="$((10#${words[1]}))"
    continue
  fi
  if [[ "${words[0]}" == expect ]]; then
    expect_Line "$where" "$number" "${words[@]:1}"
    continue
  fi
  time="${words[0]}"
  [[ "$time" =~ ^[0-9]{12}$ ]] || bad "$where: a line is a tag (12 digits YYYYMMDDHHMM, then bus or metro N), 'card' or 'expect', not '$time'"
  message="$("$repo/scripts/set_clock.sh" "$check_dir" "$time" 2>&1)" || bad "$where: ${message#*: }"
  [[ -z "$previous" || ! "$time" < "$previous" ]] || bad "$where: $time comes before $previous"
  previous="$time"
  case "${words[1]:-}" in
    bus)
      ((${#words[@]} == 2)) || bad "$where: want 'TIME bus'"
      place=bus
      ;;
    metro)
      ((${#words[@]} == 3)) && [[ "${words[2]}" =~ ^[1-9][0-9]{0,2}$ ]] && ((10#${words[2]} <= metro_Stations)) ||
        bad "$where: want 'TIME metro N', N a station 1 to $metro_Stations"
      place="metro $((10#${words[2]}))"
      ;;
    *) bad "$where: want 'TIME bus' or 'TIME metro N'" ;;
  esac
  times+=("$time")
  places+=("$place")
done <"$scenario"
((${#times[@]} > 0)) || bad "$scenario holds no tag"

first_Day="${times[0]:0:8}"
last_Day="${times[-1]:0:8}"
tag_days=" ${times[*]} "
for day in "${!day_Expectations[@]}"; do
  if [[ "$day" < "$first_Day" || "$day" > "$last_Day" ]]; then
    for index in ${day_Expectations[$day]}; do
      bad "$scenario:${e_Line[index]}: a settlement of $day is expected, but the scenario covers $first_Day to $last_Day only"
    done
  fi
done
expectation_Count=${#e_Line[@]}

if ((check_Only == 1)); then
  say "$scenario: ${#times[@]} tags from $first_Day to $last_Day, $expectation_Count expectations"
  exit 0
fi

for program in "$terminal" "$server" "$report"; do
  [[ -x "$program" ]] || fail "missing program $program (build first: cmake --preset default && cmake --build --preset default)"
done

# --- the working directory ---------------------------------------------------
if ((${#operands[@]} == 2)); then
  run_dir="${operands[1]}"
else
  run_dir="$repo/demo-runs/replay-$(date +%Y%m%d-%H%M%S)"
  [[ -e "$run_dir" ]] && run_dir="$run_dir-$$"
fi

# True when a settlement server runs in directory $1: it binds an abstract
# socket named after the directory's device and inode for as long as it
# runs (listed in /proc/net/unix with a leading @), and holds an flock on
# its lock file. Asked without waiting and without creating the lock file;
# flock's own failures (a file it cannot open) are not taken for a server.
server_Runs_In() {
  local dir="$1" conflict=75 name
  name="$(printf 'transit-settlement-server-%x-%x' "$(stat -c %d "$dir")" "$(stat -c %i "$dir")")"
  grep -q -- "@$name\$" /proc/net/unix 2>/dev/null && return 0
  [[ -f "$dir/.settlement_server.lock" && ! -L "$dir/.settlement_server.lock" ]] || return 1
  flock -n -E "$conflict" "$dir/.settlement_server.lock" true 2>/dev/null
  (($? == conflict))
}
if [[ -d "$run_dir" ]] && server_Runs_In "$run_dir"; then
  bad "a settlement server already runs in $run_dir; stop it, or replay into another directory"
fi

mkdir -p "$run_dir" 2>/dev/null && [[ -d "$run_dir" && -w "$run_dir" ]] || fail "cannot create the working directory $run_dir"
run_dir="$(cd "$run_dir" && pwd)"
terminal_console="$run_dir/console_terminal.log"
server_console="$run_dir/console_settlement_server.log"
tags_file="$run_dir/replay_tags.txt"
: >>"$terminal_console"
: >"$tags_file"

# With --tap, standard output carries TAP alone (on descriptor 3); the
# replay's own text goes to a file of the working directory.
if ((tap == 1)); then
  exec 3>&1 1>"$run_dir/replay_console.txt"
  say "TAP version 13" >&3
  if ((expectation_Count > 0)); then
    say "1..$expectation_Count" >&3
  else
    say "1..0 # SKIP $scenario states no expectation" >&3
  fi
fi

# --- checking the expectations -------------------------------------------------
met=0
failed=0
# expectation_Result INDEX WANT GOT: met when GOT is WANT; said in TAP and,
# when failed, as the scenario's file and line on standard error.
expectation_Result() {
  local index="$1" want="$2" got="$3" where="$scenario:${e_Line[$1]}"
  local item="${e_Field[index]}${e_Value[index]:+ ${e_Value[index]}}"
  [[ -n "${e_Day[index]}" ]] && item="settled ${e_Day[index]} $item"
  if [[ "$want" == "$got" ]]; then
    met=$((met + 1))
    ((tap == 0)) || say "ok $((met + failed)) - $where: $item" >&3
  else
    failed=$((failed + 1))
    say "$where: expected $want, got $got" >&2
    if ((tap == 1)); then
      say "not ok $((met + failed)) - $where: $item" >&3
      say "# $where: expected $want, got $got" >&3
    fi
  fi
}

# check_Tag INDEX OUTCOME CASE BALANCE: the expectations of one tag.
check_Tag() {
  local outcome="$2" rule="$3" balance="$4" index got
  case "$outcome" in
    refused | box) got="$outcome" ;;
    error) got="no fee (the terminal failed)" ;;
    *) got="fee $outcome" ;;
  esac
  [[ "$got" == box ]] && got="the warning box"
  for index in ${tag_Expectations[$1]:-}; do
    case "${e_Field[index]}" in
      fee) expectation_Result "$index" "fee ${e_Value[index]}" "$got" ;;
      refused) expectation_Result "$index" refused "$got" ;;
      box) expectation_Result "$index" "the warning box" "$got" ;;
      case) expectation_Result "$index" "case ${e_Value[index]}" "case ${rule:-(none: no TYPE line)}" ;;
      balance) expectation_Result "$index" "balance ${e_Value[index]}" "balance ${balance:-(none)}" ;;
    esac
  done
}

# check_Day DAY SETTLED REPORT_FILE: the expectations of one day; SETTLED is
# 1 when its files came.
check_Day() {
  local day="$1" settled="$2" day_report="$3" index name content got want
  for index in ${day_Expectations[$day]:-}; do
    case "${e_Field[index]}" in
      bus | metro)
        if [[ "${e_Field[index]}" == bus ]]; then name="Settled_Bus_Fee_$day.txt"; else name="Settled_Metro_Fee_$day.txt"; fi
        want="${e_Field[index]} ${e_Value[index]}"
        if ((settled == 0)) || [[ ! -f "$run_dir/$name" ]]; then
          got="no file $name"
        else
          content="$(cat "$run_dir/$name")"
          if [[ "${e_Value[index]}" == *,* ]]; then got="${e_Field[index]} $content"; else got="${e_Field[index]} ${content%%,*}"; fi
        fi
        expectation_Result "$index" "$want" "$got"
        ;;
      adds-up)
        if [[ -s "$day_report" ]] && grep -qx '  These add up\.' "$day_report"; then
          got="the money of $day adding up"
        elif [[ -s "$day_report" ]] && grep -qx '  These do not add up\.' "$day_report"; then
          got="\"These do not add up.\""
        else
          got="no report of $day"
        fi
        expectation_Result "$index" "the money of $day adding up" "$got"
        ;;
    esac
  done
}

if [[ -n "$card_balance" ]]; then
  if [[ -s "$run_dir/Card_Data.txt" ]]; then
    say "The card already has a history in $run_dir; 'card $card_balance' is not applied."
  else
    day_before="$(date -d "${times[0]:0:8} - 1 day" +%Y%m%d)" || fail "cannot work out the day before ${times[0]:0:8}"
    printf '%s0000,B,0,%d,0_1 \r\n' "$day_before" "$card_balance" >"$run_dir/Card_Data.txt"
  fi
fi

server_pid=""
stop_server() {
  [[ -n "$server_pid" ]] || return 0
  kill "$server_pid" 2>/dev/null
  wait "$server_pid" 2>/dev/null
  server_pid=""
}
trap 'stop_server; rm -rf "$check_dir"' EXIT

clock() { "$repo/scripts/set_clock.sh" "$run_dir" "$1" || fail "cannot set the clock to $1"; }

# "201502280750" -> "Sat 2015-02-28 07:50"
pretty_time() {
  local t="$1" day
  day="$(date -d "${t:0:8}" +%a 2>/dev/null || true)"
  printf '%s%s-%s-%s %s:%s' "${day:+$day }" "${t:0:4}" "${t:4:2}" "${t:6:2}" "${t:8:2}" "${t:10:2}"
}

# --- the server ----------------------------------------------------------------
# The clock must exist before the server starts: it ends at once without it.
# No server runs here (checked above), so an OK.txt is a killed server's
# leftover; it goes, so that the wait below sees this server's own marker.
say "Replaying $scenario (${#times[@]} tags, $expectation_Count expectations) in"
say "  $run_dir"
clock "${times[0]}"
rm -f "$run_dir/OK.txt"
say "Waiting about 1 s for settlement_server to start (until it makes OK.txt)."
(cd "$run_dir" && exec "$server" </dev/null >>"$server_console" 2>&1) &
server_pid=$!
for _ in $(seq 1 100); do
  [[ -f "$run_dir/OK.txt" ]] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ ! -f "$run_dir/OK.txt" ]] || ! kill -0 "$server_pid" 2>/dev/null; then
  # A server started here in the meantime wins the directory's lock.
  if grep -q 'ANOTHER SERVER IS RUNNING' "$server_console" 2>/dev/null; then
    bad "a settlement server already runs in $run_dir; stop it, or replay into another directory"
  fi
  fail "the server did not start; its console is in $server_console"
fi

# Whether DAY is a quiet day that --skip-quiet-days leaves out.
skipped() {
  ((skip_Quiet == 1)) && [[ "$tag_days" != *" $1"* && -z "${day_Expectations[$1]:-}" ]]
}
# The days of the span without a tag, each settled after the server's
# 5 s pause on its missing log unless left out.
quiet=0
left_Out=0
span_day="$first_Day"
while [[ "$span_day" < "$last_Day" ]]; do
  if [[ "$tag_days" != *" $span_day"* ]]; then
    if skipped "$span_day"; then left_Out=$((left_Out + 1)); else quiet=$((quiet + 1)); fi
  fi
  span_day="$(date -d "$span_day + 1 day" +%Y%m%d)" || fail "cannot work out the day after $span_day"
done
if ((quiet > 0)); then
  say "The span holds $quiet day(s) without tags to settle; the server settles each after"
  say "a 5 s pause on its missing log, as it would running through them (7 to 12 s a day)."
fi
if ((left_Out > 0)); then
  say "The span holds $left_Out day(s) without tags that --skip-quiet-days leaves out:"
  say "they are not settled and get no settlement files."
fi

# settle DAY: moves the clock to 00:00 of the day after DAY, waits for the
# server to write DAY's settlement files and prints the day's report, or,
# for a day without a log, what the server wrote; then checks the day's
# expectations.
problems=0
last_Settled_Quiet=0
settle() {
  local day="$1" next marker waited=0 bus metro estimate day_report="$check_dir/report-$1"
  next="$(date -d "$day + 1 day" +%Y%m%d)" || fail "cannot work out the day after $day"
  marker="$check_dir/before-$day"
  : >"$marker"
  sleep 0.01
  say ""
  say "=== $(pretty_time "${next}0000"): the server settles $day ==="
  if [[ -e "$run_dir/Terminal_Data_$day.txt" ]]; then
    if ((last_Settled_Quiet == 0)); then
      say "Waiting up to 2 s for the settlement of $day (the server reads the clock once a second)."
    else
      say "Waiting up to 7 s for the settlement of $day (the server first looks again at the day before)."
    fi
    last_Settled_Quiet=0
  else
    estimate=7
    ((last_Settled_Quiet == 0)) || estimate=12
    say "Waiting about $estimate s for the settlement of $day, a day without tags (the server pauses 5 s on its missing log)."
    last_Settled_Quiet=1
  fi
  clock "${next}0000"
  bus="$run_dir/Settled_Bus_Fee_$day.txt"
  metro="$run_dir/Settled_Metro_Fee_$day.txt"
  while [[ ! "$bus" -nt "$marker" || ! "$metro" -nt "$marker" ]]; do
    sleep 0.2
    waited=$((waited + 1))
    if ((waited > 150)) || ! kill -0 "$server_pid" 2>/dev/null; then
      say "!! no settlement files for $day; the server's console is in $server_console"
      problems=$((problems + 1))
      check_Day "$day" 0 /dev/null
      return
    fi
  done
  say ""
  "$report" --dir "$run_dir" "$day" >"$day_report" 2>&1
  if [[ -e "$run_dir/Terminal_Data_$day.txt" ]]; then
    sed -e 's/^./  &/' "$day_report"
  else
    say "  No log of $day (Terminal_Data_$day.txt): nobody travelled. The server"
    say "  settled the day with nothing (\"ERROR 02\" on its console, a 5 s pause):"
    say "    $(basename "$bus")    $(cat "$bus")"
    say "    $(basename "$metro")  $(cat "$metro")"
  fi
  check_Day "$day" 1 "$day_report"
}

# tag INDEX: one run of the terminal, fed the tag's menu choice; then the
# tag's expectations.
tag() {
  local time="${times[$1]}" place="${places[$1]}" input out rc fee balance outcome rule
  clock "$time"
  if [[ "$place" == bus ]]; then input=$'2\n'; else input=$'1\n'"${place#metro }"$'\n'; fi
  out="$check_dir/tag"
  (cd "$run_dir" && printf '%s' "$input" | "$terminal") >"$out" 2>&1
  rc=$?
  {
    printf '### tag at %s, %s, exit status %d\n' "$time" "$place" "$rc"
    cat "$out"
    printf '\n'
  } >>"$terminal_console"
  fee="$(tr -d '\r' <"$out" | sed -n 's/^FEE : //p')"
  balance="$(tr -d '\r' <"$out" | sed -n 's/^CARD BALANCE : //p')"
  rule="$(sed -n 's/.*TYPE: <<\([A-Za-z0-9_]*\)>>.*/\1/p' "$out" | head -n 1)"
  if [[ -n "$fee" ]]; then
    outcome="$fee"
    printf '  %-21s %-9s fee %5s   balance %8s\n' "$(pretty_time "$time")" "$place" "$fee" "$balance"
  elif grep -q 'NOT ENOUGH MONEY' "$out"; then
    outcome=refused
    printf '  %-21s %-9s refused: not enough money on the card\n' "$(pretty_time "$time")" "$place"
  elif grep -q 'SETTLEMENT IS NOT READY' "$out"; then
    outcome=box
    printf '  %-21s %-9s not recorded: the server is not ready\n' "$(pretty_time "$time")" "$place"
  else
    outcome=error
    printf '  %-21s %-9s !! the terminal ended with status %d; see %s\n' "$(pretty_time "$time")" "$place" "$rc" \
      "$(basename "$terminal_console")"
    problems=$((problems + 1))
  fi
  printf '%s %s %s\n' "$time" "$place" "$outcome" >>"$tags_file"
  # Not shown: the balance the card keeps, from the amount column of the
  # card log's last line.
  if [[ -z "$balance" && -s "$run_dir/Card_Data.txt" ]]; then
    balance="$(tail -n 1 "$run_dir/Card_Data.txt" | cut -d, -f4)"
  fi
  check_Tag "$1" "$outcome" "$rule" "$balance"
}

# A heading for each day, those without tags included.
day_Heading() {
  local heading
  heading="$(date -d "$1" '+%A %-d %B %Y' 2>/dev/null || echo "$1")"
  say ""
  say "--- $heading${2:+ ($2)} ---"
}

# Every day of the span, the tags of each in turn. A day that
# --skip-quiet-days leaves out is never settled: the clock goes from the
# midnight before it on to the next day.
day="$first_Day"
day_Heading "$day"
for i in "${!times[@]}"; do
  time="${times[i]}"
  while [[ "${time:0:8}" != "$day" ]]; do
    skipped "$day" || settle "$day"
    day="$(date -d "$day + 1 day" +%Y%m%d)" || fail "cannot work out the day after $day"
    if [[ "${time:0:8}" == "$day" ]]; then
      day_Heading "$day"
    elif skipped "$day"; then
      day_Heading "$day" "no tags; left out: --skip-quiet-days"
    else
      day_Heading "$day" "no tags"
    fi
  done
  tag "$i"
done
settle "$day"

stop_server
say ""
say "The server has been stopped. The files stay in"
say "  $run_dir"
if ((expectation_Count > 0)); then
  say "Expectations: $met met, $failed failed."
  ((tap == 0)) || say "# Expectations: $met met, $failed failed." >&3
else
  say "Expectations: none in $scenario."
fi
((problems == 0 && failed == 0)) || exit 1
exit 0
