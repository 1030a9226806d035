#!/bin/sh
# Installs the build into a fresh prefix and uses it from there only: the demo, a shipped
# file found from the program's own location, logcat's link, a module under stock lua5.3.
set -eu
build=$1 src=$2 work=$3
prefix=$work/prefix
rm -rf "$work"
mkdir -p "$work"
cmake --install "$build" --prefix "$prefix" >/dev/null

test -x "$prefix/bin/korvane"
test "$(readlink "$prefix/bin/logcat")" = korvane
test -e "$prefix/lib/korvane/toolbin/su"
test -e "$prefix/lib/lua/5.3/korvane/db.so"

# the demo, run by the installed program
(cd "$work" && "$prefix/bin/korvane" run --virtual-time --timeout 60 "$src/examples/demo/main.lua" >demo.out)

# a script file shipped in share/korvane is found from the program's location
mkdir -p "$prefix/share/korvane/lua"
echo 'return "from the installed share folder"' >"$prefix/share/korvane/lua/install_probe.lua"
echo 'print(require "install_probe")' >"$work/probe.lua"
out=$("$prefix/bin/korvane" run --virtual-time "$work/probe.lua")
test "$out" = "from the installed share folder"

# logcat's link is the logcat command (outside a run there is no log to read)
"$prefix/bin/logcat" -d 2>&1 | grep -q "no current run"

DBPATH=$work/stock.db
export DBPATH
out=$(LUA_CPATH="$prefix/lib/lua/5.3/?.so" lua5.3 -e '
  local db = require "korvane.db"
  local d = db.open{path = os.getenv("DBPATH")}
  d:set("k", "v")
  print(d:get("k"))
  d:close()')
test "$out" = v
test "$("$prefix/bin/korvane" db get "$DBPATH" k)" = '"v"'
echo "install ok: $prefix"
