#!/usr/bin/env bash
# The project's pages as a reader meets them: every relative link of
# README.md and docs/*.md leads to a file that is there (an anchor, to a
# heading of that page), and no page writes down a count of tests ("N
# tests", "N passed"), which would go stale with the next test. A replay's
# summary of a scenario's expectations ("N met, N failed") is no such count.
#
#   tests/docs/docs_test.sh REPO
set -uo pipefail
repo="$1"
failures=0
fail() {
  printf 'FAIL %s\n' "$*"
  failures=$((failures + 1))
}

# The anchors of a page's headings, one a line, as the forge makes them:
# lower case, punctuation but '-' and '_' dropped, each blank a '-'.
anchors() {
  sed -n 's/^#\{1,6\} \(.*\)$/\1/p' "$1" | tr 'A-Z' 'a-z' | sed -e 's/[^a-z0-9 _-]//g' -e 's/ /-/g'
}

pages=("$repo/README.md" "$repo"/docs/*.md)
for page in "${pages[@]}"; do
  name="${page#"$repo"/}"
  dir="$(dirname "$page")"
  # Inline links and pictures, [text](target) and ![text](target), outside
  # code: indented blocks and `code` spans are left out.
  while IFS= read -r target; do
    case "$target" in
      http://* | https://* | mailto:*) continue ;;
    esac
    file="${target%%#*}"
    anchor=""
    [[ "$target" == *"#"* ]] && anchor="${target#*#}"
    if [[ -z "$file" ]]; then
      path="$page"
    else
      path="$dir/$file"
    fi
    if [[ ! -e "$path" ]]; then
      fail "$name links to $target, which is not there"
      continue
    fi
    if [[ -n "$anchor" ]] && ! anchors "$path" | grep -qxF -- "$anchor"; then
      fail "$name links to $target: no heading of $(basename "$path") has the anchor #$anchor"
    fi
  done < <(grep -v '^    ' "$page" | sed -e 's/`[^`]*`//g' | grep -o '\](\([^)]*\))' | sed -e 's/^](//' -e 's/)$//')

  # Counts of tests, in digits or with a thousands comma.
  if grep -nE '\b[0-9][0-9,]* +(unit |end-to-end |GoogleTest )?(tests|test cases|cases|passed|failed)\b' "$page" \
    | grep -vE '\b0 +(tests )?failed\b' | grep -vE '\b[0-9]+ met, [0-9]+ failed\b' >"${TMPDIR:-/tmp}/docs_test_counts.$$"; then
    while IFS= read -r line; do fail "$name writes down a count of tests: $line"; done <"${TMPDIR:-/tmp}/docs_test_counts.$$"
  fi
  rm -f "${TMPDIR:-/tmp}/docs_test_counts.$$"
done

# The two commands stay the README's first lines after its title.
if [[ "$(sed -n '3,4p' "$repo/README.md")" != "    scripts/demo.sh      # build, then run both programs through a scripted day and show the settlement
    scripts/test.sh      # build and pass every test" ]]; then
  fail "README.md does not begin with the two commands"
fi

((failures == 0)) && echo "docs: every link resolves, no count of tests"
exit $((failures > 0))
