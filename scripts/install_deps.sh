#!/usr/bin/env bash
# Installs Debian packages that the project uses, with apt-get, as root.
#
#   scripts/install_deps.sh PACKAGE...
#
# Each PACKAGE is a Debian package name. One that is installed already is
# left alone; the rest are installed in one apt-get run (after an apt-get
# update), which never removes an installed package: apt-get stops instead.
#
# What the project uses:
#   chromium  the headless browser that renders the report's HTML page in
#             its test (scripts/test.sh installs it when missing)
#   strace    kills and holds the programs at chosen system calls in the
#             transaction tests (scripts/test.sh installs it when missing)
#   clang-format  keeps the sources in the project's style (scripts/format.sh;
#             scripts/test.sh installs it when missing and checks the style)
#   luit      shows the terminal's CP949 console on a UTF-8 terminal
#             (luit -encoding eucKR build/bin/terminal); optional
#
# Some tools come with another package on some Debian releases; the table
# below names, for such a tool whose command is already on the machine
# without its own package, the package it still needs in its place. Debian
# 12's x11-utils brings a luit that needs the encoding tables of
# xfonts-encodings for eucKR, and the luit package there would replace
# x11-utils.
set -euo pipefail

declare -A when_present=(
  [luit]=xfonts-encodings
)

if [[ $# -eq 0 ]]; then
  echo "usage: $0 PACKAGE...   (Debian package names, for example: luit)" >&2
  exit 2
fi
if [[ "$(id -u)" -ne 0 ]]; then
  echo "$0: apt-get needs root; run it as root" >&2
  exit 1
fi

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

wanted=()
for name in "$@"; do
  package="$name"
  if ! installed "$name" && [[ -n "${when_present[$name]:-}" ]] && command -v "$name" >/dev/null; then
    package="${when_present[$name]}"
  fi
  if installed "$package"; then
    echo "$name: already installed ($package)"
  else
    wanted+=("$package")
  fi
done
[[ ${#wanted[@]} -gt 0 ]] || exit 0

echo "installing: ${wanted[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-remove --no-install-recommends "${wanted[@]}"
