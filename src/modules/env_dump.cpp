// dump and printstack.
//
// dump text of a value v, rendered by R(v, path) from the empty path; every rendering ends
// with " ;":
//   number        its text ("%.14g" for reals, ".0" added when that looks integral)
//   string        the quoted-literal form of string.format("%q")
//   table with __tostring, the nil marker: that text
//   table at depth d, indent I = 2 * (2d - 1) blanks:
//     "{" entry* CRLF I "}"
//     entry := CRLF I key-text TAB "=" "_G ;"           value is the global table
//            | (nothing)                                 value is package.loaded
//            | CRLF I K TAB "= " ( "nil ;"               value is the nil marker
//                                | path ";"              a table met before
//                                | R(value, path K) )    anything else
//     K := "[" key-text "]" for numbers and strings that read as numbers, else "[\"" key-text "\"]"
//   anything else its text (tostring)
// Tables met before are known by identity; the outermost one is not remembered.
#include "modules/env_dump.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <cstdint>
#include <vector>

#include "luax/luax.hpp"

namespace korvane::modules {
namespace {

constexpr const char* kNilMarkerKey = "korvane.env.nil";
constexpr int kMaxDepth = 10000;
constexpr int kFirstLevel = 1;   // the caller of printstack
constexpr int kLastLevel = 15;   // at most 15 frames
constexpr int kMaxLocals = 255;

int nil_marker_tostring(lua_State* L) {
  lua_pushliteral(L, "nil");
  return 1;
}

// Copies the n bytes at s to d and returns d + n. Most pieces are short (keys, numbers,
// punctuation): two overlapping fixed-size copies read only [s, s + n) and compile to moves,
// where a call to memcpy would dominate.
inline char* copy_bytes(char* d, const char* s, size_t n) {
  if (n >= 8 && n <= 16) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4 && n < 8) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n < 4) {
    for (size_t i = 0; i < n; ++i) d[i] = s[i];
  } else {
    std::memcpy(d, s, n);
  }
  return d + n;
}

// A growing output buffer with inline appends (the renderer's hot path). Pieces that go
// together are written through a local pointer into room reserved at once: stores through
// a char pointer may alias the buffer's own fields, so each put reloads them, and a chain of
// puts waits on those reloads.
class TextBuffer {
 public:
  TextBuffer() = default;
  ~TextBuffer() { std::free(data_); }
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;

  // Room for n more bytes, written from the pointer returned; commit(end) keeps those before end.
  char* reserve(size_t n) {
    if (cap_ - len_ < n) grow(n);
    return data_ + len_;
  }
  void commit(char* end) { len_ = static_cast<size_t>(end - data_); }

  void put(const char* s, size_t n) { commit(copy_bytes(reserve(n), s, n)); }
  void put(std::string_view s) { put(s.data(), s.size()); }
  void put(char c) {
    if (len_ + 1 > cap_) grow(1);
    data_[len_++] = c;
  }
  size_t size() const { return len_; }
  void clear() { len_ = 0; }
  std::string_view view(size_t from, size_t to) const { return std::string_view(data_ + from, to - from); }
  std::string_view view() const { return std::string_view(data_, len_); }

 private:
  void grow(size_t n) {
    size_t cap = cap_ ? cap_ * 2 : 4096;
    while (cap < len_ + n) cap *= 2;
    char* p = static_cast<char*>(std::realloc(data_, cap));
    if (p == nullptr) throw std::bad_alloc();
    data_ = p;
    cap_ = cap;
  }
  char* data_ = nullptr;
  size_t len_ = 0;
  size_t cap_ = 0;
};

