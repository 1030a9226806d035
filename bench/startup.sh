#!/usr/bin/env bash
# Start-up of the host: 100 runs each, in the same loop, of stock `lua5.3 -e ""`, of
# `korvane run` on an empty script, and of a script that loads import and builds the demo
# screen (examples/demo/main.lua); then the demo screen's build alone, timed inside one run.
set -euo pipefail
cd "$(dirname "$0")/.."
korvane=${BUILD:-build}/korvane
n=${1:-100}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
: > "$tmp/empty.lua"
cat > "$tmp/demo_timed.lua" <<LUA
local t0 = os.clock()
dofile("$PWD/examples/demo/main.lua")
io.stderr:write(string.format("%.3f\n", (os.clock() - t0) * 1000))
LUA

per_run() {  # per_run CMD...: milliseconds per run, n runs
  local t0 t1
  t0=$(date +%s%N)
  for ((i = 0; i < n; i++)); do "$@" >/dev/null 2>&1; done
  t1=$(date +%s%N)
  awk -v a="$t0" -v b="$t1" -v n="$n" 'BEGIN { printf "%.3f", (b - a) / 1e6 / n }'
}

stock=$(per_run lua5.3 -e "")
empty=$(per_run "$korvane" run --virtual-time "$tmp/empty.lua")
demo=$(per_run "$korvane" run --virtual-time examples/demo/main.lua)
printf '%-40s %8s ms/run\n' 'lua5.3 -e ""' "$stock" 'korvane run (empty script)' "$empty" \
  'korvane run examples/demo/main.lua' "$demo"
echo "empty run / lua5.3: $(awk -v a="$empty" -v b="$stock" 'BEGIN { printf "%.2f", a / b }')x (goal <= 3x)"
best=$(for ((i = 0; i < 20; i++)); do "$korvane" run --virtual-time "$tmp/demo_timed.lua" 2>&1 >/dev/null | tail -1; done | sort -n | head -1)
echo "demo screen (import + loadlayout + setContentView), best of 20: $best ms processor time (goal < 30 ms)"
