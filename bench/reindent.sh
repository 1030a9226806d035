#!/bin/sh
# Re-indenting speed against a plain copy of the same 20 MiB of Lua source, measured in one run
# with interleaved repetitions; the summary gives the medians.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/../$build ;; esac
cmake --build "$build" --target bench_reindent >/dev/null
exec "$build/bench/bench_reindent" "$here/.." --benchmark_repetitions=10 \
  --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true "$@"
