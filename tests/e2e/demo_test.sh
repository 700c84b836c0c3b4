#!/usr/bin/env bash
# scripts/demo.sh end to end with the built programs, in working
# directories whose paths hold a blank and a quote: the warning box reaches
# the reader in UTF-8 through luit only when that luit converts CP949, else
# through iconv, and the demo says which; the commands it ends with run as
# pasted; a bad argument is named, with the usage line and exit status 2.
# Two stand-ins for luit, first on the PATH: one without encoding tables
# (it strips the high bit, as Debian 12's x11-utils luit does alone) and
# one that converts as a luit with its tables does.
#
#   tests/e2e/demo_test.sh BIN_DIR
set -uo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The programs, copied to where their path needs no quoting, so that the
# first command the demo ends with is known as written below wherever the
# checkout is (a blank in its path included).
mkdir "$work/bin"
cp "$1/terminal" "$1/settlement_server" "$1/settlement_report" "$work/bin/"
export TRANSIT_DEMO_BIN_DIR="$work/bin"
failures=0
check() {
  if [[ "$2" != "$3" ]]; then
    printf 'FAIL %s\n  want: %q\n  got:  %q\n' "$1" "$2" "$3"
    failures=$((failures + 1))
  fi
}

mkdir -p "$work/no-tables" "$work/tables"
cat >"$work/no-tables/luit" <<'LUIT'
#!/bin/sh
exec tr '\200-\377' '\000-\177'
LUIT
cat >"$work/tables/luit" <<'LUIT'
#!/bin/sh
exec iconv -f CP949 -t UTF-8
LUIT
chmod +x "$work/no-tables/luit" "$work/tables/luit"

box="    | ┌───────────────────┐
    | │WARNING!  WARNING!  WARNING!  WARNING!│
    | │!!!!!!!!SETTLEMENT IS NOT READY!!!!!!!│
    | │!!!!!!!!!!!!!TERMINATING!!!!!!!!!!!!!!│
    | │!!!!!PLEASE CHECK 'OK.txt' file!!!!!!!│
    | └───────────────────┘"

# Both demos side by side, each with its own server in its own directory.
declare -A demo_pid
for luit in no-tables tables; do
  PATH="$work/$luit:$PATH" timeout 120 "$repo/scripts/demo.sh" --dir "$work/run $luit's" >"$work/out-$luit" 2>&1 &
  demo_pid[$luit]=$!
done
wait "${demo_pid[no-tables]}"
rc_No_Tables=$?
wait "${demo_pid[tables]}"
rc_Tables=$?
check "exit status without tables" 0 "$rc_No_Tables"
check "exit status with tables" 0 "$rc_Tables"

check "note without tables" "The box is in the code page CP949; it is shown through iconv: the luit here lacks
its encoding tables and would show the box as &#&!&!...; scripts/install_deps.sh luit
(as root) installs them." "$(grep -A2 '^The box is in' "$work/out-no-tables")"
check "note with tables" "The box is in the code page CP949; it is shown through luit -encoding eucKR, as on your console." \
  "$(grep '^The box is in' "$work/out-tables")"
for luit in no-tables tables; do
  check "box $luit" "$box" "$(sed -n '/┌/,/└/p' "$work/out-$luit")"
done

# The closing commands, pasted as they stand.
dir="$work/run tables's"
mapfile -t commands < <(sed -n '/^Any day again/,$p' "$work/out-tables" | sed -n 's/^  //p')
check "four commands" 4 "${#commands[@]}"
report="$TRANSIT_DEMO_BIN_DIR/settlement_report"
check "first command" "$report --dir '$work/run tables'\\''s' 20150228" "${commands[0]:-}"
for i in "${!commands[@]}"; do
  (cd "$work" && eval "${commands[i]}") >"$work/pasted-$i" 2>&1
  check "command $i exit status" 0 "$?"
done
check "pasted text report" "Settlement of 20150228" "$(head -n 1 "$work/pasted-0")"
check "pasted csv header" "journey,closing,kind,company,first_line,last_line,weight,paid,share" \
  "$(head -n 1 "$work/pasted-1")"
check "pasted page written" "yes" "$([[ -s "$dir/report-20150228.html" ]] && echo yes || echo no)"
check "pasted days" "2" "$(grep -c '^2015' "$work/pasted-3")"

# A bad argument: named, then the usage line; nothing built or run.
timeout 30 "$repo/scripts/demo.sh" --bogus --dir "$work/bogus" >"$work/out" 2>"$work/err"
check "bogus exit" 2 "$?"
check "bogus stderr" "demo.sh: unknown argument --bogus
usage: scripts/demo.sh [--dir DIR]   (scripts/demo.sh --help tells more)" "$(cat "$work/err")"
check "bogus stdout" "" "$(cat "$work/out")"
check "bogus ran nothing" "no" "$([[ -e "$work/bogus" ]] && echo yes || echo no)"

((failures == 0)) && echo "demo: all checks passed"
exit $((failures > 0))
