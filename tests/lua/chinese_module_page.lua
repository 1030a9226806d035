-- korvane-run: --page-project --autoload chinese_module --sdk 30
-- The Chinese-named page module in a page: the current page's web view and indicator, the
-- toolbar, sub-pages, text files, clipboard, sharing, mail, the installer intent and the
-- chainable dialog builder with its listeners.
require "import"
local t = require "support.check"
local headless = require "headless"

local ui = activity.getUiManager()
local web = ui.currentPage.webView

local function calls(w)
  local out = {}
  for _, c in ipairs(headless.webCalls(w)) do
    out[#out + 1] = c.method .. (#c.args > 0 and ("(" .. table.concat(c.args, ",") .. ")") or "")
  end
  return out
end

t.case("the module is loaded by the auto-load list and returns no table", function()
  t.eq(type(对话框), "function")
  t.eq(弹出消息, print)
  t.eq(require "chinese_module.module", true)
end)

t.case("browser page, indicator and toolbar", function()
  t.eq(获取浏览页(), ui.currentPage)
  t.eq(获取浏览页(1), ui.getPage(1))
  t.eq(获取浏览器(), web)
  设置进度条颜色(0xff00ff00)
  t.eq(ui.currentPage.webIndicator.getColor(), -16711936)
  加载网页("https://example.org/a")
  加载网页("https://example.org/b")
  t.eq(获取网址(), "https://example.org/b")
  网页后退()
  网页前进()
  刷新网页()
  停止加载()
  页内查找("word")
  清除浏览历史()
  t.same(calls(web), {"goBack", "goForward", "reload", "stopLoading", "findAll(word)", "clearHistory"})
  web.getSettings().setUserAgentString("UA/1")
  t.eq(获取当前UA(), "UA/1")
  设置标题("Title")
  设置子标题("Sub")
  t.eq(ui.toolbar.titleText.getText(), "Title")
  t.eq(ui.toolbar.subtitleText.getText(), "Sub")
end)

t.case("scripts: evaluateJavascript with its callback, element clicks, scroll to top", function()
  local got
  加载Js("1+1", function(v) got = v end)
  headless.idle()
  t.eq(got, "null")
  返回网页顶部()
  点击元素("'a'")
  点击元素("'btn'", 2)
  headless.idle()
  t.eq(web.getUrl(), "https://example.org/b", "evaluated, not loaded as a URL")
end)

t.case("sub-pages: the argument only when given", function()
  进入子页面("second")
  进入子页面("third", nil)
  进入子页面("fourth", {k = 1})
  local p = headless.pages()
  t.eq(#p, 3)
  t.eq(p[1].name, "second")
  t.eq(p[2].arg, nil)
  t.eq(p[3].arg.k, 1)
end)

t.case("text files", function()
  local dir = t.tmpdir("chinese_module_files")
  写入文本(dir .. "/a/b/c.txt", "内容")
  t.eq(读取文本(dir .. "/a/b/c.txt"), "内容")
  t.eq(读取文本(dir .. "/a"), nil, "a folder")
  t.eq(读取文本(dir .. "/none"), nil)
  t.raises("cannot open", 写入文本, dir .. "/a", "x")
end)

t.case("clipboard, sharing, mail, QQ and shell", function()
  t.eq(获取剪切板(), nil, "empty")
  复制文本("剪切")
  t.eq(获取剪切板(), "剪切")
  t.eq(headless.clipboard(), "剪切")
  local n = #headless.intents()
  分享文本("share me")
  分享链接()
  发送邮件("a@b.c", "Subj", "Body")
  联系QQ(12345)
  加QQ群("678")
  local it = headless.intents()
  t.eq(#it, n + 5)
  local share = it[n + 1].intent
  t.eq(share.getAction(), "android.intent.action.CHOOSER")
  local inner = share.getParcelableExtra("android.intent.extra.INTENT")
  t.eq(inner.getAction(), "android.intent.action.SEND")
  t.eq(inner.getStringExtra("android.intent.extra.TEXT"), "share me")
  t.eq(inner.getType(), "text/plain")
  inner = it[n + 2].intent.getParcelableExtra("android.intent.extra.INTENT")
  t.eq(inner.getStringExtra("android.intent.extra.TEXT"), "https://example.org/b")
  local mail = it[n + 3].intent
  t.eq(mail.getStringExtra("android.intent.extra.TITLE"), "Choice")
  inner = mail.getParcelableExtra("android.intent.extra.INTENT")
  t.eq(inner.getType(), "message/rfc822")
  t.same(bridge.astable(inner.getStringArrayExtra("android.intent.extra.EMAIL")), {"a@b.c"})
  t.eq(inner.getStringExtra("android.intent.extra.SUBJECT"), "Subj")
  t.eq(inner.getStringExtra("android.intent.extra.TEXT"), "Body")
  t.eq(it[n + 4].intent.getDataString(), "mqqwpa://im/chat?chat_type=wpa&uin=12345")
  t.eq(it[n + 5].intent.getDataString(),
       "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=678&card_type=group&source=qrcode")
  local dir = t.tmpdir("chinese_module_shell")
  t.eq(select("#", 执行Shell("echo 'it ran' > '" .. dir .. "/out'")), 0)
  t.eq(t.read_file(dir .. "/out"), "it ran\n")
end)

t.case("the installer intent from level 24 goes through the file provider", function()
  local n = #headless.intents()
  安装APK("/sdcard/app.apk")
  local i = headless.intents()[n + 1].intent
  t.eq(i.getAction(), "android.intent.action.VIEW")
  t.eq(i.hasCategory("android.intent.category.DEFAULT"), true)
  t.eq(i.getType(), "application/vnd.android.package-archive")
  t.eq(i.getData().getScheme(), "content")
  t.eq(i.getData().getAuthority(), activity.getPackageName() .. ".FileProvider")
  t.eq(i.getFlags(), 0x10000000 | 0x1, "new task, read permission")
end)

t.case("the builder chained through every entry", function()
  local events = {}
  local view = bridge.bindClass("android.widget.TextView")(activity)
  local b = 对话框()
  local r = b.设置标题("T").设置消息("M").设置积极按钮("OK").设置消极按钮("No", function() events[#events + 1] = "no" end)
    .设置中立按钮("Later").设置视图(view).设置是否可以取消(true)
    .设置取消监听器(function() events[#events + 1] = "cancel" end)
    .设置关闭监听器(function() events[#events + 1] = "dismiss" end)
    .设置按键监听器(function() return false end)
    .设置背景强制反向(false).设置图标属性(0).启用测量时设置回收(true)
  t.eq(r, b, "entries return the builder table")
  t.eq(b:设置标题("Title"), b, "a colon call works too")
  t.raises("dismiss", b.关闭)
  b.显示()
  local d = headless.dialogs()[#headless.dialogs()]
  t.same(headless.dialogInfo(d), {title = "Title", message = "M", positive = "OK", negative = "No", neutral = "Later"})
  t.eq(headless.dialogContent(d).view, view)
  b.是否正在显示().获得窗口().获得按钮(-1).设置能否在点击外部后取消(true).隐藏()
  t.raises("setPositiveButton", b.设置积极按钮, "x")
  d.show()
  d.getButton(-2).performClick()
  headless.idle()
  t.same(events, {"no", "dismiss"})
  b.关闭()
  t.raises("closed", b.设置标题, "again")
  对话框().设置积极按钮("Only closes").显示()
  local pd = headless.dialogs()[#headless.dialogs()]
  pd.getButton(-1).performClick()
  t.eq(pd.isShowing(), false, "a button without a listener only closes")
end)

t.case("every entry reaches its method, on the builder and on the dialog", function()
  local entries = {
    设置标题 = "setTitle", 设置消息 = "setMessage", 设置积极按钮 = "setPositiveButton",
    设置消极按钮 = "setNegativeButton", 设置中立按钮 = "setNeutralButton", 显示 = "show", 创建 = "create",
    取消 = "cancel", 关闭 = "dismiss", dismiss = "dismiss", 隐藏 = "hide", 设置按钮 = "setButton",
    设置按钮1 = "setButton", 设置按钮2 = "setButton", 设置按钮3 = "setButton", 设置视图 = "setView",
    设置图标 = "setIcon", 设置是否可以取消 = "setCancelable", 设置项目 = "setItems",
    设置多选项目 = "setMultiChoiceItems", 设置取消监听器 = "setOnCancelListener",
    设置关闭监听器 = "setOnDismissListener", 设置按键监听器 = "setOnKeyListener",
    设置项目选择监听器 = "setOnItemSelectedListener", 启用测量时设置回收 = "setRecycleOnMeasureEnabled",
    设置简单选择项目 = "setSingleChoiceItems", 设置自定义标题 = "setCustomTitle", 设置适配器 = "setAdapter",
    设置光标 = "setCursor", 设置图标属性 = "setIconAttribute", 设置背景强制反向 = "setInverseBackgroundForced",
    获得按钮 = "getButton", 获得列表视图 = "getListView", 当键按下时 = "onKeyDown", 当键抬起时 = "onKeyUp",
    添加内容视图 = "addContentView", 设置内容视图 = "setContentView", 关闭选项菜单 = "closeOptionsMenu",
    是否正在显示 = "isShowing", 获得窗口 = "getWindow", 设置能否在点击外部后取消 = "setCanceledOnTouchOutside",
    设置取消消息 = "setCancelMessage",
  }
  for entry, method in pairs(entries) do
    for _, phase in ipairs({"builder", "dialog"}) do
      local b = 对话框()
      if phase == "dialog" then b.创建() end
      local ok, err = pcall(b[entry])
      t.ok(ok or err:find("'" .. method .. "'", 1, true) or err:find("%." .. method .. " takes"),
           entry .. " on the " .. phase .. ": " .. tostring(err))
      if ok then t.eq(err, b, entry) end
    end
  end
end)

t.case("create, forwarded names and the English show", function()
  local b = 对话框(activity).设置标题("E")
  t.eq(rawget(b, "setMessage"), nil)
  b.setMessage("forwarded")
  t.eq(type(rawget(b, "setMessage")), "function", "stored on first use")
  local shown = #headless.dialogs()
  b.show()
  t.eq(#headless.dialogs(), shown + 1)
  b.设置标题("still the builder")
  local c = 对话框().设置标题("C").创建()
  c.显示()
  local d = headless.dialogs()[#headless.dialogs()]
  t.eq(headless.dialogInfo(d).title, "C")
  c.dismiss()
  t.eq(d.isShowing(), false)
  t.raises("no field or method", b.noSuchMethod)
end)

t.done()
