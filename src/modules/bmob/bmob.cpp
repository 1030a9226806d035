// The `bmob` module: a REST client of the cloud backend. Every operation builds one request
// (the client's headers, a path under the base address, a JSON or file body), starts it in the
// host's HTTP facility and returns at once; the callback later gets the status (-1 when no
// response came) and the body, decoded from JSON for statuses 200 to 399. The module table is
// the default client; any table with the fields id, key and token (and url) serves as one.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "host/http_facility.hpp"
#include "host/worker.hpp"
#include "luax/json.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/bmob/percent.hpp"

namespace korvane::modules {
namespace {

constexpr char kDefaultUrl[] = "https://api2.bmob.cn";
const int kModule = lua_upvalueindex(1);
constexpr int kClient = 1;

std::string text_of(lua_State* L, int idx) { return luax::to_text(L, idx); }

// A text argument: strings, and numbers in their text form.
std::string check_text(lua_State* L, int arg) { return std::string(luax::check_view(L, arg)); }

// The callback at arg, which must be the last argument.
int check_callback(lua_State* L, int arg) {
  luaL_checktype(L, arg, LUA_TFUNCTION);
  return arg;
}

// The base address: the client's own url when it has one, else the module's.
std::string base_url(lua_State* L) {
  luax::StackGuard guard(L);
  if (lua_getfield(L, kClient, "url") == LUA_TSTRING) return std::string(luax::to_view(L, -1));
  if (lua_getfield(L, kModule, "url") == LUA_TSTRING) return std::string(luax::to_view(L, -1));
  return kDefaultUrl;
}

// The client's headers; one whose field is nil is left out.
std::vector<std::pair<std::string, std::string>> client_headers(lua_State* L) {
  static const std::pair<const char*, const char*> kFields[] = {
      {"X-Bmob-Application-Id", "id"},
      {"X-Bmob-REST-API-Key", "key"},
      {"X-Bmob-Session-Token", "token"},
  };
  std::vector<std::pair<std::string, std::string>> h;
  for (const auto& [name, field] : kFields) {
    lua_getfield(L, kClient, field);
    if (!lua_isnil(L, -1)) h.emplace_back(name, text_of(L, -1));
    lua_pop(L, 1);
  }
  h.emplace_back("Content-Type", "application/json");
  return h;
}

// The body of data at arg: a table as its JSON text, anything else as its text form.
std::string body_of(lua_State* L, int arg) {
  if (!lua_istable(L, arg)) return text_of(L, arg);
  std::string out;
  Status st = luax::encode_json(L, arg, &out);
  if (!st.ok()) luaL_argerror(L, arg, st.message().c_str());
  return out;
}

enum class Kind { kPlain, kLogin };

// Completion: decode the body of a success status, keep a login's session token, then call
// the callback under protection; its errors are reported as the run's uncaught errors.
void complete(lua_State* L, int client_ref, int callback_ref, Kind kind, host::FacilityReply reply) {
  luax::StackGuard guard(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, client_ref);
  int client = lua_gettop(L);
  luaL_unref(L, LUA_REGISTRYINDEX, client_ref);
  lua_pushcfunction(L, luax::traceback_handler);
  int handler = lua_gettop(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, callback_ref);
  luaL_unref(L, LUA_REGISTRYINDEX, callback_ref);
  lua_pushinteger(L, reply.code);
  bool decoded = false;
  if (reply.code != -1 && reply.code >= 200 && reply.code < 400)
    decoded = luax::decode_json(L, reply.body).ok();
  // A success whose body is no JSON still reaches the callback, with the text as it came.
  if (!decoded) luax::push(L, reply.body);
  if (decoded && kind == Kind::kLogin && lua_istable(L, -1)) {
    lua_getfield(L, -1, "sessionToken");
    if (!lua_isnil(L, -1)) lua_setfield(L, client, "token");
    else lua_pop(L, 1);
  }
  if (lua_pcall(L, 2, 0, handler) != LUA_OK)
    host::report_error("bmob callback", lua_tostring(L, -1) ? lua_tostring(L, -1) : "(error object)");
}

// Starts the request for the client at index 1 with the callback at cb_arg.
void start(lua_State* L, std::string method, const std::string& path, int cb_arg,
           std::string body = {}, std::string body_file = {}, Kind kind = Kind::kPlain) {
  host::FacilityRequest req;
  req.method = std::move(method);
  req.url = base_url(L) + path;
  req.headers = client_headers(L);
  req.body = std::move(body);
  req.body_file = std::move(body_file);
  lua_pushvalue(L, kClient);
  int client_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, cb_arg);
  int callback_ref = luaL_ref(L, LUA_REGISTRYINDEX);
  Status st = host::start_http_request(
      L, std::move(req), [client_ref, callback_ref, kind](lua_State* S, host::FacilityReply r) {
        complete(S, client_ref, callback_ref, kind, std::move(r));
      });
  if (!st.ok()) {
    luaL_unref(L, LUA_REGISTRYINDEX, client_ref);
    luaL_unref(L, LUA_REGISTRYINDEX, callback_ref);
    luax::raise_at_caller(L, st);
  }
}

void check_client(lua_State* L) {
  if (!lua_istable(L, kClient))
    luaL_argerror(L, kClient, "client table expected (call operations as bmob:name(...))");
}

std::string classes_path(lua_State* L, int table_arg, int id_arg = 0) {
  std::string p = "/1/classes/" + check_text(L, table_arg);
  if (id_arg) p += "/" + check_text(L, id_arg);
  return p;
}

// new(client, id, key) -> client
int bmob_new(lua_State* L) {
  check_client(L);
  lua_settop(L, 3);
  lua_pushvalue(L, 2);
  lua_setfield(L, kClient, "id");
  lua_pushvalue(L, 3);
  lua_setfield(L, kClient, "key");
  lua_settop(L, 1);
  return 1;
}

// query(client, segment..., [params], callback)
int bmob_query(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, std::max(lua_gettop(L), 2));
  int last_segment = cb - 1;
  int params = 0;
  if (cb > 2 && lua_istable(L, cb - 1)) params = last_segment--;
  std::string path = "/1/classes/";
  for (int i = 2; i <= last_segment; ++i) {
    if (i > 2) path += "/";
    path += text_of(L, i);
  }
  path += "?";
  if (params) {
    std::vector<std::pair<std::string, std::string>> entries;
    lua_pushnil(L);
    while (lua_next(L, params) != 0) {
      std::string value = lua_istable(L, -1) ? body_of(L, lua_gettop(L)) : text_of(L, -1);
      entries.emplace_back(text_of(L, -2), percent_encode(value));
      lua_pop(L, 1);
    }
    std::sort(entries.begin(), entries.end());
    for (size_t i = 0; i < entries.size(); ++i)
      path += (i ? "&" : "") + entries[i].first + "=" + entries[i].second;
  }
  start(L, "GET", path, cb);
  return 0;
}

