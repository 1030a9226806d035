#!/usr/bin/env bash
# 截取, 替换 and 字符串长度 of luazh on a 1 MB text against the same work in plain Lua.
set -euo pipefail
cd "$(dirname "$0")/.."
"${BUILD:-build}/korvane" run bench/luazh.lua "$@"
