// Module `zOzo`: short global functions for everyday app work. Loading it loads `import`,
// imports java.io.File, then sets every function below as a global; it returns no table.
//   toast      tw(text [, gravity, x, y])
//   files      fd fe fs fr fc fw fl ft fdir fuzs fj fo fi
//   text       sr slg strim slower supper sran time date
//   network    hs(url) hd(url, path) fu(url, title, path) hp(url, data), through global `http`
//   pages      hws uigo uiend uiends uninapp swh uycl ushsp lan
//   clipboard  sxb shb; power usjxm; backgrounds ngde ngdes
// Classes are bound by their full names, so the functions work whatever the script imported.
#include <filesystem>
#include <string>

#include "engines/archive/file_tree.hpp"
#include "engines/process/piped_command.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules {
namespace {

namespace fs = std::filesystem;

constexpr char kWakeLockKey[] = "korvane.zOzo.wakelock";
constexpr char kNoAppToast[] = "找不到可以用来打开此文件的程序";

void push_file(lua_State* L, const std::string& path) {
  luax::push(L, path);
  construct(L, "java.io.File", 1);
}

std::string check_path(lua_State* L, int arg) { return std::string(luax::check_view(L, arg)); }

std::string text_of(lua_State* L, int arg) { return luax::to_text(L, arg); }

bool is_regular(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Runs program with args (never through a shell); true when it exits with 0.
bool run_command(const char* program, std::vector<std::string> args) {
  process::PipedResult result;
  Status s = process::run_piped(program, args, "", &result);
  return s.ok() && result.exit_status == 0;
}

void push_true_or_nil(lua_State* L, bool ok) {
  if (ok) lua_pushboolean(L, 1);
  else lua_pushnil(L);
}

// ---- toast ----

int z_tw(lua_State* L) {
  if (!lua_toboolean(L, 1)) return 0;
  bool placed = !lua_isnoneornil(L, 2);
  push_host_context(L);
  luax::push(L, text_of(L, 1));
  push_static(L, "android.widget.Toast", "LENGTH_LONG");
  call_static(L, "android.widget.Toast", "makeText", 3);
  int toast = lua_gettop(L);
  if (placed) lua_pushvalue(L, 2);
  else push_static(L, "android.view.Gravity", "BOTTOM");
  for (int arg = 3; arg <= 4; ++arg) {
    if (placed && lua_type(L, arg) == LUA_TNUMBER) lua_pushvalue(L, arg);
    else lua_pushinteger(L, 0);
  }
  call_method(L, toast, "setGravity", 3, 0);
  call_method(L, toast, "show", 0, 0);
  lua_pushboolean(L, 1);
  return 1;
}

// ---- files ----

int z_fd(lua_State* L) {
  std::string path = check_path(L, 1);
  if (!is_regular(path)) return 0;
  push_file(L, path);
  call_method(L, -1, "delete", 0);
  if (lua_toboolean(L, -1) || std::remove(path.c_str()) == 0) {
    lua_pushboolean(L, 1);
    return 1;
  }
  push_true_or_nil(L, run_command("rm", {"-r", "--", path}));
  return 1;
}

int z_fe(lua_State* L) {
  std::error_code ec;
  lua_pushboolean(L, fs::exists(check_path(L, 1), ec));
  return 1;
}

int z_fi(lua_State* L) {
  std::error_code ec;
  lua_pushboolean(L, fs::is_directory(check_path(L, 1), ec));
  return 1;
}

int z_fs(lua_State* L) {
  std::string path = check_path(L, 1);
  std::error_code ec;
  auto size = fs::is_regular_file(path, ec) ? fs::file_size(path, ec) : 0;
  push_host_context(L);
  lua_pushinteger(L, ec ? 0 : static_cast<lua_Integer>(size));
  call_static(L, "android.text.format.Formatter", "formatFileSize", 2);
  return 1;
}

int z_fr(lua_State* L) {
  std::string content;
  Status s = archive::read_file(check_path(L, 1), &content);
  if (!s.ok()) return luaL_error(L, "%s", s.message().c_str());
  luax::push(L, content);
  return 1;
}

int z_fw(lua_State* L) {
  Status s = archive::write_file(check_path(L, 1), text_of(L, 2));
  if (!s.ok()) return luaL_error(L, "%s", s.message().c_str());
  lua_pushboolean(L, 1);
  return 1;
}

// fl(folder) -> array of java.io.File in the order the system lists them; nil when not a folder.
int z_fl(lua_State* L) {
  std::string path = check_path(L, 1);
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return 0;
  lua_newtable(L);
  lua_Integer n = 0;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    push_file(L, it->path().string());
    lua_rawseti(L, -2, ++n);
  }
  return 1;
}

int z_fc(lua_State* L) {
  lua_pushboolean(L, archive::copy_tree(check_path(L, 1), check_path(L, 2)).ok());
  return 1;
}

int z_ft(lua_State* L) {
  std::string from = check_path(L, 1), to = check_path(L, 2);
  std::error_code ec;
  fs::rename(from, to, ec);
  if (!ec) {
    lua_pushboolean(L, 1);
    return 1;
  }
  push_true_or_nil(L, run_command("mv", {"--", from, to}));
  return 1;
}

int z_fdir(lua_State* L) {
  call_static(L, "android.os.Environment", "getExternalStorageDirectory", 0);
  call_method(L, -1, "getPath", 0);
  return 1;
}

// true, or false and the status's message; returns how many values it pushed.
int push_ok_or_reason(lua_State* L, const Status& s) {
  lua_pushboolean(L, s.ok());
  if (s.ok()) return 1;
  luax::push(L, s.message());
  return 2;
}

// fuzs(zip, folder) -> true, or false and the reason.
int z_fuzs(lua_State* L) {
  return push_ok_or_reason(L, archive::unzip_tree(text_of(L, 1), text_of(L, 2)));
}

// fj(source, archive) -> true, or false and the reason. The archive is written at exactly the
// target path; its entries start with the source's own name.
int z_fj(lua_State* L) {
  return push_ok_or_reason(L, archive::zip_tree(text_of(L, 1), text_of(L, 2)));
}

int z_fo(lua_State* L) {
  std::string path = check_path(L, 1);
  std::string name = fs::path(path).filename().string();
  size_t dot = name.rfind('.');
  bool found = false;
  if (dot != std::string::npos && dot + 1 < name.size()) {
    call_static(L, "android.webkit.MimeTypeMap", "getSingleton", 0);
    luax::push(L, name.substr(dot + 1));
    call_method(L, -2, "getMimeTypeFromExtension", 1);
    found = lua_type(L, -1) == LUA_TSTRING;
  }
  if (!found) {
    lua_settop(L, 0);
    luax::push(L, kNoAppToast);
    z_tw(L);
    return 0;
  }
  int type = lua_gettop(L);
  construct(L, "android.content.Intent", 0);
  int intent = lua_gettop(L);
  push_static(L, "android.content.Intent", "FLAG_ACTIVITY_NEW_TASK");
  call_method(L, intent, "addFlags", 1, 0);
  push_static(L, "android.content.Intent", "ACTION_VIEW");
  call_method(L, intent, "setAction", 1, 0);
  push_file(L, path);
  call_static(L, "android.net.Uri", "fromFile", 1);
  lua_pushvalue(L, type);
  call_method(L, intent, "setDataAndType", 2, 0);
  lua_pushvalue(L, intent);
  start_intent(L);
  return 0;
}

// ---- text ----

int z_strim(lua_State* L) {
  std::string_view s = luax::check_view(L, 1);
  constexpr std::string_view kBlank = " \t\n\v\f\r";
  size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) s = {};
  else s = s.substr(first, s.find_last_not_of(kBlank) - first + 1);
  luax::push(L, s);
  lua_pushinteger(L, 1);
  return 2;
}

