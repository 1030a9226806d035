// The `db-type` extension: compact value codes for the `db` module. Binding installs pack,
// unpack and packsize (which replace the base codes without delegating to them) and makes
// TYPE_DB.code 5. Record layouts are in engines/orvex/compact.hpp, the nested encoding of
// table values in engines/orvex/nested.hpp.
#include <lua.hpp>

#include <string>

#include "engines/orvex/compact.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/db_object.hpp"
#include "modules/db_type_nested.hpp"
#include "modules/db_value.hpp"

namespace korvane::db {
namespace {

namespace compact = orvex::compact;
using orvex::Database;

const char kPrefix[] = "db-type";

// The number stored is the constant that pack_table writes and unpack_value tests for a
// sub-database, so the three stay in step.
void after_bind(lua_State* L, int main) {
  lua_getfield(L, main, "TYPE_DB");
  lua_pushinteger(L, compact::kSubDb);
  lua_setfield(L, -2, "code");
  lua_pop(L, 1);
}

const ExtensionDef kDef{32, "db-type::请使用Orvex 3.2以上版本！", after_bind};

[[noreturn]] void unsupported(lua_State* L, const char* kind) {
  luax::raise_message(L, std::string("Orvex::不支持的类型::") + kind);
}

// (code, payload) of the table at v under the compact codes.
void pack_table(lua_State* L, Database& db, int main, int v, uint8_t* code, std::string* out) {
  const bool id = has_db_mark(L, v, "TYPE_ID");
  if (id || has_db_mark(L, v, "TYPE_ADDR")) {
    *code = id ? compact::kMemberId : compact::kMemberAddr;
    // A member pointer needs no addr or key_size, so those fields are demanded just for TYPE_ADDR.
    // The views in m point into strings of the table at v, which stays on the stack until
    // encode_member is done.
    orvex::nested::Member m = member_fields(L, v, !id, kPrefix);
    Status st = compact::encode_member(db.layout(), m, out);
    if (!st.ok()) raise(L, st);
    return;
  }
  // This test has to come before the nested encoding, where database objects are plain tables: a
  // marked table would be stored by its entries instead of as a sub-database.
  if (has_db_mark(L, v, "TYPE_DB")) {
    *code = compact::kSubDb;
    out->clear();
    // The payload is two zero addresses; entries held by the table itself are not written.
    db.layout().append_addr(*out, 0);
    db.layout().append_addr(*out, 0);
    return;
  }
  std::string body;
  encode_nested(L, main, v, orvex::nested::Dialect::kValue, kPrefix, &body);
  *code = compact::kTable;
  compact::encode_counted(db.layout(), body, out);
}

// Returns three values: code, payload size in bytes and payload. Nil packs as kNil with size 0 and
// an empty string.
int type_pack(lua_State* L) {
  Database& db = check_engine(L, 1);
  // Drops extra arguments and turns a missing value into nil, which also fixes the main module at
  // index 3.
  lua_settop(L, 2);
  push_bound_main(L, lua_upvalueindex(1));
  const int main = 3;
  const orvex::Layout& layout = db.layout();
  uint8_t code = compact::kNil;
  std::string payload;
  switch (lua_type(L, 2)) {
    case LUA_TNIL:
      break;
    case LUA_TSTRING:
      compact::encode_string(layout, luax::to_view(L, 2), &code, &payload);
      break;
    case LUA_TNUMBER:
      // The split follows the Lua subtype, not the numeric value: 1 goes to encode_integer and 1.0
      // to encode_float, so the subtype can be restored on reading.
      if (lua_isinteger(L, 2)) compact::encode_integer(layout, lua_tointeger(L, 2), &code, &payload);
      else compact::encode_float(layout, lua_tonumber(L, 2), &code, &payload);
      break;
    case LUA_TBOOLEAN:
      code = lua_toboolean(L, 2) ? compact::kTrue : compact::kFalse;
      break;
    case LUA_TFUNCTION: {
      std::string bytecode;
      // A C function has no bytecode to dump, so it cannot be stored.
      if (!dump_function(L, 2, &bytecode)) unsupported(L, "C function");
      code = compact::kFunction;
      compact::encode_counted(layout, bytecode, &payload);
      break;
    }
    case LUA_TTABLE:
      pack_table(L, db, main, 2, &code, &payload);
      break;
    default:
      unsupported(L, luaL_typename(L, 2));
  }
  lua_pushinteger(L, code);
  lua_pushinteger(L, lua_Integer(payload.size()));
  luax::push(L, payload);
  return 3;
}

// Pushes the value of the record whose code byte is at code_addr; false for codes without one.
bool unpack_value(lua_State* L, Database& db, int main, uint64_t code_addr, uint8_t code) {
  // The payload starts one byte after the code, and the reads below continue from this position.
  db.seek(code_addr + 1);
  Status st;
  std::string bytes;
  if (code >= compact::kString && code <= compact::kString + 9) {
    st = compact::read_string(db, code, &bytes);
    if (st.ok()) luax::push(L, bytes);
  } else if (code >= compact::kInteger && code <= compact::kNegative + 9) {
    // Two ten-code ranges share this branch, one from kInteger and one from kNegative. A code
    // lying between them belongs to neither and has no value.
    if (code > compact::kInteger + 9 && code < compact::kNegative) return false;
    int64_t v = 0;
    st = compact::read_integer(db, code, &v);
    if (st.ok()) lua_pushinteger(L, v);
  } else if (code == compact::kFloat) {
    st = db.read(8, &bytes);
    if (st.ok()) lua_pushnumber(L, db.layout().get_f64(bytes.data()));
  } else if (code >= compact::kFalse && code <= compact::kFalse + 9) {
    // The value is in the code itself, so nothing is read; codes of this range other than kTrue
    // give false.
    lua_pushboolean(L, code == compact::kTrue);
  } else if (code == compact::kFunction) {
    st = compact::read_counted(db, &bytes);
    if (st.ok()) st = push_function(L, bytes);
  } else if (code == compact::kSubDb) {
    // The object is made from the record's own address, with the database at index 1 as its parent
    // argument; the payload is not read here.
    push_sub_database(L, 1, code_addr);
  } else if (code == compact::kTable) {
    st = compact::read_counted(db, &bytes);
    if (st.ok()) decode_nested(L, main, bytes, orvex::nested::Dialect::kValue, kPrefix);
  } else if (code == compact::kMemberId || code == compact::kMemberAddr) {
    orvex::nested::Member m;
    st = compact::read_member(db, code == compact::kMemberAddr, &m, &bytes);
    if (st.ok()) push_member_object(L, main, m);
  } else {
    return false;
  }
  // The failed reads above push nothing, so the error is raised in one place after the chain.
  if (!st.ok()) raise(L, st);
  return true;
}

int type_unpack(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_Integer code_addr = luaL_checkinteger(L, 2);
  lua_Integer code = luaL_checkinteger(L, 3);
  luaL_argcheck(L, code_addr >= 0, 2, "non-negative address expected");
  // Pads or cuts the arguments to four, so that the main module lands at index 5, the index handed
  // to unpack_value.
  lua_settop(L, 4);
  push_bound_main(L, lua_upvalueindex(1));
  // Must precede the cast to a byte: 256 would wrap to 0 and 257 to 1, and be taken for other
  // codes. Returning 0 gives the script no result at all.
  if (code < 0 || code > 255) return 0;
  return unpack_value(L, db, 5, uint64_t(code_addr), uint8_t(code)) ? 1 : 0;
}

int type_packsize(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_Integer code = luaL_checkinteger(L, 2);
  uint64_t size = 0;
  // A number that does not fit a byte is no error here; its size is reported as 0.
  if (code >= 0 && code <= 255) {
    Status st = compact::payload_size(db, uint8_t(code), &size);
    if (!st.ok()) raise(L, st);
  }
  lua_pushinteger(L, lua_Integer(size));
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"pack", type_pack},
    {"unpack", type_unpack},
    {"packsize", type_packsize},
    {nullptr, nullptr},
};

int luaopen_db_type(lua_State* L) {
  new_extension(L, kFunctions, &kDef);
  // Keeps the top value left by new_extension and removes the one below it, so one result is
  // returned.
  lua_remove(L, -2);
  return 1;
}

}  // namespace
}  // namespace korvane::db

KORVANE_MODULE("db-type", korvane::db::luaopen_db_type);
