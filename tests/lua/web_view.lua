-- The web view over its loaded URLs: history navigation and the calls recorded, settings, the
-- script callback on the UI loop, and hit-test results set by the test.
require "import"
import "android.webkit.*"
local t = require "support.check"
local headless = require "headless"

local function calls(w)
  local out = {}
  for _, c in ipairs(headless.webCalls(w)) do
    out[#out + 1] = c.method .. (#c.args > 0 and ("(" .. table.concat(c.args, ",") .. ")") or "")
  end
  return out
end

t.case("history and navigation", function()
  local w = WebView(activity)
  t.eq(w.getUrl(), nil, "nothing loaded")
  t.eq(w.canGoBack(), false)
  w.goBack()
  t.same(calls(w), {}, "a step with nowhere to go is not carried out")
  w.loadUrl("http://127.0.0.1/a")
  w.loadUrl("http://127.0.0.1/b")
  w.loadUrl("http://127.0.0.1/c")
  t.eq(w.getUrl(), "http://127.0.0.1/c")
  w.goBack()
  w.goBack()
  t.eq(w.getUrl(), "http://127.0.0.1/a")
  t.same({ w.canGoBack(), w.canGoForward(), w.canGoBackOrForward(2), w.canGoBackOrForward(3) }, { false, true, true, false })
  w.goForward()
  t.eq(w.getUrl(), "http://127.0.0.1/b")
  w.loadUrl("http://127.0.0.1/d")
  t.eq(w.canGoForward(), false, "a load drops the entries ahead")
  w.goBack()
  t.eq(w.getUrl(), "http://127.0.0.1/b")
  w.reload()
  w.stopLoading()
  t.eq(w.findAll("needle"), 0)
  w.clearHistory()
  t.same({ w.getUrl(), w.canGoBack(), w.canGoForward() }, { "http://127.0.0.1/b", false, false }, "only the current entry stays")
  t.same(calls(w), { "goBack", "goBack", "goForward", "goBack", "reload", "stopLoading", "findAll(needle)", "clearHistory" })
  t.same(headless.webCalls(WebView(activity)), {}, "calls are per view")
  t.raises("WebView expected", headless.webCalls, activity)
end)

t.case("settings", function()
  local s = WebView(activity).getSettings()
  local default = s.getUserAgentString()
  t.ok(default:find("Mozilla/5.0", 1, true), default)
  s.setUserAgentString("korvane-test/1")
  t.eq(s.getUserAgentString(), "korvane-test/1")
  s.setUserAgentString(nil)
  t.eq(s.getUserAgentString(), default, "null restores the default")
  t.eq(s.getJavaScriptEnabled(), false)
  s.setJavaScriptEnabled(true)
  s.setTextZoom(150)
  t.same({ s.getJavaScriptEnabled(), s.getTextZoom(), s.getCacheMode() }, { true, 150, WebSettings.LOAD_DEFAULT })
end)

t.case("scripts and hit tests", function()
  local w = WebView(activity)
  local got
  w.evaluateJavascript("document.title", { onReceiveValue = function(v) got = v end })
  t.eq(got, nil, "the callback waits for the UI loop")
  headless.run(0)
  t.eq(got, "null", "the page runs no scripts")
  local r = w.getHitTestResult()
  t.same({ r.getType(), r.getExtra() }, { 0, nil })
  headless.setHitTestResult(w, WebView.HitTestResult.IMAGE_TYPE, "http://127.0.0.1/i.png")
  r = w.getHitTestResult()
  t.same({ r.getType(), r.getExtra() }, { 5, "http://127.0.0.1/i.png" })
  headless.setHitTestResult(w, WebView.HitTestResult.EDIT_TEXT_TYPE, nil)
  t.same({ w.getHitTestResult().getType(), w.getHitTestResult().getExtra() }, { 9, nil })
  -- Below level 19 there is no evaluateJavascript.
  local dir = t.tmpdir("web_view")
  t.write_file(dir .. "/old.lua", 'require "import"\nimport "android.webkit.WebView"\nprint(pcall(function() return WebView(activity).evaluateJavascript end))\n')
  local p = io.popen(os.getenv("KORVANE_BIN") .. " run --sdk 18 " .. dir .. "/old.lua 2>&1")
  local out = p:read("a")
  p:close()
  t.ok(out:find("^false"), out)
end)

t.done()
