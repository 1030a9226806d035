// The modules `IconDrawable` (a square icon of a fixed size in dp, cut from the top left of an
// image of the script directory, optionally tinted) and `gif` (the global loadGif, which shows
// an image file as a view's background once the view has been laid out).
#include <filesystem>
#include <string>

#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"
#include "platform/device.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// The unsigned colour wraps to the negative 32-bit value that a Java colour int holds: 0xff5f6368
// becomes -10525848.
constexpr lua_Integer kDefaultTint = static_cast<int32_t>(0xff5f6368u);
constexpr lua_Number kDefaultIconDp = 24;
constexpr int kDipUnit = 1;  // TypedValue.COMPLEX_UNIT_DIP

void push_activity(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey); }

// loadbitmap(path) on the value at idx: pushes the bitmap.
void push_loaded_bitmap(lua_State* L, int idx) {
  // Made absolute first, because the pushes below would shift a relative index such as the -1 that
  // l_icon_drawable passes.
  idx = lua_absindex(L, idx);
  lua_getglobal(L, "require");
  lua_pushliteral(L, "loadbitmap");
  lua_call(L, 1, 1);
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
}

// ---- IconDrawable ---------------------------------------------------------------------------

// Pushes the colour filter for the colour at idx, or nil for none.
void push_filter(lua_State* L, int idx) {
  // Nil, the string "none" and the number 0 mean no tint, while false goes on to the default tint
  // below, so false and a missing argument give different icons.
  bool none = lua_isnil(L, idx) || (lua_type(L, idx) == LUA_TSTRING && luax::to_view(L, idx) == "none") ||
              (lua_type(L, idx) == LUA_TNUMBER && lua_tonumber(L, idx) == 0);
  if (none) {
    lua_pushnil(L);
    return;
  }
  push_class(L, "android.graphics.PorterDuffColorFilter");
  // The class already lies on the stack when idx is read here, so the caller has to pass an
  // absolute index.
  if (lua_type(L, idx) == LUA_TBOOLEAN && !lua_toboolean(L, idx)) lua_pushinteger(L, kDefaultTint);
  else lua_pushvalue(L, idx);
  push_static(L, "android.graphics.PorterDuff$Mode", "SRC_ATOP");
  lua_call(L, 2, 1);
}

// IconDrawable(image [, tint [, dp]]). The scale is the wanted size in pixels over the bitmap's
// width, applied to a square of that width. With an image 96 pixels wide, 24 dp and a density of
// 3, applyDimension gives 72, the scale is 0.75 and the icon is 72 by 72. The image has to be at
// least as high as it is wide, since createBitmap rejects a region that leaves the source.
int l_icon_drawable(lua_State* L) {
  lua_settop(L, 3);
  const char* image = luaL_checkstring(L, 1);
  push_filter(L, 2);
  int filter = lua_gettop(L);
  luax::push(L, platform::device().script_dir + "/" + image);
  push_loaded_bitmap(L, -1);
  int bitmap = lua_gettop(L);
  // method_call consumes its object, so a copy goes in and the bitmap keeps its slot for
  // createBitmap.
  lua_pushvalue(L, bitmap);
  method_call(L, "getWidth", 0, 1);
  lua_Integer size = lua_tointeger(L, -1);
  lua_pop(L, 1);
  lua_Number dp = luaL_optnumber(L, 3, kDefaultIconDp);
  push_activity(L);
  method_call(L, "getResources", 0, 1);
  int resources = lua_gettop(L);
  push_static(L, "android.util.TypedValue", "applyDimension");
  lua_pushinteger(L, kDipUnit);
  lua_pushnumber(L, dp);
  lua_pushvalue(L, resources);
  // Replaces the copied resources with their display metrics, which leaves unit, value and metrics
  // as the three arguments of applyDimension.
  method_call(L, "getDisplayMetrics", 0, 1);
  lua_call(L, 3, 1);
  lua_Number scale = lua_tonumber(L, -1) / static_cast<lua_Number>(size);
  lua_pop(L, 1);
  push_class(L, "android.graphics.Matrix");
  lua_call(L, 0, 1);
  int matrix = lua_gettop(L);
  lua_pushvalue(L, matrix);
  lua_pushnumber(L, scale);
  lua_pushnumber(L, scale);
  method_call(L, "postScale", 2, 0);
  push_static(L, "android.graphics.Bitmap", "createBitmap");
  lua_pushvalue(L, bitmap);
  lua_pushinteger(L, 0);
  lua_pushinteger(L, 0);
  lua_pushinteger(L, size);
  lua_pushinteger(L, size);
  lua_pushvalue(L, matrix);
  lua_pushboolean(L, 1);
  lua_call(L, 7, 1);
  int icon = lua_gettop(L);
  push_class(L, "android.graphics.drawable.BitmapDrawable");
  lua_pushvalue(L, resources);
  lua_pushvalue(L, icon);
  lua_call(L, 2, 1);
  int drawable = lua_gettop(L);
  lua_pushvalue(L, drawable);
  // A nil filter goes through the same call and leaves the drawable untinted.
  lua_pushvalue(L, filter);
  method_call(L, "setColorFilter", 1, 0);
  lua_pushvalue(L, drawable);
  return 1;
}

