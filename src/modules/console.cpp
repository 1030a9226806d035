// Module `console` (also the global `console`): re-indenting of script text and compiling of
// scripts and layout files to bytecode files.
//   console.format(text)    -> text re-indented; prints "操作完成,耗时:" and the processor time
//   console.build(path)     -> path .. "c" | nil, message | nothing when path is absent
//   console.build_aly(path) -> path .. "c" | nil, message | nothing when path is absent
// A layout file holds one layout table; it is compiled as the chunk
//   "local layout=" <file content> "\n" "return layout"
// so compiler messages carry the file's own line numbers.
#include "modules/console.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <new>
#include <vector>

#include "engines/reindent/reindenter.hpp"
#include "host/chunk_loader.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::modules {
namespace {

constexpr char kLayoutPrefix[] = "local layout=";
constexpr char kLayoutSuffix[] = "\nreturn layout";
constexpr char kDumpFailed[] = "unable to dump given function";
constexpr char kZeroInPath[] = "bad path (contains a zero byte)";
constexpr char kNoMemory[] = "not enough memory";

BuildOutcome failure(std::string msg) { return {false, std::move(msg)}; }

// The message io.open gives for a failed file operation: "path: reason".
std::string file_error(const std::string& path, int err) {
  return path + ": " + std::strerror(err);
}

int append_to_string(lua_State*, const void* p, size_t n, void* ud) {
  try {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  } catch (const std::exception&) {
    return 1;
  }
}

// Writes bytes to path (created or truncated). A file left incomplete by a failed write is
// removed, so no truncated bytecode stays behind.
BuildOutcome write_file(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return failure(file_error(path, errno));
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  int err = written ? 0 : errno;
  if (std::fclose(f) != 0 && written) {
    written = false;
    err = errno;
  }
  if (!written) {
    std::remove(path.c_str());
    return failure(file_error(path, err));
  }
  return {true, path};
}

// Dumps the function on top of the stack, stripped of debug information, to path + "c".
BuildOutcome dump_beside(lua_State* L, const std::string& path) {
  std::string out_path = path + "c";
  std::string bytes;
  if (lua_dump(L, append_to_string, &bytes, 1) != 0) {
    std::remove(out_path.c_str());
    return failure(kDumpFailed);
  }
  return write_file(out_path, bytes);
}

// Reads the whole file at path into *content; on failure returns io.open's message.
bool read_file(const std::string& path, std::string* content, std::string* msg) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *msg = file_error(path, errno);
    return false;
  }
  char buf[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content->append(buf, n);
  bool ok = std::ferror(f) == 0;
  if (!ok) *msg = file_error(path, errno);
  std::fclose(f);
  return ok;
}

// How the interpreter shows a chunk name in messages ("[string \"...\"]").
std::string chunk_display(lua_State* L, const std::string& name) {
  luax::StackGuard guard(L);
  if (luaL_loadbufferx(L, "", 0, name.c_str(), "t") != LUA_OK) return "";
  lua_Debug ar;
  lua_getinfo(L, ">S", &ar);  // pops the function
  return ar.short_src;
}

BuildOutcome compile_layout(lua_State* L, const std::string& path) {
  std::string chunk = kLayoutPrefix;
  std::string msg;
  if (!read_file(path, &chunk, &msg)) return failure(msg);
  chunk += kLayoutSuffix;
  std::string name = layout_chunk_name(path);
  if (host::load_chunk(L, chunk, name.c_str(), nullptr) != LUA_OK) {
    msg = luax::to_view(L, -1);
    std::string display = chunk_display(L, name);
    if (!display.empty() && msg.compare(0, display.size(), display) == 0)
      msg.replace(0, display.size(), path);
    return failure(msg);
  }
  return dump_beside(L, path);
}

BuildOutcome compile_script(lua_State* L, const std::string& path) {
  if (host::load_file(L, path.c_str(), nullptr) != LUA_OK)
    return failure(std::string(luax::to_view(L, -1)));
  return dump_beside(L, path);
}

// Runs a compile operation with the checks and the exception boundary they share.
BuildOutcome guarded(BuildOutcome (*op)(lua_State*, const std::string&), lua_State* L,
                     const std::string& path) {
  if (path.find('\0') != std::string::npos) return failure(kZeroInPath);
  luax::StackGuard guard(L);
  try {
    return op(L, path);
  } catch (const std::bad_alloc&) {
    return failure(kNoMemory);
  } catch (const std::exception& e) {
    return failure(e.what());
  }
}

}  // namespace

