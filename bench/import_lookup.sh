#!/usr/bin/env bash
# Class lookups and bridge calls against a plain global read and a C function call.
set -euo pipefail
cd "$(dirname "$0")/.."
"${BUILD:-build}/korvane" run bench/import_lookup.lua "$@"
