#!/usr/bin/env bash
# Plays a scenario of tags through the real terminal and settlement_server,
# across as many days as it covers, and shows each settled day's report.
#
#   scripts/replay.sh SCENARIO [DIR]
#   scripts/replay.sh --help
#
# SCENARIO is a text file of one tag per line, in time order:
#
#   # a comment; blank lines are ignored too
#   card 8000                  # optional, before the first tag
#   201502280750 bus           # a tag on the bus
#   201502280810 bus
#   201502280820 metro 1       # a tag at metro station 1 (1 to 5)
#   201502280845 metro 3
#
# "card BALANCE" starts the card with BALANCE instead of the 1000000 of a new
# card. The system has no top-up machine, so the card is given a history: one
# line written into Card_Data.txt, a bus alighting at 00:00 of the day before
# the first tag with BALANCE left, which the terminal reads back as the
# card's balance. It is only written when the card has no history yet.
#
# DIR is the working directory of both programs (default: a fresh directory
# under demo-runs/); it is created when missing, and an existing one goes on
# from the files it holds. A DIR where a settlement server already runs is
# refused at once (exit status 2), before anything in it is touched. The
# script starts settlement_server there, sets the clock
# (scripts/set_clock.sh) to each tag's time and runs the terminal once per
# tag, fed the tag's menu choice. It passes through every midnight from the
# first tag's day to the day after the last tag's, days without tags
# included, as a server running all along would: at each it moves the clock
# to 00:00, waits for the server's settlement files of the day before and
# prints settlement_report's text report of that day (for a day without any
# log, what the server wrote: 0,,B and 0,,M, after its 5 s pause on the
# missing log, so that such a day takes 7 s, and 12 s after another one,
# which the server settles once more while the clock still shows its
# 00:00). Then it stops the server
# and leaves DIR, with the two programs' consoles (console_terminal.log,
# console_settlement_server.log) and replay_tags.txt, one line per tag:
# "TIME PLACE FEE", where FEE is the fee charged, "refused" (balance too
# low) or "box" (the server's marker was missing).
#
# The programs are taken from TRANSIT_BIN_DIR when set, else from build/bin,
# else from build-demo/bin (scripts/demo.sh builds them there); build them
# first (cmake --preset default && cmake --build --preset default).
# Exit status: 0 when every tag ran and every day was settled; 1 when a
# program failed or a settlement did not come; 2 for a bad scenario or usage,
# or a DIR where a server already runs.
set -uo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
me="replay.sh"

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
  sed -n '2,/^set -uo pipefail/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
fi
for argument in "$@"; do
  case "$argument" in
    --help | -h) usage ;; # only alone
    -*)
      say "$me: unknown argument $argument" >&2
      usage
      ;;
  esac
