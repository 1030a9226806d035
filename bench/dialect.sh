#!/bin/sh
# Load time of a 1 MiB dialect script beside the same program in stock Lua, through the
# host's loader and the stock compiler, in one run with interleaved repetitions.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/../$build ;; esac
cmake --build "$build" --target bench_dialect >/dev/null
exec "$build/bench/bench_dialect" "$@"
