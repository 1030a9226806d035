-- korvane-run: --package org.example.qqapp
-- Login through the QQ app: the explicit intent started for a result, the "appeid" entry of
-- the shared-data store, and every answer the installed onActivityResult gives, once per login.
local t = require "support.check"
local headless = require "headless"

local Intent = bridge.bindClass("android.content.Intent")
local Activity = bridge.bindClass("android.app.Activity")

local function onActivityResult_before() end
_G.onActivityResult = onActivityResult_before
local qq = require "qq"

-- Starts a login; gives the list of answers it gets (filled in later) and the intent started.
local function login(id)
  local answers = {}
  local before = #headless.intents()
  qq.Login(id, function(code, value) answers[#answers + 1] = {code, value} end)
  local list = headless.intents()
  return answers, #list > before and list[#list] or nil
end

local function response(json)
  local data = Intent()
  if json then data.putExtra("key_response", json) end
  return data
end

t.case("loading replaces onActivityResult; Login is the module's only function", function()
  t.ok(_G.onActivityResult ~= onActivityResult_before)
  t.eq(type(_G.onActivityResult), "function")
  local names = {}
  for k in pairs(qq) do names[#names + 1] = k end
  t.same(names, {"Login"})
end)

t.case("invalid ids answer -4 at once and start nothing", function()
  for _, id in ipairs({"", false}) do
    local answers, started = login(id ~= false and id or nil)
    t.same(answers, {{-4, "无效参数: appeid不能为空"}}, "id " .. tostring(id))
    t.eq(started, nil)
  end
  t.eq(qq.Login("1105", "not a function"), nil, "no callback: nothing happens")
end)

t.case("without the QQ app: -2, and the id is stored anyway", function()
  local answers, started = login(1105)
  t.same(answers, {{-2, "QQ未安装"}})
  t.eq(started, nil)
  t.eq(activity.getSharedData("appeid"), "1105", "a numeric id as its text form")
end)

headless.installPackage{packageName = "com.tencent.mobileqq", label = "QQ"}

t.case("the intent: component, extras, nested bundle, request code", function()
  local answers, started = login(1105)
  t.same(answers, {})
  t.eq(started.requestCode, 1726)
  local i = started.intent
  t.eq(i.getComponent().getPackageName(), "com.tencent.mobileqq")
  t.eq(i.getComponent().getClassName(), "com.tencent.open.agent.AgentActivity")
  t.eq(i.getStringExtra("appeid"), "1105")
  t.eq(i.getStringExtra("key_request_code"), "11101")
  t.eq(i.getStringExtra("key_action"), "action_login")
  t.eq(i.getExtras().size(), 4)
  local params = i.getBundleExtra("key_params")
  t.eq(params.getString("format"), "json")
  t.eq(params.getString("client_id"), "1105")
  t.eq(params.size(), 2)
  t.eq(activity.getSharedData("appeid"), "1105")
  headless.deliverResult(1726, Activity.RESULT_OK, response('{"openid":"OPEN-1","ret":0}'))
  t.same(answers, {{200, "OPEN-1"}})
end)

t.case("each result answers one login once", function()
  local rows = {
    -- result code, data, answer
    {Activity.RESULT_CANCELED, response('{"openid":"x"}'), {-1, "登录失败或用户取消"}},
    {Activity.RESULT_OK, nil, {-1, "登录失败或用户取消"}},
    {Activity.RESULT_OK, response(nil), {-1, "登录失败或用户取消"}},
    {Activity.RESULT_OK, response("not json"), {-3, "JSON解析失败"}},
    {Activity.RESULT_OK, response("null"), {-3, "JSON解析失败"}},
    {Activity.RESULT_OK, response('{"ret":100}'), {-1, "登录失败或用户取消"}},
    {Activity.RESULT_OK, response(string.rep("[", 100000)), {-3, "JSON解析失败"}},
    {Activity.RESULT_OK, response(string.rep("[", 5000) .. string.rep("]", 5000)), {-3, "JSON解析失败"}},
    {Activity.RESULT_OK, response('"just text"'), {-1, "登录失败或用户取消"}},
    {Activity.RESULT_OK, response('{"openid":"上主"}'), {200, "上主"}},
  }
  for i, r in ipairs(rows) do
    local answers = login("app" .. i)
    headless.deliverResult(1726, r[1], r[2])
    t.same(answers, {r[3]}, "case " .. i)
    headless.deliverResult(1726, r[1], r[2])
    t.same(answers, {r[3]}, "case " .. i .. ": a second result calls nothing")
  end
end)

t.case("other request codes pass; a new login replaces a pending one", function()
  local first = login("a")
  local second = login("b")
  headless.deliverResult(42, Activity.RESULT_OK, response('{"openid":"other"}'))
  t.same(second, {}, "request code 42 is not the login's")
  headless.deliverResult(1726, Activity.RESULT_OK, response('{"openid":"O2"}'))
  t.same(first, {}, "replaced: never answered")
  t.same(second, {{200, "O2"}})
  t.eq(activity.getSharedData("appeid"), "b")
end)

t.case("a script's own handler defined later takes over", function()
  local answers = login("c")
  local mine = {}
  _G.onActivityResult = function(req, res) mine[#mine + 1] = req end
  headless.deliverResult(1726, Activity.RESULT_OK, response('{"openid":"O3"}'))
  t.same(mine, {1726})
  t.same(answers, {})
end)

t.done()
