// Loading through the dialect translator, and the renaming of mangled locals in compiled
// chunks. The renaming walks the interpreter's dump format:
//   dump     := header upvalue_count:u8 function
//   header   := "\x1bLua" version:u8 format:u8 data:bytes[6] sizes:u8[5] int:lua_Integer
//               num:lua_Number
//   function := source:string linedefined:int lastlinedefined:int numparams:u8 vararg:u8
//               maxstack:u8 ncode:int code:instruction[ncode] nk:int constant[nk]
//               nup:int (instack:u8 idx:u8)[nup] np:int function[np]
//               nline:int int[nline] nlocal:int (name:string startpc:int endpc:int)[nlocal]
//               nupname:int string[nupname]
//   constant := type:u8 (nil | boolean:u8 | float:lua_Number | integer:lua_Integer | string)
//   string   := 0 (none) | size:u8 bytes[size-1] (size < 0xFF) | 0xFF size:size_t bytes[size-1]
// Mangled names among the string constants (the keys of globals, fields and methods), the
// local names and the upvalue names are turned back; everything else is copied byte for byte.
#include "host/chunk_loader.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "engines/dialect/mangle.hpp"
#include "engines/dialect/translator.hpp"
#include "luax/registry.hpp"

namespace korvane::host {
namespace {

// Walks the dump once from front to back with p_ as the read position, appending to out_ either
// the bytes as they stand or a string with its name restored. A false result means the dump is cut
// short or has an unknown form; out_ is then partial and run() leaves the caller's string
// untouched. One object serves one run.
class DumpRenamer {
 public:
  DumpRenamer(std::string_view in, const dialect::Translation& tr)
      : in_(in), prefix_(tr.prefix), names_(tr.names) {}

  bool run(std::string* out) {
    out_.reserve(in_.size() + in_.size() / 16);
    // Signature, version, format and data bytes take 12 bytes, so the five size bytes sit at
    // offsets 12 to 16.
    constexpr size_t kFixed = 4 + 1 + 1 + 6;
    if (!copy(kFixed + 5)) return false;
    int_size_ = static_cast<unsigned char>(in_[kFixed]);
    size_t_size_ = static_cast<unsigned char>(in_[kFixed + 1]);
    instr_size_ = static_cast<unsigned char>(in_[kFixed + 2]);
    integer_size_ = static_cast<unsigned char>(in_[kFixed + 3]);
    number_size_ = static_cast<unsigned char>(in_[kFixed + 4]);
    // Values of these sizes are copied into a uint64_t, which more than 8 bytes would overrun.
    if (int_size_ > 8 || size_t_size_ > 8) return false;
    // The extra byte is the main function's upvalue count. Nested functions are reached from the
    // main one.
    if (!copy(integer_size_ + number_size_ + 1) || !function(0)) return false;
    // Bytes left over mean the walk misread the format, so the result is dropped.
    if (p_ != in_.size()) return false;
    *out = std::move(out_);
    return true;
  }

 private:
  bool copy(size_t n) {
    // p_ stays within in_, so this subtraction cannot wrap, whereas p_ + n could for a huge n.
    if (in_.size() - p_ < n) return false;
    out_.append(in_, p_, n);
    p_ += n;
    return true;
  }

  // Reads a native unsigned value of size bytes, copying it.
  bool number(size_t size, uint64_t* v) {
    if (in_.size() - p_ < size) return false;
    uint64_t x = 0;
    std::memcpy(&x, in_.data() + p_, size);  // little-endian hosts, as the dump itself
    *v = x;
    return copy(size);
  }
  // Rejecting a count above the dump's size also bounds the loops in function() and keeps products
  // such as n * instr_size_ small before copy() checks them.
  bool count(uint64_t* n) {
    if (!number(int_size_, n)) return false;
    return *n <= in_.size();  // no count can exceed the bytes left to read
  }

  // A string; rename: a mangled local name is written back as its source name.
  bool string(bool rename) {
    if (p_ >= in_.size()) return false;
    uint64_t size = static_cast<unsigned char>(in_[p_++]);
    // Counts the bytes of the length prefix, so that an unchanged string can be copied together
    // with it.
    size_t header = 1;
    if (size == 0xFF) {
      if (in_.size() - p_ < size_t_size_) return false;
      size = 0;
      std::memcpy(&size, in_.data() + p_, size_t_size_);
      p_ += size_t_size_;
      header += size_t_size_;
    }
    // Zero means no string at all, as for a missing source name; an empty string is stored as size
    // 1.
    if (size == 0) {
      out_ += '\0';
      return true;
    }
    // The stored size is one more than the bytes that follow: "abc" is a 4 and then three bytes.
    if (in_.size() - p_ < size - 1) return false;
    std::string_view s = in_.substr(p_, size - 1);
    p_ += size - 1;
    // A string that is not a mangled name, or whose index has no entry in names_, is kept byte for
    // byte.
    long k = rename ? dialect::mangled_index(s, prefix_) : -1;
    if (k >= 0 && static_cast<size_t>(k) < names_.size()) {
      put_string(names_[static_cast<size_t>(k)]);
    } else {
      out_.append(in_, p_ - (size - 1) - header, header + size - 1);
    }
    return true;
  }

