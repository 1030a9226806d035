-- luazh: file events, ripples, the floating button, exit, the side drawer, and the network
-- speed printer (last: its timer runs for the rest of the run).
require "import"
import "android.widget.*"
import "android.view.*"
import "androidx.drawerlayout.widget.DrawerLayout"
require "luazh"
local t = require "support.check"
local headless = require "headless"
local server = require "fixtures.http.server"
local http = require "http"

local printed = {}
local page_print = print
print = function(v) printed[#printed + 1] = v end
local function printed_since(n)
  local out = {}
  for i = n + 1, #printed do out[#out + 1] = printed[i] end
  return out
end

-- Runs the UI loop (in real time too: the events come from the observer's thread) until
-- want is among the lines printed since mark.
local function wait_printed(mark, want)
  for _ = 1, 300 do
    for _, line in ipairs(printed_since(mark)) do if line == want then return true end end
    headless.run(10)
    os.execute("sleep 0.01")
  end
  return false
end

t.case("文件监听变化 prints what happens to the files of a folder, for the page's life", function()
  local dir = t.tmpdir("luazh_misc_watch")
  t.write_file(dir .. "/old.txt", "x")
  local mark = #printed
  文件监听变化(dir)
  collectgarbage()
  collectgarbage()  -- the observer is not the caller's to keep
  local f = io.open(dir .. "/new.txt", "w")
  f:write("written")
  f:close()
  t.ok(wait_printed(mark, "new.txt 文件被改动"), "a write: " .. table.concat(printed_since(mark), " | "))
  os.execute("chmod 600 '" .. dir .. "/old.txt'")
  t.ok(wait_printed(mark, "old.txt 属性改动"), "attributes")
  t.read_file(dir .. "/old.txt")
  t.ok(wait_printed(mark, "old.txt 文件被访问"), "a read")
  for _, line in ipairs(printed_since(mark)) do
    t.ok(line:find(" 文件被改动$") or line:find(" 属性改动$") or line:find(" 文件被访问$"), "only the three kinds: " .. line)
  end

  local file = dir .. "/single.txt"
  t.write_file(file, "")
  mark = #printed
  文件监听变化(file)
  t.write_file(file, "more")
  t.ok(wait_printed(mark, file .. " 文件被改动"), "a watched file is named by its path")
end)

t.case("高级波纹: a borderless or bounded ripple in the colour, else nothing, never an error", function()
  import "android.content.res.ColorStateList"
  local a, b = View(activity), View(activity)
  高级波纹({a, b}, "圆", 0xffff0000)
  local ra, rb = a.getBackground(), b.getBackground()
  t.eq(tostring(ra.getClass()), "class android.graphics.drawable.RippleDrawable", "a ripple")
  t.eq(ra.getNumberOfLayers(), 0, "圆: borderless")
  t.ok(ra ~= rb, "a drawable of its own per view")
  local colour = ra.getColor()
  t.eq(colour.getDefaultColor(), 0xffff0000 - 0x100000000, "the colour")
  t.eq(colour.isStateful(), false, "one entry")
  t.eq(colour.getColorForState({android.R.attr.state_pressed}, 0), 0xffff0000 - 0x100000000, "in every state")
  高级波纹({a}, "方", 0xff00ff00)
  t.eq(a.getBackground().getNumberOfLayers(), 1, "方: bounded")
  t.eq(a.getBackground().getId(0), android.R.id.mask, "by its mask")
  t.eq(a.getBackground().getColor().getDefaultColor(), 0xff00ff00 - 0x100000000)
  t.eq(b.getBackground(), rb, "a view not listed is unchanged")
  local before = a.getBackground()
  for _, c in ipairs {{{a}, "三"}, {{a}, nil}, {nil, "圆"}, {{a}, "圆", "red"}, {"views", "方"}} do
    高级波纹(c[1], c[2], c[3] or 1)
  end
  t.eq(a.getBackground(), before, "another kind, a missing list or a bad colour change nothing")
  local c = View(activity)
  高级波纹({b, 42, c}, "方", 1)
  t.eq(b.getBackground().getNumberOfLayers(), 1, "views before a bad entry get theirs")
  t.eq(c.getBackground(), nil, "the first error ends the call")
end)

t.case("悬浮按钮 adds a round card with a button area in the parent's bottom right corner", function()
  local page = LinearLayout(activity)
  page.addView(TextView(activity))
  activity.setContentView(page)
  local clicks = 0
  悬浮按钮("fab", page, nil, 0xff112233, "16dp", function() clicks = clicks + 1 end)
  t.eq(page.getChildCount(), 2, "added after the parent's children")
  local holder = page.getChildAt(1)
  t.eq(tostring(holder.getClass()), "class android.widget.RelativeLayout", "a relative layout")
  t.eq(holder.getLayoutParams().width, -1, "filling the width")
  t.eq(holder.getLayoutParams().height, -1, "and the height")
  t.eq(holder.getChildAt(0), fab, "the card under the id given")
  local lp = fab.getLayoutParams()
  t.eq(lp.width, 168, "56dp at density 3")
  t.eq(lp.height, 168)
  t.eq(lp.leftMargin, 48, "the margin")
  t.eq(lp.bottomMargin, 48)
  local rules = lp.getRules()
  t.eq(rules[RelativeLayout.ALIGN_PARENT_BOTTOM], -1, "bottom edge")
  t.eq(rules[RelativeLayout.ALIGN_PARENT_RIGHT], -1, "right edge")
  t.eq(fab.getRadius(), 84.0, "28dp: a circle")
  t.eq(fab.getCardElevation(), 12.0, "4dp")
  t.ok(headless.tree(page):find("background=ColorDrawable(0xff112233)", 1, true), "the colour")
  t.eq(fab.getChildAt(0), button, "the button area, id button")
  t.eq(button.getLayoutParams().width, 222, "74dp")
  t.eq(button.getLayoutParams().gravity, Gravity.CENTER, "centred")
  t.ok(headless.tree(page):find("#button %(0x%x+%) %[222 x 222 gravity=17%] onClick=listener style=0x0101032f"),
       "in the button-bar button style")
  local image = button.getChildAt(0)
  t.eq(image.getLayoutParams().width, 75, "25dp image")
  t.eq(image.getLayoutParams().height, 75)
  t.eq(image.getLayoutParams().gravity, Gravity.CENTER, "centred image")
  t.eq(image.getColorFilter().getColor(), -1, "drawn in white")
  button.performClick()
  t.eq(clicks, 1, "the handler runs on a click")
end)

t.case("宇宙超级噼里啪啦的卡的退出 goes through os.exit as it is at the call", function()
  local real = os.exit
  local calls = {}
  os.exit = function(...) calls[#calls + 1] = select("#", ...) end
  宇宙超级噼里啪啦的卡的退出()
  os.exit = real
  t.same(calls, {0}, "the replacement, called without arguments")
  local script = t.tmpdir("luazh_misc_exit") .. "/main.lua"
  t.write_file(script, [[
require "import"
import "android.widget.*"
require "luazh"
print("before")
宇宙超级噼里啪啦的卡的退出()
print("after")]])
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run '" .. script .. "'; echo status=$?")
  t.eq(p:read("a"), "before\nstatus=0\n", "the process ends there")
  p:close()
end)

t.case("侧滑: the left drawer of the global ch, nothing without one", function()
  local page = loadlayout {DrawerLayout, id = "ch", {LinearLayout}, {LinearLayout, layout_width = "200dp", layout_gravity = "left"}}
  activity.setContentView(page)
  打开侧滑()
  headless.idle(100)
  t.eq(ch.isDrawerOpen(Gravity.LEFT), true, "opened")
  关闭侧滑()
  headless.idle(100)
  t.eq(ch.isDrawerOpen(Gravity.LEFT), false, "closed")
  ch = nil
  打开侧滑()
  关闭侧滑()
end)

t.case("打印网速 prints the rate once a second, from the bytes received meanwhile", function()
  local srv = server.start("replies.txt", t.tmpdir("luazh_misc_speed"))
  import "android.net.TrafficStats"
  local mark = #printed
  打印网速()
  headless.run(2900)
  t.same(printed_since(mark), {"0.0 k/s", "0.0 k/s", "0.0 k/s"}, "nothing downloaded: 0.0, once a second")
  headless.run(200)  -- the fourth sample has begun and waits out its half second
  local before = TrafficStats.getTotalRxBytes()
  local body = http.get(srv:url("/ok"))
  t.eq(body, "hello", "downloaded")
  local received = TrafficStats.getTotalRxBytes() - before
  t.ok(received > 0, "bytes received")
  headless.run(500)
  local lines = printed_since(mark)
  t.eq(#lines, 4, "the fourth line")
  t.eq(lines[4], tostring(received * 2 / 1000) .. " k/s", "kilobytes per second")
  headless.run(1000)
  t.eq(printed_since(mark)[5], "0.0 k/s", "and idle again")
  srv:stop()
end)

print = page_print
t.done()
os.exit(0)