int luaopen_icon_drawable(lua_State* L) {
  lua_pushcfunction(L, l_icon_drawable);
  return 1;
}

// ---- gif ------------------------------------------------------------------------------------

bool file_exists(lua_State* L, int idx) {
  // Other types give false, so loadGif(view) without a file returns quietly instead of raising an
  // error.
  if (lua_type(L, idx) != LUA_TSTRING) return false;
  std::error_code ec;
  // With the error_code overload a failed lookup yields false, not a C++ exception passing through
  // Lua.
  return std::filesystem::is_regular_file(std::string(luax::to_view(L, idx)), ec);
}

// Pushes the runtime's bitmap drawable of the file at idx.
void push_file_drawable(lua_State* L, int idx) {
  // The listener passes an upvalue pseudo-index, which lua_absindex returns unchanged.
  idx = lua_absindex(L, idx);
  push_class(L, "com.vintra.FileBitmapDrawable");
  push_activity(L);
  lua_pushvalue(L, idx);
  lua_call(L, 2, 1);
}

// The global layout listener of loadGif: upvalues 1 the view, 2 the file, 3 whether it ran.
int gif_on_layout(lua_State* L) {
  if (lua_toboolean(L, lua_upvalueindex(3))) return 0;  // only the first pass after loadGif
  // Set before the work: setLayoutParams below requests another layout pass, which may call this
  // listener again, and a load that fails is not tried again on later passes.
  lua_pushboolean(L, 1);
  lua_replace(L, lua_upvalueindex(3));
  const int view = lua_upvalueindex(1), file = lua_upvalueindex(2);
  push_file_drawable(L, file);
  int drawable = lua_gettop(L);
  // A side laid out as 0 would hide the background, so it takes the bitmap's size. For a view of
  // 1080 by 0 and a bitmap of 300 by 200, the height becomes 200 and the width is left alone.
  for (const char* side : {"width", "height"}) {
    bool width = side[0] == 'w';
    lua_pushvalue(L, view);
    method_call(L, width ? "getWidth" : "getHeight", 0, 1);
    bool empty = lua_tointeger(L, -1) == 0;
    lua_pop(L, 1);
    if (!empty) continue;
    push_loaded_bitmap(L, file);
    int bitmap = lua_gettop(L);
    lua_pushvalue(L, view);
    method_call(L, "getLayoutParams", 0, 1);
    int params = lua_gettop(L);
    lua_pushvalue(L, bitmap);
    method_call(L, width ? "getWidth" : "getHeight", 0, 1);
    lua_setfield(L, params, side);
    lua_pushvalue(L, view);
    lua_pushvalue(L, params);
    method_call(L, "setLayoutParams", 1, 0);
    lua_pushvalue(L, bitmap);
    method_call(L, "recycle", 0, 0);
    // Drops the bitmap and the parameters, so the next side starts from the same stack.
    lua_settop(L, drawable);
  }
  lua_pushvalue(L, view);
  lua_pushvalue(L, drawable);
  method_call(L, "setBackground", 1, 0);
  return 0;
}

// loadGif(image, file)
int l_load_gif(lua_State* L) {
  lua_settop(L, 2);
  // A string is the file itself and its drawable is returned at once; otherwise argument 1 is a
  // view and argument 2 the file. Either form returns nothing when the file does not exist.
  if (lua_type(L, 1) == LUA_TSTRING) {
    if (!file_exists(L, 1)) return 0;
    push_file_drawable(L, 1);
    return 1;
  }
  if (!file_exists(L, 2)) return 0;
  lua_pushvalue(L, 1);
  method_call(L, "getViewTreeObserver", 0, 1);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushboolean(L, 0);
  lua_pushcclosure(L, gif_on_layout, 3);
  // The proxy lands above the closure; removing the closure leaves observer and proxy, the object
  // and argument that method_call expects.
  bl::push_object(L, bl::make_proxy(L, -1, bl::bind_class(L, "android.view.ViewTreeObserver$OnGlobalLayoutListener")));
  lua_remove(L, -2);
  method_call(L, "addOnGlobalLayoutListener", 1, 0);
  return 0;
}

int luaopen_gif(lua_State* L) {
  // Loads the import module when no global function import exists yet, then fetches the global
  // again, since the require call keeps no result.
  if (lua_getglobal(L, "import") != LUA_TFUNCTION) {
    lua_pop(L, 1);
    lua_getglobal(L, "require");
    lua_pushliteral(L, "import");
    lua_call(L, 1, 0);
    lua_getglobal(L, "import");
  }
  lua_pushliteral(L, "java.io.*");
  lua_call(L, 1, 0);
  lua_pushcfunction(L, l_load_gif);
  lua_setglobal(L, "loadGif");
  return 0;
}

}  // namespace

KORVANE_MODULE("IconDrawable", luaopen_icon_drawable);
KORVANE_MODULE("gif", luaopen_gif);

}  // namespace korvane::modules