done
(($# == 1 || $# == 2)) || usage
scenario="$1"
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
for program in "$terminal" "$server" "$report"; do
  [[ -x "$program" ]] || fail "missing program $program (build first: cmake --preset default && cmake --build --preset default)"
done
# The stations, as many as the terminal's --help names ("a station from 1 to N.").
stations="$("$terminal" --help | sed -n 's/.* a station from 1 to \([1-9]\)\.$/\1/p')"
[[ "$stations" =~ ^[1-9]$ ]] || fail "cannot tell the number of stations from $terminal --help"

# --- the scenario, read and checked whole before anything runs -------------
check_dir="$(mktemp -d)" || fail "cannot make a temporary directory"
trap 'rm -rf "$check_dir"' EXIT
times=()
places=()
card_balance=""
number=0
previous=""
while IFS= read -r line || [[ -n "$line" ]]; do
  number=$((number + 1))
  line="${line%%#*}"
  line="${line%$'\r'}"
  read -r -a words <<<"$line"
  ((${#words[@]} == 0)) && continue
  where="$scenario line $number"
  if [[ "${words[0]}" == card ]]; then
    ((${#words[@]} == 2)) && [[ "${words[1]}" =~ ^[0-9]{1,9}$ ]] || bad "$where: want 'card BALANCE' (0 to 999999999)"
    ((${#times[@]} == 0)) || bad "$where: 'card' comes before the first tag"
    [[ -z "$card_balance" ]] || bad "$where: a second 'card' line"
    card_balance="$((10#${words[1]}))"
    continue
  fi
  time="${words[0]}"
  [[ "$time" =~ ^[0-9]{12}$ ]] || bad "$where: a tag starts with 12 digits YYYYMMDDHHMM, not '$time'"
  message="$("$repo/scripts/set_clock.sh" "$check_dir" "$time" 2>&1)" || bad "$where: ${message#*: }"
  [[ -z "$previous" || ! "$time" < "$previous" ]] || bad "$where: $time comes before $previous"
  previous="$time"
  case "${words[1]:-}" in
    bus)
      ((${#words[@]} == 2)) || bad "$where: want 'TIME bus'"
      place=bus
      ;;
    metro)
      ((${#words[@]} == 3)) && [[ "${words[2]}" =~ ^[1-9]$ ]] && ((words[2] <= stations)) ||
        bad "$where: want 'TIME metro N', N a station 1 to $stations"
      place="metro ${words[2]}"
      ;;
    *) bad "$where: want 'TIME bus' or 'TIME metro N'" ;;
  esac
  times+=("$time")
  places+=("$place")
done <"$scenario"
((${#times[@]} > 0)) || bad "$scenario holds no tag"

# --- the working directory ---------------------------------------------------
if (($# == 2)); then
  run_dir="$2"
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
clock "${times[0]}"
rm -f "$run_dir/OK.txt"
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

# The days of the span without a tag, each settled after the server's
# 5 s pause on its missing log.
quiet=0
span_day="${times[0]:0:8}"
last_day="${times[-1]:0:8}"
tag_days=" ${times[*]} "
while [[ "$span_day" < "$last_day" ]]; do
  [[ "$tag_days" == *" $span_day"* ]] || quiet=$((quiet + 1))
  span_day="$(date -d "$span_day + 1 day" +%Y%m%d)" || fail "cannot work out the day after $span_day"
done

say "Replaying $scenario (${#times[@]} tags) in"
say "  $run_dir"
if ((quiet > 0)); then
  say "The span holds $quiet day(s) without tags; the server settles each after a 5 s"
  say "pause on its missing log, as it would running through them (7 to 12 s a day)."
fi

# settle DAY: moves the clock to 00:00 of the day after DAY, waits for the
# server to write DAY's settlement files and prints the day's report, or,
# for a day without a log, what the server wrote.
problems=0
settle() {
  local day="$1" next marker waited=0 bus metro
  next="$(date -d "$day + 1 day" +%Y%m%d)" || fail "cannot work out the day after $day"
  marker="$check_dir/before-$day"
  : >"$marker"
  sleep 0.01
  say ""
  say "=== $(pretty_time "${next}0000"): the server settles $day ==="
  clock "${next}0000"
  bus="$run_dir/Settled_Bus_Fee_$day.txt"
  metro="$run_dir/Settled_Metro_Fee_$day.txt"
  while [[ ! "$bus" -nt "$marker" || ! "$metro" -nt "$marker" ]]; do
    sleep 0.2
    waited=$((waited + 1))
    if ((waited > 150)) || ! kill -0 "$server_pid" 2>/dev/null; then
      say "!! no settlement files for $day; the server's console is in $server_console"
      problems=$((problems + 1))
      return
    fi
  done
  say ""
  if [[ -e "$run_dir/Terminal_Data_$day.txt" ]]; then
    "$report" --dir "$run_dir" "$day" | sed -e 's/^./  &/'
  else
    say "  No log of $day (Terminal_Data_$day.txt): nobody travelled. The server"
    say "  settled the day with nothing (\"ERROR 02\" on its console, a 5 s pause):"
    say "    $(basename "$bus")    $(cat "$bus")"
    say "    $(basename "$metro")  $(cat "$metro")"
  fi
}

# tag TIME PLACE: one run of the terminal, fed the tag's menu choice.
tag() {
  local time="$1" place="$2" input out rc fee balance outcome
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
}

# A heading for each day, those without tags included.
day_Heading() {
  local heading
  heading="$(date -d "$1" '+%A %-d %B %Y' 2>/dev/null || echo "$1")"
  say ""
  say "--- $heading${2:+ ($2)} ---"
}

# Every day of the span, the tags of each in turn.
day="${times[0]:0:8}"
day_Heading "$day"
for i in "${!times[@]}"; do
  time="${times[i]}"
  while [[ "${time:0:8}" != "$day" ]]; do
    settle "$day"
    day="$(date -d "$day + 1 day" +%Y%m%d)" || fail "cannot work out the day after $day"
    if [[ "${time:0:8}" == "$day" ]]; then day_Heading "$day"; else day_Heading "$day" "no tags"; fi
  done
  tag "$time" "${places[i]}"
done
settle "$day"

stop_server
say ""
say "The server has been stopped. The files stay in"
say "  $run_dir"
((problems == 0)) || exit 1
exit 0