// ---- network, through the global `http` ----

// Calls http.fn with the nargs values on top, keeping nresults results.
void call_http(lua_State* L, const char* fn, int nargs, int nresults) {
  if (lua_getglobal(L, "http") != LUA_TTABLE) luaL_error(L, "global 'http' is not the http module");
  lua_getfield(L, -1, fn);
  lua_remove(L, -2);
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, nresults);
}

int z_hs(lua_State* L) {
  lua_settop(L, 1);
  call_http(L, "get", 1, 1);
  return 1;
}

int z_hd(lua_State* L) {
  lua_settop(L, 2);
  call_http(L, "download", 2, 1);
  return 1;
}

int z_fu(lua_State* L) {
  lua_settop(L, 3);
  lua_pushvalue(L, 1);
  lua_createtable(L, 0, 2);
  lua_pushvalue(L, 2);
  lua_setfield(L, -2, "title");
  lua_pushliteral(L, "上传文件");
  lua_setfield(L, -2, "msg");
  lua_createtable(L, 0, 1);
  lua_pushvalue(L, 3);
  lua_setfield(L, -2, "file1");
  call_http(L, "upload", 3, 1);
  return 1;
}

int z_hp(lua_State* L) {
  lua_settop(L, 2);
  call_http(L, "post", 2, 1);
  return 1;
}

