#!/usr/bin/env bash
# Installs what the tests need beyond the build tools, from Debian packages:
# the headless browser that renders the report's HTML page (chromium).
#
#   scripts/install_deps.sh
#
# Does nothing when everything is there. Installing needs root (apt-get);
# otherwise it says what is missing and ends with status 1, and the browser
# test fails rather than passing without a browser.
set -euo pipefail

missing=()
command -v chromium >/dev/null 2>&1 || missing+=(chromium)
((${#missing[@]} == 0)) && exit 0

if [[ "$(id -u)" != 0 ]] || ! command -v apt-get >/dev/null 2>&1; then
  echo "$0: missing ${missing[*]}; install the Debian package(s) as root: apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing ${missing[*]} (apt-get) ..."
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
