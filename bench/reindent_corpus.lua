-- Formats every Lua file named on standard input with console.format and checks that each
-- one that compiles is the same program afterwards (equal stripped dumps), and that a second
-- pass changes nothing more. Prints one line per difference and a count.
--   find DIR -name '*.lua' | korvane run bench/reindent_corpus.lua
local console = require "console"
print = (function(p) return function(s, ...) if not tostring(s):find("^操作完成") then p(s, ...) end end end)(print)

-- Like loadfile: a first line starting with '#' is left out, keeping its line ending.
local function compile(text)
  local f = load((text:gsub("^\xEF\xBB\xBF", ""):gsub("^#[^\n]*", "")), "=text", "t")
  return f and string.dump(f, true)
end

local files, same, skipped, differ, unstable = 0, 0, 0, 0, 0
for path in io.lines() do
  local f = assert(io.open(path, "rb"))
  local src = f:read("a")
  f:close()
  files = files + 1
  local before = compile(src)
  if not before then
    skipped = skipped + 1
  else
    local out = console.format(src)
    if compile(out) ~= before then
      differ = differ + 1
      print("different program: " .. path)
    else
      same = same + 1
    end
    if console.format(out) ~= out then
      unstable = unstable + 1
      print("second pass changes: " .. path)
    end
  end
end
print(string.format("%d files: %d the same program, %d do not compile (skipped), %d differ, %d change on a second pass",
  files, same, skipped, differ, unstable))
