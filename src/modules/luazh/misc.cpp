// The last `luazh` miscellany: printing file events, ripple backgrounds, the network speed
// printer, the floating action button, process exit and the side drawer of the global `ch`.
#include <string>

#include "bridge/lua_bridge.hpp"
#include "host/runtime_call.hpp"
#include "host/worker.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/env_dump.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"
#include "platform/native_listener.hpp"

namespace korvane::modules::luazh {
namespace {

namespace bl = bridge::lua;

// Observers started by 文件监听变化, kept for the interpreter's life so that none is
// collected (which would end its watching) while the page runs.
constexpr const char* kObserversKey = "korvane.luazh.observers";

struct EventText {
  const char* type;  // FileObserver constant
  const char* suffix;
};

const EventText kEventTexts[] = {
    {"ACCESS", " 文件被访问"},
    {"MODIFY", " 文件被改动"},
    {"ATTRIB", " 属性改动"},
};

// The observer's onEvent(event, name): the name (the watched path for an event about the
// path itself) and what happened, for the three event types it reports.
int file_event(lua_State* L) {
  lua_Integer event = luaL_checkinteger(L, 1);
  import(L, "android.os.FileObserver");
  for (const EventText& e : kEventTexts) {
    if (event != integer_field(L, "FileObserver", e.type)) continue;
    if (lua_isnoneornil(L, 2))
      lua_pushvalue(L, lua_upvalueindex(1));
    else
      luaL_tolstring(L, 2, nullptr);
    lua_pushstring(L, e.suffix);
    lua_concat(L, 2);
    print_value(L, -1);
    break;
  }
  return 0;
}

// 文件监听变化(path): the handler is set before watching starts, so that no early event is
// lost.
int zh_watch_file(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_tolstring(L, 1, nullptr);
  int path = lua_gettop(L);
  lua_pushvalue(L, path);
  construct(L, "com.vintra.LuaFileObserver", 1);
  int observer = lua_gettop(L);
  lua_pushvalue(L, path);
  lua_pushcclosure(L, file_event, 1);
  call_method(L, observer, "setOnEventListener", 1, 0);
  call_method(L, observer, "startWatching", 0, 0);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, kObserversKey);
  lua_pushvalue(L, observer);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2)) + 1);
  return 0;
}

// Pushes the drawable resource id the theme attribute android.R.attr.<attr> resolves to.
void push_theme_drawable_id(lua_State* L, const char* attr) {
  construct(L, "android.util.TypedValue", 0);
  int value = lua_gettop(L);
  call_activity(L, "getTheme", 0, 1);
  int theme = lua_gettop(L);
  push_name(L, "android");
  lua_getfield(L, -1, "R");
  lua_getfield(L, -1, "attr");
  lua_getfield(L, -1, attr);
  lua_replace(L, -4);
  lua_pop(L, 2);
  lua_pushvalue(L, value);
  lua_pushboolean(L, 1);
  call_method(L, theme, "resolveAttribute", 3, 0);
  lua_pop(L, 1);
  lua_getfield(L, value, "resourceId");
  lua_remove(L, value);
}

// The ripple work of 高级波纹(views, kind, colour), run in a protected call.
int apply_ripples(lua_State* L) {
  lua_settop(L, 3);
  push_theme_drawable_id(L, "selectableItemBackgroundBorderless");
  int borderless = lua_gettop(L);
  push_theme_drawable_id(L, "selectableItemBackground");
  int bounded = lua_gettop(L);
  std::string kind = lua_type(L, 2) == LUA_TSTRING ? lua_tostring(L, 2) : "";
  int id = kind == "圆" ? borderless : kind == "方" ? bounded : 0;
  for (lua_Integer i = 1; lua_geti(L, 1, i) != LUA_TNIL; ++i) {
    int view = lua_gettop(L);
    if (id != 0) {
      call_activity(L, "getResources", 0, 1);
      lua_pushvalue(L, id);
      call_method(L, -2, "getDrawable", 1);
      int drawable = lua_gettop(L);
      lua_createtable(L, 1, 0);  // {{}}: one entry, for every state
      lua_newtable(L);
      lua_rawseti(L, -2, 1);
      lua_createtable(L, 1, 0);
      lua_pushvalue(L, 3);
      lua_rawseti(L, -2, 1);
      construct(L, "android.content.res.ColorStateList", 2);
      call_method(L, drawable, "setColor", 1, 0);
      lua_pushvalue(L, drawable);
      call_method(L, view, "setBackground", 1, 0);
    }
    lua_settop(L, view - 1);
  }
  return 0;
}

int zh_ripple(lua_State* L) {
  lua_settop(L, 3);
  lua_pushcfunction(L, apply_ripples);
  lua_insert(L, 1);
  (void)lua_pcall(L, 3, 0, 0);  // never raises: the first error ends the call quietly
  return 0;
}

// One firing of the speed printer, in the timer's interpreter: the bytes received over half a
// second as kilobytes per second, handed to the page as text (the reporter, argument 1).
int sample_speed(lua_State* L) {
  lua_settop(L, 1);
  require_import(L);
  import_name(L, "android.net.TrafficStats");
  auto received = [L] {
    lua_getglobal(L, "TrafficStats");
    call_method(L, -1, "getTotalRxBytes", 0);
    lua_Integer n = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return n;
  };
  lua_Integer before = received();
  lua_pushinteger(L, 500);
  call_static(L, "java.lang.Thread", "sleep", 1);
  lua_pop(L, 1);
  lua_Integer after = received();
  lua_pushnumber(L, static_cast<lua_Number>((after - before) * 2) / 1000);
  luaL_tolstring(L, -1, nullptr);
  lua_pushliteral(L, " k/s");
  lua_concat(L, 2);
  call_method(L, 1, "onReceiveValue", 1, 0);
  return 0;
}

