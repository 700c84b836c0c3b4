#!/usr/bin/env bash
# Keeps the C++ sources in the project's style (.clang-format: Google's,
# with lines of up to 120 columns), with the clang-format of the machine
# (Debian's package clang-format; scripts/install_deps.sh clang-format):
#
#   scripts/format.sh --check   lists every file that clang-format would
#                               change, and fails (status 1) when there is
#                               one, naming the command that fixes them
#   scripts/format.sh --fix     reformats those files in place
#
# The files: every .h and .cpp of the product (common/, terminal/,
# settlement/), the report (report/), the tests (tests/), the benchmark
# (bench/) and the fuzz targets (fuzz/); in a git checkout the tracked ones.
# Status 2 for a wrong argument.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: scripts/format.sh --check | --fix" >&2
  exit 2
}
(($# == 1)) || usage
case "$1" in
  --check | --fix) ;;
  *) usage ;;
esac

if ! command -v clang-format >/dev/null 2>&1; then
  echo "format.sh: clang-format is missing: run scripts/install_deps.sh clang-format (as root)" >&2
  exit 1
fi

dirs=(common terminal settlement report tests bench fuzz)
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- "${dirs[@]/%//*.h}" "${dirs[@]/%//*.cpp}")
else
  mapfile -t files < <(find "${dirs[@]}" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi
((${#files[@]} > 0)) || {
  echo "format.sh: no source files found" >&2
  exit 1
}

if [[ "$1" == --fix ]]; then
  clang-format -i --style=file "${files[@]}"
  exit 0
fi

differ=()
for file in "${files[@]}"; do
  clang-format --dry-run -Werror --style=file "$file" >/dev/null 2>&1 || differ+=("$file")
done
if ((${#differ[@]} > 0)); then
  {
    echo "format.sh: ${#differ[@]} file(s) differ from the project's style (.clang-format):"
    printf '  %s\n' "${differ[@]}"
    echo "Fix them with: scripts/format.sh --fix"
  } >&2
  exit 1
fi
echo "format.sh: ${#files[@]} files in the project's style"
