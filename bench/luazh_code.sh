#!/usr/bin/env bash
# 去除注释 and 代码高亮 of luazh on a 1 MB script against a plain-Lua comment strip; the
# re-highlight after a one-character edit.
set -euo pipefail
cd "$(dirname "$0")/.."
"${BUILD:-build}/korvane" run bench/luazh_code.lua "$@"
