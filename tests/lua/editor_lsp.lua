-- `korvane lsp` at the protocol level: framing, errors for bad messages and unknown methods,
-- requests about documents not open, and the exit status after exit with and without shutdown.
local t = require "support.check"

local bin = assert(os.getenv("KORVANE_BIN"), "KORVANE_BIN not set")
local dir = t.tmpdir("editor_lsp")

local function json_string(s)
  return '"' .. s:gsub('[\\"]', '\\%0'):gsub("\n", "\\n") .. '"'
end

local function frame(body) return "Content-Length: " .. #body .. "\r\n\r\n" .. body end

-- Runs the server over the framed bodies; returns the JSON bodies it wrote and its status.
local function session(bodies)
  local input = dir .. "/in"
  t.write_file(input, table.concat((function()
    local out = {}
    for i, b in ipairs(bodies) do out[i] = frame(b) end
    return out
  end)()))
  local p = io.popen(string.format("'%s' lsp < '%s' 2>&1", bin, input))
  local out = p:read("a")
  local ok, _, code = p:close()
  local replies = {}
  local pos = 1
  while true do
    local len, body_start = out:match("^Content%-Length: (%d+)\r\n\r\n()", pos)
    if not len then break end
    replies[#replies + 1] = out:sub(body_start, body_start + tonumber(len) - 1)
    pos = body_start + tonumber(len)
  end
  t.eq(pos, #out + 1, "nothing but framed messages: " .. out)
  return replies, ok and 0 or code
end

t.case("bad messages get protocol errors and the server goes on", function()
  local replies, code = session({
    '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}',
    '{not json',
    '{"jsonrpc":"2.0","id":2,"method":"workspace/nothing","params":{}}',
    '{"jsonrpc":"2.0","id":3,"method":"textDocument/documentSymbol","params":{"textDocument":{"uri":"file:///none.lua"}}}',
    '{"jsonrpc":"2.0","method":"$/cancelRequest","params":{"id":1}}',
    '{"jsonrpc":"2.0","id":4,"method":"shutdown"}',
    '{"jsonrpc":"2.0","method":"exit"}',
  })
  t.eq(code, 0, "exit after shutdown")
  t.eq(#replies, 5)
  t.ok(replies[1]:find('"documentSymbolProvider":true', 1, true), replies[1])
  t.ok(replies[2]:find('"code":-32700', 1, true), replies[2])
  t.ok(replies[3]:find('"code":-32601', 1, true) and replies[3]:find('"id":2', 1, true), replies[3])
  t.ok(replies[4]:find('"code":-32603', 1, true) and replies[4]:find("document not open", 1, true), replies[4])
  t.eq(replies[5], '{"id":4,"jsonrpc":"2.0","result":null}')
end)

t.case("exit without shutdown, or the end of input, is status 1", function()
  local _, code = session({'{"jsonrpc":"2.0","method":"exit"}'})
  t.eq(code, 1)
  _, code = session({'{"jsonrpc":"2.0","id":1,"method":"initialize","params":{}}'})
  t.eq(code, 1)
end)

t.case("outline offsets of a buffer with wide characters, in UTF-16 units", function()
  local text = '-- 中文😀\nlocal f = function(a) end\n  function g.h(x,\n y) end'
  local open = string.format('{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
    .. '{"uri":"file://%s/a%%20b.lua","languageId":"lua","version":1,"text":%s}}}', dir, json_string(text))
  local replies = session({open,
    string.format('{"jsonrpc":"2.0","id":7,"method":"textDocument/documentSymbol","params":'
      .. '{"textDocument":{"uri":"file://%s/a%%20b.lua"}}}', dir)})
  t.ok(replies[1]:find('"diagnostics":[]', 1, true), "it compiles: " .. replies[1])
  local r = replies[2]
  t.ok(r:find('"name":"f = function(a)","range":{"end":{"character":21,"line":1},"start":{"character":6,"line":1}}', 1, true), r)
  t.ok(r:find('"name":"function g.h(x, y)","range":{"end":{"character":3,"line":3},"start":{"character":2,"line":2}}', 1, true), r)
end)

t.case("a buffer in the script dialect compiles; its errors come at their line", function()
  local function diagnostics(text)
    local open = string.format('{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":'
      .. '{"uri":"file://%s/d.lua","languageId":"lua","version":1,"text":%s}}}', dir, json_string(text))
    return session({open})[1]
  end
  local good = diagnostics("local 名字 = 1\nfor i = 1, 2 do if i != 1 && !false then continue end end\n")
  t.ok(good:find('"diagnostics":[]', 1, true), good)
  local bad = diagnostics("local 名字 = 1\nlocal x = = 2\n")
  t.ok(bad:find('"line":1', 1, true), bad)
end)

t.done()