// The interpreter's text of a number: "%.14g" for reals (to_chars gives the same digits,
// faster), with ".0" added when that looks like an integer.
// Writes d as "%.14g" does when d has at most three decimals and 14 digits: its digits, a
// point and the decimals without trailing zeros (".0" for an integral value). Returns the end,
// or nullptr when d needs the general form.
char* short_real(double d, char* buf) {
  if (d == 0 && std::signbit(d)) return nullptr;
  static const double kScales[] = {1, 10, 100, 1000};
  for (int decimals = 0; decimals <= 3; ++decimals) {
    double m = d * kScales[decimals];
    if (!(std::fabs(m) < 1e14)) continue;
    int64_t digits = static_cast<int64_t>(m);  // exact below 1e14; no call to floor
    if (static_cast<double>(digits) != m) continue;
    uint64_t u = digits < 0 ? static_cast<uint64_t>(-digits) : static_cast<uint64_t>(digits);
    uint64_t scale = static_cast<uint64_t>(kScales[decimals]);
    char* p = buf;
    if (digits < 0) *p++ = '-';
    p = std::to_chars(p, p + 20, u / scale).ptr;
    *p++ = '.';
    if (decimals == 0) {
      *p++ = '0';
      return p;
    }
    char frac[4];
    uint64_t f = u % scale;
    for (int i = decimals - 1; i >= 0; --i, f /= 10) frac[i] = static_cast<char>('0' + f % 10);
    int n = decimals;
    while (n > 1 && frac[n - 1] == '0') --n;
    std::memcpy(p, frac, static_cast<size_t>(n));
    return p + n;
  }
  return nullptr;
}

// The most bytes write_number writes.
constexpr size_t kNumberRoom = 64;

// Writes the text of the number at idx at buf (kNumberRoom bytes of room); returns the end.
char* write_number(lua_State* L, int idx, char* buf) {
  char* end;
  if (lua_isinteger(L, idx)) {
    end = std::to_chars(buf, buf + kNumberRoom, lua_tointeger(L, idx)).ptr;
  } else if ((end = short_real(static_cast<double>(lua_tonumber(L, idx)), buf)) != nullptr) {
    // the common reals, without the general conversion
  } else {
    end = std::to_chars(buf, buf + kNumberRoom - 2, static_cast<double>(lua_tonumber(L, idx)),
                        std::chars_format::general, 14).ptr;
    *end = '\0';
    if (buf[std::strspn(buf, "-0123456789")] == '\0') {  // looks like an int
      *end++ = '.';
      *end++ = '0';
    }
  }
  return end;
}

// Where the run of bytes from i on that "%q" writes unchanged ends: eight bytes at a time,
// each marked when it is below 32, 127, '"' or '\\'. A test may also mark bytes above one it
// marks rightly (a borrow runs upwards), never below: the lowest mark is the first such byte.
size_t plain_run(std::string_view s, size_t i) {
  constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
  auto has_byte = [](uint64_t x, unsigned char c) {
    uint64_t y = x ^ (kOnes * c);
    return (y - kOnes) & ~y & kHigh;
  };
  auto marks = [&](uint64_t x) {
    return ((x - kOnes * 32) & ~x & kHigh) | has_byte(x, '"') | has_byte(x, '\\') |
           has_byte(x, 127);
  };
  auto load = [&](size_t n) {  // n bytes from i, the first in the lowest bits
    uint64_t x = 0;
    std::memcpy(&x, s.data() + i, n);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
    return x;
  };
  for (; i + 8 <= s.size(); i += 8) {
    if (uint64_t m = marks(load(8)); m != 0) return i + static_cast<size_t>(std::countr_zero(m)) / 8;
  }
  size_t rest = s.size() - i;
  if (rest == 0) return i;
  // The last bytes; the zero bytes after them are not looked at.
  uint64_t m = marks(load(rest)) & ((uint64_t{1} << (8 * rest)) - 1);
  return m != 0 ? i + static_cast<size_t>(std::countr_zero(m)) / 8 : s.size();
}

