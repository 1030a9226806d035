-- The project templates, each made with `korvane new` and run as a nested page project: a
-- driver beside main.lua runs it, then plays the user through the page host's callbacks.
local t = require "support.check"

local bin = assert(os.getenv("KORVANE_BIN"), "KORVANE_BIN not set")
local base = t.tmpdir("templates_run")

local function sh(cmd)
  local p = io.popen(cmd .. " 2>&1")
  local out = p:read("a")
  local ok, _, code = p:close()
  return out, ok and 0 or code
end

-- Makes the project, writes the driver and runs it; returns its output and exit status.
local function run(template, driver, opts, project, edit)
  local dir = base .. "/" .. (project or template)
  local out, code = sh(string.format("'%s' new %s '%s'", bin, template, dir))
  t.eq(code, 0, template .. ": " .. out)
  if edit then edit(dir) end
  t.write_file(dir .. "/drive.lua", 'headless = require "headless"\ndofile(arg[0]:match("^(.*)/") .. "/main.lua")\n'
                                   .. driver)
  return sh(string.format("cd '%s' && '%s' run --virtual-time %s drive.lua", dir, bin,
                          opts or "--page-project"))
end

local undeclared = [[
for _, name in ipairs{"onDrawerListItemClick", "onSearchEvent", "onMenuItemClick",
                      "onFloatingActionButtonClick"} do print(name, _G[name]) end
]]

t.case("basic: every callback prints", function()
  local out, code = run("basic", [[
items = {"Settings"}
print(activity.getUiManager().toolbar.titleText.getText())
headless.searchSubmit("abc")
headless.menuClick("Settings")
headless.menuClick("OverflowButton")
headless.fabClick()
headless.drawerClick(0, 1)
headless.drawerClick(1, 1)
]])
  t.eq(code, 0, out)
  t.eq(out, "Basic\nSearch keyword:abc\nClick :Settings\nClick : Overflow Button\n"
            .. "floating action button click\nGallery\nDark Theme\n")
end)

for _, name in ipairs{"bottom", "tab"} do
  t.case(name .. ": callbacks declared, printing nothing", function()
    local out, code = run(name, [[
items = {"Settings"}
print(headless.searchSubmit("abc"), headless.menuClick("Settings"), headless.fabClick(),
      headless.drawerClick(1, 0))
]])
    t.eq(code, 0, out)
    t.eq(out, "true\ttrue\ttrue\ttrue\n")
  end)
end

t.case("drawer: Dark Theme switches the theme and reopens the page with a fade", function()
  local out, code = run("drawer", [[
local function journal()
  for _, e in ipairs(headless.pagehost()) do
    local parts = {}
    for i, v in ipairs(e) do parts[i] = tostring(v) end
    print(table.concat(parts, " "))
  end
end
local item
local click = onDrawerListItemClick
function onDrawerListItemClick(data, rv, l, i)
  item = data.get(1).get(1)
  click(data, rv, l, i)
end
headless.drawerClick(0, 0)
headless.drawerClick(1, 1)
journal()
print("--", item.isChecked())
headless.drawerClick(1, 1)
journal()
print("--", item.isChecked())
]])
  t.eq(code, 0, out)
  local dir = base .. "/drawer"
  local night = table.concat({"updatePageConfig", "changeTheme " .. dir .. " Night.json", "setNightMode true",
                              "startTesselActivity drawer", "overridePendingTransition 17432576 17432577"}, "\n")
  local light = table.concat({"updatePageConfig", "changeTheme " .. dir .. " Default_Light.json",
                              "setNightMode false", "startTesselActivity drawer",
                              "overridePendingTransition 17432576 17432577"}, "\n")
  t.eq(out, "Click: Home\n" .. night .. "\n--\ttrue\n" .. night .. "\n" .. light .. "\n--\tfalse\n")
end)

t.case("drawer: with night mode on in page.json, Dark Theme switches back to the light theme", function()
  local out, code = run("drawer", [[
headless.drawerClick(1, 1)
for _, e in ipairs(headless.pagehost()) do if e[1] ~= "updatePageConfig" then print(e[1], e[#e]) end end
]], nil, "drawer_night", function(dir)
    local json = t.read_file(dir .. "/page.json"):gsub('"nightMode": false', '"nightMode": true')
    t.write_file(dir .. "/page.json", json)
  end)
  t.eq(code, 0, out)
  t.eq(out, "changeTheme\tDefault_Light.json\nsetNightMode\tfalse\nstartTesselActivity\tdrawer_night\n"
            .. "overridePendingTransition\t17432577\n")
end)

t.case("a page.json that does not parse is named and the defaults stay", function()
  local out, code = run("basic", "print(#activity.getUiManager().toolbar.titleText.getText())\n", nil,
                        "bad_config", function(dir) t.write_file(dir .. "/page.json", "{ not json") end)
  t.eq(code, 0, out)
  t.ok(out:find("bad_config/page.json: not a JSON object; the page host keeps its defaults\n", 1, true), out)
  t.ok(out:find("\n0\n$") or out:find("^0\n"), out)
end)

t.case("custom: its layout in the pager, a snackbar on the button", function()
  local out, code = run("custom", undeclared .. [[
local pager = activity.getUiManager().viewPager
print(pager.getAdapter().getCount(), title.getText(), message.getText())
button.performClick()
edit_text.setText("typed")
button.performClick()
for _, s in ipairs(headless.snackbars()) do
  print(s.text, s.duration, s.action, string.format("%08x", s.actionTextColor & 0xffffffff))
end
headless.snackbars()[1].click()
]])
  t.eq(code, 0, out)
  t.eq(out, "onDrawerListItemClick\tnil\nonSearchEvent\tnil\nonMenuItemClick\tnil\n"
            .. "onFloatingActionButtonClick\tnil\n"
            .. '1\tCustomView\t1.Use the "setAdapter" function to set the view\n\n'
            .. "2.Support all widgets from androidx and design package\n"
            .. "No Input\t-1\tOK\tffff4081\ntyped\t-1\tOK\tffff4081\nOK\n")
end)

t.case("empty: a plain activity with its toolbar", function()
  local out, code = run("empty", undeclared .. [[
print(headless.window() ~= nil, toolbar.getTitle())
]], "")
  t.eq(code, 0, out)
  t.eq(out, "onDrawerListItemClick\tnil\nonSearchEvent\tnil\nonMenuItemClick\tnil\n"
            .. "onFloatingActionButtonClick\tnil\ntrue\t我的应用\n")
end)

t.done()
