// Base value codes and the base table encoding.
//
// payload by code: 0 nil: -; 1 string: len:u64 bytes; 2 integer: i64; 3 float: f64;
//   4 boolean: u8; 5 function: len:u64 bytecode; 6 sub-database: start:addr last:addr;
//   7 table: len:u64 table_bytes            (record byte order)
// table_bytes := entry*     (machine byte order, no count, no terminator)
// entry := key value | close:u8 (any byte but 1 and 7 where a key tag is due)
// key := 1 len:u16 bytes | 7 f64
// value := 1 len:u32 bytes | 2 i64 | 3 f64 | 4 u8 | 5 len:u32 bytecode | 6 entry* 6 | 0
#include "modules/db_value.hpp"

#include <cmath>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "engines/orvex/bytecode_check.hpp"
#include "modules/db_object.hpp"

namespace korvane::db {
namespace {

using orvex::Layout;

template <typename T>
void append_native(std::string& out, T v) {
  // Copying through a buffer gives the machine's byte order, the one TableDecoder::take reads
  // back.
  char buf[sizeof(T)];
  std::memcpy(buf, &v, sizeof(T));
  out.append(buf, sizeof(T));
}

// Compares the metatable by identity, without metamethods. mark must not be relative to the top,
// as the metatable is pushed before the comparison.
bool is_marked(lua_State* L, int idx, int mark) {
  if (!lua_getmetatable(L, idx)) return false;
  bool same = lua_rawequal(L, -1, mark);
  lua_pop(L, 1);
  return same;
}

// Walks nested tables on the Lua stack instead of recursing: each open table occupies one slot for
// itself and one for its current key. {a = true} becomes tag 1, a two-byte length of 1, the letter
// a, tag 4 and the byte 1.
class TableEncoder {
 public:
  TableEncoder(lua_State* L, std::string* out, std::string* error)
      : L_(L), out_(out), error_(error) {}

  // Encodes the entries of the table at idx; false on a value it cannot represent.
  bool run(int idx) {
    idx = lua_absindex(L_, idx);
    // The root is entered too, so a table that directly contains itself is caught at its first
    // such entry.
    path_.insert(lua_topointer(L_, idx));
    lua_pushvalue(L_, idx);
    lua_pushnil(L_);
    int depth = 1;
    while (depth > 0) {
      if (!lua_next(L_, -2)) {  // table finished: close it and resume its parent
        // Leaving the path on closing lets one table appear in several places, as long as it is
        // not inside itself.
        path_.erase(lua_topointer(L_, -1));
        // Uncovers the parent and its current key, just what the next lua_next call needs.
        lua_pop(L_, 1);
        // The root gets no closing byte; it ends where the data ends.
        if (--depth > 0) out_->push_back(6);
        continue;
      }
      if (!key(-2)) return false;
      if (lua_type(L_, -1) == LUA_TTABLE) {
        // A failed insertion means that this table is still open further out.
        if (!path_.insert(lua_topointer(L_, -1)).second) {
          return fail("Orvex::不支持的表::表中含有对自身的引用");
        }
        // Every level keeps two more stack slots, so the room is requested here and a refusal
        // becomes an ordinary error message.
        if (!lua_checkstack(L_, 4)) return fail("Orvex::不支持的表::嵌套过深");
        out_->push_back(6);
        lua_pushnil(L_);  // iterate the nested table, which is on top
        ++depth;
        continue;
      }
      if (!value(-1)) return false;
      lua_pop(L_, 1);
    }
    return true;
  }

 private:
  bool fail(std::string msg) {
    *error_ = std::move(msg);
    return false;
  }

