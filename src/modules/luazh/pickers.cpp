// The folder and file pickers of `luazh`, dialogs over the real folders, and picking an image
// or a video from the gallery. A picker's state is a Lua table shared by its handlers: the
// listed folder, the entries its rows stand for, the path line, the adapter, the callback and
// (file picker) the dialog to hide after a pick.
#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

namespace fs = std::filesystem;

constexpr const char* kParentRow = "../";

// The folder's absolute path without "." or ".." steps, doubled or trailing "/" ("/" stays).
std::string normal_folder(const std::string& path) {
  std::error_code ec;
  fs::path p = path.empty() ? fs::path("/") : fs::path(path);
  if (!p.is_absolute()) p = fs::absolute(p, ec);
  std::string s = p.lexically_normal().string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s.empty() ? "/" : s;
}

std::string child_path(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

std::string parent_folder(const std::string& folder) {
  return normal_folder(fs::path(folder).parent_path().string());
}

struct Listing {
  std::vector<std::string> folders;  // links to folders among them
  std::vector<std::string> files;    // plain files
};

// The folder's entries, each kind in ascending byte order; empty when it cannot be read.
Listing list_folder(const std::string& folder, bool with_files) {
  Listing out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    std::string name = it->path().filename().string();
    if (it->is_directory(kind_ec))
      out.folders.push_back(std::move(name));
    else if (with_files && it->is_regular_file(kind_ec))
      out.files.push_back(std::move(name));
  }
  std::sort(out.folders.begin(), out.folders.end());
  std::sort(out.files.begin(), out.files.end());
  return out;
}

bool state_flag(lua_State* L, int state, const char* key) {
  lua_getfield(L, state, key);
  bool b = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return b;
}

std::string state_text(lua_State* L, int state, const char* key) {
  lua_getfield(L, state, key);
  std::string s = luax::to_text(L, -1);
  lua_pop(L, 1);
  return s;
}

void add_row(lua_State* L, int adapter, const std::string& text) {
  luax::push(L, text);
  call_method(L, adapter, "add", 1, 0);
}

// Lists folder in the picker: the path line, the rows, and the entries they stand for.
void show_folder(lua_State* L, int state, const std::string& folder) {
  state = lua_absindex(L, state);
  bool with_files = state_flag(L, state, "files");
  Listing listing = list_folder(folder, with_files);
  luax::push(L, folder);
  lua_setfield(L, state, "folder");
  lua_getfield(L, state, "text");
  luax::push(L, folder);
  call_method(L, -2, "setText", 1, 0);
  lua_pop(L, 1);
  lua_getfield(L, state, "adapter");
  int adapter = lua_gettop(L);
  call_method(L, adapter, "clear", 0, 0);
  if (folder != "/") add_row(L, adapter, kParentRow);
  lua_createtable(L, static_cast<int>(listing.folders.size() + listing.files.size()), 0);
  lua_Integer n = 0;
  for (const std::string& name : listing.folders) {
    add_row(L, adapter, name + "/");
    luax::push(L, name);
    lua_rawseti(L, -2, ++n);
  }
  lua_pushinteger(L, n);
  lua_setfield(L, state, "folder_count");
  for (const std::string& name : listing.files) {
    add_row(L, adapter, name);
    luax::push(L, name);
    lua_rawseti(L, -2, ++n);
  }
  lua_setfield(L, state, "entries");
  call_method(L, adapter, "notifyDataSetChanged", 0, 0);
  lua_pop(L, 1);
}

// The list's item click (parent, view, position, id): the parent row, a folder, or a file.
int row_click(lua_State* L) {
  int state = lua_upvalueindex(1);
  lua_Integer pos = luaL_checkinteger(L, 3);
  std::string folder = state_text(L, state, "folder");
  lua_Integer first = folder == "/" ? 0 : 1;
  if (first == 1 && pos == 0) {
    show_folder(L, state, parent_folder(folder));
    return 0;
  }
  lua_Integer index = pos - first + 1;  // in entries
  lua_getfield(L, state, "entries");
  lua_rawgeti(L, -1, index);
  if (lua_isnil(L, -1)) return 0;
  std::string name = luax::to_text(L, -1);
  lua_getfield(L, state, "folder_count");
  bool is_folder = index <= lua_tointeger(L, -1);
  std::string path = child_path(folder, name);
  if (is_folder) {
    show_folder(L, state, path);
    return 0;
  }
  lua_getfield(L, state, "dialog");
  int dialog = lua_gettop(L);
  lua_getfield(L, state, "callback");
  if (!lua_isnil(L, -1)) {
    luax::push(L, path);
    lua_call(L, 1, 0);
  } else {
    lua_pop(L, 1);
  }
  if (!lua_isnil(L, dialog)) call_method(L, dialog, "hide", 0, 0);
  return 0;
}

// The folder picker's "确定" (dialog, which): the callback with the path line's text.
int confirm_click(lua_State* L) {
  int state = lua_upvalueindex(1);
  lua_getfield(L, state, "callback");
  if (lua_isnil(L, -1)) return 0;
  lua_getfield(L, state, "text");
  call_method(L, -1, "getText", 0);
  std::string text = luax::to_text(L, -1);
  lua_pop(L, 2);
  luax::push(L, text);
  lua_call(L, 1, 0);
  return 0;
}

