#!/usr/bin/env bash
# Builds the project and runs every test. Used as is by CI. Four stages,
# each of which must pass:
#   0. the sources in the project's style (scripts/format.sh --check);
#   1. the default preset (build/): build and the whole test suite;
#   2. the asan preset (build-asan/): the whole suite again, built with
#      AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. every fuzz target for about 30 seconds (scripts/fuzz.sh 30).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(nproc)"

stage() { printf '\n==== %s\n' "$*"; }

stage "test dependencies"
# The headless browser of the report's page test, and strace, with which
# the transaction tests kill and hold the programs at chosen system calls;
# those tests fail, rather than passing without them, when they cannot be
# installed.
scripts/install_deps.sh chromium strace clang-format ||
  echo "test dependencies are missing; the tests that need them will fail"

stage "the sources' format"
# Fails, naming the files and the command that fixes them, on any
# difference from .clang-format.
scripts/format.sh --check

stage "default build and tests"
cmake --preset default
cmake --build --preset default -j "$jobs"
ctest --preset default | tee build/ctest-summary.log

stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
# For the test programs themselves. The programs the tests start get an
# empty environment; they stop at the first report because they are built
# with -fno-sanitize-recover=all.
ASAN_OPTIONS=halt_on_error=1:print_stacktrace=1:detect_leaks=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --preset asan | tee build-asan/ctest-summary.log

stage "fuzz targets, 30 seconds each"
scripts/fuzz.sh 30

# One closing line for both test runs: every case of the suite ran twice.
passed=0
for log in build/ctest-summary.log build-asan/ctest-summary.log; do
  count="$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")"
  passed=$((passed + ${count:-0}))
done
echo "tests: ${passed} passed, 0 failed"