  // A restored name may need the other prefix form: 253 bytes give size 254, which fits one byte,
  // but 254 bytes give 255, the marker of the long form.
  void put_string(std::string_view s) {
    uint64_t size = s.size() + 1;
    if (size < 0xFF) {
      out_ += static_cast<char>(size);
    } else {
      out_ += '\xFF';
      char bytes[8] = {};
      std::memcpy(bytes, &size, sizeof size);
      out_.append(bytes, size_t_size_);
    }
    out_ += s;
  }

  // Takes the fields in the order of the grammar above, reusing n for each count. Instructions
  // refer to constants by index, so a name can change length without any change to the code.
  bool function(int depth) {
    // Bounds the recursion, so that a malformed dump cannot exhaust the C stack.
    if (depth > 250) return false;
    uint64_t n = 0;
    if (!string(false) || !copy(2 * int_size_ + 3)) return false;
    if (!count(&n) || !copy(n * instr_size_)) return false;
    if (!count(&n)) return false;
    for (uint64_t k = 0; k < n; ++k) {
      if (p_ >= in_.size()) return false;
      int type = static_cast<unsigned char>(in_[p_]);
      if (!copy(1)) return false;
      // The variant sits above the low four bits: 3 is a float, 19 an integer, 4 a short string
      // and 20 a long one. An unknown tag ends the walk, because the length of its value is
      // unknown.
      bool ok = type == LUA_TNIL                    ? true
                : type == LUA_TBOOLEAN              ? copy(1)
                : type == (LUA_TNUMBER | (0 << 4))  ? copy(number_size_)
                : type == (LUA_TNUMBER | (1 << 4))  ? copy(integer_size_)
                : type == LUA_TSTRING || type == (LUA_TSTRING | (1 << 4)) ? string(true)
                                                    : false;
      if (!ok) return false;
    }
    if (!count(&n) || !copy(2 * n)) return false;
    if (!count(&n)) return false;
    for (uint64_t k = 0; k < n; ++k)
      if (!function(depth + 1)) return false;
    if (!count(&n) || !copy(n * int_size_)) return false;
    if (!count(&n)) return false;
    for (uint64_t k = 0; k < n; ++k)
      if (!string(true) || !copy(2 * int_size_)) return false;
    if (!count(&n)) return false;
    for (uint64_t k = 0; k < n; ++k)
      if (!string(true)) return false;
    return true;
  }