  bool key(int idx) {
    // The type is tested before any conversion: lua_tolstring would change a number key in place
    // and upset the running lua_next.
    switch (lua_type(L_, idx)) {
      case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L_, idx, &len);
        // The length field of a key has 16 bits.
        if (len > 0xFFFF) return fail("Orvex::不支持的表::字符串键超过65535字节");
        out_->push_back(1);
        append_native<uint16_t>(*out_, uint16_t(len));
        out_->append(s, len);
        return true;
      }
      case LUA_TNUMBER: {
        double d = lua_tonumber(L_, idx);
        if (lua_isinteger(L_, idx)) {
          lua_Integer i = lua_tointeger(L_, idx);
          // Keys are stored as doubles, so an integer must survive the round trip. 2^53 passes,
          // while 2^53 + 1 rounds to 2^53 and is refused. The range tests come first because
          // converting 2^63, to which the largest integer rounds, back to an integer is undefined.
          if (d < -9223372036854775808.0 || d >= 9223372036854775808.0 || lua_Integer(d) != i) {
            return fail("Orvex::不支持的表::整数键无法用浮点数表示::" + std::to_string(i));
          }
        }
        out_->push_back(7);
        append_native<double>(*out_, d);
        return true;
      }
      default:
        // Unlike a value of an unsupported kind, such a key makes the whole encoding fail.
        return fail(std::string("Orvex::不支持的表::键类型::") + luaL_typename(L_, idx));
    }
  }

  bool value(int idx) {
    switch (lua_type(L_, idx)) {
      case LUA_TSTRING: {
        size_t len = 0;
        const char* s = lua_tolstring(L_, idx, &len);
        if (len > 0xFFFFFFFFu) return fail("Orvex::不支持的表::字符串值超过4GB");
        out_->push_back(1);
        append_native<uint32_t>(*out_, uint32_t(len));
        out_->append(s, len);
        return true;
      }
      case LUA_TNUMBER:
        // Values keep their subtype through separate tags, so the rounding limit for integer keys
        // does not apply here.
        if (lua_isinteger(L_, idx)) {
          out_->push_back(2);
          append_native<int64_t>(*out_, lua_tointeger(L_, idx));
        } else {
          out_->push_back(3);
          append_native<double>(*out_, lua_tonumber(L_, idx));
        }
        return true;
      case LUA_TBOOLEAN:
        out_->push_back(4);
        out_->push_back(lua_toboolean(L_, idx) ? 1 : 0);
        return true;
      case LUA_TFUNCTION: {
        std::string code;
        if (!dump_function(L_, idx, &code)) return fail("Orvex::不支持的类型::C function");
        out_->push_back(5);
        append_native<uint32_t>(*out_, uint32_t(code.size()));
        out_->append(code);
        return true;
      }
      default:  // other kinds have no encoding: the entry reads back absent
        out_->push_back(0);
        return true;
    }
  }

  lua_State* L_;
  std::string* out_;
  std::string* error_;
  // Holds the tables open at the moment, not all tables seen.
  std::unordered_set<const void*> path_;
};

// Decodes table_bytes into a new table pushed on the stack.
class TableDecoder {
 public:
  // The data is not copied, so the string has to outlive the decoder.
  TableDecoder(lua_State* L, const std::string& data) : L_(L), p_(data.data()), end_(p_ + data.size()) {}

  // Between entries the stack holds the open tables from base upwards, one slot each. On failure
  // it may hold leftovers, which the caller has to remove.
  Status run() {
    lua_newtable(L_);
    int base = lua_gettop(L_);
    while (p_ < end_) {
      uint8_t tag = uint8_t(*p_++);
      if (tag == 1) {
        uint16_t len;
        if (!take(&len)) return damaged();
        // p_ never passes end_, so the difference is not negative and the unsigned comparison
        // holds.
        if (size_t(end_ - p_) < len) return damaged();
        lua_pushlstring(L_, p_, len);
        p_ += len;
      } else if (tag == 7) {
        double d;
        // NaN cannot be a table key, and storing it would raise a Lua error instead of returning a
        // status.
        if (!take(&d) || std::isnan(d)) return damaged();
        lua_Integer i = 0;
        // Whole numbers in integer range become integer keys again: 3.0 gives 3, while 0.5 stays a
        // float.
        if (lua_numbertointeger(d, &i) && double(i) == d) lua_pushinteger(L_, i);
        else lua_pushnumber(L_, d);
      } else {
        // At the root there is nothing to close, and the byte is skipped.
        if (lua_gettop(L_) > base) lua_pop(L_, 1);  // closes the innermost nested table
        continue;
      }
      Status st = value();
      if (!st.ok()) return st;
    }
    // Nested tables still open at the end of the data are already stored in their parents, so
    // dropping their stack slots loses nothing.
    lua_settop(L_, base);
    return Status::Ok();
  }

