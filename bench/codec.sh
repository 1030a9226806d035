#!/bin/sh
# Codec speed: the engine against a plain copy of the same 1 MB (C++), then the script-level
# calls against the socket library's C Base64 and the pure-Lua hex idiom, in one run each.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/../$build ;; esac
cmake --build "$build" --target korvane bench_codec >/dev/null
"$build/bench/bench_codec" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  "$@"
"$build/korvane" run "$here/codec.lua"
