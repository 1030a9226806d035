#!/bin/sh
# The one entry point a fresh Debian 12 machine needs: installs what is missing (make
# included, as root or through sudo), builds, then runs `make TARGET` (demo, test, bench, ...).
#   ./build.sh demo     build and run the demo app
#   ./build.sh test     build and run every test
#   ./build.sh --deps-only   only install what is missing
set -eu
cd "$(dirname "$0")"

missing=""
for p in $(sed 's/#.*//' packages.txt); do
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    missing="$missing $p"
done

if [ -n "$missing" ]; then
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
  elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "build.sh: these packages are missing:$missing" >&2
    echo "build.sh: run this script as root, or install sudo, to install them" >&2
    exit 1
  fi
  echo "build.sh: installing:$missing"
  $SUDO apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
fi

[ "${1:-}" != "--deps-only" ] || exit 0
[ $# -gt 0 ] || set -- demo
exec make "$@"