void append_quoted(std::string_view s, TextBuffer& out) {
  // Room for the quotes and the text as it is; each escape asks for its own and the rest's.
  char* d = out.reserve(s.size() + 2);
  *d++ = '"';
  size_t i = 0;
  for (;;) {
    size_t run = plain_run(s, i);
    d = copy_bytes(d, s.data() + i, run - i);
    if (run == s.size()) break;
    out.commit(d);
    d = out.reserve(4 + (s.size() - run - 1) + 1);
    unsigned char c = static_cast<unsigned char>(s[run]);
    if (c == '"' || c == '\\' || c == '\n') {
      *d++ = '\\';
      *d++ = static_cast<char>(c);
    } else {
      bool digit_next = run + 1 < s.size() && s[run + 1] >= '0' && s[run + 1] <= '9';
      // At most four bytes and the terminating zero, which the closing quote's room takes.
      d += std::snprintf(d, 5, digit_next ? "\\%03d" : "\\%d", c);
    }
    i = run + 1;
  }
  *d++ = '"';
  out.commit(d);
}

// False for most strings that do not read as numbers, cheaply: a number's text starts,
// after blanks, with a digit, a sign or a point.
bool may_read_as_number(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  if (i == s.size()) return false;
  char c = s[i];
  return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// tostring(v), without leaving anything on the stack.
void append_tostring(lua_State* L, int idx, TextBuffer& out) {
  size_t len = 0;
  const char* s = luaL_tolstring(L, idx, &len);
  out.put(s, len);
  lua_pop(L, 1);
}

// Tables met so far: table identity -> path node. Open addressing, linear probing; a table
// of pointers stays in cache far better than node-based maps. Slots carry the number of the
// dump that filled them, so a table kept for the next dump is emptied without touching it.
class SeenTables {
 public:
  // Starts a new dump: every slot reads as empty.
  void clear() {
    if (++stamp_ == 0) {  // wrapped: clear for real once
      std::fill(slots_.begin(), slots_.end(), Slot{nullptr, 0, 0});
      stamp_ = 1;
    }
    count_ = 0;
  }

  // The node for p, or inserts node and returns -1.
  int find_or_insert(const void* p, int node) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    size_t i = slot_of(p);
    while (slots_[i].stamp == stamp_) {
      if (slots_[i].key == p) return slots_[i].node;
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = {p, node, stamp_};
    ++count_;
    return -1;
  }

 private:
  struct Slot {
    const void* key;
    int node;
    uint32_t stamp;
  };
  size_t slot_of(const void* p) const {
    // Tables made one after another lie close in memory and are mostly met in that order:
    // keeping the order of addresses makes the probes of one dump walk the slot array forwards,
    // which the processor fetches ahead, where a scrambling hash misses the cache at every
    // table. Only the addresses a whole slot array apart are scattered, each such stretch by
    // its own offset, so that they do not pile up on one another.
    uintptr_t a = reinterpret_cast<uintptr_t>(p) >> 5;
    uintptr_t stretch = a >> bits_;
    return static_cast<size_t>(a + stretch * 0x9E3779B97F4A7C15u) & (slots_.size() - 1);
  }
  void grow() {
    std::vector<Slot> old = std::move(slots_);
    const uint32_t live = stamp_;
    slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{nullptr, 0, 0});
    bits_ = static_cast<unsigned>(std::countr_zero(slots_.size()));
    stamp_ = 1;
    count_ = 0;
    for (const Slot& s : old)
      if (s.stamp == live) find_or_insert(s.key, s.node);
  }
  std::vector<Slot> slots_;
  size_t count_ = 0;
  unsigned bits_ = 6;  // log2 of the slot count
  uint32_t stamp_ = 1;
};

// A remembered table's path: its parent's path followed by its key's text, which lies in the
// output at [key_begin, key_end). Paths are spelled out only when a table recurs.
struct PathNode {
  int parent;
  size_t key_begin, key_end;
};

