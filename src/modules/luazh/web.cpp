// Web view hooks of `luazh`: code texts run on link clicks and page loads, and saving an
// image of the page through the system downloads on a long press.
#include <ctime>
#include <string>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// A client callback: compiles its code text (upvalue 1) anew and runs it without arguments;
// errors, compile errors included, are dropped. No text, nothing; no answer either way.
int run_hook(lua_State* L) {
  size_t len = 0;
  const char* code = lua_tolstring(L, lua_upvalueindex(1), &len);
  if (code == nullptr) return 0;
  if (luaL_loadbuffer(L, code, len, code) == LUA_OK) lua_pcall(L, 0, 0, 0);
  return 0;
}

int zh_browser(lua_State* L) {
  lua_settop(L, 4);
  lua_createtable(L, 0, 3);
  const char* hooks[] = {"shouldOverrideUrlLoading", "onPageStarted", "onPageFinished"};
  for (int i = 0; i < 3; ++i) {
    if (lua_isstring(L, 2 + i))
      lua_pushvalue(L, 2 + i);
    else
      lua_pushnil(L);
    lua_pushcclosure(L, run_hook, 1);
    lua_setfield(L, -2, hooks[i]);
  }
  import(L, "android.webkit.WebViewClient");
  push_name(L, "WebViewClient");
  lua_insert(L, -2);
  lua_call(L, 1, 1);
  call_method(L, 1, "setWebViewClient", 1, 0);
  return 0;
}

int save_confirmed(lua_State* L) {  // upvalue 1: the image URL
  std::string name = "picture_" + std::to_string(static_cast<long long>(std::time(nullptr)));
  enqueue_download(L, luax::to_text(L, lua_upvalueindex(1)), "Download", name, true);
  return 0;
}

// The long press on a prepared web view: consumed; on an image, asks before saving it.
int image_long_press(lua_State* L) {  // upvalue 1: the web view
  call_method(L, lua_upvalueindex(1), "getHitTestResult", 0);
  int hit = lua_gettop(L);
  call_method(L, hit, "getType", 0);
  lua_Integer type = lua_tointeger(L, -1);
  push_field(L, "WebView", "HitTestResult");
  lua_getfield(L, -1, "IMAGE_TYPE");
  bool image = type == lua_tointeger(L, -1);
  lua_settop(L, hit);
  if (image) {
    call_method(L, hit, "getExtra", 0);
    int url = lua_gettop(L);
    lua_pushliteral(L, "提示");
    lua_pushliteral(L, "是否保存该图片？");
    lua_pushliteral(L, "确定");
    lua_pushvalue(L, url);
    lua_pushcclosure(L, save_confirmed, 1);
    show_alert(L);
  }
  lua_pushboolean(L, 1);
  return 1;
}

int zh_save_images(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushvalue(L, 1);
  lua_pushcclosure(L, image_long_press, 1);
  call_method(L, 1, "setOnLongClickListener", 1, 0);
  return 0;
}

const Function kFunctions[] = {
    {"浏览器", nullptr, zh_browser},
    {"保存网页图片", nullptr, zh_save_images},
};

}  // namespace

void define_web(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
