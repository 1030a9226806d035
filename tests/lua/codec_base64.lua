-- base64: URL-safe encoding with padding, tolerant decoding, errors at the caller's line.
local t = require "support.check"

t.case("loading gives the module table, also as the global", function()
  local m = require "base64"
  t.eq(type(m.encode), "function", "encode")
  t.eq(type(m.decode), "function", "decode")
  t.eq(base64, m, "global")
end)

t.case("encodes in the URL-safe alphabet with padding", function()
  local cases = {
    {"", ""}, {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"},
    {"\xFB\xFF", "-_8="}, {"\0\0\0", "AAAA"}, {12, "MTI="},
  }
  for _, c in ipairs(cases) do t.eq(base64.encode(c[1]), c[2], "encode " .. tostring(c[1])) end
end)

t.case("decodes padded and unpadded groups", function()
  local cases = {
    {"YQ==", "a"}, {"YQ", "a"}, {"YWI", "ab"}, {"YWI=", "ab"}, {"YWJj", "abc"},
    {"AB=C", "\0\2"}, {"-_8=", "\xFB\xFF"}, {"", ""},
  }
  for _, c in ipairs(cases) do t.eq(base64.decode(c[1]), c[2], "decode " .. c[1]) end
end)

t.case("every byte value round-trips", function()
  local bytes = {}
  for b = 0, 255 do bytes[#bytes + 1] = string.char(b) end
  local all = table.concat(bytes)
  for cut = 0, 2 do
    local s = all:sub(cut + 1)
    local enc = base64.encode(s)
    t.ok(not enc:find("[+/\n]"), "no standard or line-break characters")
    t.eq(base64.decode(enc), s, "round trip, cut " .. cut)
  end
end)

t.case("a malformed group raises at the caller's line", function()
  local function decode(s) return base64.decode(s) end
  local line = debug.getinfo(1, "l").currentline - 1
  local where = arg[0]:match("[^/]*$") .. ":" .. line .. ": "
  local cases = {
    {"Y", "base64.decode(), incomplete group at position 1"},
    {"YWJjZ", "base64.decode(), incomplete group at position 5"},
    {"YQ==YQ===", "base64.decode(), non-base64 char '=' at position 9"},
    {"YWJj+w==", "base64.decode(), non-base64 char '+' at position 5"},
    {"YW/j", "base64.decode(), non-base64 char '/' at position 3"},
    {"YWJ+", "base64.decode(), non-base64 char '+' at position 4"},
    {"YQ==\n", "base64.decode(), non-base64 char '\n' at position 5"},
  }
  for _, c in ipairs(cases) do
    local ok, err = pcall(decode, c[1])
    t.ok(not ok, "raises for " .. c[1])
    t.eq(err:match("([^/]+%.lua:%d+: .*)$"), where .. c[2], "message for " .. c[1])
  end
  t.raises("bad argument #1 to 'base64.decode' (string expected, got no value)", base64.decode)
end)

t.done()
