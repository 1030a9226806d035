#!/bin/sh
# Orvex benchmarks: the C++ engine against SQLite and LMDB, then the db module from Lua
# against LuaSQL's SQLite driver. Usage: bench/db.sh [N]   (BUILD: the build folder)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
cmake --build "$build" --target korvane korvane_engines >/dev/null
# bench_db needs libsqlite3 and liblmdb besides the engines: built here by hand.
g++ -std=c++20 -O2 -I"$here/../src" "$here/db.cpp" "$build/libkorvane_engines.a" \
  -lsqlite3 -llmdb -o "$build/bench_db_manual"
"$build/bench_db_manual" ${1:-100000}
echo
"$build/korvane" run "$here/db.lua" ${1:-100000}
