// File operations of `luazh` on real files. The rows that ask a java.io.File one question
// are one table; reading, writing and rewriting work on the files directly.
#include <iconv.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "engines/zip/zip_archive.hpp"
#include "luax/luax.hpp"
#include "modules/luazh/luazh.hpp"
#include "modules/script_calls.hpp"

namespace korvane::modules::luazh {
namespace {

namespace fs = std::filesystem;

struct FileQuestion {
  const char* name;
  const char* method;
};

const FileQuestion kQuestions[] = {
    {"创建文件", "createNewFile"},   {"创建文件夹", "mkdir"},      {"创建多级文件夹", "mkdirs"},
    {"文件是否存在", "exists"},      {"文件修改时间", "lastModified"},
};

// Pushes File(tostring(path at idx)), importing java.io.File as the device's library does.
void push_file(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  import(L, "java.io.File");
  luaL_tolstring(L, idx, nullptr);
  construct_named(L, "File", 1);
}

int ask_file(lua_State* L) {
  const auto& row = *static_cast<const FileQuestion*>(lua_touserdata(L, lua_upvalueindex(1)));
  luaL_checkany(L, 1);
  push_file(L, 1);
  call_method(L, -1, row.method, 0);
  return 1;
}

int zh_move(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  push_file(L, 1);
  int src = lua_gettop(L);
  push_file(L, 2);
  call_method(L, src, "renameTo", 1);
  return 1;
}

bool read_whole(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return false;
  *out = ss.str();
  return true;
}

int zh_write(lua_State* L) {
  std::string path = luax::check_path(L, 1);
  std::string_view content = luax::check_view(L, 2);
  std::error_code ec;
  fs::path parent = fs::path(path).parent_path();
  if (!fs::exists(path, ec) && !parent.empty() && !fs::is_directory(parent, ec)) fs::create_directories(parent, ec);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    lua_pushboolean(L, 0);
    return 1;
  }
  std::fwrite(content.data(), 1, content.size(), f);
  std::fclose(f);
  lua_pushboolean(L, 1);
  return 1;
}

int zh_read(lua_State* L) {
  std::string path = luax::check_path(L, 1);
  std::string data;
  if (!read_whole(path, &data)) {
    lua_pushnil(L);
    return 1;
  }
  luax::push(L, data);
  return 1;
}

// os.remove of the interpreter: true, or nil, the message and the error number.
int zh_remove(lua_State* L) {
  lua_settop(L, 1);
  if (lua_type(L, 1) == LUA_TSTRING) luax::check_path(L, 1);  // os.remove would cut the path there
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, "os");
  lua_getfield(L, -1, "remove");
  int base = lua_gettop(L) - 1;
  lua_pushvalue(L, 1);
  lua_call(L, 1, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// The text after the last "/" that has a character before it and one after it.
int zh_file_name(lua_State* L) {
  std::string_view p = luax::check_view(L, 1);
  for (size_t i = p.size(); i-- > 0;) {
    if (p[i] == '/' && i > 0 && i + 1 < p.size()) {
      luax::push(L, p.substr(i + 1));
      return 1;
    }
  }
  luax::push(L, p);
  return 1;
}

int zh_parent(lua_State* L) {
  luaL_checkany(L, 1);
  push_file(L, 1);
  call_method(L, -1, "getParentFile", 0);
  return 1;
}

int zh_script_dir(lua_State* L) {
  call_activity(L, "getScriptDir", 0, 1);
  return 1;
}

// Rewrites the file with the pattern replaced. The new content is made first and written
// through a temporary file renamed over the original, so a bad pattern or a failed write
// leaves the file as it was.
int zh_rewrite(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  std::string path = luaL_tolstring(L, 1, nullptr);
  std::string data;
  if (!read_whole(path, &data)) {
    lua_pushboolean(L, 0);
    return 1;
  }
  push_string_library(L);
  lua_getfield(L, -1, "gsub");
  luax::push(L, data);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  lua_call(L, 3, 1);
  std::string_view out = luax::to_view(L, -1);
  std::string tmp = path + ".tmp-" + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  bool ok = f != nullptr;
  if (f) {
    ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
  }
  std::error_code ec;
  if (ok) {
    fs::permissions(tmp, fs::status(path, ec).permissions(), ec);
    ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  }
  if (!ok) fs::remove(tmp, ec);
  lua_pushboolean(L, ok);
  return 1;
}

[[noreturn]] void raise_zip(lua_State* L, const Status& st) { luax::raise_at_caller(L, "java.io.IOException: " + st.message()); }

// The text tostring gives for the path at arg (a java.io.File gives its path); one holding a
// zero byte raises, as luax::check_path does.
std::string path_text(lua_State* L, int arg) {
  std::string text = luax::to_text(L, arg);
  if (text.find('\0') != std::string::npos) luaL_argerror(L, arg, "path contains a zero byte");
  return text;
}

int zh_unzip(lua_State* L) {
  std::string zip_path = path_text(L, 1);
  std::string target = path_text(L, 2);
  Status st = zip::extract(zip_path, target);
  if (!st.ok()) raise_zip(L, st);
  return 0;
}

// The bytes in charset as UTF-8; false when the character set is unknown or a byte
// sequence is not of it.
bool to_utf8(const std::string& charset, std::string* data) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string out(data->size() * 4 + 16, '\0');
  char* in = data->data();
  size_t in_left = data->size();
  char* dst = out.data();
  size_t out_left = out.size();
  bool ok = iconv(cd, &in, &in_left, &dst, &out_left) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!ok) return false;
  out.resize(out.size() - out_left);
  *data = std::move(out);
  return true;
}

// One text entry of the archive in the character set (default UTF-8), its lines joined
// with "\n" (the last line gets none).
int zh_zip_entry(lua_State* L) {
  lua_settop(L, 3);
  std::string zip_path = path_text(L, 1);
  std::string name = path_text(L, 2);
  std::string charset = luaL_optstring(L, 3, "utf-8");
  std::string data;
  bool found = false;
  Status st = zip::read_entry(zip_path, name, &data, &found);
  if (!st.ok()) raise_zip(L, st);
  std::string lower;
  for (char c : charset) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower != "utf-8" && lower != "utf8" && !to_utf8(charset, &data))
    luax::raise_at_caller(L, "java.io.UnsupportedEncodingException: " + charset);
  std::string out;
  out.reserve(data.size());
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r') {
      if (i + 1 < data.size() && data[i + 1] == '\n') ++i;
      c = '\n';
    }
    out.push_back(c);
  }
  if (!out.empty() && out.back() == '\n') out.pop_back();
  luax::push(L, out);
  return 1;
}

const Function kFunctions[] = {
    {"移动文件", nullptr, zh_move},
    {"写入文件", nullptr, zh_write},
    {"读取文件", nullptr, zh_read},
    {"删除文件", nullptr, zh_remove},
    {"取文件名", nullptr, zh_file_name},
    {"获取文件的父文件夹", nullptr, zh_parent},
    {"获取Lua文件的执行路径", nullptr, zh_script_dir},
    {"替换文件字符串", nullptr, zh_rewrite},
    {"解压zip", nullptr, zh_unzip},
    {"读取zip包内文件的内容", nullptr, zh_zip_entry},
};

}  // namespace

void define_files(lua_State* L) {
  for (const FileQuestion& row : kQuestions) {
    lua_pushlightuserdata(L, const_cast<FileQuestion*>(&row));
    lua_pushcclosure(L, ask_file, 1);
    lua_setglobal(L, row.name);
  }
  define(L, kFunctions);
}

}  // namespace korvane::modules::luazh
