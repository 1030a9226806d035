#!/usr/bin/env bash
# loadlayout and Layout.load on a 1,000-view layout table against a plain Lua walk of the same
# table, one layout pass over it, and the screen drawn to a PNG at 1080x1920.
set -euo pipefail
cd "$(dirname "$0")/.."
"${BUILD:-build}/korvane" run bench/layout.lua "$@"