// ---- pages and the app ----

int z_hws(lua_State* L) {
  push_uri_intent(L, "ACTION_VIEW", text_of(L, 1));
  start_intent(L);
  return 0;
}

// uigo(name [, arg]): the argument reaches the page opener as given.
int z_uigo(lua_State* L) {
  int n = lua_gettop(L) >= 2 ? 2 : 1;
  luaL_checkany(L, 1);
  lua_settop(L, n);
  call_host(L, "newActivity", n);
  return 0;
}

int z_uiend(lua_State* L) {
  call_host(L, "finish", 0);
  return 0;
}

int z_uiends(lua_State* L) {
  push_action_intent(L, "ACTION_MAIN");
  push_static(L, "android.content.Intent", "CATEGORY_HOME");
  call_method(L, -2, "addCategory", 1, 0);
  start_intent(L);
  return 0;
}

int z_uninapp(lua_State* L) {
  push_uri_intent(L, "ACTION_DELETE", "package:" + text_of(L, 1));
  start_intent(L);
  return 0;
}

int z_swh(lua_State* L) {
  std::string_view which = lua_type(L, 1) == LUA_TSTRING ? luax::to_view(L, 1) : "";
  if (which != "w" && which != "h") return 0;
  call_host(L, which == "w" ? "getWidth" : "getHeight", 0);
  return 1;
}

int z_uycl(lua_State* L) {
  bool hide = lua_toboolean(L, 1);
  call_host(L, "getWindow", 0);
  push_static(L, "android.view.WindowManager$LayoutParams", "FLAG_FULLSCREEN");
  call_method(L, -2, hide ? "addFlags" : "clearFlags", 1, 0);
  return 0;
}

int z_ushsp(lua_State* L) {
  lua_pushinteger(L, lua_toboolean(L, 1) ? 0 : 1);
  call_host(L, "setRequestedOrientation", 1);
  return 0;
}

// lan([anim]): without an argument fade in and fade out; an argument is the entering page's
// animation, the leaving page fading out.
int z_lan(lua_State* L) {
  if (lua_isnoneornil(L, 1)) push_static(L, "android.R$anim", "fade_in");
  else lua_pushvalue(L, 1);
  push_static(L, "android.R$anim", "fade_out");
  call_host(L, "overridePendingTransition", 2);
  return 0;
}

// ---- clipboard and power ----

void push_service(lua_State* L, const char* constant) {
  push_static(L, "android.content.Context", constant);
  call_host(L, "getSystemService", 1);
}

int z_sxb(lua_State* L) {
  std::string text = text_of(L, 1);
  lua_getglobal(L, "import");
  lua_pushliteral(L, "android.content.*");
  lua_call(L, 1, 0);
  push_service(L, "CLIPBOARD_SERVICE");
  luax::push(L, text);
  call_method(L, -2, "setText", 1, 0);
  return 0;
}

int z_shb(lua_State* L) {
  push_service(L, "CLIPBOARD_SERVICE");
  call_method(L, -1, "getText", 0);
  if (!lua_isnil(L, -1)) {
    size_t n = 0;
    luaL_tolstring(L, -1, &n);
  }
  return 1;
}

