-- korvane-run: --page-project --package dev.aruzivadu --autoload simple_debug_helper,chinese_module
-- The debug console: the floating button and the panel, print and error capture, the run
-- box, the Variables and Logcat tabs, the tabs and buttons; nothing leaks into the globals.
require "import"
local t = require "support.check"
local headless = require "headless"

local console = debug.getregistry()["korvane.debug_console"]
local ids = console.ids
local BLUE, RED, GREEN = 0xFF2196F3 - 2^32 | 0, 0xFFAE0000 - 2^32 | 0, 0xFF54A13B - 2^32 | 0

local function rows(list)
  local out = {}
  local data = ids[list].getAdapter().getData()
  for i = 0, data.size() - 1 do
    local tv = data.get(i).tv
    if type(tv) == "string" then tv = { text = tv } end  -- the row layout's own colour
    out[#out + 1] = { tv.text, tv.textColor }
  end
  return out
end
local function texts(list)
  local out = {}
  for i, r in ipairs(rows(list)) do out[i] = r[1] end
  return out
end
local function last(list)
  local r = rows(list)
  return r[#r]
end

t.case("loaded: the button floats, the panel waits, no id becomes a global", function()
  t.ok(console ~= nil, "the console is built")
  for _, id in ipairs { "card", "cardOnClick", "parentChoose", "page", "print_lv", "variables_choose",
                        "variable_lv", "logcat_choose_a", "logcat_choose_b", "logcat_lv" } do
    t.ok(ids[id] ~= nil, id)
    t.eq(rawget(_G, id), nil, id .. " is no global")
  end
  local decor = activity.getWindow().getDecorView()
  t.eq(ids.card.getParent(), decor, "the button is on the window's root view")
  t.eq(ids.page.getParent().getParent(), nil, "the panel is not attached yet")
  t.eq(ids.cardOnClick.getText(), "Console")
  local m = { 1, 2, x = 3 }
  t.eq(select("#", table.map(m, function(k, v) return tostring(k) .. "=" .. v end)), 0)
  t.same(m, { "1=1", "2=2", x = "x=3" }, "table.map replaces in place")
  local r = rows("print_lv")[1]
  t.ok(r[1]:match("^System Info: .+，Android .+%(SDK %d+%)，.+ .*，by pelmo$"), r[1])
  t.eq(r[2], GREEN)
  t.same(texts("parentChoose"), { "Console", "Variables", "Logcat", "Application" })
  t.ok(bridge.instanceof(ids.parentChoose, bridge.bindClass("android.widget.HorizontalListView")), "the tab strip")
  local loaders = activity.getDexLoader().getClassLoaders()
  local via_dex = false
  for i = 0, loaders.size() - 1 do
    via_dex = via_dex or tostring(loaders.get(i)):find("/modules/simple_debug_helper/HorizontalListView.dex", 1, true) ~= nil
  end
  t.ok(via_dex, "its class came through the dex loader")
  t.raises("FileNotFoundException", activity.getDexLoader().loadDex, "/nonexistent/simple_debug_helper/Other.dex")
end)

t.case("print and error write rows; the old print and the caller's position stay", function()
  print(1, nil, 3)
  headless.idle()
  t.same(last("print_lv"), { "> 1,nil,3", BLUE })
  local ok, err = pcall(function() error("boom") end)
  t.eq(ok, false)
  t.ok(err:match("pagetools_console%.lua:%d+: boom$"), "the position is the caller's: " .. err)
  local function raiser() error("deep", 2) end
  local line
  local _, deep = pcall(function() line = debug.getinfo(1, "l").currentline; raiser() end)
  t.eq(deep, arg[0] .. ":" .. line .. ": deep", "level 2 names the caller's caller")
  local _, bare = pcall(error, "plain", 0)
  t.eq(bare, "plain", "level 0 adds no position")
  local ok0, err0 = pcall(error, { code = 1 })
  t.eq(type(err0), "table", "error objects pass unchanged")
  headless.idle()
  local r = rows("print_lv")
  t.same({ r[#r - 3], r[#r - 2], r[#r - 1] }, { { "error：boom", RED }, { "error：deep", RED }, { "error：plain", RED } })
  t.ok(r[#r][1]:find("^error：table: "), "an error object's text form")
  t.eq(r[#r][2], RED)
end)

t.case("the run box: results printed, errors shown, nothing raised", function()
  local cases = {
    { "return 1 + 1", { "< return 1 + 1", "> 2" } },
    { "return 1 +", { "< return 1 +", "error：" } },
    { "error('inside')", { "< error('inside')", "error：" } },
    { "x_from_console = 5", { "< x_from_console = 5" } },
  }
  for _, c in ipairs(cases) do
    ids.refresh.performClick()  -- on the Console page: empties the list
    t.eq(#rows("print_lv"), 0)
    ids.input.setText(c[1])
    ids.run.performClick()
    headless.idle()
    local got = texts("print_lv")
    local want = c[2]
    if want[#want] == "error：" then
      t.ok(got[#got]:find("^error："), c[1] .. ": " .. tostring(got[#got]))
      got[#got] = "error："
    end
    -- error('inside') also passes through the console's error: one more red row
    if c[1]:find("^error") then table.remove(got, 2) end
    t.same(got, want, c[1])
    t.eq(ids.input.getText().toString(), c[1], "the input stays")
  end
  t.eq(x_from_console, 5, "runs in the global environment")
end)

t.case("Variables: by type, rebuilt on refresh, _G and coroutines left out", function()
  some_number, some_text, some_table = 42, "hi", { a = 1 }
  some_co = coroutine.create(function() end)
  ids.page.setCurrentItem(1)
  local buttons = {}
  for i = 0, ids.variables_choose.getChildCount() - 1 do buttons[#buttons + 1] = ids.variables_choose.getChildAt(i) end
  local labels = {}
  for i, b in ipairs(buttons) do labels[i] = b.getText() end
  t.same(labels, { "string", "number", "table", "boolean", "function", "userdata" })
  buttons[2].performClick()
  t.eq(buttons[2].getCurrentTextColor(), BLUE)
  t.eq(buttons[1].getCurrentTextColor(), 0xFF000000 - 2^32 | 0)
  local found = false
  for _, s in ipairs(texts("variable_lv")) do
    if s == "some_number => 42" then found = true end
  end
  t.ok(found, "the number row")
  buttons[3].performClick()
  local tables = table.concat(texts("variable_lv"), "\n")
  t.ok(tables:find('some_table => {\r\n  ["a"]\t= 1 ;\r\n  } ;', 1, true), "tables through dump")
  t.ok(not tables:find("^_G =>") and not tables:find("\n_G =>"), "no _G row")
  for _, c in ipairs(buttons) do
    c.performClick()
    for _, s in ipairs(texts("variable_lv")) do t.ok(not s:find("^some_co"), "no coroutine row") end
  end
  buttons[1].performClick()
  new_text_after = "later"
  ids.refresh.performClick()
  local seen = false
  for _, s in ipairs(texts("variable_lv")) do seen = seen or s == "new_text_after => later" end
  t.ok(seen, "refresh rebuilds the selected category")
end)

t.case("Logcat: filters read records; Refresh clears and reads again", function()
  local Log = bridge.bindClass("android.util.Log")
  Log.e("app", "console error record")
  Log.i("tcc", "tcc record")
  ids.page.setCurrentItem(2)
  local a, b = ids.logcat_choose_a, ids.logcat_choose_b
  local function press(bar, i) bar.getChildAt(i).performClick(); headless.idle() end
  press(b, 0)  -- Error
  t.eq(b.getChildAt(0).getCurrentTextColor(), BLUE)
  t.eq(a.getChildAt(1).getCurrentTextColor(), 0xFF000000 - 2^32 | 0, "Lua no longer marked")
  local recs = texts("logcat_lv")
  t.eq(#recs, 1)
  t.ok(recs[1]:find("E/app") and recs[1]:find("console error record"), recs[1])
  local row = ids.logcat_lv.getAdapter().getView(0, nil, ids.logcat_lv)
  t.eq(row.getChildAt(0).getCurrentTextColor(), BLUE, "log rows are blue")
  t.eq(row.getChildAt(0).getText(), recs[1])
  press(a, 2)  -- Tcc
  t.eq(#texts("logcat_lv"), 1)
  ids.refresh.performClick()
  headless.idle()
  t.same(texts("logcat_lv"), { "<run the app to see its log output>" })
end)

t.case("tabs, hide and open, the Application page, long press copies", function()
  ids.page.setCurrentItem(3)
  local data = ids.parentChoose.getAdapter().getData()
  t.eq(data.get(3).tv.backgroundColor, 0xFFFFFFFF - 2^32 | 0, "selected tab white")
  t.eq(data.get(0).tv.backgroundColor, 0xFFF2F1F6 - 2^32 | 0)
  t.eq(ids.parentChoose.getSelectedItemPosition(), 3)
  ids.parentChoose.performItemClick(nil, 1, 1)
  t.eq(ids.page.getCurrentItem(), 1, "a tab shows its page")
  ids.page.setCurrentItem(3)
  local before = #rows("print_lv")
  ids.refresh.performClick()
  t.eq(#rows("print_lv"), before, "Refresh on Application does nothing")

  ids.cardOnClick.performClick()
  local panel = ids.page.getParent()
  t.eq(panel.getParent(), activity.getWindow().getDecorView(), "attached on first open")
  t.eq(ids.card.getVisibility(), 8)
  ids.hide.performClick()
  t.eq(panel.getVisibility(), 8)
  t.eq(ids.card.getVisibility(), 0)
  ids.cardOnClick.performClick()
  t.eq(panel.getVisibility(), 0)

  ids.print_lv.getOnItemLongClickListener().onItemLongClick(ids.print_lv, nil, 0, 0)
  t.eq(headless.clipboard(), texts("print_lv")[1])
  local toasts = headless.toasts()
  t.eq(toasts[#toasts].text, "已复制")
  headless.idle()
  t.same(last("print_lv"), { "> 已复制", BLUE })

  local recreations = headless.recreations()
  ids.recreate.performClick()
  t.eq(headless.recreations(), recreations + 1)
  ids.close.performClick()
  t.eq(activity.isFinishing(), true)
end)

t.case("outside the host package nothing is loaded", function()
  local dir = t.tmpdir("console_guard")
  local script = t.write_file(dir .. "/main.lua", [[
require "import"
local p, e, views = print, error, activity.getWindow().getDecorView().getChildCount()
import "simple_debug_helper.pelmo"
io.write(tostring(p == print and e == error), " ", activity.getWindow().getDecorView().getChildCount() - views, "\n")
]])
  local bin = os.getenv("KORVANE_BIN") or "korvane"
  local p = io.popen(string.format("'%s' run --virtual-time --page-project --package com.example.app '%s' 2>&1", bin, script))
  local out = p:read("a")
  p:close()
  t.eq(out, "true 0\n")
end)

t.done()
