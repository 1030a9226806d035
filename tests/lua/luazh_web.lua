-- luazh: web view hooks run code texts; long-pressed images are saved through downloads.
require "import"
import "android.widget.*"
import "android.webkit.*"
require "luazh"
local t = require "support.check"
local headless = require "headless"

t.case("浏览器 runs its code texts around each page load; errors are dropped", function()
  local w = WebView(activity)
  hooks = {}
  浏览器(w, "hooks[#hooks+1] = 'link'", "hooks[#hooks+1] = 'started' error('x')", "hooks[#hooks+1] = ...")
  w.loadUrl("http://127.0.0.1/a")
  headless.idle(1000)
  t.same(hooks, {"started"}, "before the load; the after text gets no arguments")
  local c = w.getWebViewClient()
  t.eq(c.shouldOverrideUrlLoading(w, "http://127.0.0.1/b"), nil, "no answer: the view loads the link")
  t.same(hooks, {"started", "link"}, "link code")
  浏览器(w, "not lua (", nil, "hooks[#hooks+1] = 'finished'")
  hooks = {}
  w.loadUrl("http://127.0.0.1/c")
  headless.idle(1000)
  t.same(hooks, {"finished"}, "missing text does nothing, a compile error is dropped")
  w.getWebViewClient().shouldOverrideUrlLoading(w, "http://x/")
  t.same(hooks, {"finished"}, "still")
end)

t.case("保存网页图片: long presses are consumed; images ask, then download", function()
  local w = WebView(activity)
  保存网页图片(w)
  local before = #headless.dialogs()
  headless.setHitTestResult(w, 0, nil)
  t.eq(w.performLongClick(), true, "consumed on text")
  t.eq(#headless.dialogs(), before, "no dialog for text")
  headless.setHitTestResult(w, WebView.HitTestResult.IMAGE_TYPE, "http://127.0.0.1/p.png")
  t.eq(w.performLongClick(), true, "consumed on an image")
  local dialogs = headless.dialogs()
  local info = headless.dialogInfo(dialogs[#dialogs])
  t.eq(info.title, "提示", "title")
  t.eq(info.message, "是否保存该图片？", "message")
  t.eq(info.positive, "确定", "the one button")
  t.eq(info.negative, nil, "no other")
  t.eq(#headless.downloads(), 0, "nothing before the answer")
  local now = os.time()
  dialogs[#dialogs].getButton(-1).performClick()
  local d = headless.downloads()[1]
  t.eq(tostring(d.uri), "http://127.0.0.1/p.png", "the image")
  t.eq(d.dirType, "Download", "public downloads")
  local stamp = tonumber(d.subPath:match("^picture_(%d+)$"))
  t.ok(stamp and math.abs(stamp - now) <= 2, "named by the time in seconds: " .. d.subPath)
  t.eq(d.title, d.subPath, "titled by the name")
  t.eq(d.allowedNetworkTypes, 3, "mobile and wifi")
  t.eq(d.notificationVisibility, 1, "notify when completed")
end)

t.done()
