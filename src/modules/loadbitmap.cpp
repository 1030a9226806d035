// The module `loadbitmap`: its value is loadbitmap(path), which gives a platform bitmap of a
// project image, a file or an address through the runtime's bitmap loader.
#include <string>

#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/layout_values.hpp"
#include "platform/runtime_widgets.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// True when path ends with a dot followed by three or four letters.
bool has_extension(const std::string& path) {
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  for (size_t n : {size_t{3}, size_t{4}}) {
    if (path.size() < n + 1 || path[path.size() - n - 1] != '.') continue;
    bool all = true;
    for (size_t i = path.size() - n; i < path.size(); ++i) all = all && letter(path[i]);
    if (all) return true;
  }
  return false;
}

// Calls BitmapLoader.<method>(context, path) and leaves the bitmap on the stack.
void call_loader(lua_State* L, const char* method, const std::string& path) {
  bl::push_class(L, bl::bind_class(L, "com.vintra.BitmapLoader"));
  lua_getfield(L, -1, method);
  lua_remove(L, -2);
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  luax::push(L, path);
  lua_call(L, 2, 1);
}

int luaopen_loadbitmap(lua_State* L) {
  bl::bind_class(L, "com.vintra.BitmapLoader");
  lua_pushcfunction(L, loadbitmap);
  return 1;
}

}  // namespace

std::optional<std::string> project_image_path(lua_State* L, const std::string& name) {
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref context = bl::to_object(L, -1);
  lua_pop(L, 1);
  if (!context) return std::nullopt;
  const bridge::Field* f = context->java_class()->field("loader");
  if (f == nullptr) return std::nullopt;
  try {
    bridge::Ref loader = f->get(context).object_or_null();
    if (!loader) return std::nullopt;
    bridge::Value path = bridge::call(loader, "getImagePath", {bridge::Value(name)});
    if (path.kind() == bridge::Value::Kind::kString) return path.as_string();
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

int loadbitmap(lua_State* L) {
  std::string path(luax::check_view(L, 1));
  bool address = platform::is_address(path);
  if (!address && !has_extension(path)) path += ".png";
  if (address) {
    call_loader(L, "getHttpBitmap", path);
  } else if (path.empty() || path[0] != '/') {
    std::optional<std::string> resolved = project_image_path(L, path);
    call_loader(L, "getLocalBitmap", resolved ? *resolved : path);
  } else {
    call_loader(L, "getLocalBitmap", path);
  }
  return 1;
}

KORVANE_MODULE("loadbitmap", luaopen_loadbitmap);

}  // namespace korvane::modules
