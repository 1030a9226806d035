#!/bin/sh
# The log-record rule against a memchr line scan of the same 100,000-record dump, then the log
# viewer and the debug console's Logcat tab filling their lists from a 100,000-record system
# log (one process each, so that each peak memory is its own).
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/../$build ;; esac
cmake --build "$build" --target bench_logview korvane >/dev/null
"$build/bench/bench_logview" --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true "$@"
"$build/korvane" run --virtual-time --page-project "$here/logview.lua" viewer
"$build/korvane" run --virtual-time --page-project --package dev.aruzivadu --autoload simple_debug_helper \
  "$here/logview.lua" console
