-- luazh: the folder and file pickers over a real folder tree, driven through their dialogs,
-- and picking from the gallery with a delivered result.
require "import"
import "android.widget.*"
import "android.content.Intent"
import "android.net.Uri"
require "luazh"
local t = require "support.check"
local headless = require "headless"

-- tree/
--   B/  Z/  a  b/  c/d/  c/e  lnk -> c  ziel  中/
local root = t.tmpdir("luazh_pickers")
local tree = root .. "/tree"
os.execute("mkdir -p '" .. tree .. "/B' '" .. tree .. "/Z' '" .. tree .. "/b' '" .. tree .. "/c/d' '" ..
           tree .. "/中'")
for _, f in ipairs {"a", "ziel", "c/e"} do t.write_file(tree .. "/" .. f, "x") end
os.execute("ln -s '" .. tree .. "/c' '" .. tree .. "/lnk'")

local function last_dialog()
  local all = headless.dialogs()
  return all[#all]
end

-- The dialog's path line, list and rows.
local function picker(d)
  local view = headless.dialogContent(d).view
  local line, list = view.getChildAt(0), view.getChildAt(1)
  local p = {dialog = d, list = list}
  function p.path() return tostring(line.getText()) end
  function p.rows()
    local a, out = list.getAdapter(), {}
    for i = 0, a.getCount() - 1 do out[#out + 1] = tostring(a.getItem(i)) end
    return table.concat(out, " ")
  end
  function p.tap(row)  -- by its text
    local a = list.getAdapter()
    for i = 0, a.getCount() - 1 do
      if tostring(a.getItem(i)) == row then return list.performItemClick(nil, i, i) end
    end
    error("no row " .. row .. " in " .. p.rows())
  end
  return p
end

t.case("folder picker: dialog, normalised path line, folders only in byte order", function()
  local picked = {}
  选择路径(tree .. "/b/..//", function(path) picked[#picked + 1] = path end)
  local d = last_dialog()
  local info = headless.dialogInfo(d)
  t.eq(info.title, "选择路径", "title")
  t.eq(info.positive, "确定", "positive")
  t.eq(info.negative, "取消", "negative")
  t.eq(d.isShowing(), true, "shown")
  local p = picker(d)
  t.eq(p.list.isFastScrollEnabled(), true, "fast scrolling")
  t.eq(p.list.getAdapter().getView(0, nil, p.list).getText(), "../", "single-line rows")
  t.eq(p.path(), tree, "no '..', doubled or trailing '/'")
  t.eq(p.rows(), "../ B/ Z/ b/ c/ lnk/ 中/", "folders and a link to one, no files")
  p.tap("c/")
  t.eq(p.path(), tree .. "/c", "into a folder")
  t.eq(p.rows(), "../ d/", "its subfolder")
  p.tap("../")
  t.eq(p.path(), tree, "back to the parent")
  p.tap("lnk/")
  t.eq(p.path(), tree .. "/lnk", "a link is entered under its own name")
  t.eq(p.rows(), "../ d/", "the linked folder's content")
  p.tap("../")
  t.eq(p.path(), tree, "the link's parent is the folder holding it")
  p.tap("中/")
  d.getButton(-1).performClick()
  t.same(picked, {tree .. "/中"}, "确定 gives the path line")
  t.eq(d.isShowing(), false, "closed")
end)

t.case("folder picker: 取消, no callback, the root, a folder that cannot be read", function()
  local called = false
  选择路径(tree, function() called = true end)
  local d = last_dialog()
  d.getButton(-2).performClick()
  t.eq(called, false, "取消 calls nothing")
  t.eq(d.isShowing(), false, "取消 closes")

  选择路径(tree)
  d = last_dialog()
  d.getButton(-1).performClick()
  t.eq(d.isShowing(), false, "确定 without a callback closes")

  选择路径("/")
  local p = picker(last_dialog())
  t.eq(p.path(), "/", "the root")
  t.ok(not p.rows():find("../", 1, true), "no parent row at the root: " .. p.rows())
  t.ok(p.rows():find("tmp/", 1, true) or p.rows():find("usr/", 1, true), "the root's folders")

  选择路径("//" .. tree:sub(2) .. "/..")
  t.eq(picker(last_dialog()).path(), root, "leading doubled '/' and a trailing '..'")

  选择路径(root .. "/missing")
  p = picker(last_dialog())
  t.eq(p.path(), root .. "/missing", "a missing folder is shown")
  t.eq(p.rows(), "../", "with the parent row only")
  p.tap("../")
  t.eq(p.path(), root, "whose parent lists")

  local top = tree:match("^/[^/]+")
  选择路径(top)
  p = picker(last_dialog())
  p.tap("../")
  t.eq(p.path(), "/", "from a top-level folder up to the root")
  t.ok(not p.rows():find("../", 1, true), "the root again without a parent row")
end)

t.case("file picker: folders before files, a file row picks its full path", function()
  local picked = {}
  选择文件(tree, function(path) picked[#picked + 1] = path end)
  local d = last_dialog()
  t.same(headless.dialogInfo(d), {title = "选择文件"}, "a title and no buttons")
  local p = picker(d)
  t.eq(p.rows(), "../ B/ Z/ b/ c/ lnk/ 中/ a ziel", "folders, then plain files")
  p.tap("c/")
  t.eq(p.rows(), "../ d/ e", "a folder's own listing")
  p.tap("e")
  t.same(picked, {tree .. "/c/e"}, "the file's full path")
  t.eq(d.isShowing(), false, "hidden after the pick")

  picked = {}
  选择文件(tree .. "/c", function(path) picked[#picked + 1] = path end)
  d = last_dialog()
  d.onBackPressed()
  headless.idle()
  t.eq(d.isShowing(), false, "back closes")
  t.same(picked, {}, "without a call")

  选择文件(tree)
  p = picker(last_dialog())
  p.tap("a")
  t.eq(p.dialog.isShowing(), false, "a pick without a callback hides the dialog too")
end)

t.case("rows stand for the entries listed, not for later changes of the folder", function()
  local picked
  选择文件(tree, function(path) picked = path end)
  local p = picker(last_dialog())
  os.execute("mkdir -p '" .. tree .. "/A'")  -- would sort first if listed again
  p.tap("a")
  t.eq(picked, tree .. "/a", "the row's own entry")
  os.execute("rmdir '" .. tree .. "/A'")
end)

t.case("gallery: ACTION_PICK for a result, the handler reads the picked row's path", function()
  local image = "content://media/external/images/media/7"
  local video = "content://media/external/video/media/9"
  headless.addContent(image, {_data = "/sdcard/DCIM/a.jpg", _display_name = "a.jpg"})
  local got = {}
  local function onActivityResultBefore() error("replaced") end
  onActivityResult = onActivityResultBefore
  调用图库(function(path) got[#got + 1] = path end)
  local started = headless.intents()
  local last = started[#started]
  t.eq(last.intent.getAction(), Intent.ACTION_PICK, "pick")
  t.eq(last.intent.getType(), "image/*", "images")
  t.eq(last.requestCode, 1, "for a result")
  t.ok(onActivityResult ~= onActivityResultBefore, "the page's handler replaced")
  headless.deliverResult(5, 0, Intent().setData(Uri.parse(image)))
  t.same(got, {"/sdcard/DCIM/a.jpg"}, "codes are not looked at")
  headless.deliverResult(1, -1, nil)
  headless.deliverResult(1, -1, Intent())
  headless.deliverResult(1, -1, Intent().setData(Uri.parse("content://media/none/1")))
  t.same(got, {"/sdcard/DCIM/a.jpg"}, "no data, no address, no row: no call")
  headless.deliverResult(1, -1, Intent().setData(Uri.parse(image)))
  t.eq(#got, 2, "the handler stays installed")

  headless.addContent(video, {_data = "/sdcard/Movies/v.mp4"})
  调用图库选择视频(function(path) got[#got + 1] = path end)
  started = headless.intents()
  t.eq(started[#started].intent.getType(), "video/*", "videos")
  t.eq(started[#started].requestCode, 1)
  headless.deliverResult(1, -1, Intent().setData(Uri.parse(video)))
  t.eq(got[#got], "/sdcard/Movies/v.mp4", "the video's path")
  调用图库()
  headless.deliverResult(1, -1, Intent().setData(Uri.parse(video)))
  t.eq(#got, 3, "without a callback nothing is called")
end)

t.done()