std::string layout_chunk_name(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    if (slash > start) parts.push_back(path.substr(start, slash - start));
    start = slash + 1;
  }
  if (parts.empty()) return std::string(path);
  if (parts.size() == 1) return std::string(parts.back());
  std::string name(parts[parts.size() - 2]);
  name += '/';
  name += parts.back();
  return name;
}

BuildOutcome build_script(lua_State* L, const std::string& path) {
  return guarded(compile_script, L, path);
}

BuildOutcome build_layout(lua_State* L, const std::string& path) {
  return guarded(compile_layout, L, path);
}

}  // namespace korvane::modules

namespace {

using korvane::modules::BuildOutcome;

lua_Number processor_seconds() {
  return static_cast<lua_Number>(std::clock()) / static_cast<lua_Number>(CLOCKS_PER_SEC);
}

// print("操作完成,耗时:" .. seconds), through the global print that scripts may replace.
void print_elapsed(lua_State* L, lua_Number seconds) {
  lua_getglobal(L, "print");
  lua_pushliteral(L, "操作完成,耗时:");
  lua_pushnumber(L, seconds);
  lua_concat(L, 2);
  lua_call(L, 1, 0);
}

int push_outcome(lua_State* L, const BuildOutcome& r) {
  if (r.ok) {
    korvane::luax::push(L, r.text);
    return 1;
  }
  lua_pushnil(L);
  korvane::luax::push(L, r.text);
  return 2;
}

// Collects the re-indented text in memory that is not filled before it is written; the text
// is then copied into the interpreter once.
class HeapSink : public korvane::reindent::Sink {
 public:
  explicit HeapSink(size_t expected) : expected_(expected) {}
  ~HeapSink() override { std::free(data_); }
  HeapSink(const HeapSink&) = delete;
  HeapSink& operator=(const HeapSink&) = delete;

  korvane::Status next(char* used_end, size_t need, char** begin, char** end) override {
    size_t used = used_end == nullptr ? 0 : static_cast<size_t>(used_end - data_);
    size_t size = capacity_ * 2 > expected_ ? capacity_ * 2 : expected_;
    if (size < used + need) size = used + need;
    char* grown = static_cast<char*>(std::realloc(data_, size));
    if (grown == nullptr) return korvane::Status::InvalidArgument("not enough memory");
    data_ = grown;
    capacity_ = size;
    *begin = data_ + used;
    *end = data_ + capacity_;
    return korvane::Status::Ok();
  }
  korvane::Status finish(char* used_end) override {
    size_ = used_end == nullptr ? 0 : static_cast<size_t>(used_end - data_);
    return korvane::Status::Ok();
  }
  std::string_view text() const { return {data_, size_}; }

 private:
  size_t expected_;
  char* data_ = nullptr;
  size_t capacity_ = 0;
  size_t size_ = 0;
};

korvane::Status format_text(std::string_view text, HeapSink* sink) {
  korvane::reindent::Reindenter reindenter(sink);
  korvane::Status st = reindenter.feed(text);
  return st.ok() ? reindenter.finish() : st;
}

int console_format(lua_State* L) {
  std::string_view text = korvane::luax::check_view(L, 1);
  lua_Number start = processor_seconds();
  korvane::Status st;
  {
    HeapSink sink(text.size() + text.size() / 8 + 256);
    st = format_text(text, &sink);
    if (st.ok()) lua_pushlstring(L, sink.text().data(), sink.text().size());
  }
  if (!st.ok()) korvane::luax::raise_status(L, st);
  print_elapsed(L, processor_seconds() - start);
  return 1;
}

int console_build(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return 0;
  std::string path(korvane::luax::check_view(L, 1));
  return push_outcome(L, korvane::modules::build_script(L, path));
}

int console_build_aly(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return 0;
  std::string path(korvane::luax::check_view(L, 1));
  return push_outcome(L, korvane::modules::build_layout(L, path));
}

const luaL_Reg kConsoleFuncs[] = {
    {"format", console_format},
    {"build", console_build},
    {"build_aly", console_build_aly},
    {nullptr, nullptr},
};

int luaopen_console(lua_State* L) {
  luaL_newlib(L, kConsoleFuncs);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "console");  /* console = module table */
  return 1;
}

}  // namespace

KORVANE_MODULE("console", luaopen_console);
