-- The demo screen under `korvane run --tree`: the click's output, then the content view's tree.
local t = require "support.check"

local repo = debug.getinfo(1, "S").source:sub(2):match("(.*)/tests/lua/")
local p = io.popen(os.getenv("KORVANE_BIN") .. " run --tree " .. repo .. "/examples/demo/main.lua 2>&1; echo \"exit $?\"")
local out = p:read("a")
p:close()

t.case("the printed tree", function()
  local lines = {}
  for l in out:gmatch("[^\n]+") do lines[#lines + 1] = l end
  t.eq(lines[1], "saved: Ada (clicked Save)")
  t.eq(lines[2], "LinearLayout [match_parent x match_parent] orientation=vertical padding=48,48,48,48")
  t.ok(lines[3]:find('^  TextView %[wrap_content x wrap_content%] '), lines[3])
  t.ok(lines[3]:find(' text="Your name"', 1, true) and lines[3]:find(" textSize=54.0px", 1, true), lines[3])
  t.ok(lines[4]:find('^  EditText #name %(0x7f%x+%) %[match_parent x wrap_content margins=0,24,0,0%] '), lines[4])
  t.ok(lines[4]:find(' hint="Name"', 1, true) and lines[4]:find(' singleLine=true', 1, true), lines[4])
  t.ok(lines[5]:find("onClick=listener", 1, true), lines[5])
  t.ok(lines[6]:find('text="Saved Ada"', 1, true), lines[6])
  t.eq(lines[7], "exit 0")
end)

t.done()
