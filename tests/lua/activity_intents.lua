-- Activities, intents and results: what a script starts is recorded, nothing starts; a
-- result reaches onActivityResult; the lifecycle callbacks run in Android's order.
local t = require "support.check"
local headless = require "headless"

local Intent = bridge.bindClass("android.content.Intent")
local Uri = bridge.bindClass("android.net.Uri")
local File = bridge.bindClass("java.io.File")
local ComponentName = bridge.bindClass("android.content.ComponentName")
local Bundle = bridge.bindClass("android.os.Bundle")

t.case("intents: actions, data, types, flags, categories and extras", function()
  local i = Intent(Intent.ACTION_VIEW, Uri.parse("https://example.org/a?b=1#c"))
  t.eq(i.getAction(), "android.intent.action.VIEW")
  t.eq(i.getDataString(), "https://example.org/a?b=1#c")
  t.eq(i.getType(), nil)
  t.eq(i.setType("text/plain"), i, "setters give back the intent")
  t.eq(i.getData(), nil, "setType clears the data, as on Android")
  i.setDataAndType(Uri.fromFile(File("/tmp/x.txt")), "text/plain")
  t.eq(i.getDataString(), "file:///tmp/x.txt")
  t.eq(i.getType(), "text/plain")
  i.addFlags(Intent.FLAG_ACTIVITY_NEW_TASK).addFlags(Intent.FLAG_GRANT_READ_URI_PERMISSION)
  t.eq(i.getFlags(), 0x10000001)
  i.addCategory(Intent.CATEGORY_BROWSABLE)
  t.eq(i.hasCategory("android.intent.category.BROWSABLE"), true)
  t.eq(i.hasCategory(Intent.CATEGORY_LAUNCHER), false)
  t.eq(i.getExtras(), nil, "no extras yet")
  t.eq(i.getStringExtra("none"), nil)
  local b = Bundle()
  b.putString("k", "v")
  i.putExtra(Intent.EXTRA_TEXT, "hello").putExtra(Intent.EXTRA_EMAIL, {"a@b.c", "d@e.f"})
  i.putExtra("n", 5).putExtra("flag", true).putExtra("bundle", b)
  t.eq(i.getStringExtra(Intent.EXTRA_TEXT), "hello")
  t.eq(i.getCharSequenceExtra("android.intent.extra.TEXT"), "hello")
  local to = i.getStringArrayExtra(Intent.EXTRA_EMAIL)
  t.eq(#to, 2)
  t.eq(to[1], "d@e.f", "a Java array, 0-based")
  t.eq(i.getIntExtra("n", 0), 5)
  t.eq(i.getIntExtra("missing", 9), 9)
  t.eq(i.getBooleanExtra("flag", false), true)
  t.eq(i.getBundleExtra("bundle").getString("k"), "v")
  t.eq(i.getExtras().size(), 5)
  t.eq(i.getExtras().getString(Intent.EXTRA_TEXT), "hello")
  t.eq(tostring(Intent("a.b")), "Intent { act=a.b }")
  local copy = Intent(i)
  t.eq(copy.getStringExtra(Intent.EXTRA_TEXT), "hello", "copied extras")
end)

t.case("components, choosers and Uri parts", function()
  local i = Intent(activity, activity.getClass())
  t.eq(i.getComponent().getPackageName(), activity.getPackageName())
  t.eq(i.getComponent().getClassName(), "android.app.Activity")
  local cn = ComponentName("com.x", "com.x.Main")
  t.eq(cn.flattenToString(), "com.x/com.x.Main")
  t.eq(cn.getShortClassName(), ".Main")
  local target = Intent(Intent.ACTION_SEND)
  local chooser = Intent.createChooser(target, "Share via")
  t.eq(chooser.getAction(), Intent.ACTION_CHOOSER)
  t.eq(chooser.getParcelableExtra(Intent.EXTRA_INTENT), target)
  t.eq(chooser.getCharSequenceExtra(Intent.EXTRA_TITLE), "Share via")
  local rows = {
    -- text, scheme, authority, path, host, last path segment
    {"https://user@example.org:8080/a/b.html?q=1", "https", "user@example.org:8080", "/a/b.html", "example.org", "b.html"},
    {"content://com.korvane.app.FileProvider/files/x", "content", "com.korvane.app.FileProvider", "/files/x",
     "com.korvane.app.FileProvider", "x"},
    {"mqqwpa://im/chat?chat_type=wpa&uin=1", "mqqwpa", "im", "/chat", "im", "chat"},
    {"tel:123", "tel", nil, nil, nil, nil},
    {"file:///sdcard/a.txt", "file", nil, "/sdcard/a.txt", nil, "a.txt"},
    {"relative/path", nil, nil, "relative/path", nil, "path"},
  }
  for _, r in ipairs(rows) do
    local u = Uri.parse(r[1])
    t.eq(u.toString(), r[1], "text of " .. r[1])
    t.eq(u.getScheme(), r[2], "scheme of " .. r[1])
    t.eq(u.getAuthority(), r[3], "authority of " .. r[1])
    t.eq(u.getPath(), r[4], "path of " .. r[1])
    t.eq(u.getHost(), r[5], "host of " .. r[1])
    t.eq(u.getLastPathSegment(), r[6], "last segment of " .. r[1])
  end
end)

t.case("starting, broadcasting, sharing: recorded, nothing starts", function()
  local before = #headless.intents()
  local view = Intent(Intent.ACTION_VIEW, Uri.parse("https://example.org"))
  activity.startActivity(view)
  activity.startActivityForResult(Intent(Intent.ACTION_GET_CONTENT).setType("*/*"), 42)
  activity.startService(Intent("com.x.SERVICE"))
  local list = headless.intents()
  t.eq(#list, before + 3)
  t.eq(list[before + 1].intent, view)
  t.eq(list[before + 1].requestCode, -1)
  t.eq(list[before + 2].requestCode, 42)
  t.eq(list[before + 2].intent.getType(), "*/*")
  t.eq(list[before + 3].intent.getAction(), "com.x.SERVICE")
  local ShareCompat = bridge.bindClass("androidx.core.app.ShareCompat")
  ShareCompat.IntentBuilder.from(activity).setText("shared text").setType("text/plain").startChooser()
  local chooser = headless.intents()[before + 4].intent
  t.eq(chooser.getAction(), Intent.ACTION_CHOOSER)
  local send = chooser.getParcelableExtra(Intent.EXTRA_INTENT)
  t.eq(send.getAction(), Intent.ACTION_SEND)
  t.eq(send.getStringExtra(Intent.EXTRA_TEXT), "shared text")
  t.eq(send.getType(), "text/plain")
  local b = Intent("com.x.PING")
  activity.sendBroadcast(b)
  t.eq(headless.broadcasts()[1], b)
end)

t.case("recreate, moveTaskToBack, transitions, theme and the page opener", function()
  activity.recreate()
  activity.recreate()
  t.eq(headless.recreations(), 2)
  t.eq(activity.moveTaskToBack(true), true)
  activity.moveTaskToBack(false)
  t.same(headless.movedToBack(), {true, false})
  local anim = bridge.bindClass("android.R$anim")
  activity.overridePendingTransition(anim.fade_in, anim.fade_out)
  t.same(headless.transitions(), {{enter = 0x010a0000, exit = 0x010a0001}})
  t.eq(activity.getThemeResId(), 0)
  activity.setTheme(0x7f0f0001)
  t.eq(activity.getThemeResId(), 0x7f0f0001)
  local arg = {1, k = "v"}
  activity.newActivity("second")
  activity.newActivity("third", arg)
  local pages = headless.pages()
  t.eq(pages[1].name, "second")
  t.eq(pages[1].arg, nil)
  t.eq(pages[2].arg, arg, "a Lua table stays that table")
  t.eq(activity.RESULT_OK, -1)
  t.eq(activity.getIntent().getAction(), Intent.ACTION_MAIN, "the launching intent")
  t.eq(activity.getIntent(), activity.getIntent())
end)

t.case("system services by name", function()
  local Context = bridge.bindClass("android.content.Context")
  t.eq(Context.CLIPBOARD_SERVICE, "clipboard")
  t.eq(Context.CONNECTIVITY_SERVICE, "connectivity")
  t.eq(Context.TELEPHONY_SERVICE, "phone")
  local cm = activity.getSystemService(Context.CLIPBOARD_SERVICE)
  t.eq(cm, activity.getSystemService("clipboard"), "one clipboard")
  t.eq(cm.getText(), nil, "empty at start")
  cm.setText("copied")
  t.eq(headless.clipboard(), "copied")
  t.eq(cm.getText(), "copied")
  t.ok(activity.getSystemService("window") ~= nil, "window manager")
  t.eq(activity.getSystemService("no.such.service"), nil, "unknown names give null, as on Android")
end)

t.case("a result reaches onActivityResult", function()
  local got
  function onActivityResult(request, result, data) got = {request, result, data} end
  local data = Intent().putExtra("path", "/x")
  t.eq(headless.deliverResult(7, activity.RESULT_OK, data), true)
  t.eq(got[1], 7)
  t.eq(got[2], -1)
  t.eq(got[3].getStringExtra("path"), "/x")
  headless.deliverResult(8, 0)
  t.eq(got[1], 8)
  t.eq(got[3], nil)
  function onActivityResult() error("broken handler") end
  t.raises("broken handler", headless.deliverResult, 1, 0)
  onActivityResult = nil
  t.eq(headless.deliverResult(1, 0), false, "no handler")
end)

t.case("lifecycle callbacks run in Android's order when the run starts and ends", function()
  local script = t.tmpdir("lifecycle") .. "/main.lua"
  t.write_file(script, [[
local order = {}
for _, name in ipairs{"onCreate", "onStart", "onResume", "onPause", "onStop", "onDestroy"} do
  _G[name] = function(...) order[#order + 1] = name .. "(" .. select("#", ...) .. ")" print(table.concat(order, " ")) end
end
print("main chunk")
]])
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run '" .. script .. "'")
  local out = p:read("a")
  p:close()
  t.eq(out, "main chunk\nonCreate(1)\nonCreate(1) onStart(0)\nonCreate(1) onStart(0) onResume(0)\n" ..
       "onCreate(1) onStart(0) onResume(0) onPause(0)\nonCreate(1) onStart(0) onResume(0) onPause(0) onStop(0)\n" ..
       "onCreate(1) onStart(0) onResume(0) onPause(0) onStop(0) onDestroy(0)\n")
  t.write_file(script, 'function onResume() error("resume failed") end function onPause() print("paused") end')
  p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run '" .. script .. "' 2>&1")
  out = p:read("a")
  local _, _, status = p:close()
  t.eq(status, 1)
  t.ok(out:find("resume failed", 1, true), out)
  t.eq(out:find("paused", 1, true), nil, "the run ends at the failing callback")
end)

t.case("the page opener runs the page's main script in a new interpreter", function()
  local dir = t.tmpdir("pages")
  os.execute("mkdir -p '" .. dir .. "/main' '" .. dir .. "/second'")
  t.write_file(dir .. "/main/main.lua", [[
main_global = "main"
activity.newActivity("second", {n = 1, list = {"a", "b"}})
print("opened, not run yet")
function onDestroy() print("main onDestroy") end
]])
  t.write_file(dir .. "/second/main.lua", [[
local arg = ...
print("second runs", arg.n, arg.list[2], main_global, activity.getClass().getSimpleName())
print("a new activity", activity ~= nil)
function onCreate() print("second onCreate") end
function onResume() print("second onResume") activity.finish() end
function onDestroy() print("second onDestroy") end
]])
  local p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run --virtual-time '" .. dir .. "/main/main.lua' 2>&1")
  local out = p:read("a")
  local _, _, status = p:close()
  t.eq(status, 0, out)
  t.eq(out, "opened, not run yet\nsecond runs\t1\tb\tnil\tActivity\na new activity\ttrue\n" ..
       "second onCreate\nsecond onResume\nsecond onDestroy\nmain onDestroy\n")
  t.write_file(dir .. "/second/main.lua", "error('page failed')")
  p = io.popen("'" .. os.getenv("KORVANE_BIN") .. "' run --virtual-time '" .. dir .. "/main/main.lua' 2>&1")
  out = p:read("a")
  _, _, status = p:close()
  t.eq(status, 1, "an error in a page fails the run")
  t.ok(out:find("page failed", 1, true), out)
end)

t.done()