 private:
  template <typename T>
  bool take(T* v) {
    // Checked before anything is copied, so a short rest leaves both *v and p_ unchanged.
    if (size_t(end_ - p_) < sizeof(T)) return false;
    std::memcpy(v, p_, sizeof(T));
    p_ += sizeof(T);
    return true;
  }

  static Status damaged() { return Status::Corruption("Orvex::数据损坏::表编码"); }

  // The key is on top of the innermost open table; stores the value read under it.
  Status value() {
    // Data that ends right after a key is damaged, not an entry without a value.
    if (p_ >= end_) return damaged();
    uint8_t tag = uint8_t(*p_++);
    switch (tag) {
      case 1: {
        uint32_t len;
        if (!take(&len) || size_t(end_ - p_) < len) return damaged();
        lua_pushlstring(L_, p_, len);
        p_ += len;
        break;
      }
      case 2: {
        int64_t i;
        if (!take(&i)) return damaged();
        lua_pushinteger(L_, i);
        break;
      }
      case 3: {
        double d;
        if (!take(&d)) return damaged();
        lua_pushnumber(L_, d);
        break;
      }
      case 4: {
        uint8_t b;
        if (!take(&b)) return damaged();
        // Any byte other than 1 reads as false.
        lua_pushboolean(L_, b == 1);
        break;
      }
      case 5: {
        uint32_t len;
        if (!take(&len) || size_t(end_ - p_) < len) return damaged();
        if (Status st = push_function(L_, std::string_view(p_, len)); !st.ok()) {
          // push_function leaves nothing behind on failure, so the value on top is the key.
          lua_pop(L_, 1);
          return st;
        }
        p_ += len;
        break;
      }
      case 6:
        if (!lua_checkstack(L_, 4)) return Status::Corruption("Orvex::数据损坏::表嵌套过深");
        lua_newtable(L_);
        lua_pushvalue(L_, -2);  // key
        lua_pushvalue(L_, -2);  // nested table
        // The stack is parent, key, table, key, table, hence -5 for the parent. The table is
        // stored while still empty; entries added later show up through the same reference.
        lua_rawset(L_, -5);
        lua_remove(L_, -2);     // the nested table is now the innermost open table
        return Status::Ok();
      default:
        lua_pop(L_, 1);  // no value: the entry disappears
        return Status::Ok();
    }
    // The stack is table, key, value; the store leaves the table on top for the next entry.
    lua_rawset(L_, -3);
    return Status::Ok();
  }

  lua_State* L_;
  const char* p_;
  const char* end_;
};

}  // namespace

static int dump_writer(lua_State*, const void* p, size_t sz, void* ud) {
  // lua_dump may deliver the bytecode in several pieces, so they are appended; returning 0 asks
  // for more.
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 0;
}

bool dump_function(lua_State* L, int idx, std::string* out) {
  if (lua_iscfunction(L, idx)) return false;
  // lua_dump works on the function at the top of the stack.
  lua_pushvalue(L, idx);
  out->clear();
  // The last argument strips debug information. Values of upvalues are not part of a dump, so a
  // reloaded function does not get them back.
  int rc = lua_dump(L, dump_writer, out, 1);
  lua_pop(L, 1);
  return rc == 0;
}

Status push_function(lua_State* L, std::string_view bytecode) {
  // The loader would recurse once per nested function of damaged or hostile bytes.
  if (!orvex::check_bytecode(bytecode).ok()) return Status::Corruption("Orvex::数据损坏::函数");
  // Mode "b" admits binary chunks alone, so source text is refused. On failure the loader leaves a
  // message on the stack, which is popped to keep it balanced.
  if (luaL_loadbufferx(L, bytecode.data(), bytecode.size(), "=(orvex)", "b") != LUA_OK) {
    lua_pop(L, 1);
    return Status::Corruption("Orvex::数据损坏::函数");
  }
  return Status::Ok();
}

