// 截图 of `luazh`: the page's decor view drawn into its drawing cache and saved as a JPEG of
// quality 100, then announced to the media scanner so that galleries find it.
#include <string>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

constexpr int kJpegQuality = 100;

// Pushes the decor view's freshly built drawing cache (nil when the view has no size).
void push_page_bitmap(lua_State* L) {
  call_activity(L, "getWindow", 0, 1);
  call_method(L, -1, "getDecorView", 0);
  lua_remove(L, -2);
  int decor = lua_gettop(L);
  lua_pushboolean(L, 0);
  call_method(L, decor, "setDrawingCacheEnabled", 1, 0);
  lua_pushboolean(L, 1);
  call_method(L, decor, "setDrawingCacheEnabled", 1, 0);
  call_method(L, decor, "destroyDrawingCache", 0, 0);
  call_method(L, decor, "buildDrawingCache", 0, 0);
  call_method(L, decor, "getDrawingCache", 0);
  lua_remove(L, decor);
}

// Writes the bitmap on top (popped) as JPEG to the stream at stream, then flushes and closes
// the stream; a failure is raised after the stream is closed.
void write_jpeg(lua_State* L, int stream) {
  stream = lua_absindex(L, stream);
  int bitmap = lua_gettop(L);
  lua_pushcfunction(L, [](lua_State* S) {
    push_static(S, "android.graphics.Bitmap$CompressFormat", "JPEG");
    lua_pushinteger(S, kJpegQuality);
    lua_pushvalue(S, 2);
    call_method(S, 1, "compress", 3, 0);
    call_method(S, 2, "flush", 0, 0);
    return 0;
  });
  lua_pushvalue(L, bitmap);
  lua_pushvalue(L, stream);
  int rc = lua_pcall(L, 2, 0, 0);
  call_method(L, stream, "close", 0, 0);
  if (rc != LUA_OK) lua_error(L);
  lua_settop(L, bitmap - 1);
}

// 截图(folder, name): true when saved; "截图失败" and false when the page cannot be drawn.
int zh_screenshot(lua_State* L) {
  size_t folder_len = 0, name_len = 0;
  const char* folder_text = luaL_checklstring(L, 1, &folder_len);
  const char* name_text = luaL_checklstring(L, 2, &name_len);
  std::string folder(folder_text, folder_len), name(name_text, name_len);
  lua_settop(L, 2);
  push_page_bitmap(L);
  if (lua_isnil(L, -1)) {
    lua_pushliteral(L, "截图失败");
    print_value(L, -1);
    lua_pushboolean(L, 0);
    return 1;
  }
  call_static(L, "android.graphics.Bitmap", "createBitmap", 1);  // the copy
  int copy = lua_gettop(L);
  import(L, "java.io.File");
  luax::push(L, folder);
  construct_named(L, "File", 1);
  int dir = lua_gettop(L);
  call_method(L, dir, "exists", 0);
  if (!lua_toboolean(L, -1)) call_method(L, dir, "mkdirs", 0, 0);
  lua_pop(L, 1);
  lua_pushvalue(L, dir);
  luax::push(L, name);
  construct_named(L, "File", 2);
  int file = lua_gettop(L);
  lua_pushvalue(L, file);
  construct(L, "java.io.FileOutputStream", 1);
  lua_pushvalue(L, copy);
  write_jpeg(L, -2);
  lua_pop(L, 1);
  push_static(L, "android.content.Intent", "ACTION_MEDIA_SCANNER_SCAN_FILE");
  lua_pushvalue(L, file);
  call_static(L, "android.net.Uri", "fromFile", 1);
  construct(L, "android.content.Intent", 2);
  call_activity(L, "sendBroadcast", 1, 0);
  luax::push(L, "已保存到 " + folder + "/" + name);
  print_value(L, -1);
  lua_pushboolean(L, 1);
  return 1;
}

const Function kFunctions[] = {
    {"截图", nullptr, zh_screenshot},
};

}  // namespace

void define_capture(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
