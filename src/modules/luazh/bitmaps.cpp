// Bitmap processing of `luazh` on real pixels: a colour matrix, opacity, a circular crop,
// loading into an image view, saving, the drawing cache and the runtime's file drawable.
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

void import_graphics(lua_State* L) {
  for (const char* cls : {"android.graphics.Bitmap", "android.graphics.Canvas", "android.graphics.Paint",
                          "android.graphics.PorterDuff", "android.graphics.PorterDuffXfermode", "android.graphics.RectF",
                          "android.graphics.ColorMatrix", "android.graphics.ColorMatrixColorFilter"})
    import(L, cls);
}

// Pushes a new ARGB_8888 bitmap of src's size and a canvas on it; returns the bitmap's index.
int push_blank_like(lua_State* L, int src) {
  push_name(L, "Bitmap");
  call_method(L, src, "getWidth", 0);
  call_method(L, src, "getHeight", 0);
  push_field(L, "Bitmap", "Config");
  lua_getfield(L, -1, "ARGB_8888");
  lua_remove(L, -2);
  call_method(L, -4, "createBitmap", 3);
  lua_remove(L, -2);
  int out = lua_gettop(L);
  lua_pushvalue(L, out);
  construct_named(L, "Canvas", 1);
  return out;  // canvas at out + 1
}

int push_paint(lua_State* L) {
  construct_named(L, "Paint", 0);
  lua_pushboolean(L, 1);
  call_method(L, -2, "setAntiAlias", 1, 0);
  return lua_gettop(L);
}

void set_xfermode(lua_State* L, int paint, const char* mode) {
  push_field(L, "PorterDuff", "Mode");
  lua_getfield(L, -1, mode);
  lua_remove(L, -2);
  construct_named(L, "PorterDuffXfermode", 1);
  call_method(L, paint, "setXfermode", 1, 0);
}

void draw_source(lua_State* L, int canvas, int src, int paint) {
  lua_pushvalue(L, src);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  lua_pushvalue(L, paint);
  call_method(L, canvas, "drawBitmap", 4, 0);
}

int new_matrix(lua_State* L) {
  construct_named(L, "ColorMatrix", 0);
  return lua_gettop(L);
}

// 色调(bitmap, saturation, hue, brightness), each 0..100 with 50 neutral. The hue turns by
// the same angle about the red, the green and the blue axis in turn, each rotation
// composed after the one before (postConcat); then saturation, hue and brightness apply in
// that order.
int zh_tone(lua_State* L) {
  luaL_checkany(L, 1);
  lua_Number sat = luaL_checknumber(L, 2), hue = luaL_checknumber(L, 3), bright = luaL_checknumber(L, 4);
  import_graphics(L);
  int saturation = new_matrix(L);
  lua_pushnumber(L, sat / 50);
  call_method(L, saturation, "setSaturation", 1, 0);
  int rotation = new_matrix(L);
  int axis_matrix = new_matrix(L);
  lua_Number degrees = (hue - 50) / 50 * 180;
  for (int axis = 0; axis < 3; ++axis) {
    lua_pushinteger(L, axis);
    lua_pushnumber(L, degrees);
    call_method(L, axis_matrix, "setRotate", 2, 0);
    lua_pushvalue(L, axis_matrix);
    call_method(L, rotation, "postConcat", 1, 0);
  }
  int brightness = new_matrix(L);
  for (int i = 0; i < 3; ++i) lua_pushnumber(L, bright / 50);
  lua_pushnumber(L, 1);
  call_method(L, brightness, "setScale", 4, 0);
  int all = new_matrix(L);
  for (int m : {saturation, rotation, brightness}) {
    lua_pushvalue(L, m);
    call_method(L, all, "postConcat", 1, 0);
  }
  int out = push_blank_like(L, 1);
  int paint = push_paint(L);
  lua_pushvalue(L, all);
  construct_named(L, "ColorMatrixColorFilter", 1);
  call_method(L, paint, "setColorFilter", 1, 0);
  draw_source(L, out + 1, 1, paint);
  lua_settop(L, out);
  return 1;
}

