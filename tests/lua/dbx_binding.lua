-- Binding the extensions onto db: version checks and their messages, what binding moves and
-- removes, the base snapshot, TYPE_DB.code, and the order in which db-type and db-stream are
-- bound (each order runs in a child host of its own).
local t = require "support.check"
local u = require "fixtures.dbx.util"
local db = require "db"

local exts = {
  {"db-type", "db-type::请使用Orvex 3.2以上版本！", {"pack", "unpack", "packsize"}},
  {"db-query", "db-query::请使用Orvex 3.2以上版本！", {"query", "Exp"}},
  {"db-pack", "db-pack::请使用Orvex 3.2以上版本！", {"output", "input"}},
  {"db-stream", "db-stream::请使用Orvex 3.0以上版本！",
   {"TYPE_STREAM", "pack", "unpack", "packsize", "set"}},
}

t.case("a main module without a recent enough ver is refused and left unchanged", function()
  for _, e in ipairs(exts) do
    local ext = require(e[1])
    local low = e[1] == "db-stream" and 29 or 31
    for _, main in ipairs{{}, {ver = low}, {ver = "32"}} do
      t.raises(e[2], ext.bind, main)
      local n = 0
      for _ in pairs(main) do n = n + 1 end
      t.eq(n, main.ver and 1 or 0, e[1] .. ": nothing installed")
    end
    t.ok(type(ext.bind) == "function", e[1] .. ": bind kept after a failed check")
  end
  -- db-stream accepts a 3.0 module, the others need 3.2
  local fresh_stream = package.preload["db-stream"]()
  local old = {ver = 30}
  t.eq(fresh_stream.bind(old), old)
  t.ok(old.TYPE_STREAM ~= nil and old.set ~= nil)
end)

t.case("binding moves the entries, removes bind and keeps a base", function()
  local d = u.fresh(db, "dbx_binding_move", {can_each = true})  -- opened before binding
  local base_pack = db.pack
  t.eq(db.TYPE_DB.code, 6)
  for _, e in ipairs(exts) do
    local ext = require(e[1])
    local entries = {}
    for _, name in ipairs(e[3]) do entries[name] = ext[name]; t.ok(ext[name] ~= nil, name) end
    t.eq(ext:bind(db), db, e[1] .. ": bind gives the main module")
    t.eq(ext.bind, nil, e[1] .. ": bind removed")
    t.eq(next(ext), nil, e[1] .. ": every entry moved out")
    for name, v in pairs(entries) do t.eq(db[name], v, e[1] .. "." .. name .. " installed") end
  end
  t.eq(db.TYPE_DB.code, 5)
  t.ok(db.pack ~= base_pack)
  -- the object opened before binding uses the installed operations: compact codes, streams
  local code = d:pack(300)
  t.eq(code, 212)
  t.eq((d:pack(db.TYPE_STREAM[2])), 80)
  t.eq((d:pack("x")), 11, "db-stream hands other values to the pack it found: db-type's")
  t.ok(d.Exp and d:query(), "db-query's entries reach database objects")
end)

t.case("binding order of db-type and db-stream", function()
  local dir = t.tmpdir("dbx_binding_order")
  local function run(order)
    local out, status = u.child("bind_order.lua", order, dir .. "/" .. order:gsub(",", "_"))
    t.eq(status, 0, order .. ": " .. out)
    local r = {}
    for k, v in out:gmatch("([%w_]+)=([^\n]*)") do r[k] = v end
    return r
  end
  local ts = run("type,stream")
  t.eq(ts.sub_code, "5"); t.eq(ts.int_code, "212")
  t.eq(ts.set_ok, "true"); t.eq(ts.stream_code, "80")
  t.eq(ts.file_size, tostring(14 + 8 + 1 + 1 + 8 + 8), "header, length and last byte only")
  t.eq(ts.value_type, "userdata"); t.eq(ts.read_back, "abcdefgh")
  t.eq(ts.after_rewrite, "7")
  -- db-type bound after db-stream replaces pack, unpack and packsize: no stream values
  local st = run("stream,type")
  t.eq(st.sub_code, "5"); t.eq(st.set_ok, "true")
  t.eq(st.stream_code, "6", "the reservation was stored as a plain table")
  t.eq(st.value_type, "table")
  t.eq(st.after_rewrite, "7")
  -- streams under the base codes
  local sb = run("stream")
  t.eq(sb.sub_code, "6"); t.eq(sb.int_code, "2")
  t.eq(sb.stream_code, "80"); t.eq(sb.read_back, "abcdefgh")
end)

t.done()
