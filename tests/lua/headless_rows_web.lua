-- Web view rows: the page's clients. A script's table stands for a WebViewClient or a
-- WebChromeClient; each page load tells them on the UI loop.
require "import"
import "android.webkit.*"
local t = require "support.check"
local headless = require "headless"

t.case("clients hear each page load, in order, on the UI loop", function()
  local w = WebView(activity)
  local log = {}
  w.setWebViewClient {
    onPageStarted = function(v, url, icon) log[#log + 1] = { "started", url, icon, v == w } end,
    onPageFinished = function(v, url) log[#log + 1] = { "finished", url } end,
  }
  w.setWebChromeClient(WebChromeClient { onProgressChanged = function(v, p) log[#log + 1] = { "progress", p } end })
  w.loadUrl("http://127.0.0.1/a")
  t.eq(#log, 0, "nothing before the loop runs")
  t.ok(headless.idle(1000))
  t.same(log, { { "started", "http://127.0.0.1/a", nil, true }, { "progress", 100 }, { "finished", "http://127.0.0.1/a" } })
  local rows = { -- call, page that loads (nil: none)
    { function() w.loadUrl("http://127.0.0.1/b") end, "http://127.0.0.1/b" },
    { function() w.goBack() end, "http://127.0.0.1/a" },
    { function() w.goBack() end, nil },
    { function() w.reload() end, "http://127.0.0.1/a" },
    { function() w.stopLoading() end, nil },
  }
  for i, r in ipairs(rows) do
    log = {}
    r[1]()
    headless.idle(1000)
    if r[2] then t.same(log, { { "started", r[2], nil, true }, { "progress", 100 }, { "finished", r[2] } }, "row " .. i)
    else t.eq(#log, 0, "row " .. i) end
  end
end)

t.case("a client the script only partly writes, and the platform's own", function()
  local c = WebViewClient { onPageFinished = function() end }
  t.ok(bridge.instanceof(c, WebViewClient))
  t.eq(c.shouldOverrideUrlLoading(WebView(activity), "http://x/"), nil, "a method the table lacks does nothing")
  local plain = WebViewClient()
  t.eq(plain.shouldOverrideUrlLoading(WebView(activity), "http://x/"), false, "the default loads links in the view")
  local w = WebView(activity)
  w.setWebViewClient(plain)
  w.setWebChromeClient(WebChromeClient())
  w.loadUrl("http://127.0.0.1/c")
  t.ok(headless.idle(1000), "the default clients do nothing")
  t.eq(w.getWebViewClient(), plain)
  t.raises("function error", function()
    w.setWebViewClient { onPageStarted = function() error("function error") end }
    w.loadUrl("http://127.0.0.1/d")
    headless.idle(1000)
  end)
end)

t.done()