// 透明度(bitmap, alpha): the area filled at that alpha, then the source drawn into it with
// SRC_IN at full strength, so each pixel's opacity is scaled by alpha / 255 once.
int zh_opacity(lua_State* L) {
  luaL_checkany(L, 1);
  lua_Integer alpha = luaL_checkinteger(L, 2);
  import_graphics(L);
  int out = push_blank_like(L, 1);
  int canvas = out + 1;
  int fill = push_paint(L);
  lua_pushinteger(L, alpha);
  call_method(L, fill, "setAlpha", 1, 0);
  lua_pushinteger(L, 0);
  lua_pushinteger(L, 0);
  call_method(L, 1, "getWidth", 0);
  call_method(L, 1, "getHeight", 0);
  lua_pushvalue(L, fill);
  call_method(L, canvas, "drawRect", 5, 0);
  int draw = push_paint(L);
  set_xfermode(L, draw, "SRC_IN");
  draw_source(L, canvas, 1, draw);
  lua_settop(L, out);
  return 1;
}

// 圆形图片(bitmap): the inscribed ellipse of the source.
int zh_circle(lua_State* L) {
  luaL_checkany(L, 1);
  import_graphics(L);
  int out = push_blank_like(L, 1);
  int canvas = out + 1;
  int paint = push_paint(L);
  lua_pushinteger(L, static_cast<int32_t>(0xff424242u));
  call_method(L, paint, "setColor", 1, 0);
  call_method(L, 1, "getWidth", 0);
  lua_Number w = lua_tonumber(L, -1);
  call_method(L, 1, "getHeight", 0);
  lua_Number h = lua_tonumber(L, -1);
  lua_pop(L, 2);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, 0);
  lua_pushnumber(L, w);
  lua_pushnumber(L, h);
  construct_named(L, "RectF", 4);
  lua_pushnumber(L, w / 2);
  lua_pushnumber(L, h / 2);
  lua_pushvalue(L, paint);
  call_method(L, canvas, "drawRoundRect", 4, 0);
  set_xfermode(L, paint, "SRC_IN");
  draw_source(L, canvas, 1, paint);
  lua_settop(L, out);
  return 1;
}

int zh_set_image(lua_State* L) {
  lua_settop(L, 2);
  push_member(L, 1, "setImageBitmap");
  if (lua_isnil(L, -1)) return 0;
  lua_pop(L, 1);
  push_name(L, "loadbitmap");
  lua_pushvalue(L, 2);
  lua_call(L, 1, 1);
  call_method(L, 1, "setImageBitmap", 1, 0);
  return 0;
}

int zh_view_bitmap(lua_State* L) {
  lua_settop(L, 1);
  if (!lua_toboolean(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushboolean(L, 1);
  call_method(L, 1, "setDrawingCacheEnabled", 1, 0);
  call_method(L, 1, "getDrawingCache", 0);
  return 1;
}

int zh_save(lua_State* L) {
  lua_settop(L, 2);
  if (!lua_toboolean(L, 2)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  import(L, "java.io.FileOutputStream");
  import(L, "android.graphics.Bitmap");
  lua_pushvalue(L, 1);
  construct_named(L, "FileOutputStream", 1);
  int stream = lua_gettop(L);
  push_field(L, "Bitmap", "CompressFormat");
  lua_getfield(L, -1, "PNG");
  lua_remove(L, -2);
  lua_pushinteger(L, 90);
  lua_pushvalue(L, stream);
  call_method(L, 2, "compress", 3, 0);
  call_method(L, stream, "flush", 0, 0);
  call_method(L, stream, "close", 0, 0);
  lua_pushboolean(L, 1);
  return 1;
}

int zh_gif(lua_State* L) {
  lua_settop(L, 2);
  import(L, "com.vintra.FileBitmapDrawable");
  push_activity(L);
  lua_pushvalue(L, 2);
  construct_named(L, "FileBitmapDrawable", 2);
  call_method(L, 1, "setBackground", 1, 0);
  return 0;
}

const Function kFunctions[] = {
    {"色调", nullptr, zh_tone},
    {"透明度", nullptr, zh_opacity},
    {"圆形图片", nullptr, zh_circle},
    {"设置图片", nullptr, zh_set_image},
    {"获取ImageView的图片", nullptr, zh_view_bitmap},
    {"保存图片", nullptr, zh_save},
    {"加载gif图片", nullptr, zh_gif},
};

}  // namespace

void define_bitmaps(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
