-- Assertion helpers for scenario tests. A failing check raises with the values involved,
-- so `korvane run` exits 1 and ctest reports the message.
--   local t = require "support.check"
--   t.eq(actual, expected, "label")  t.ok(cond, "label")  t.raises("text", f, ...)
--   t.case("heading", function() ... end)   groups checks; t.done() prints the count
local M = {}
local count = 0

local function show(v)
  if type(v) == "string" then return string.format("%q", v) end
  return tostring(v)
end

local function fail(label, text)
  error((label and (label .. ": ") or "") .. text, 3)
end

function M.eq(actual, expected, label)
  count = count + 1
  if actual ~= expected then
    fail(label, "expected " .. show(expected) .. ", got " .. show(actual))
  end
end

function M.ok(cond, label)
  count = count + 1
  if not cond then fail(label, "condition is false") end
end

-- f(...) must raise an error whose message contains text (a plain substring).
function M.raises(text, f, ...)
  count = count + 1
  local ok, err = pcall(f, ...)
  if ok then fail(nil, "expected an error containing " .. show(text) .. ", none raised") end
  err = tostring(err)
  if not err:find(text, 1, true) then
    fail(nil, "expected an error containing " .. show(text) .. ", got " .. show(err))
  end
  return err
end

-- Deep equality of plain values and tables.
function M.same(actual, expected, label)
  count = count + 1
  local function same(a, b, path)
    if type(a) ~= "table" or type(b) ~= "table" then
      if a ~= b then return path .. ": expected " .. show(b) .. ", got " .. show(a) end
      return nil
    end
    for k, v in pairs(b) do
      local d = same(a[k], v, path .. "[" .. show(k) .. "]")
      if d then return d end
    end
    for k in pairs(a) do
      if b[k] == nil then return path .. "[" .. show(k) .. "]: unexpected " .. show(a[k]) end
    end
    return nil
  end
  local d = same(actual, expected, "value")
  if d then fail(label, d) end
end

function M.case(name, f)
  local ok, err = xpcall(f, debug.traceback)
  if not ok then error("case '" .. name .. "' failed: " .. tostring(err), 0) end
end

-- A fresh folder for the test's files (removed first if it exists).
function M.tmpdir(name)
  local base = os.getenv("KORVANE_TEST_TMP") or "/tmp/korvane-test"
  local dir = base .. "/" .. name
  os.execute("rm -rf '" .. dir .. "' && mkdir -p '" .. dir .. "'")
  return dir
end

-- Writes bytes to the file at path (created or truncated).
function M.write_file(path, bytes)
  local f = assert(io.open(path, "wb"))
  f:write(bytes)
  f:close()
  return path
end

-- The bytes of the file at path, or nil when it cannot be opened.
function M.read_file(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local bytes = f:read("a")
  f:close()
  return bytes
end

function M.done()
  print(string.format("ok: %d checks", count))
end

return M
