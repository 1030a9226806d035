#!/bin/sh
# `korvane db check` and `compact` on a database of N members (default 1,000,000) with free
# space (every fifth value grown after the first writes), beside SQLite's
# `PRAGMA integrity_check` and `VACUUM` on a file holding the same keys and values written
# the same way, and a plain `cp` of the database's three files.
# Best of three runs each. Usage: bench/db_tools.sh [N]   (BUILD: the build folder)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=${BUILD:-$here/../build}
case $build in /*) ;; *) build=$(pwd)/$build ;; esac
n=${1:-1000000}
cmake --build "$build" --target korvane >/dev/null
k=$build/korvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
opts="--can-each --block-size 1048576"

"$k" run "$here/db_tools.lua" "$work/orvex.db" "$n"
sqlite3 "$work/sqlite.db" >/dev/null <<SQL
PRAGMA journal_mode = OFF;
CREATE TABLE kv (k TEXT PRIMARY KEY, v TEXT) WITHOUT ROWID;
BEGIN;
WITH RECURSIVE i(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM i WHERE x < $n)
INSERT INTO kv SELECT 'k' || x, 'value ' || x || ' of the benchmark' FROM i;
UPDATE kv SET v = v || ', grown' WHERE CAST(substr(k, 2) AS INTEGER) % 5 = 0;
COMMIT;
SQL

now() { date +%s.%N; }
# best CMD...: the shortest wall time of three runs, in seconds
best() {
  b=""
  for _ in 1 2 3; do
    t0=$(now)
    "$@" >/dev/null
    t=$(echo "$(now) - $t0" | bc)
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  printf '%.3f' "$b"
}
size() { du -cb "$@" | tail -1 | cut -f1; }

orvex_before=$(size "$work/orvex.db" "$work/orvex.db.map" "$work/orvex.db.gc")
sqlite_before=$(size "$work/sqlite.db")
check=$(best "$k" db check $opts "$work/orvex.db")
integrity=$(best sqlite3 "$work/sqlite.db" "PRAGMA integrity_check")
mkdir -p "$work/copy"
copy=$(best cp "$work/orvex.db" "$work/orvex.db.map" "$work/orvex.db.gc" "$work/copy/")
compact=$(best "$k" db compact $opts "$work/orvex.db")
vacuum=$(best sqlite3 "$work/sqlite.db" "VACUUM")
orvex_after=$(size "$work/orvex.db" "$work/orvex.db.map" "$work/orvex.db.gc")
sqlite_after=$(size "$work/sqlite.db")
"$k" db check $opts "$work/orvex.db" >/dev/null

echo "members: $n (every fifth grown); best of 3 runs, seconds"
printf '%-34s %8s   %-28s %8s\n' "korvane db check" "$check" "sqlite3 PRAGMA integrity_check" "$integrity"
printf '%-34s %8s   %-28s %8s\n' "korvane db compact" "$compact" "sqlite3 VACUUM" "$vacuum"
printf '%-34s %8s\n' "cp of the three files" "$copy"
printf 'files: orvex %s -> %s bytes, sqlite %s -> %s bytes\n' \
  "$orvex_before" "$orvex_after" "$sqlite_before" "$sqlite_after"