int luaopen_speed(lua_State* L) {
  lua_pushcfunction(L, sample_speed);
  return 1;
}

// 打印网速(): a runtime timer, at once and then every second, samples in its own interpreter
// and hands each rate to the page, which prints it. The timer runs for the rest of the run.
int zh_print_speed(lua_State* L) {
  lua_pushcfunction(L, print_first);  // the page prints each rate it is handed
  bridge::Ref reporter;
  std::string error;
  try {
    host::Callback page = host::make_callback(bl::to_java_any(L, -1));
    reporter = platform::native_listener("android.webkit.ValueCallback", [page](bridge::Args& args) {
      auto text = std::make_shared<host::CopiedValues>();
      text->capture_java(args.at(0));
      host::deliver(page, std::move(text), host::hold_loop(), "打印网速");
      return bridge::Value();
    });
  } catch (const std::exception& e) {
    error = e.what();
  }
  if (!error.empty()) return luaL_error(L, "%s", error.c_str());
  lua_pushcfunction(L, env_timer);
  const char kFiring[] = "return require('luazh.speed')(...)";
  luax::push(L, kFiring);
  lua_pushinteger(L, 0);
  lua_pushinteger(L, 1000);
  bl::push_object(L, reporter);
  lua_call(L, 4, 0);
  return 0;
}

// A field of the layout table on top from the argument at idx.
void set_value_field(lua_State* L, const char* key, int idx) {
  lua_pushvalue(L, idx);
  lua_setfield(L, -2, key);
}

// Pushes a new layout table for the short class name cls.
void new_layout(lua_State* L, const char* cls) {
  lua_newtable(L);
  push_name(L, cls);
  lua_rawseti(L, -2, 1);
}

// 悬浮按钮(id, parent, image, colour, margin, handler): a 56dp round card in the parent's
// bottom right corner, holding a centred button area with the white image.
int zh_floating_button(lua_State* L) {
  lua_settop(L, 6);
  import(L, "android.widget.RelativeLayout");
  import(L, "android.widget.LinearLayout");
  import(L, "android.widget.ImageView");
  import(L, "androidx.cardview.widget.CardView");
  push_name(L, "loadlayout");
  new_layout(L, "RelativeLayout");
  set_text_field(L, "layout_width", "fill");
  set_text_field(L, "layout_height", "fill");
  new_layout(L, "CardView");
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "layout_alignParentBottom");
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, "layout_alignParentRight");
  set_text_field(L, "layout_width", "56dp");
  set_text_field(L, "layout_height", "56dp");
  set_value_field(L, "backgroundColor", 4);
  set_value_field(L, "layout_margin", 5);
  set_text_field(L, "CardElevation", "4dp");
  set_text_field(L, "radius", "28dp");
  set_value_field(L, "id", 1);
  new_layout(L, "LinearLayout");
  set_text_field(L, "layout_width", "74dp");
  set_text_field(L, "layout_height", "74dp");
  set_text_field(L, "style", "?android:attr/buttonBarButtonStyle");
  set_text_field(L, "layout_gravity", "center");
  set_text_field(L, "id", "button");
  set_value_field(L, "onClick", 6);
  new_layout(L, "ImageView");
  set_text_field(L, "layout_width", "25dp");
  set_text_field(L, "layout_height", "25dp");
  set_value_field(L, "src", 3);
  set_text_field(L, "layout_gravity", "center");
  set_text_field(L, "colorFilter", "#ffffffff");
  lua_rawseti(L, -2, 2);  // the image in the button area
  lua_rawseti(L, -2, 2);  // the button area in the card
  lua_rawseti(L, -2, 2);  // the card in the relative layout
  lua_call(L, 1, 1);
  call_method(L, 2, "addView", 1, 0);
  return 0;
}

// 宇宙超级噼里啪啦的卡的退出(): the language's exit as the page sees it now (the exit guard
// may have replaced it).
int zh_exit(lua_State* L) {
  push_field(L, "os", "exit");
  lua_call(L, 0, 0);
  return 0;
}

// Calls ch.<method>(3) (the left drawer) of the page's drawer layout; nothing without one.
void drawer(lua_State* L, const char* method) {
  if (lua_getglobal(L, "ch") == LUA_TNIL) return;
  lua_pushinteger(L, 3);
  call_method(L, -2, method, 1, 0);
}

int zh_close_drawer(lua_State* L) {
  drawer(L, "closeDrawer");
  return 0;
}

int zh_open_drawer(lua_State* L) {
  drawer(L, "openDrawer");
  return 0;
}

const Function kFunctions[] = {
    {"文件监听变化", nullptr, zh_watch_file},
    {"高级波纹", nullptr, zh_ripple},
    {"打印网速", nullptr, zh_print_speed},
    {"悬浮按钮", nullptr, zh_floating_button},
    {"宇宙超级噼里啪啦的卡的退出", nullptr, zh_exit},
    {"关闭侧滑", nullptr, zh_close_drawer},
    {"打开侧滑", nullptr, zh_open_drawer},
};

}  // namespace

void define_misc(lua_State* L) { define(L, kFunctions); }

KORVANE_MODULE("luazh.speed", luaopen_speed);

}  // namespace korvane::modules::luazh
