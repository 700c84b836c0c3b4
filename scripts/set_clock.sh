#!/usr/bin/env bash
# Sets the simulated clock of a working directory.
#
#   scripts/set_clock.sh DIR YYYYMMDDHHMM
#
# Writes exactly the 12 digits, with no line end, to DIR/Clock.txt. The time
# must be a real moment: year 0001 to 9999, a real calendar date (leap years
# included), hour 00 to 23, minute 00 to 59. The new clock replaces the old
# one in a single rename, so that a program reading Clock.txt at that moment
# sees the old time or the new one, never a half-written file.
#
# Exit status: 0 the clock is set; 1 no such directory, or not a real time;
# 2 a bad argument (not two of them).
set -euo pipefail

usage() {
  echo "usage: $0 DIR YYYYMMDDHHMM   ($0 --help tells more)" >&2
  exit 2
}

# --help (or -h) alone: the comment at the top, on standard output.
if (($# == 1)) && [[ "$1" == --help || "$1" == -h ]]; then
  sed -n '2,/^set -euo pipefail/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'
  exit 0
fi

fail() {
  echo "$0: $*" >&2
  exit 1
}

[[ $# -eq 2 ]] || usage
dir="$1"
time="$2"

[[ -d "$dir" ]] || fail "no such directory: $dir"
[[ "$time" =~ ^[0-9]{12}$ ]] || fail "the time must be 12 digits YYYYMMDDHHMM, got '$time'"

year=$((10#${time:0:4}))
month=$((10#${time:4:2}))
day=$((10#${time:6:2}))
hour=$((10#${time:8:2}))
minute=$((10#${time:10:2}))

days_in_month() {
  case "$2" in
    1 | 3 | 5 | 7 | 8 | 10 | 12) echo 31 ;;
    4 | 6 | 9 | 11) echo 30 ;;
    2) if (($1 % 4 == 0 && ($1 % 100 != 0 || $1 % 400 == 0))); then echo 29; else echo 28; fi ;;
  esac
}

((year >= 1)) || fail "$time: the year must be 0001 or later"
((month >= 1 && month <= 12)) || fail "$time: the month must be 01 to 12"
((day >= 1 && day <= $(days_in_month "$year" "$month"))) || fail "$time: there is no day ${time:6:2} in ${time:0:4}-${time:4:2}"
((hour <= 23)) || fail "$time: the hour must be 00 to 23"
((minute <= 59)) || fail "$time: the minute must be 00 to 59"

temp="$(mktemp "$dir/.Clock.txt.XXXXXX")"
trap 'rm -f "$temp"' EXIT
printf '%s' "$time" >"$temp"
chmod 0644 "$temp"
mv -f "$temp" "$dir/Clock.txt"
trap - EXIT
