-- korvane-run: --page-project
-- The log viewer page: its records from "logcat -d -v long", the filters of the menu, the
-- search box, Clear, copying a record; the documentation page's Contents entry.
require "import"
import "android.widget.*"
import "android.view.View"
local t = require "support.check"
local headless = require "headless"

local root = arg[0]:match("^(.*)/tests/lua/[^/]*$")
local Log = bridge.bindClass("android.util.Log")
local ui = activity.getUiManager()
local parent = ui.viewPager.getParent()

-- A system log with records of every level and several tags (print writes tag "lua" too).
Log.v("lua", "lua verbose")
Log.d("app", "app debug")
Log.i("lua", "lua info")
Log.w("net", "net warning")
Log.e("app", "app error [x]")
Log.i("test", "test info")
Log.i("tcc", "tcc info")
-- A file named like a filter word in the working folder: an unquoted '*' would expand to it.
os.execute("touch 'lua:zz'")

local function rows()
  local a = parent.getChildAt(1).getAdapter()
  local out = {}
  for i = 0, a.getCount() - 1 do out[#out + 1] = a.getItem(i) end
  return out
end
local function messages()
  local out = {}
  for _, r in ipairs(rows()) do
    t.ok(r:match("^%[ %d%d%-%d%d %d%d:%d%d:%d%d%.%d%d%d +%d+: *%d+ %a/[^ ]+ *%]\n"), "starts at its header: " .. r)
    out[#out + 1] = r:match("%]\n(.-)\n\n$")
  end
  return out
end

dofile(root .. "/share/korvane/tesselproject/pages/logcat/main.lua")

t.case("start: the list replaces the pager, the Lua filter is read", function()
  t.eq(ui.searchEditText.getHint(), "输入关键字搜索日志")
  local list = parent.getChildAt(1)
  t.ok(bridge.instanceof(list, ListView), "a ListView at index 1")
  t.eq(parent.indexOfChild(ui.viewPager), -1, "the pager is removed")
  t.eq(list.isFastScrollEnabled(), true)
  t.ok(bridge.instanceof(parent, LinearLayout), "the host's pager sits in a LinearLayout")
  t.eq(list.getLayoutParams().width, -1, "fills the parent")
  t.eq(list.getLayoutParams().height, -1)
  t.eq(activity.getTitle(), "LogCat - Lua")
  headless.idle()
  t.same(messages(), { "lua verbose", "lua info" })
  local row = list.getAdapter().getView(0, nil, list)
  t.eq(row.isTextSelectable(), true)
  t.eq(row.getTextSize(), 54.0, "18sp")
  t.same(items, { "All", "Lua", "Test", "Tcc", "Error", "Warning", "Info", "Debug", "Verbose", "Clear" })
end)

t.case("each filter sets its title and reads its records", function()
  local cases = {
    { "All", { "lua verbose", "app debug", "lua info", "net warning", "app error [x]", "test info", "tcc info" } },
    { "Test", { "test info" } },
    { "Tcc", { "tcc info" } },
    { "Error", { "app error [x]" } },
    { "Warning", { "net warning", "app error [x]" } },
    { "Info", { "lua info", "net warning", "app error [x]", "test info", "tcc info" } },
    { "Debug", { "app debug", "lua info", "net warning", "app error [x]", "test info", "tcc info" } },
    { "Verbose", { "lua verbose", "app debug", "lua info", "net warning", "app error [x]", "test info", "tcc info" } },
  }
  for _, c in ipairs(cases) do
    headless.menuClick(c[1])
    t.eq(activity.getTitle(), "LogCat - " .. c[1])
    headless.idle()
    t.same(messages(), c[2], c[1])
  end
  onMenuItemClick("Nothing")
  t.eq(activity.getTitle(), "LogCat - Verbose", "a title without an action does nothing")
end)

t.case("the later action's result wins", function()
  onMenuItemClick("Error")
  onMenuItemClick("Tcc")
  headless.idle()
  t.same(messages(), { "tcc info" })
end)

t.case("search narrows the rows; an empty box shows all", function()
  headless.menuClick("All")
  headless.idle()
  ui.searchEditText.setText("APP")
  headless.idle()
  t.same(messages(), { "app debug", "app error [x]" })
  ui.searchEditText.setText("")
  headless.idle()
  t.eq(#rows(), 7)
end)

t.case("show: records, text before the first header, texts without headers", function()
  show("junk before\n[ 01-23 12:34:56.789  812:  830 I/MyTag ]\nhello\n\n")
  t.same(rows(), { "[ 01-23 12:34:56.789  812:  830 I/MyTag ]\nhello\n\n" })
  show("")
  t.same(rows(), { "" })
  t.eq(readlog("nosuchtag:* *:S"), "<run the app to see its log output>")
  local dump = readlog("")
  t.ok(not dump:find("beginning of", 1, true), "no buffer banners")
end)

t.case("copy and long press put the record on the clipboard", function()
  copy("some text")
  t.eq(headless.clipboard(), "some text")
  local clip = activity.getSystemService("clipboard").getPrimaryClip()
  t.eq(clip.getDescription().getLabel(), "label")
  local toasts = headless.toasts()
  t.eq(toasts[#toasts].text, "已复制到剪切板")
  t.eq(toasts[#toasts].duration, 0)
  show("[ 01-23 12:34:56.789  812:  830 I/a ]\none\n\n")
  local list = parent.getChildAt(1)
  list.getOnItemLongClickListener().onItemLongClick(list, nil, 0, 0)
  t.eq(headless.clipboard(), "[ 01-23 12:34:56.789  812:  830 I/a ]\none\n\n")
end)

t.case("onMenuItemSelected runs the item's title, or prints", function()
  local menu = headless.menu()
  local item = menu.add("Test")
  onMenuItemSelected(1, item)
  t.eq(activity.getTitle(), "LogCat - Test")
  headless.idle()
  t.same(messages(), { "test info" })
  local printed
  local old = print
  print = function(...) printed = table.pack(...) end
  onMenuItemSelected(2, menu.add("Other"))
  print = old
  t.eq(printed.n, 2)
  t.eq(printed[2], "功能开发中。。。")
end)

t.case("Clear empties the log and shows one empty row; the title stays", function()
  headless.menuClick("Clear")
  headless.idle()
  t.eq(activity.getTitle(), "LogCat - Test")
  t.same(rows(), { "" })
  onMenuItemClick("All")
  headless.idle()
  t.same(rows(), { "<run the app to see its log output>" })
end)

t.case("setContentView under a coordinator layout scrolls beneath the app bar", function()
  local coordinator = bridge.bindClass("androidx.coordinatorlayout.widget.CoordinatorLayout")(activity)
  local list = parent.getChildAt(1)
  parent.removeView(list)
  coordinator.addView(View(activity))
  coordinator.addView(ui.viewPager)
  t.eq(coordinator.indexOfChild(ui.viewPager), 1)
  setContentView(list)
  t.eq(coordinator.indexOfChild(list), 1, "in the pager's place")
  t.eq(coordinator.indexOfChild(ui.viewPager), -1)
  local Behavior = bridge.bindClass("com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior")
  t.ok(bridge.instanceof(list.getLayoutParams().getBehavior(), Behavior), "the scrolling-view behaviour")
end)

t.case("the documentation page opens its contents for 目录 only", function()
  dofile(root .. "/share/korvane/tesselproject/pages/luadoc/main.lua")
  t.same(items, { "目录" })
  local web = ui.currentPage.webView
  local before = web.getUrl()
  onMenuItemClick("Other")
  t.eq(web.getUrl(), before, "other titles do nothing")
  headless.menuClick("目录")
  t.eq(web.getUrl(), "https://korvane.github.io/luadoc/contents.html#contents")
end)

t.case("the shipped pages run as nested page projects", function()
  local bin = os.getenv("KORVANE_BIN") or "korvane"
  for _, page in ipairs { "logcat", "luadoc" } do
    local p = io.popen(string.format("'%s' run --virtual-time --page-project '%s/share/korvane/tesselproject/pages/%s/main.lua' 2>&1; echo status $?",
                                     bin, root, page))
    local out = p:read("a")
    p:close()
    t.ok(out:find("status 0\n$"), page .. ": " .. out)
  end
end)

os.remove("lua:zz")
t.done()