// usjxm(false|nil) keeps the screen on with one wake lock (a second call while it is held
// keeps the same lock); usjxm(true) releases it.
int z_usjxm(lua_State* L) {
  bool release = lua_toboolean(L, 1);
  bool held = lua_getfield(L, LUA_REGISTRYINDEX, kWakeLockKey) != LUA_TNIL;
  if (release) {
    if (!held) return 0;
    call_method(L, -1, "release", 0, 0);
    lua_pushnil(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kWakeLockKey);
    return 0;
  }
  if (held) return 0;
  push_service(L, "POWER_SERVICE");
  push_static(L, "android.os.PowerManager", "SCREEN_DIM_WAKE_LOCK");
  lua_pushliteral(L, "MyTag");
  call_method(L, -3, "newWakeLock", 2);
  call_method(L, -1, "acquire", 0, 0);
  lua_setfield(L, LUA_REGISTRYINDEX, kWakeLockKey);
  return 0;
}

// ---- backgrounds ----

// Sets a rectangle GradientDrawable with the radii table on top (popped) as view's background.
void set_gradient(lua_State* L, int view, int stroke_width, int fill, int stroke_color) {
  int radii = lua_gettop(L);
  construct(L, "android.graphics.drawable.GradientDrawable", 0);
  int d = lua_gettop(L);
  push_static(L, "android.graphics.drawable.GradientDrawable", "RECTANGLE");
  call_method(L, d, "setShape", 1, 0);
  lua_pushvalue(L, stroke_width);
  lua_pushvalue(L, stroke_color);
  call_method(L, d, "setStroke", 2, 0);
  lua_pushvalue(L, fill);
  call_method(L, d, "setColor", 1, 0);
  lua_pushvalue(L, radii);
  call_method(L, d, "setCornerRadii", 1, 0);
  lua_pushvalue(L, d);
  call_method(L, view, "setBackgroundDrawable", 1, 0);
}

int z_ngde(lua_State* L) {
  luaL_checkany(L, 1);
  lua_Number r = luaL_checknumber(L, 3);
  lua_createtable(L, 8, 0);
  for (int i = 1; i <= 8; ++i) {
    lua_pushnumber(L, r);
    lua_rawseti(L, -2, i);
  }
  set_gradient(L, 1, 2, 4, 5);
  return 0;
}

int z_ngdes(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checktype(L, 3, LUA_TTABLE);
  luaL_argcheck(L, luaL_len(L, 3) == 8, 3, "eight radius values expected");
  lua_pushvalue(L, 3);
  set_gradient(L, 1, 2, 4, 5);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"tw", z_tw},         {"fd", z_fd},       {"fe", z_fe},         {"fs", z_fs},
    {"fr", z_fr},         {"fc", z_fc},       {"fw", z_fw},         {"fl", z_fl},
    {"ft", z_ft},         {"fdir", z_fdir},   {"fuzs", z_fuzs},     {"fj", z_fj},
    {"fo", z_fo},         {"fi", z_fi},       {"strim", z_strim},   {"hs", z_hs},
    {"hd", z_hd},         {"fu", z_fu},       {"hp", z_hp},         {"hws", z_hws},
    {"uigo", z_uigo},     {"uiend", z_uiend}, {"uiends", z_uiends}, {"uninapp", z_uninapp},
    {"swh", z_swh},       {"uycl", z_uycl},   {"ushsp", z_ushsp},   {"lan", z_lan},
    {"sxb", z_sxb},       {"shb", z_shb},     {"usjxm", z_usjxm},   {"ngde", z_ngde},
    {"ngdes", z_ngdes},   {nullptr, nullptr}};

// Globals that are the interpreter's own library functions under a short name.
struct Alias {
  const char* name;
  const char* library;
  const char* function;
};
const Alias kAliases[] = {{"sr", "string", "gsub"},    {"slg", "utf8", "len"},
                          {"slower", "string", "lower"}, {"supper", "string", "upper"},
                          {"sran", "math", "random"},  {"time", "os", "time"},
                          {"date", "os", "date"}};

int luaopen_zozo(lua_State* L) {
  require_import(L);
  import_name(L, "java.io.File");
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  for (const Alias& a : kAliases) {
    lua_getfield(L, -1, a.library);
    lua_getfield(L, -1, a.function);
    lua_setglobal(L, a.name);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (const luaL_Reg* f = kFunctions; f->name != nullptr; ++f) {
    lua_pushcfunction(L, f->func);
    lua_setglobal(L, f->name);
  }
  return 0;
}

}  // namespace

KORVANE_MODULE("zOzo", luaopen_zozo);

}  // namespace korvane::modules
