-- Native extension libraries from the app's libs folder, loaded through the interpreter's
-- loader with the entry symbol "luaopen_" and the module name.
require "import"
local t = require "support.check"

local dir = t.tmpdir("app")
os.execute("mkdir -p " .. dir .. "/libs")
local src = dir .. "/native.c"
local f = assert(io.open(src, "w"))
f:write([[
#include <lua.h>
#include <lauxlib.h>
static int answer(lua_State* L) { lua_pushinteger(L, 42); return 1; }
int luaopen_nat(lua_State* L) { lua_newtable(L); lua_pushcfunction(L, answer); lua_setfield(L, -2, "answer"); return 1; }
int luaopen_nat_sub(lua_State* L) { lua_pushliteral(L, "sub module"); return 1; }
]])
f:close()
assert(os.execute("cc -shared -fPIC -I/usr/include/lua5.3 -o " .. dir .. "/libs/libnat.so " .. src))
f = assert(io.open(dir .. "/libs/libbroken.so", "w"))
f:write("not a library")
f:close()

local main = assert(io.open(dir .. "/main.lua", "w"))
main:write([[
require "import"
local nat = require "nat"
print(nat.answer())
print(require "nat.sub")
print(select(2, pcall(require, "nat2x")):match("no symbol") or "other")
local ok, err = pcall(require, "broken")
print(ok, err:find("libbroken.so", 1, true) ~= nil)
local ok2, err2 = pcall(require, "absent")
print(err2:find("\n\tno file ./libs/libabsent.so", 1, true) ~= nil)
print(import("nat").answer())
]])
main:close()

t.case("entry symbols and loader messages", function()
  local p = io.popen(os.getenv("KORVANE_BIN") .. " run " .. dir .. "/main.lua 2>&1")
  local out = p:read("a")
  p:close()
  t.eq(out, "42\nsub module\nother\nfalse\ttrue\ntrue\n42\n")
end)

t.done()