  // Both views and names_ refer to the caller's dump and Translation, which must outlive this
  // object.
  std::string_view in_;
  std::string_view prefix_;
  const std::vector<std::string>& names_;
  size_t p_ = 0;
  std::string out_;
  // run() replaces these from the header before the first field that depends on them.
  size_t int_size_ = 4, size_t_size_ = 8, instr_size_ = 4, integer_size_ = 8, number_size_ = 8;
};

// Writer callback for lua_dump. The exception is caught here because it must not unwind through
// Lua's C frames.
int append_to_string(lua_State*, const void* p, size_t n, void* ud) {
  try {
    static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;  // lua_dump stops and reports the failure
  }
}

// Replaces the function on top of the stack by the same function with its mangled names
// turned back (constants, locals, upvalues). On failure replaces it by a message.
bool restore_names(lua_State* L, const char* chunkname, const dialect::Translation& tr) {
  std::string dump, renamed;
  bool ok = false;
  try {
    dump.reserve(tr.text.size() + tr.text.size() / 2);  // about a dump's size with debug info
    // Strip is 0 because the local and upvalue names are part of the debug information.
    ok = lua_dump(L, append_to_string, &dump, 0) == 0 && DumpRenamer(dump, tr).run(&renamed);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  dump.clear();
  // The old function goes first, so that the stack ends with one value in its place, function or
  // message.
  lua_pop(L, 1);
  if (ok && luaL_loadbufferx(L, renamed.data(), renamed.size(), chunkname, "b") == LUA_OK)
    return true;
  if (ok) lua_pop(L, 1);
  lua_pushfstring(L, "%s: cannot restore the names of the translated chunk",
                  dialect::chunk_display(chunkname).c_str());
  return false;
}

void replace_message(lua_State* L, const std::string& msg) {
  lua_pop(L, 1);
  lua_pushlstring(L, msg.data(), msg.size());
}

// ---- the library functions ------------------------------------------------------------

int load_aux(lua_State* L, int status, int env) {
  if (status == LUA_OK) {
    // env is the stack index of the environment argument, or 0 when none was passed; an explicit
    // nil counts as passed. It becomes the first upvalue, and is popped by hand when the function
    // has no upvalue to take it.
    if (env != 0) {
      lua_pushvalue(L, env);
      if (!lua_setupvalue(L, -2, 1)) lua_pop(L, 1);
    }
    return 1;
  }
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

// Calls the reader function at index 1 until it gives nothing; pushes the pieces joined.
int read_pieces(lua_State* L) {
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (;;) {
    // The index is absolute because the buffer may keep a slot of its own on the stack between
    // pieces.
    lua_pushvalue(L, 1);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      break;
    }
    if (!lua_isstring(L, -1)) return luaL_error(L, "reader function must return a string");
    if (lua_rawlen(L, -1) == 0) {
      lua_pop(L, 1);
      break;
    }
    luaL_addvalue(&b);
  }
  luaL_pushresult(&b);
  return 1;
}

int host_load(lua_State* L) {
  size_t len = 0;
  const char* s = lua_tolstring(L, 1, &len);
  const char* mode = luaL_optstring(L, 3, "bt");
  int env = !lua_isnone(L, 4) ? 4 : 0;
  if (s != nullptr) {
    const char* chunkname = luaL_optstring(L, 2, s);
    return load_aux(L, load_chunk(L, std::string_view(s, len), chunkname, mode), env);
  }
  const char* chunkname = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  // Runs the reader in a protected call, so that its error becomes load's nil and message. The
  // pieces are joined first because load_chunk may go over the text twice.
  lua_pushcfunction(L, read_pieces);
  lua_pushvalue(L, 1);
  int status = lua_pcall(L, 1, 1, 0);
  if (status == LUA_OK) {
    s = lua_tolstring(L, -1, &len);
    status = load_chunk(L, std::string_view(s, len), chunkname, mode);
    // The joined string is removed only now, since s pointed into it while the chunk was compiled.
    lua_remove(L, -2);
  }
  return load_aux(L, status, env);
}

int host_loadfile(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  const char* mode = luaL_optstring(L, 2, nullptr);
  int env = !lua_isnone(L, 3) ? 3 : 0;
  return load_aux(L, load_file(L, path, mode), env);
}

// Index 1 holds the file name and everything above it is a result. Lua calls this when the file
// yielded and was resumed; host_dofile calls it otherwise.
int dofile_continue(lua_State* L, int, lua_KContext) { return lua_gettop(L) - 1; }

int host_dofile(lua_State* L) {
  const char* path = luaL_optstring(L, 1, nullptr);
  lua_settop(L, 1);
  if (load_file(L, path, nullptr) != LUA_OK) return lua_error(L);
  lua_callk(L, 0, LUA_MULTRET, 0, dofile_continue);
  return dofile_continue(L, 0, 0);
}

// require's searcher of Lua files along package.path (upvalue 1: the package table).
int searcher_lua(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getfield(L, lua_upvalueindex(1), "path");
  if (lua_tostring(L, -1) == nullptr) return luaL_error(L, "'package.path' must be a string");
  lua_getfield(L, lua_upvalueindex(1), "searchpath");
  lua_pushvalue(L, 1);
  // The path is at -3 here, below searchpath and the module name.
  lua_pushvalue(L, -3);
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return 1;  // the list of files tried
  // On success searchpath gives one value, so the second of the two results asked for is a nil to
  // drop.
  lua_pop(L, 1);
  const char* filename = lua_tostring(L, -1);
  if (load_file(L, filename, nullptr) != LUA_OK)
    return luaL_error(L, "error loading module '%s' from file '%s':\n\t%s", name, filename,
                      lua_tostring(L, -1));
  lua_pushstring(L, filename);
  return 2;
}

}  // namespace

// Tries the stock compiler first and translates only after a syntax error, so valid plain Lua is
// never translated. Either way one value is pushed: the function, or the message for the returned
// code.
int load_chunk(lua_State* L, std::string_view text, const char* chunkname, const char* mode) {
  if (chunkname == nullptr) chunkname = "?";
  int rc = luaL_loadbufferx(L, text.data(), text.size(), chunkname, mode);
  // A precompiled chunk, or a mode that forbids text, leaves nothing to translate, so the first
  // error stands.
  if (rc != LUA_ERRSYNTAX || (!text.empty() && text[0] == LUA_SIGNATURE[0]) ||
      (mode != nullptr && std::strchr(mode, 't') == nullptr))
    return rc;
  dialect::Translation tr;
  try {
    tr = dialect::translate(text, dialect::chunk_display(chunkname));
  } catch (const std::bad_alloc&) {
    replace_message(L, "not enough memory");
    return LUA_ERRMEM;
  }
  if (!tr.dialect) return rc;  // plain Lua: the stock compiler's message stands
  if (!tr.status.ok()) {
    replace_message(L, tr.status.message());
    return LUA_ERRSYNTAX;
  }
  lua_pop(L, 1);
  rc = luaL_loadbufferx(L, tr.text.data(), tr.text.size(), chunkname, "t");
  if (rc != LUA_OK) {
    // The compiler saw the translated text, so its message may quote mangled names; they are
    // turned back into the source's own.
    const char* msg = lua_tostring(L, -1);
    if (msg != nullptr && !tr.names.empty())
      replace_message(L, dialect::demangle_text(msg, tr.prefix, tr.names));
    return rc;
  }
  if (!tr.names.empty() && !restore_names(L, chunkname, tr)) return LUA_ERRSYNTAX;
  return LUA_OK;
}

int load_file(lua_State* L, const char* path, const char* mode) {
  std::string chunkname = path != nullptr ? std::string("@") + path : "=stdin";
  FILE* f = path != nullptr ? std::fopen(path, "rb") : stdin;
  if (f == nullptr) {
    lua_pushfstring(L, "cannot open %s: %s", path, std::strerror(errno));
    return LUA_ERRFILE;
  }
  std::string content;
  char buf[1 << 16];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  int err = errno;
  if (f != stdin) std::fclose(f);
  if (failed) {
    // The + 1 skips the "@" or "=" that marks the kind of chunk name.
    lua_pushfstring(L, "cannot read %s: %s", chunkname.c_str() + 1, std::strerror(err));
    return LUA_ERRFILE;
  }
  std::string_view text = content;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A first line such as "#!lua" is dropped up to its line break, so that line numbers in messages
  // still match the file.
  if (!text.empty() && text[0] == '#') {
    size_t nl = text.find('\n');
    text.remove_prefix(nl == text.npos ? text.size() : nl);  // the line break stays
    // A binary chunk has to start with its signature, so here the kept line break goes too.
    if (text.size() > 1 && text[1] == LUA_SIGNATURE[0]) text.remove_prefix(1);
  }
  return load_chunk(L, text, chunkname.c_str(), mode);
}

// Puts the bytecode in *out, or the error message when it returns false. The stack is back at its
// entry height in both cases.
bool compile_to_bytecode(lua_State* L, std::string_view text, const char* chunkname,
                         std::string* out, bool strip) {
  int top = lua_gettop(L);
  bool ok = load_chunk(L, text, chunkname, nullptr) == LUA_OK;
  if (ok) {
    // The writer appends, so earlier contents would end up in front of the bytecode.
    out->clear();
    ok = lua_dump(L, append_to_string, out, strip ? 1 : 0) == 0;
    if (!ok) *out = "unable to dump given function";
  } else {
    const char* msg = lua_tostring(L, -1);
    *out = msg != nullptr ? msg : "(error object)";
  }
  lua_settop(L, top);
  return ok;
}

void install_chunk_loader(lua_State* L) {
  static const luaL_Reg kFunctions[] = {
      {"load", host_load}, {"loadfile", host_loadfile}, {"dofile", host_dofile}, {nullptr, nullptr}};
  int top = lua_gettop(L);
  lua_pushglobaltable(L);
  luaL_setfuncs(L, kFunctions, 0);
  lua_pop(L, 1);
  if (lua_getglobal(L, "package") == LUA_TTABLE &&
      lua_getfield(L, -1, "searchers") == LUA_TTABLE) {
    // The searcher keeps the package table itself, so it sees later changes to package.path.
    lua_pushvalue(L, -2);
    lua_pushcclosure(L, searcher_lua, 1);
    // Slot 2 is the stock searcher for Lua files; the preload searcher before it and the C library
    // ones after it stay.
    lua_rawseti(L, -2, 2);
  }
  lua_settop(L, top);
}

}  // namespace korvane::host

KORVANE_EXTENSION(korvane::host::install_chunk_loader);
