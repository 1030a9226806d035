#!/usr/bin/env bash
# Load time of the page-side modules, each in a fresh page interpreter (one host run per
# sample, cases interleaved), beside `require "import"` alone: luazh, zOzo and the page module
# each loaded with import, as a page does. Medians of N samples (default 31), milliseconds.
#   bench/page_modules.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${BUILD:-build}/korvane"
n="${1:-31}"
cases=("import" "import luazh" "import zOzo" "import chinese_module.module")
declare -A samples
for ((i = 0; i < n; i++)); do
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    if v=$("$bin" run --page-project bench/page_modules.lua $c 2>/dev/null); then
      samples[$c]+="$v "
    fi
  done
done
median() { tr " " "\n" | { grep . || true; } | sort -g | awk '{a[NR]=$1} END {print (NR ? a[int((NR+1)/2)] : "")}'; }
base=$(echo "${samples[import]}" | median)
printf '%-36s %10s %8s\n' "modules loaded" "ms" "x import"
for c in "${cases[@]}"; do
  m=$(echo "${samples[$c]:-}" | median)
  if [[ -z "$m" ]]; then printf '%-36s %10s\n' "$c" "(not built)"; continue; fi
  printf '%-36s %10s %8.2f\n' "$c" "$m" "$(echo "$m / $base" | bc -l)"
done
