#!/usr/bin/env bash
# The user's side of the scripts and programs: every --help answers on
# standard output with exit status 0, breaks no file name across its lines
# (a line never ends inside a name such as Settled_Bus_Fee_), and fits 80
# columns where the program's own help does; scripts/set_clock.sh sets the
# clock and refuses what is not a real time.
#
#   tests/docs/scripts_help_test.sh REPO BIN_DIR
set -uo pipefail
repo="$1"
bin="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
check() {
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  want: %q\n  got:  %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

helps=("$bin/terminal" "$bin/settlement_server" "$bin/settlement_report")
for script in set_clock demo replay fuzz bench soak install_deps; do helps+=("$repo/scripts/$script.sh"); done
for program in "${helps[@]}"; do
  name="$(basename "$program")"
  (cd "$work" && timeout 20 "$program" --help) >"$work/out" 2>"$work/err" </dev/null
  check "$name --help exit status" 0 "$?"
  check "$name --help standard error" "" "$(cat "$work/err")"
  [[ -s "$work/out" ]] || check "$name --help says something" "text" ""
  check "$name --help: lines ending in a name cut short" "" "$(grep -nE '[A-Za-z]_$' "$work/out")"
done
check "nothing written by the helps" "err out" "$(cd "$work" && echo *)"
report_Help="$("$bin/settlement_report" --help)"
check "report help within 80 columns" "" "$(awk 'length($0) > 80' <<<"$report_Help")"

# set_clock.sh: exactly the 12 digits, no line end; a bad time or
# directory exits 1, a wrong number of arguments 2, each with its line.
mkdir "$work/clock"
"$repo/scripts/set_clock.sh" "$work/clock" 201602291359 >"$work/out" 2>&1
check "set exit status" 0 "$?"
check "set output" "" "$(cat "$work/out")"
check "set clock" "201602291359" "$(cat "$work/clock/Clock.txt")"
check "set clock bytes" 12 "$(wc -c <"$work/clock/Clock.txt")"
check "set leaves one file" "Clock.txt" "$(ls -A "$work/clock")"
"$repo/scripts/set_clock.sh" "$work/clock" 201502290000 >"$work/out" 2>&1
check "no such day exit status" 1 "$?"
check "no such day" "$repo/scripts/set_clock.sh: 201502290000: there is no day 29 in 2015-02" "$(cat "$work/out")"
check "old clock kept" "201602291359" "$(cat "$work/clock/Clock.txt")"
"$repo/scripts/set_clock.sh" "$work/clock" >"$work/out" 2>&1
check "one argument exit status" 2 "$?"
check "one argument" "usage: $repo/scripts/set_clock.sh DIR YYYYMMDDHHMM   ($repo/scripts/set_clock.sh --help tells more)" \
  "$(cat "$work/out")"

((failures == 0)) && echo "scripts: every --help answers, set_clock.sh sets the clock"
exit $((failures > 0))
