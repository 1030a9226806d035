// Wi-Fi, SMS, sharing, QQ links, system downloads and media playback of `luazh`.
#include <string>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

// Calls method(args) on the Wi-Fi service when there is one. Upvalues: method, argument count,
// the argument.
int wifi_call(lua_State* L) {
  // A missing service leaves nil here, and the script function then returns no values instead of
  // raising an error.
  push_service(L, "WIFI_SERVICE");
  if (lua_isnil(L, -1)) return 0;
  int n = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
  if (n > 0) lua_pushvalue(L, lua_upvalueindex(3));
  // The service lies just below its arguments, so its index is -1 - n: -1 for disconnect with no
  // argument, -2 for setWifiEnabled with one.
  call_method(L, -1 - n, lua_tostring(L, lua_upvalueindex(1)), n, 0);
  return 0;
}

// The answer is true when getActiveNetworkInfo gives an object, whatever kind of network it
// describes. A nil connectivity service gives false before that call is tried.
int zh_network_up(lua_State* L) {
  call_activity(L, "getApplicationContext", 0, 1);
  import(L, "android.content.Context");
  push_field(L, "Context", "CONNECTIVITY_SERVICE");
  // The service name constant is on top as the argument, which puts the application context at -2.
  call_method(L, -2, "getSystemService", 1);
  if (lua_isnil(L, -1)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  call_method(L, -1, "getActiveNetworkInfo", 0);
  lua_pushboolean(L, !lua_isnil(L, -1));
  return 1;
}

int zh_send_sms(lua_State* L) {
  std::string number = luax::to_text(L, 1), text = luax::to_text(L, 2);
  import(L, "android.telephony.SmsManager");
  // getDefault is fetched as a field of the class and called without arguments. The manager it
  // returns stays on the stack as the receiver for the send below.
  push_field(L, "SmsManager", "getDefault");
  lua_call(L, 0, 1);
  // The five values follow the parameter order of sendTextMessage: destination, service centre,
  // text, sent intent, delivery intent. The nils choose the default service centre and ask for no
  // sent or delivery report.
  luax::push(L, number);
  lua_pushnil(L);
  luax::push(L, text);
  lua_pushnil(L);
  lua_pushnil(L);
  // Five arguments lie above the manager, hence -6.
  call_method(L, -6, "sendTextMessage", 5, 0);
  return 0;
}

// Intent(ACTION_SEND) of the type with FLAG_ACTIVITY_NEW_TASK; leaves it.
int push_send(lua_State* L, const std::string& type) {
  push_static(L, "android.content.Intent", "ACTION_SEND");
  construct(L, "android.content.Intent", 1);
  // An absolute index keeps pointing at the intent while the calls below push and pop their
  // arguments; callers get the same index back for their own putExtra calls.
  int intent = lua_gettop(L);
  luax::push(L, type);
  call_method(L, intent, "setType", 1, 0);
  push_static(L, "android.content.Intent", "FLAG_ACTIVITY_NEW_TASK");
  call_method(L, intent, "addFlags", 1, 0);
  return intent;
}

// Starts the intent at index intent through a chooser titled "分享到:".
void start_chooser(lua_State* L, int intent) {
  // A copy is handed to createChooser, so the caller's intent stays at its index. The chooser
  // intent returned on top is the one start_intent starts.
  lua_pushvalue(L, intent);
  lua_pushstring(L, "分享到:");
  call_static(L, "android.content.Intent", "createChooser", 2);
  start_intent(L);
}

int zh_share(lua_State* L) {
  std::string text = luax::to_text(L, 1);
  int intent = push_send(L, "text/plain");
  push_static(L, "android.content.Intent", "EXTRA_SUBJECT");
  lua_pushstring(L, "分享");
  call_method(L, intent, "putExtra", 2, 0);
  push_static(L, "android.content.Intent", "EXTRA_TEXT");
  luax::push(L, text);
  call_method(L, intent, "putExtra", 2, 0);
  start_chooser(L, intent);
  return 0;
}

// 分享文件(path): typed by everything after the first "." of the file name.
int zh_share_file(lua_State* L) {
  std::string path = luax::to_text(L, 1);
  // The folder part is cut off before the dot is looked for, so dots in folder names do not count:
  // "/sdcard/a.b/report.pdf" gives the name "report.pdf" and the extension "pdf". A name without a
  // dot gives an empty extension.
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.find('.');
  std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
  call_static(L, "android.webkit.MimeTypeMap", "getSingleton", 0);
  luax::push(L, ext);
  call_method(L, -2, "getMimeTypeFromExtension", 1);
  std::string type = lua_isnil(L, -1) ? "*/*" : luax::to_text(L, -1);
  lua_pop(L, 2);
  int intent = push_send(L, type);
  push_static(L, "android.content.Intent", "EXTRA_STREAM");
  // The EXTRA_STREAM key is already on the stack, so the URI pushed here becomes the second
  // argument of putExtra.
  push_shared_file_uri(L, path, intent);
  call_method(L, intent, "putExtra", 2, 0);
  start_chooser(L, intent);
  return 0;
}

int view_uri(lua_State* L, const std::string& uri) {
  push_uri_intent(L, "ACTION_VIEW", uri);
  start_intent(L);
  return 0;
}

int zh_qq_chat(lua_State* L) { return view_uri(L, "mqqwpa://im/chat?chat_type=wpa&uin=" + luax::to_text(L, 1)); }

int zh_qq_group(lua_State* L) {
  return view_uri(L, "mqqapi://card/show_pslcard?src_type=internal&version=1&uin=" + luax::to_text(L, 1) +
                         "&card_type=group&source=qrcode");
}

int zh_download(lua_State* L) {
  // The script passes the URL, the public folder and the file name in that order; false leaves the
  // title unset.
  enqueue_download(L, luax::to_text(L, 1), luax::to_text(L, 2), luax::to_text(L, 3), false);
  return 0;
}

// Media playback: ACTION_VIEW of the data with the type. Upvalues: type, whether the argument
// is a local path (handed over as a file the player may read) rather than a URL.
int play(lua_State* L) {
  std::string target = luax::to_text(L, 1);
  push_static(L, "android.content.Intent", "ACTION_VIEW");
  construct(L, "android.content.Intent", 1);
  int intent = lua_gettop(L);
  // Either branch leaves one Uri on top, which becomes the first argument of setDataAndType; the
  // type from upvalue 1 follows it.
  if (lua_toboolean(L, lua_upvalueindex(2))) {
    push_shared_file_uri(L, target, intent);
  } else {
    luax::push(L, target);
    call_static(L, "android.net.Uri", "parse", 1);
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  // Data and type go in with one call because Intent's setData clears the type and setType clears
  // the data.
  call_method(L, intent, "setDataAndType", 2, 0);
  lua_pushvalue(L, intent);
  start_intent(L);
  return 0;
}

// One global backed by wifi_call. With nargs 0 the arg value is still stored as an upvalue but is
// not passed to the method.
struct WifiRow {
  const char* name;
  const char* method;
  int nargs;
  bool arg;
};
const WifiRow kWifi[] = {
    {"开启WIFI", "setWifiEnabled", 1, true},
    {"关闭WIFI", "setWifiEnabled", 1, false},
    {"断开网络", "disconnect", 0, false},
};

struct MediaRow {
  const char* name;
  const char* type;
  bool local;
};
const MediaRow kMedia[] = {
    {"播放本地音乐", "audio/mp3", true},
    {"在线播放音乐", "audio/mp3", false},
    {"播放本地视频", "video/mp4", true},
    {"在线播放视频", "video/mp4", false},
};

// These functions need no upvalues, so the shared define can register them; the Wi-Fi and media
// rows become closures in define_comms.
const Function kFunctions[] = {
    {"判断WiFi是否连接", nullptr, zh_network_up},
    {"发送短信", nullptr, zh_send_sms},
    {"分享", nullptr, zh_share},
    {"分享文件", nullptr, zh_share_file},
    {"QQ聊天", nullptr, zh_qq_chat},
    {"加群", nullptr, zh_qq_group},
    {"系统下载文件", nullptr, zh_download},
};

}  // namespace

void enqueue_download(lua_State* L, const std::string& url, const std::string& folder, const std::string& name,
                      bool titled) {
  // The height is kept so that the receivers and classes left behind by the calls below can be
  // dropped together at the end.
  int top = lua_gettop(L);
  import(L, "android.app.DownloadManager");
  // Request is a nested class read as a field of DownloadManager. Calling it with the parsed Uri
  // constructs the request.
  push_field(L, "DownloadManager", "Request");
  luax::push(L, url);
  call_static(L, "android.net.Uri", "parse", 1);
  lua_call(L, 1, 1);
  int request = lua_gettop(L);
  // The constructor call consumed the class value, so it is fetched again, this time to read its
  // constants.
  push_field(L, "DownloadManager", "Request");
  int cls = lua_gettop(L);
  lua_getfield(L, cls, "NETWORK_MOBILE");
  lua_getfield(L, cls, "NETWORK_WIFI");
  // The network constants are bit flags and are combined with OR: mobile 1 and Wi-Fi 2 give 3,
  // which allows both.
  lua_Integer networks = lua_tointeger(L, -2) | lua_tointeger(L, -1);
  lua_pop(L, 2);
  lua_pushinteger(L, networks);
  call_method(L, request, "setAllowedNetworkTypes", 1, 0);
  luax::push(L, folder);
  luax::push(L, name);
  call_method(L, request, "setDestinationInExternalPublicDir", 2, 0);
  if (titled) {
    luax::push(L, name);
    call_method(L, request, "setTitle", 1, 0);
  }
  // This setting shows the notification while the download runs and keeps it after completion.
  lua_getfield(L, cls, "VISIBILITY_VISIBLE_NOTIFY_COMPLETED");
  call_method(L, request, "setNotificationVisibility", 1, 0);
  push_service(L, "DOWNLOAD_SERVICE");
  lua_pushvalue(L, request);
  call_method(L, -2, "enqueue", 1, 0);
  lua_settop(L, top);
}

void define_comms(lua_State* L) {
  define(L, kFunctions);
  for (const WifiRow& r : kWifi) {
    // The push order fixes the upvalue numbers wifi_call reads: method 1, argument count 2,
    // argument 3. Changing one side means changing the other.
    lua_pushstring(L, r.method);
    lua_pushinteger(L, r.nargs);
    lua_pushboolean(L, r.arg);
    lua_pushcclosure(L, wifi_call, 3);
    lua_setglobal(L, r.name);
  }
  for (const MediaRow& r : kMedia) {
    // play reads the type as upvalue 1 and the local flag as upvalue 2, so this order must hold.
    lua_pushstring(L, r.type);
    lua_pushboolean(L, r.local);
    lua_pushcclosure(L, play, 2);
    lua_setglobal(L, r.name);
  }
}

}  // namespace korvane::modules::luazh
