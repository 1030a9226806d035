-- `korvane new`: a project from each template, with the files its script expects, that runs
-- at once; the list of templates; a folder that is not empty is refused.
local t = require "support.check"

local bin = assert(os.getenv("KORVANE_BIN"), "KORVANE_BIN not set")
local base = t.tmpdir("templates_new")

local function sh(cmd)
  local p = io.popen(cmd .. " 2>&1")
  local out = p:read("a")
  local ok, _, code = p:close()
  return out, ok and 0 or code
end

local function files(dir)
  local out = sh("cd '" .. dir .. "' && ls")
  local list = {}
  for name in out:gmatch("[^\n]+") do list[#list + 1] = name end
  return list
end

local page_files = {"Default_Light.json", "Night.json", "main.lua", "page.json"}
local expected = {
  basic = {files = page_files, screen = "ViewPager"},
  bottom = {files = page_files, screen = "ViewPager"},
  drawer = {files = page_files, screen = "ViewPager"},
  tab = {files = page_files, screen = "ViewPager"},
  custom = {files = {"Default_Light.json", "Night.json", "layout.aly", "main.lua", "page.json"},
            screen = 'TextView #title (0x7f000000) [match_parent x wrap_content] text="CustomView"'},
  empty = {files = {"layout.aly", "main.lua"}, screen = 'title="我的应用"'},
}

t.case("--list names the six templates", function()
  local out, code = sh("'" .. bin .. "' new --list")
  t.eq(code, 0)
  t.eq(out, "basic\nbottom\ncustom\ndrawer\nempty\ntab\n")
end)

for _, name in ipairs{"basic", "bottom", "custom", "drawer", "empty", "tab"} do
  t.case(name .. ": made, then run at once with its screen shown", function()
    local dir = base .. "/" .. name .. "/project"
    local out, code = sh(string.format("'%s' new %s '%s'", bin, name, dir))
    t.eq(code, 0, out)
    local page = name ~= "empty" and "--page-project " or ""
    t.ok(out:find("korvane run " .. page .. dir .. "/main.lua", 1, true), out)
    t.same(files(dir), expected[name].files)
    local json = t.read_file(dir .. "/page.json")
    if json then t.ok(json:find('"Dark Theme"', 1, true), "the drawer has the Dark Theme item") end
    out, code = sh(string.format("cd '%s' && '%s' run --virtual-time --tree %s%s/main.lua", dir, bin, page, dir))
    t.eq(code, 0, out)
    t.ok(out:find(expected[name].screen, 1, true), out)
  end)
end

t.case("bad uses: a folder that is not empty, unknown templates and arguments", function()
  local dir = base .. "/taken"
  os.execute("mkdir -p '" .. dir .. "'")
  t.write_file(dir .. "/notes.txt", "mine")
  local out, code = sh(string.format("'%s' new basic '%s'", bin, dir))
  t.eq(code, 1)
  t.ok(out:find("not empty", 1, true), out)
  t.same(files(dir), {"notes.txt"}, "nothing written")
  t.eq(t.read_file(dir .. "/notes.txt"), "mine")
  t.write_file(base .. "/file", "x")
  out, code = sh(string.format("'%s' new basic '%s/file'", bin, base))
  t.eq(code, 1, out)
  for _, args in ipairs{"", "basic", "nope " .. base .. "/n", "../basic " .. base .. "/n", "--force basic x"} do
    out, code = sh("'" .. bin .. "' new " .. args)
    t.eq(code, 2, args .. ": " .. out)
    t.ok(out:find("usage: korvane new", 1, true), out)
  end
  t.ok(sh("'" .. bin .. "' new nope x"):find("templates: basic, bottom, custom, drawer, empty, tab", 1, true))
end)

t.done()
