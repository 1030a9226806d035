// Screen and device information of `luazh`, read from the host context and the platform.
#include <cmath>
#include <string>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

int zh_screen_width(lua_State* L) {
  call_activity(L, "getWidth", 0, 1);
  return 1;
}

int zh_screen_height(lua_State* L) {
  call_activity(L, "getHeight", 0, 1);
  return 1;
}

// Leaves the stack as it found it. A field that is missing or not convertible to a number reads as
// 0.
lua_Number number_field(lua_State* L, int obj, const char* name) {
  lua_getfield(L, obj, name);
  lua_Number v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

// The diagonal in inches at the logical density: sqrt(w² + h²) / (160 × density).
int zh_screen_inches(lua_State* L) {
  // Only an absent argument is refused here; an explicit nil passes this check.
  luaL_checkany(L, 1);
  call_method(L, 1, "getResources", 0);
  call_method(L, -1, "getDisplayMetrics", 0);
  int m = lua_gettop(L);
  lua_Number w = number_field(L, m, "widthPixels"), h = number_field(L, m, "heightPixels");
  // For 1080 × 1920 pixels at density 3 the diagonal is about 2203 pixels, and 2203 / 480 gives
  // about 4.59 inches.
  lua_pushnumber(L, std::sqrt(w * w + h * h) / (160 * number_field(L, m, "density")));
  return 1;
}

// The class and the File object stay below the result; returning 1 hands only the top string to
// the script.
int zh_storage_root(lua_State* L) {
  push_name(L, "Environment");
  call_method(L, -1, "getExternalStorageDirectory", 0);
  call_method(L, -1, "toString", 0);
  return 1;
}

// Pushes exactly one value. Secure is held at an absolute index while the resolver and the key are
// stacked above it as the arguments of getString, and it is removed once the result is there.
void push_android_id(lua_State* L) {
  import(L, "android.provider.Settings");
  push_field(L, "Settings", "Secure");
  int secure = lua_gettop(L);
  call_activity(L, "getContentResolver", 0, 1);
  lua_getfield(L, secure, "ANDROID_ID");
  call_method(L, secure, "getString", 2);
  lua_remove(L, secure);
}

int zh_android_id(lua_State* L) {
  push_android_id(L);
  return 1;
}

int zh_imei(lua_State* L) {
  push_service(L, "TELEPHONY_SERVICE");
  // The nil left by push_service is itself the return value, so the script gets nil when there is
  // no telephony service.
  if (lua_isnil(L, -1)) return 1;
  call_method(L, -1, "getDeviceId", 0);
  return 1;
}

int zh_wallpaper(lua_State* L) {
  import(L, "android.app.WallpaperManager");
  push_name(L, "WallpaperManager");
  push_activity(L);
  call_method(L, -2, "getInstance", 1);
  call_method(L, -1, "getDrawable", 0);
  return 1;
}

struct ReportLine {
  const char* label;
  const char* field;  // of Build, or of Build.VERSION when version is set
  bool version;
};

// The report prints its lines in the order of this table.
const ReportLine kReport[] = {
    {"手机型号：", "MODEL", false},      {"安卓版本：", "RELEASE", true},  {"产品型号：", "PRODUCT", false},
    {"版本显示：", "DISPLAY", false},    {"系统定制商：", "BRAND", false}, {"设备参数：", "DEVICE", false},
    {"开发代号：", "CODENAME", true},    {"SDK版本号：", "SDK", true},      {"CPU类型：", "CPU_ABI", false},
    {"硬件类型：", "HARDWARE", false},   {"主机地址：", "HOST", false},     {"生产ID：", "ID", false},
    {"ROM制造商：", "MANUFACTURER", false},
};

void add_line(luaL_Buffer* b, const char* label, lua_State* L) {  // the value on top, popped
  luaL_addstring(b, label);
  // The conversion follows tostring, so a field that is nil appears in the report as "nil".
  luaL_tolstring(L, -1, nullptr);
  // luaL_addvalue takes the top of the stack, so the original value is removed from beneath its
  // text first. Together the two steps consume the one value the caller pushed.
  lua_remove(L, -2);
  luaL_addvalue(b);
}

// app version name and code on top (two values), or false when the package cannot be read.
bool push_app_version(lua_State* L) {
  // The lookups run inside a protected call, so an error raised by one of them ends in false and
  // does not abort the whole report.
  lua_pushcfunction(L, [](lua_State* S) {
    call_activity(S, "getPackageManager", 0, 1);
    call_activity(S, "getPackageName", 0, 1);
    lua_pushinteger(S, 0);
    call_method(S, -3, "getPackageInfo", 2);
    // The package info is at -1 for the first read; the pushed version name then moves it to -2
    // for the second.
    lua_getfield(S, -1, "versionName");
    lua_getfield(S, -2, "versionCode");
    return 2;
  });
  if (lua_pcall(L, 0, 2, 0) != LUA_OK) {
    // A failed call leaves just the error message, and popping it restores the caller's stack.
    lua_pop(L, 1);
    return false;
  }
  return true;
}

int zh_device_report(lua_State* L) {
  // Clearing the arguments puts Build at index 1 and its VERSION at index 2, the fixed indexes the
  // table loop reads from.
  lua_settop(L, 0);
  push_name(L, "Build");
  lua_getfield(L, 1, "VERSION");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  bool first = true;
  // The separator is written before each line except the first, so the report has no trailing
  // newline.
  auto next = [&] {
    if (!first) luaL_addchar(&b, '\n');
    first = false;
  };
  for (const ReportLine& line : kReport) {
    lua_getfield(L, line.version ? 2 : 1, line.field);
    next();
    add_line(&b, line.label, L);
  }
  push_android_id(L);
  next();
  add_line(&b, "安卓ID：", L);
  if (push_app_version(L)) {
    // The stack holds name, then code. Copying the name to the top prints it first; the next
    // add_line consumes the code, and the final pop drops the original name.
    lua_pushvalue(L, -2);
    next();
    add_line(&b, "当前app版本名：", L);
    next();
    add_line(&b, "当前app版本号：", L);
    lua_pop(L, 1);
  }
  luaL_pushresult(&b);
  // The report goes to whatever the global print is at the time of the call, and the script gets
  // no return value. The insert moves the function below its argument.
  lua_getglobal(L, "print");
  lua_insert(L, -2);
  lua_call(L, 1, 0);
  return 0;
}

const Function kFunctions[] = {
    {"获取屏幕宽", nullptr, zh_screen_width},
    {"获取屏幕高", nullptr, zh_screen_height},
    {"获取屏幕尺寸", nullptr, zh_screen_inches},
    {"获取手机存储路径", nullptr, zh_storage_root},
    {"获取设备标识码", nullptr, zh_android_id},
    {"获取IMEI", nullptr, zh_imei},
    {"获取壁纸", nullptr, zh_wallpaper},
    {"打印出设备信息", nullptr, zh_device_report},
};

}  // namespace

void define_device(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