class Dumper {
 public:
  Dumper(lua_State* L, TextBuffer& out, SeenTables& seen, std::vector<PathNode>& paths)
      : L_(L), out_(out), seen_(seen), paths_(paths) {
    seen_.clear();
    paths_.clear();
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    globals_ = lua_topointer(L, -1);
    lua_pop(L, 1);
    lua_getfield(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    loaded_ = lua_topointer(L, -1);
    lua_pop(L, 1);
    push_nil_marker(L);
    marker_ = lua_topointer(L, -1);
    lua_pop(L, 1);
  }

  // R(value at the absolute index idx of type type, path), for a value at nesting depth;
  // path is a path node (kNoPath for the empty path).
  void render(int idx, int type, int path, int depth) {
    switch (type) {
      case LUA_TNUMBER:
      case LUA_TBOOLEAN:
      case LUA_TNIL:
        out_.commit(copy_bytes(write_scalar(idx, type, out_.reserve(kNumberRoom + 2)), " ;", 2));
        return;
      case LUA_TSTRING: append_quoted(luax::to_view(L_, idx), out_); break;
      case LUA_TTABLE:
        if (luaL_getmetafield(L_, idx, "__tostring") != LUA_TNIL) {
          lua_pop(L_, 1);
          append_tostring(L_, idx, out_);
        } else {
          table(idx, path, depth + 1);
        }
        break;
      default: append_tostring(L_, idx, out_); break;
    }
    out_.put(" ;", 2);
  }

  static constexpr int kNoPath = -1;

 private:
  // Writes the text of the number, boolean or nil at idx at d (kNumberRoom bytes of room).
  char* write_scalar(int idx, int type, char* d) {
    if (type == LUA_TNUMBER) return write_number(L_, idx, d);
    if (type == LUA_TNIL) return copy_bytes(d, "nil", 3);
    return lua_toboolean(L_, idx) ? copy_bytes(d, "true", 4) : copy_bytes(d, "false", 5);
  }

  // write_number for a key, in one call for an integer: a table keeps a float key with an
  // integer value as that integer, so a float key never converts.
  char* write_key_number(int idx, char* d) {
    int is_integer = 0;
    lua_Integer i = lua_tointegerx(L_, idx, &is_integer);
    return is_integer ? std::to_chars(d, d + kNumberRoom, i).ptr : write_number(L_, idx, d);
  }

  void put_path(int node) {
    if (node == kNoPath) return;
    const PathNode n = paths_[static_cast<size_t>(node)];
    put_path(n.parent);
    std::string key(out_.view(n.key_begin, n.key_end));  // the buffer may move while appending
    out_.put(key);
  }

  // The line break and indent of an entry at depth: the first n bytes of spaces_.
  size_t indent_size(int depth) {
    size_t n = static_cast<size_t>(2 * (2 * depth - 1)) + 2;
    if (spaces_.size() < n) spaces_.resize(n, ' ');
    return n;
  }

  // Whether the string key s reads as a number, and so is written without quotes.
  bool reads_as_number(std::string_view s) {
    if (!may_read_as_number(s) || std::strlen(s.data()) != s.size() ||
        lua_stringtonumber(L_, s.data()) == 0)
      return false;
    lua_pop(L_, 1);
    return true;
  }

  // Writes the line break, the indent, K and "\t= " of the entry whose key is at idx, and
  // sets [*k_begin, *k_end) to where K lies in the output.
  void entry_start(int idx, size_t indent, size_t* k_begin, size_t* k_end) {
    int type = lua_type(L_, idx);
    if (type != LUA_TNUMBER && type != LUA_TSTRING) {  // K is its text, quoted
      out_.put(spaces_.data(), indent);
      *k_begin = out_.size();
      out_.put("[\"", 2);
      append_tostring(L_, idx, out_);
      out_.put("\"]", 2);
      *k_end = out_.size();
      out_.put("\t= ", 3);
      return;
    }
    std::string_view s;
    bool quoted = false;
    if (type == LUA_TSTRING) {
      s = luax::to_view(L_, idx);
      quoted = !reads_as_number(s);
    }
    char* start = out_.reserve(indent + (type == LUA_TNUMBER ? kNumberRoom : s.size()) + 4 + 3);
    char* k = copy_bytes(start, spaces_.data(), indent);
    char* d = k;
    if (quoted) {
      d = copy_bytes(copy_bytes(copy_bytes(d, "[\"", 2), s.data(), s.size()), "\"]", 2);
    } else {
      *d++ = '[';
      d = type == LUA_TNUMBER ? write_key_number(idx, d) : copy_bytes(d, s.data(), s.size());
      *d++ = ']';
    }
    *k_begin = out_.size() + indent;
    *k_end = *k_begin + static_cast<size_t>(d - k);
    out_.commit(copy_bytes(d, "\t= ", 3));
  }

  void table(int idx, int path, int depth) {
    if (depth > kMaxDepth) luaL_error(L_, "dump: tables nested deeper than %d levels", kMaxDepth);
    luaL_checkstack(L_, 6, "dump: tables nested too deep");
    out_.put('{');
    const size_t indent = indent_size(depth);
    lua_pushnil(L_);
    const int key = lua_gettop(L_), value = key + 1;
    while (lua_next(L_, idx)) {
      int vt = lua_type(L_, value);
      const void* v = vt == LUA_TTABLE ? lua_topointer(L_, value) : nullptr;
      if (v != nullptr && v == loaded_) {
        lua_settop(L_, key);
        continue;
      }
      if (v != nullptr && v == globals_) {
        out_.put(spaces_.data(), indent);
        append_tostring(L_, key, out_);
        out_.put("\t=_G ;", 6);
        lua_settop(L_, key);
        continue;
      }
      size_t k_begin, k_end;
      entry_start(key, indent, &k_begin, &k_end);
      if (v == nullptr) {
        render(value, vt, path, depth);
      } else if (v == marker_) {
        out_.put("nil ;", 5);
      } else if (int met = seen_.find_or_insert(v, static_cast<int>(paths_.size())); met >= 0) {
        put_path(met);
        out_.put(';');
      } else {
        paths_.push_back({path, k_begin, k_end});
        render(value, vt, static_cast<int>(paths_.size()) - 1, depth);
      }
      lua_settop(L_, key);
    }
    out_.commit(copy_bytes(copy_bytes(out_.reserve(indent + 1), spaces_.data(), indent), "}", 1));
  }

  lua_State* L_;
  TextBuffer& out_;
  const void* globals_ = nullptr;
  const void* loaded_ = nullptr;
  const void* marker_ = nullptr;
  std::string spaces_ = "\r\n";
  SeenTables& seen_;
  std::vector<PathNode>& paths_;
};

// Stores the value on top under name in the table at t (popping it): nil becomes the nil
// marker, and names starting with '(' collect their values in an array.
void collect(lua_State* L, int t, const char* name) {
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    push_nil_marker(L);
  }
  if (name[0] != '(') {
    lua_setfield(L, t, name);
    return;
  }
  if (lua_getfield(L, t, name) != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_setfield(L, t, name);
  }
  lua_insert(L, -2);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pop(L, 1);
}