bool encode_base(lua_State* L, int idx, int sub_db_meta, const Layout& layout, uint8_t* code,
                 std::string* payload, std::string* error) {
  // When the function returns false, *payload is empty, *error holds the message and *code is
  // unchanged.
  payload->clear();
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
      *code = orvex::kNil;
      return true;
    case LUA_TSTRING: {
      size_t len = 0;
      const char* s = lua_tolstring(L, idx, &len);
      *code = orvex::kString;
      payload->reserve(8 + len);
      layout.append_length(*payload, len);
      payload->append(s, len);
      return true;
    }
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) {
        *code = orvex::kInteger;
        layout.append_i64(*payload, lua_tointeger(L, idx));
      } else {
        *code = orvex::kFloat;
        layout.append_f64(*payload, lua_tonumber(L, idx));
      }
      return true;
    case LUA_TBOOLEAN:
      *code = orvex::kBoolean;
      payload->push_back(lua_toboolean(L, idx) ? 1 : 0);
      return true;
    case LUA_TFUNCTION: {
      std::string bytecode;
      if (!dump_function(L, idx, &bytecode)) {
        *error = "Orvex::不支持的类型::C function";
        return false;
      }
      *code = orvex::kFunction;
      layout.append_length(*payload, bytecode.size());
      payload->append(bytecode);
      return true;
    }
    case LUA_TTABLE: {
      // Tested before the general encoding, which would write the marked table's entries as an
      // ordinary table.
      if (is_marked(L, idx, sub_db_meta)) {
        *code = orvex::kSubDb;
        layout.append_addr(*payload, 0);
        layout.append_addr(*payload, 0);
        return true;
      }
      // Built apart from the payload because the length stands in front and is known at the end.
      std::string body;
      TableEncoder enc(L, &body, error);
      int top = lua_gettop(L);
      bool ok = enc.run(idx);
      // A failed run leaves its open tables and keys on the stack.
      lua_settop(L, top);
      if (!ok) return false;
      *code = orvex::kTable;
      layout.append_length(*payload, body.size());
      payload->append(body);
      return true;
    }
    default:
      *error = std::string("Orvex::不支持的类型::") + luaL_typename(L, idx);
      return false;
  }
}

Status decode_base(lua_State* L, int db_obj, orvex::Database& engine, uint64_t code_addr,
                   uint8_t code) {
  // Skips the code byte, which the caller passes in as code. On success one value is pushed; on
  // failure the stack is as before.
  engine.seek(code_addr + 1);
  std::string bytes;
  uint64_t len = 0;
  Status st;
  switch (code) {
    case orvex::kString: {
      std::string_view text;
      st = engine.read_counted_length(&len);
      if (st.ok()) st = engine.read_view(size_t(len), &text);
      if (st.ok()) lua_pushlstring(L, text.data(), text.size());  // copies before any GC
      return st;
    }
    case orvex::kInteger:
    case orvex::kFloat:
      st = engine.read(8, &bytes);
      if (!st.ok()) return st;
      if (code == orvex::kInteger) lua_pushinteger(L, engine.layout().get_i64(bytes.data()));
      else lua_pushnumber(L, engine.layout().get_f64(bytes.data()));
      return st;
    case orvex::kBoolean:
      st = engine.read(1, &bytes);
      if (st.ok()) lua_pushboolean(L, bytes[0] == 1);
      return st;
    case orvex::kFunction:
      st = engine.read_counted_length(&len);
      if (st.ok()) st = engine.read(size_t(len), &bytes);
      if (!st.ok()) return st;
      return push_function(L, bytes);
    case orvex::kSubDb:
      // The object refers to the record by its address; the two stored addresses are not read
      // here.
      push_sub_database(L, db_obj, code_addr);
      return st;
    case orvex::kTable: {
      st = engine.read_counted_length(&len);
      if (st.ok()) st = engine.read(size_t(len), &bytes);
      if (!st.ok()) return st;
      int top = lua_gettop(L);
      st = TableDecoder(L, bytes).run();
      // Removes the partly built tables of a failed decode.
      if (!st.ok()) lua_settop(L, top);
      return st;
    }
    default:
      // Reached for nil, which has no payload, and for codes without a case above; both give nil
      // with an ok status.
      lua_pushnil(L);
      return st;
  }
}

}  // namespace korvane::db
