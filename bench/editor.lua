-- The editor module on a 1 MB script: getStructureList and fiximport in MB/s, beside a plain
-- Lua string.gmatch scan for "function" over the same text; then `korvane lsp` answering
-- completion requests on that buffer (milliseconds per request: a session with requests
-- less one without).
-- Run: build/korvane run bench/editor.lua [ROUNDS]
require "import"
require "editor"

local rounds = tonumber(arg and arg[1]) or 10
local clock = os.clock
local bin = "build/korvane"
for i = -1, -10, -1 do
  if arg[i] == nil then break end
  bin = arg[i]
end

local chunk = [[
local Button = Button
-- a comment naming TextView and Toast
local function make_row(parent, title, index)
  local view = LinearLayout(activity)
  view.setOrientation(LinearLayout.HORIZONTAL)
  local label = TextView(activity)
  label.setText(string.format("%d. %s", index, title))
  view.addView(label)
  parent.addView(view)
  return view
end

M.handlers = {
  click = function(v) print("clicked", v) end,
  long = function(v, extra)
    Toast.makeText(activity, "long " .. tostring(extra), Toast.LENGTH_SHORT).show()
    return true
  end,
}

function M.build(list)
  for i, item in ipairs(list) do make_row(root, item.title, i) end
end
]]
local parts = {}
local size = 0
while size < 1024 * 1024 do
  parts[#parts + 1] = chunk
  size = size + #chunk
end
local text = table.concat(parts)
local mb = #text / (1024 * 1024)

local dir = os.getenv("TMPDIR") or "/tmp"
local path = dir .. "/korvane_bench_editor.lua"
local f = assert(io.open(path, "wb"))
f:write(text)
f:close()

local names = {"android.widget.Button", "android.widget.TextView", "android.widget.Toast",
               "android.widget.LinearLayout", "android.widget.EditText", "android.widget.ImageView",
               "android.view.View", "android.view.View$OnClickListener", "android.app.AlertDialog",
               "android.content.Intent", "android.widget.ListView", "android.widget.FrameLayout"}
local list = {}
for i, n in ipairs(names) do list[i] = bridge.bindClass(n) end
local classes = bridge.bindClass("java.lang.Class")(list)

local function measure(label, fn)
  fn()
  local t0 = clock()
  for _ = 1, rounds do fn() end
  local secs = (clock() - t0) / rounds
  print(string.format("%-34s %8.2f ms  %8.1f MB/s", label, secs * 1000, mb / secs))
end

print(string.format("script: %.2f MB, %d rounds", mb, rounds))
local found
measure("string.gmatch 'function' (Lua)", function()
  local n = 0
  for _ in text:gmatch("function") do n = n + 1 end
  found = n
end)
local headers
measure("getStructureList", function() headers = getStructureList(text).get(0).size() end)
local imports
measure("fiximport (12 classes)", function() imports = #fiximport(path, classes) end)
print(string.format("  (%d occurrences of 'function', %d headers, %d classes found)", found, headers, imports))

-- completion latency of the language server on the same buffer
local function json_string(s)
  return '"' .. s:gsub('[\\"]', '\\%0'):gsub("\n", "\\n") .. '"'
end
local function frame(body) return "Content-Length: " .. #body .. "\r\n\r\n" .. body end
local uri = "file://" .. path
local function session_ms(requests)
  local msgs = {frame('{"jsonrpc":"2.0","id":0,"method":"initialize","params":{}}'),
                frame('{"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":"'
                      .. uri .. '","languageId":"lua","version":1,"text":' .. json_string(text) .. '}}}')}
  for i = 1, requests do
    msgs[#msgs + 1] = frame(string.format('{"jsonrpc":"2.0","id":%d,"method":"textDocument/completion",'
      .. '"params":{"textDocument":{"uri":"%s"},"position":{"line":%d,"character":9}}}', i, uri, 3000 + i))
  end
  msgs[#msgs + 1] = frame('{"jsonrpc":"2.0","id":99999,"method":"shutdown"}')
  msgs[#msgs + 1] = frame('{"jsonrpc":"2.0","method":"exit"}')
  local input = dir .. "/korvane_bench_lsp.in"
  local g = assert(io.open(input, "wb"))
  g:write(table.concat(msgs))
  g:close()
  local p = io.popen(string.format("date +%%s%%N; '%s' lsp < '%s' > /dev/null; date +%%s%%N", bin, input))
  local t0, t1 = p:read("n", "n")
  p:close()
  return (t1 - t0) / 1e6
end
local n = 50
local base = session_ms(0)
local with = session_ms(n)
print(string.format("%-34s %8.2f ms per request (session %.0f ms, %.0f ms without requests)",
                    "korvane lsp completion, 1 MB", (with - base) / n, with, base))
os.remove(path)
