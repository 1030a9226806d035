#!/usr/bin/env bash
# The editor module's outline and import fixing on a 1 MB script beside a plain Lua scan of
# the same text, and the language server's completion latency on that buffer.
set -euo pipefail
cd "$(dirname "$0")/.."
"${BUILD:-build}/korvane" run bench/editor.lua "$@"