// Pushes the table debug.getinfo gives for ar with every option ("flnStuL"); the function
// and the active lines are on top of the stack, pushed by lua_getinfo.
void push_info(lua_State* L, const lua_Debug& ar, int func, int lines) {
  lua_createtable(L, 0, 14);
  lua_pushstring(L, ar.source);
  lua_setfield(L, -2, "source");
  lua_pushstring(L, ar.short_src);
  lua_setfield(L, -2, "short_src");
  lua_pushinteger(L, ar.linedefined);
  lua_setfield(L, -2, "linedefined");
  lua_pushinteger(L, ar.lastlinedefined);
  lua_setfield(L, -2, "lastlinedefined");
  lua_pushstring(L, ar.what);
  lua_setfield(L, -2, "what");
  lua_pushinteger(L, ar.currentline);
  lua_setfield(L, -2, "currentline");
  lua_pushinteger(L, ar.nups);
  lua_setfield(L, -2, "nups");
  lua_pushinteger(L, ar.nparams);
  lua_setfield(L, -2, "nparams");
  lua_pushboolean(L, ar.isvararg);
  lua_setfield(L, -2, "isvararg");
  lua_pushstring(L, ar.name);  // nil when unknown
  lua_setfield(L, -2, "name");
  lua_pushstring(L, ar.namewhat);
  lua_setfield(L, -2, "namewhat");
  lua_pushboolean(L, ar.istailcall);
  lua_setfield(L, -2, "istailcall");
  lua_pushvalue(L, lines);
  lua_setfield(L, -2, "activelines");
  lua_pushvalue(L, func);
  lua_setfield(L, -2, "func");
}

