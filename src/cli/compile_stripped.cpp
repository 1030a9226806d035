#include "cli/compile_stripped.hpp"

#include <algorithm>
#include <exception>

#include "host/chunk_loader.hpp"

namespace korvane::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Hands the source's pieces to the compiler, leaving out a byte order mark and the text of a
// first line that starts with '#' (its line ending stays, so line numbers do not move).
class Reader {
 public:
  explicit Reader(const TextSource& source) : source_(source) {}

  static const char* read(lua_State*, void* ud, size_t* size) {
    return static_cast<Reader*>(ud)->next(size);
  }

 private:
  const char* next(size_t* size) {
    for (;;) {
      std::string_view piece = source_();
      if (piece.empty()) break;
      if (at_start_) {
        at_start_ = false;
        if (piece.substr(0, kByteOrderMark.size()) == kByteOrderMark)
          piece.remove_prefix(kByteOrderMark.size());
        skipping_ = !piece.empty() && piece[0] == '#';
      }
      if (skipping_) {
        size_t lf = piece.find('\n');
        if (lf == std::string_view::npos) continue;
        skipping_ = false;
        piece.remove_prefix(lf);
      }
      if (piece.empty()) continue;
      *size = piece.size();
      return piece.data();
    }
    *size = 0;
    return nullptr;
  }

  const TextSource& source_;
  bool at_start_ = true;
  bool skipping_ = false;
};

int write_piece(lua_State*, const void* p, size_t n, void* ud) {
  try {
    return (*static_cast<const BytecodeSink*>(ud))(
               std::string_view(static_cast<const char*>(p), n))
               ? 0
               : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

// The text as the compiler reads a script file: without a byte order mark, and without the
// text of a first line starting with '#' (its line ending stays).
std::string script_text(std::string text) {
  if (text.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) text.erase(0, kByteOrderMark.size());
  if (!text.empty() && text[0] == '#') text.erase(0, std::min(text.find('\n'), text.size()));
  return text;
}

// The dialect's way: the whole text through the host's loader.
bool compile_whole(lua_State* L, const std::string& text, const std::string& chunkname,
                   const BytecodeSink& sink, std::string* error) {
  std::string bytes;
  if (!host::compile_to_bytecode(L, text, chunkname.c_str(), &bytes)) {
    *error = bytes;
    return false;
  }
  error->clear();
  return sink(bytes);
}

}  // namespace

bool compile_stripped(lua_State* L, const TextSource& source, const std::string& chunkname,
                      const BytecodeSink& sink, std::string* error, const WholeText& whole_text) {
  int top = lua_gettop(L);
  Reader reader(source);
  if (int rc = lua_load(L, Reader::read, &reader, chunkname.c_str(), "t"); rc != LUA_OK) {
    size_t n = 0;
    const char* msg = lua_tolstring(L, -1, &n);
    error->assign(msg != nullptr ? msg : "", n);
    lua_settop(L, top);
    if (rc == LUA_ERRSYNTAX && whole_text) return compile_whole(L, script_text(whole_text()), chunkname, sink, error);
    return false;
  }
  error->clear();
  bool ok = lua_dump(L, write_piece, const_cast<BytecodeSink*>(&sink), 1) == 0;
  lua_settop(L, top);
  return ok;
}

std::optional<std::string> compile_stripped(std::string_view text, const std::string& chunkname,
                                            std::string* error) {
  lua_State* L = luaL_newstate();
  if (L == nullptr) {
    *error = "not enough memory";
    return std::nullopt;
  }
  bool given = false;
  TextSource source = [&]() -> std::string_view {
    if (given) return {};
    given = true;
    return text;
  };
  std::string bytes;
  BytecodeSink sink = [&](std::string_view piece) {
    bytes.append(piece);
    return true;
  };
  bool ok = compile_stripped(L, source, chunkname, sink, error, [&] { return std::string(text); });
  lua_close(L);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace korvane::cli
