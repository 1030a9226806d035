#!/bin/sh
# Environment helpers: dump against inspect.lua on the same table, then the task round trip
# and the memory of live runtime threads.
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/../$build ;; esac
cmake --build "$build" --target korvane >/dev/null
"$build/korvane" run "$here/env_dump.lua"
"$build/korvane" run "$here/env_tasks.lua"