void push_frame(lua_State* L, lua_Debug& ar) {
  lua_getinfo(L, "nSltufL", &ar);  // pushes the function, then the active lines
  int func = lua_gettop(L) - 1, lines = lua_gettop(L);
  lua_createtable(L, 0, 3);
  int entry = lua_gettop(L);
  push_info(L, ar, func, lines);
  lua_setfield(L, entry, "info");
  lua_createtable(L, 0, ar.nups);
  int ups = lua_gettop(L);
  for (int i = 1; i <= ar.nups; ++i) {
    const char* name = lua_getupvalue(L, func, i);
    if (name == nullptr) break;
    collect(L, ups, name);
  }
  lua_setfield(L, entry, "upvalues");
  lua_newtable(L);
  int locals = lua_gettop(L);
  for (int i = 1; i <= kMaxLocals; ++i) {
    const char* name = lua_getlocal(L, &ar, i);
    if (name == nullptr) break;
    collect(L, locals, name);
  }
  lua_newtable(L);
  for (int i = 1; i <= kMaxLocals; ++i) {
    if (lua_getlocal(L, &ar, -i) == nullptr) break;
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      push_nil_marker(L);
    }
    lua_rawseti(L, -2, i);
  }
  lua_setfield(L, locals, "vararg");
  lua_setfield(L, entry, "localvalues");
  lua_replace(L, func);  // the entry takes the function's slot
  lua_pop(L, 1);         // the active lines
}

}  // namespace

void push_nil_marker(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, kNilMarkerKey) == LUA_TTABLE) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, nil_marker_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kNilMarkerKey);
}

namespace {

// The scratch state of one dump: output, seen tables, paths.
struct DumpScratch {
  TextBuffer text;
  SeenTables seen;
  std::vector<PathNode> paths;
};

void dump_into(lua_State* L, int idx, TextBuffer& out, DumpScratch& scratch) {
  idx = lua_absindex(L, idx);
  Dumper d(L, out, scratch.seen, scratch.paths);
  d.render(idx, lua_type(L, idx), Dumper::kNoPath, 0);
}

}  // namespace

void dump_value(lua_State* L, int idx, std::string& out) {
  DumpScratch scratch;
  dump_into(L, idx, scratch.text, scratch);
  out.append(scratch.text.view());
}

// The scratch state of this thread's outermost dump, kept between calls so that its memory is
// not grown again each time; a dump inside a dump (from a __tostring) gets one of its own.
struct SharedScratch {
  static thread_local DumpScratch shared;
  static thread_local bool busy;
  std::unique_ptr<DumpScratch> own;
  DumpScratch* use;
  bool took;
  SharedScratch() : took(!busy) {
    if (took) {
      use = &shared;
    } else {
      own = std::make_unique<DumpScratch>();
      use = own.get();
    }
    busy = true;
    use->text.clear();
  }
  ~SharedScratch() {
    if (took) busy = false;
  }
};
thread_local DumpScratch SharedScratch::shared;
thread_local bool SharedScratch::busy = false;

int env_dump(lua_State* L) {
  luaL_checkany(L, 1);
  lua_settop(L, 1);
  SharedScratch scratch;
  dump_into(L, 1, scratch.use->text, *scratch.use);
  luax::push(L, scratch.use->text.view());
  return 1;
}

int env_printstack(lua_State* L) {
  lua_newtable(L);
  int entries = lua_gettop(L);
  lua_Debug ar;
  for (int level = kFirstLevel; level <= kLastLevel && lua_getstack(L, level, &ar); ++level) {
    push_frame(L, ar);
    lua_rawseti(L, entries, level - kFirstLevel + 1);
  }
  lua_getglobal(L, "print");
  std::string out;
  dump_value(L, entries, out);
  luax::push(L, out);
  lua_call(L, 1, 0);
  return 0;
}

}  // namespace korvane::modules