// Builds the picker's content (the path line above a fast-scrolling list) into the state
// table on top, and pushes the content view.
void push_picker_view(lua_State* L, int state) {
  import(L, "android.widget.LinearLayout");
  import(L, "android.widget.TextView");
  import(L, "android.widget.ListView");
  import(L, "android.widget.ArrayAdapter");
  push_activity(L);
  construct_named(L, "LinearLayout", 1);
  int layout = lua_gettop(L);
  lua_pushinteger(L, integer_field(L, "LinearLayout", "VERTICAL"));
  call_method(L, layout, "setOrientation", 1, 0);
  push_activity(L);
  construct_named(L, "TextView", 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, state, "text");
  call_method(L, layout, "addView", 1, 0);
  push_activity(L);
  construct_named(L, "ListView", 1);
  int list = lua_gettop(L);
  lua_pushboolean(L, 1);
  call_method(L, list, "setFastScrollEnabled", 1, 0);
  push_activity(L);
  push_name(L, "android");
  lua_getfield(L, -1, "R");
  lua_getfield(L, -1, "layout");
  lua_getfield(L, -1, "simple_list_item_1");
  lua_replace(L, -4);
  lua_pop(L, 2);
  construct_named(L, "ArrayAdapter", 2);
  lua_pushvalue(L, -1);
  lua_setfield(L, state, "adapter");
  call_method(L, list, "setAdapter", 1, 0);
  lua_pushvalue(L, state);
  lua_pushcclosure(L, row_click, 1);
  call_method(L, list, "setOnItemClickListener", 1, 0);
  call_method(L, layout, "addView", 1, 0);  // the list
}

// Opens a picker on the start folder (argument 1) with the callback (argument 2).
void open_picker(lua_State* L, bool files) {
  lua_settop(L, 2);
  luaL_checkany(L, 1);
  std::string start = normal_folder(luaL_tolstring(L, 1, nullptr));
  lua_pop(L, 1);
  lua_newtable(L);
  int state = lua_gettop(L);
  lua_pushboolean(L, files);
  lua_setfield(L, state, "files");
  lua_pushvalue(L, 2);
  lua_setfield(L, state, "callback");
  push_picker_view(L, state);
  int view = lua_gettop(L);
  show_folder(L, state, start);
  import(L, "android.app.AlertDialog");
  push_field(L, "AlertDialog", "Builder");
  push_activity(L);
  lua_call(L, 1, 1);
  int builder = lua_gettop(L);
  lua_pushstring(L, files ? "选择文件" : "选择路径");
  call_method(L, builder, "setTitle", 1, 0);
  lua_pushvalue(L, view);
  call_method(L, builder, "setView", 1, 0);
  if (!files) {
    lua_pushstring(L, "确定");
    lua_pushvalue(L, state);
    lua_pushcclosure(L, confirm_click, 1);
    call_method(L, builder, "setPositiveButton", 2, 0);
    lua_pushstring(L, "取消");
    lua_pushnil(L);
    call_method(L, builder, "setNegativeButton", 2, 0);
  }
  call_method(L, builder, "show", 0, 1);
  lua_setfield(L, state, "dialog");
}

int zh_pick_folder(lua_State* L) {
  open_picker(L, false);
  return 0;
}

int zh_pick_file(lua_State* L) {
  open_picker(L, true);
  return 0;
}

// The page's onActivityResult(request, result, data) after a gallery pick: the callback
// (upvalue 1) with the file path of the picked row.
int gallery_result(lua_State* L) {
  lua_settop(L, 3);
  if (lua_isnil(L, 3)) return 0;
  call_method(L, 3, "getData", 0);
  int uri = lua_gettop(L);
  if (lua_isnil(L, uri)) return 0;  // no content address: nothing to look up
  call_activity(L, "getContentResolver", 0, 1);
  lua_pushvalue(L, uri);
  for (int i = 0; i < 4; ++i) lua_pushnil(L);
  call_method(L, -6, "query", 5);
  int cursor = lua_gettop(L);
  if (lua_isnil(L, cursor)) return 0;
  call_method(L, cursor, "moveToFirst", 0);
  bool has_row = lua_toboolean(L, -1);
  lua_pop(L, 1);
  if (!has_row) {
    call_method(L, cursor, "close", 0, 0);
    return 0;
  }
  import(L, "android.provider.MediaStore");
  push_field(L, "MediaStore", "Images");
  lua_getfield(L, -1, "ImageColumns");
  lua_getfield(L, -1, "DATA");
  lua_replace(L, -3);
  lua_pop(L, 1);
  call_method(L, cursor, "getColumnIndex", 1);
  call_method(L, cursor, "getString", 1);
  std::string path = luax::to_text(L, -1);
  call_method(L, cursor, "close", 0, 0);
  if (lua_isnil(L, lua_upvalueindex(1))) return 0;
  lua_pushvalue(L, lua_upvalueindex(1));
  luax::push(L, path);
  lua_call(L, 1, 0);
  return 0;
}

void pick_from_gallery(lua_State* L, const char* type) {
  lua_settop(L, 1);
  int intent = push_action_intent(L, "ACTION_PICK");
  lua_pushstring(L, type);
  call_method(L, intent, "setType", 1, 0);
  lua_pushinteger(L, 1);
  call_activity(L, "startActivityForResult", 2, 0);
  lua_pushvalue(L, 1);
  lua_pushcclosure(L, gallery_result, 1);
  lua_setglobal(L, "onActivityResult");
}

int zh_gallery_image(lua_State* L) {
  pick_from_gallery(L, "image/*");
  return 0;
}

int zh_gallery_video(lua_State* L) {
  pick_from_gallery(L, "video/*");
  return 0;
}

const Function kFunctions[] = {
    {"选择路径", nullptr, zh_pick_folder},
    {"选择文件", nullptr, zh_pick_file},
    {"调用图库", nullptr, zh_gallery_image},
    {"调用图库选择视频", nullptr, zh_gallery_video},
};

}  // namespace

void define_pickers(lua_State* L) { define(L, kFunctions); }

}  // namespace korvane::modules::luazh
