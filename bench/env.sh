#!/bin/sh
# Environment helpers: dump against inspect.lua on the same tables, then the task round trip
# and the memory of live runtime threads (one process per variant).
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-build}
case $build in /*) ;; *) build=$here/../$build ;; esac
cmake --build "$build" --target korvane >/dev/null
"$build/korvane" run "$here/env_dump.lua"
"$build/korvane" run "$here/env_tasks.lua"
"$build/korvane" run "$here/env_threads.lua" plain
"$build/korvane" run "$here/env_threads.lua" import