// insert(client, table, data, callback)
int bmob_insert(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 4);
  start(L, "POST", classes_path(L, 2), cb, body_of(L, 3));
  return 0;
}

// update(client, table, objectId, data, callback)
int bmob_update(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 5);
  start(L, "PUT", classes_path(L, 2, 3), cb, body_of(L, 4));
  return 0;
}

// increment(client, table, objectId, field, amount, callback)
int bmob_increment(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 6);
  std::string field = check_text(L, 4);
  luaL_checknumber(L, 5);
  lua_createtable(L, 0, 1);
  lua_createtable(L, 0, 2);
  lua_pushliteral(L, "Increment");
  lua_setfield(L, -2, "__op");
  lua_pushvalue(L, 5);
  lua_setfield(L, -2, "amount");
  lua_setfield(L, -2, field.c_str());  /* {field = {__op = "Increment", amount = amount}} */
  std::string body = body_of(L, lua_gettop(L));
  start(L, "PUT", classes_path(L, 2, 3), cb, std::move(body));
  return 0;
}

// delete(client, table, objectId, callback)
int bmob_delete(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 4);
  start(L, "DELETE", classes_path(L, 2, 3), cb);
  return 0;
}

// upload(client, path, callback): the file's bytes, named by its last path component.
int bmob_upload(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 3);
  std::string file = check_text(L, 2);
  std::string name = file.substr(file.find_last_of('/') + 1);
  start(L, "POST", "/2/files/" + name, cb, {}, file);
  return 0;
}

// remove(client, reference, callback)
int bmob_remove(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 3);
  start(L, "DELETE", "/2/files/" + check_text(L, 2), cb);
  return 0;
}

// sign(client, username, password, email, callback)
int bmob_sign(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 5);
  lua_createtable(L, 0, 3);
  const char* kMembers[] = {"username", "password", "email"};
  for (int i = 0; i < 3; ++i) {
    lua_pushvalue(L, 2 + i);
    lua_setfield(L, -2, kMembers[i]);
  }
  std::string body = body_of(L, lua_gettop(L));
  start(L, "POST", "/1/users", cb, std::move(body));
  return 0;
}

// login(client, username, password, callback): a success keeps the session token.
int bmob_login(lua_State* L) {
  check_client(L);
  int cb = check_callback(L, 4);
  std::string path = "/1/login/?username=" + percent_encode(check_text(L, 2)) +
                     "&password=" + percent_encode(check_text(L, 3));
  start(L, "GET", path, cb, {}, {}, Kind::kLogin);
  return 0;
}

const luaL_Reg kFunctions[] = {
    {"new", bmob_new},           {"query", bmob_query},   {"insert", bmob_insert},
    {"update", bmob_update},     {"increment", bmob_increment}, {"delete", bmob_delete},
    {"upload", bmob_upload},     {"remove", bmob_remove}, {"sign", bmob_sign},
    {"login", bmob_login},       {nullptr, nullptr},
};

int luaopen_bmob(lua_State* L) {
  lua_createtable(L, 0, 12);
  lua_pushvalue(L, -1);
  luaL_setfuncs(L, kFunctions, 1); /* every function sees the module table as upvalue 1 */
  lua_pushstring(L, kDefaultUrl);
  lua_setfield(L, -2, "url");
  lua_pushvalue(L, -1);
  lua_setglobal(L, "bmob");
  return 1;
}

}  // namespace

KORVANE_MODULE("bmob", luaopen_bmob);

}  // namespace korvane::modules
