-- hex: dumps with delimiter and frame texts, framed control characters, packing with its
-- two messages (length checked before characters), framed packing.
local t = require "support.check"

t.case("loading gives the module table, also as the global", function()
  local m = require "hex"
  t.eq(hex, m, "global")
  for _, name in ipairs {"dump", "smart_dump", "pack", "smart_pack"} do
    t.eq(type(m[name]), "function", name)
  end
end)

t.case("dump with delimiter, start and end texts", function()
  t.eq(hex.dump("ABC"), "414243")
  t.eq(hex.dump("ABC", ":"), "41:42:43")
  t.eq(hex.dump("ABC", ":", "[", "]"), "[41:42:43]")
  t.eq(hex.dump("ABC", nil, "<"), "<414243", "start only")
  t.eq(hex.dump("ABC", nil, nil, ">"), "414243>", "end only")
  t.eq(hex.dump("", ":", "[", "]"), "[]", "frame added to empty input")
  t.eq(hex.dump("\0\15\240\255", " "), "00 0F F0 FF")
end)

t.case("smart_dump frames control runs and smart_pack turns them back", function()
  t.eq(hex.smart_dump("A\r\nB"), "A<0D0A>B")
  t.eq(hex.smart_pack("A<0D0A>B"), "A\r\nB")
  t.eq(hex.smart_dump("tab\there\127"), "tab<09>here<7F>")
  t.eq(hex.smart_dump("caf\xC3\xA9"), "caf\xC3\xA9", "bytes above 127 stay")
  t.eq(hex.smart_pack("say <48 49> or <4849> or <>"), "say <48 49> or HI or <>")
  t.eq(hex.smart_pack("<<41>>"), "<A>")
  t.eq(hex.smart_pack("<6a6B>"), "jk", "either case, not only from smart_dump")
  local bytes = {}
  for b = 0, 255 do bytes[#bytes + 1] = string.char(b) end
  local all = table.concat(bytes)
  t.eq(hex.smart_pack(hex.smart_dump(all)), all, "all byte values")
end)

t.case("pack ignores white space and accepts either case", function()
  t.eq(hex.pack("41 42"), "AB")
  t.eq(hex.pack(" 4\t1\n4\r2 "), "AB")
  t.eq(hex.pack("6a6B"), "jk")
  t.eq(hex.pack(""), "")
  local bytes = {}
  for b = 0, 255 do bytes[#bytes + 1] = string.char(b) end
  local all = table.concat(bytes)
  t.eq(hex.pack(hex.dump(all, " ")), all, "all byte values")
  t.eq(hex.pack(hex.dump(all):lower()), all, "lowercase digits")
end)

t.case("pack errors, raised at the caller's line", function()
  local function pack(s) return hex.pack(s) end
  local function smart(s) return hex.smart_pack(s) end
  local line = debug.getinfo(1, "l").currentline - 2
  local where = arg[0]:match("[^/]*$") .. ":"
  local cases = {
    {pack, line, "ABC", "Length 'ABC' (3) length is odd"},
    {pack, line, "A B C", "Length 'ABC' (3) length is odd"},
    {pack, line, "AZ1", "Length 'AZ1' (3) length is odd"},
    {pack, line, "AZ", "hex.pack(), non-hex char 'Z' at position 2"},
    {pack, line, "41 4g", "hex.pack(), non-hex char 'g' at position 4"},
    {smart, line + 1, "x<414>", "Length '414' (3) length is odd"},
  }
  for _, c in ipairs(cases) do
    local ok, err = pcall(c[1], c[3])
    t.ok(not ok, "raises for " .. c[3])
    t.eq(err:match("[^/]*$"), where .. c[2] .. ": " .. c[4], "message for " .. c[3])
  end
end)

t.done()
