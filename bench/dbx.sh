#!/bin/sh
# Orvex extensions: main-file size under the base and the compact codes, query scans, archive
# output and input with input's peak memory. Usage: bench/dbx.sh [N]   (BUILD: build folder)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
cmake --build "$build" --target korvane >/dev/null
n=${1:-100000}
k="$build/korvane"
"$k" run "$here/dbx.lua" size base "$n"
"$k" run "$here/dbx.lua" size compact "$n"
"$k" run "$here/dbx.lua" scan "$n"
"$k" run "$here/dbx.lua" peak "${TMPDIR:-/tmp}/korvane-bench-dbx/scan.arc"
