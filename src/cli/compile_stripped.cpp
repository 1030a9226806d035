#include "cli/compile_stripped.hpp"

#include <exception>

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

}  // namespace

bool compile_stripped(lua_State* L, const TextSource& source, const std::string& chunkname,
                      const BytecodeSink& sink, std::string* error) {
  int top = lua_gettop(L);
  Reader reader(source);
  if (lua_load(L, Reader::read, &reader, chunkname.c_str(), "t") != LUA_OK) {
    size_t n = 0;
    const char* msg = lua_tolstring(L, -1, &n);
    error->assign(msg != nullptr ? msg : "", n);
    lua_settop(L, top);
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
  bool ok = compile_stripped(L, source, chunkname, sink, error);
  lua_close(L);
  if (!ok) return std::nullopt;
  return bytes;
}

}  // namespace korvane::cli
