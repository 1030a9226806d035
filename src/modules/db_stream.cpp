// The `db-stream` extension: members that reserve a fixed-size space of bytes inside their
// record, read and written in place through stream objects. Binding installs TYPE_STREAM,
// pack, unpack, packsize and set; every value and code that is not a stream's goes to the
// operation of that name found at binding.
//
// stream record payload := N:u64 space:bytes[N]     (code 80, N in the record byte order)
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/db_object.hpp"

namespace korvane::db {
namespace {

using orvex::Database;

constexpr uint8_t kStreamCode = 80;
constexpr size_t kFillChunk = 64 * 1024;
const char kStreamMeta[] = "orvex.stream";
const char kReserveMeta[] = "orvex.reserve";
const char kOutOfSpace[] = "Orvex::stream::指针越界！";

const ExtensionDef kDef{30, "db-stream::请使用Orvex 3.0以上版本！", nullptr};

// ---------------------------------------------------------------- reservation values

// TYPE_STREAM[r]: a reservation of |r| bytes, zero-filled when r > 0.
int reserve_index(lua_State* L) {
  lua_Integer r = 0;
  if (lua_type(L, 2) == LUA_TNUMBER && !lua_isinteger(L, 2)) {
    lua_Number n = lua_tonumber(L, 2);
    if (!lua_numbertointeger(n, &r) || lua_Number(r) != n) {
      luax::raise_message(L, "db-stream::空间长度必须是整数！");
    }
  } else if (lua_isinteger(L, 2)) {
    r = lua_tointeger(L, 2);
  } else {
    luax::raise_message(L, "db-stream::空间长度必须是整数！");
  }
  if (r == 0) luax::raise_message(L, "Orvex::空间长度不可为0！");
  lua_createtable(L, 0, 1);
  lua_pushinteger(L, r);
  lua_setfield(L, -2, "len");
  luaL_setmetatable(L, kReserveMeta);
  return 1;
}

// The r of the reservation value at idx; false when idx holds no reservation.
bool reservation(lua_State* L, int idx, lua_Integer* r) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return false;
  luaL_getmetatable(L, kReserveMeta);
  const bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!same) return false;
  lua_getfield(L, idx, "len");
  *r = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return *r != 0;
}

uint64_t magnitude(lua_Integer r) { return r < 0 ? 0 - uint64_t(r) : uint64_t(r); }

// ---------------------------------------------------------------- stream objects

struct Stream {
  std::shared_ptr<Shared> shared;
  const Database* made_on = nullptr;  // the engine the offsets belong to
  uint64_t addr = 0, start = 0, end = 0, pos = 0;
};

Stream* check_stream(lua_State* L) {
  return static_cast<Stream*>(luaL_checkudata(L, 1, kStreamMeta));
}

Database& stream_engine(lua_State* L, Stream* s) {
  Database* db = s->shared->engine.get();
  if (!db || db != s->made_on || !db->is_open()) luax::raise_message(L, "Orvex::数据库已关闭！");
  return *db;
}

void push_stream(lua_State* L, int db_obj, uint64_t code_addr, uint64_t n) {
  Handle* h = to_handle(L, db_obj);
  Stream* s = luax::new_userdata<Stream>(L, kStreamMeta);
  s->shared = h->shared;
  s->made_on = h->shared->engine.get();
  s->addr = code_addr;
  s->start = code_addr + 1 + orvex::kLengthSize;
  s->end = s->start + n;
  s->pos = s->start;
}

int stream_length(lua_State* L) {
  Stream* s = check_stream(L);
  lua_pushinteger(L, lua_Integer(s->end - s->start));
  return 1;
}

int stream_seek(lua_State* L) {
  Stream* s = check_stream(L);
  std::string_view mode = luax::check_view(L, 2);
  const int64_t start = int64_t(s->start), end = int64_t(s->end), pos = int64_t(s->pos);
  int64_t base = 0, offset = 0;
  bool overflow = false;
  if (mode == "set") {
    offset = luaL_optinteger(L, 3, 1);
    overflow = __builtin_add_overflow(start - 1, offset, &base);
  } else if (mode == "cur") {
    offset = luaL_optinteger(L, 3, 0);
    overflow = __builtin_add_overflow(pos, offset, &base);
  } else if (mode == "end") {
    offset = luaL_optinteger(L, 3, -1);
    overflow = __builtin_add_overflow(end + 1, offset, &base);
  } else {
    base = pos;
  }
  if (overflow || base < start || base > end) luax::raise_message(L, kOutOfSpace);
  s->pos = uint64_t(base);
  lua_pushinteger(L, lua_Integer(s->pos - s->start + 1));
  return 1;
}

// write(bytes) or write(format, values...): a first value that is neither nil nor false
// makes the first argument a packing format. A write that would pass the space's end
// writes nothing.
int stream_write(lua_State* L) {
  Stream* s = check_stream(L);
  Database& db = stream_engine(L, s);
  luaL_checkstring(L, 2);
  const int top = lua_gettop(L);
  if (top >= 3 && lua_toboolean(L, 3)) {
    push_string_function(L, "pack");
    for (int i = 2; i <= top; ++i) lua_pushvalue(L, i);
    lua_call(L, top - 1, 1);
  } else {
    lua_pushvalue(L, 2);
  }
  std::string_view bytes = luax::to_view(L, -1);
  if (bytes.size() > s->end - s->pos) luax::raise_message(L, kOutOfSpace);
  db.begin();
  Status st = db.write_main(s->pos, bytes);
  if (!st.ok()) raise(L, st);
  s->pos += bytes.size();
  lua_settop(L, 1);
  return 1;
}

// read(), read(count) or read(format): the rest of the space, count bytes, or the fixed size
// of the format, cut at the space's end.
int stream_read(lua_State* L) {
  Stream* s = check_stream(L);
  Database& db = stream_engine(L, s);
  const uint64_t rest = s->end - s->pos;
  uint64_t count = rest;
  const bool format = lua_type(L, 2) == LUA_TSTRING;
  if (format) {
    push_string_function(L, "packsize");
    lua_pushvalue(L, 2);
    lua_call(L, 1, 1);
    count = uint64_t(lua_tointeger(L, -1));
    lua_pop(L, 1);
  } else if (!lua_isnoneornil(L, 2)) {
    lua_Integer n = luaL_checkinteger(L, 2);
    luaL_argcheck(L, n >= 0, 2, "non-negative count expected");
    count = uint64_t(n);
  }
  if (count > rest) count = rest;
  std::string bytes;
  db.begin();  // the bytes of the file, not what an earlier read of the record kept
  db.seek(s->pos);
  Status st = db.read(size_t(count), &bytes);
  if (!st.ok()) raise(L, st);
  s->pos += count;
  if (!format) {
    luax::push(L, bytes);
    return 1;
  }
  lua_settop(L, 2);
  push_string_function(L, "unpack");
  lua_pushvalue(L, 2);
  luax::push(L, bytes);
  lua_call(L, 2, LUA_MULTRET);
  lua_pop(L, 1);  // the position that unpacking also gives
  return lua_gettop(L) - 2;
}

int stream_len(lua_State* L) { return stream_length(L); }

int stream_tostring(lua_State* L) {
  Stream* s = check_stream(L);
  char buf[48];
  std::snprintf(buf, sizeof buf, "Orvex @stream: 0x%llx", static_cast<unsigned long long>(s->addr));
  lua_pushstring(L, buf);
  return 1;
}

int stream_index(lua_State* L) {
  Stream* s = check_stream(L);
  std::string_view name = luax::to_view(L, 2);
  if (lua_type(L, 2) == LUA_TSTRING && name == "addr") {
    lua_pushinteger(L, lua_Integer(s->addr));
  } else if (lua_type(L, 2) == LUA_TSTRING && name == "len") {
    lua_pushinteger(L, lua_Integer(s->end - s->start));
  } else {
    lua_getmetatable(L, 1);
    lua_getfield(L, -1, "methods");
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
  }
  return 1;
}

const luaL_Reg kStreamMethods[] = {
    {"length", stream_length},
    {"seek", stream_seek},
    {"write", stream_write},
    {"read", stream_read},
    {nullptr, nullptr},
};

// ---------------------------------------------------------------- replaced operations

int call_base(lua_State* L, const char* op) {
  int n = lua_gettop(L);
  push_base_entry(L, lua_upvalueindex(1), op);
  lua_insert(L, 1);
  lua_call(L, n, LUA_MULTRET);
  return lua_gettop(L);
}

int stream_pack(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_Integer r = 0;
  if (!reservation(L, 2, &r)) return call_base(L, "pack");
  const uint64_t n = magnitude(r);
  std::string payload;
  db.layout().append_length(payload, n);
  if (r > 0) {
    if (n > db.layout().max_address()) raise(L, Status::InvalidArgument("Orvex::地址溢出！"));
    try {
      payload.append(size_t(n), '\0');
    } catch (const std::bad_alloc&) {
      luax::raise_message(L, "db-stream::空间过大，无法在内存中生成！");
    }
  }
  lua_pushinteger(L, kStreamCode);
  lua_pushinteger(L, lua_Integer(orvex::kLengthSize + n));
  luax::push(L, payload);
  return 3;
}

// Fills the space of the stream record stored under key k after the base set wrote it: zeros
// over the whole space for r > 0, one zero at its last byte for r < 0. Nothing is written
// when the record is no stream record of that length (a pack bound later stored the value
// in another form).
void fill_space(lua_State* L, Database& db, int k, lua_Integer r) {
  push_bound_main(L, lua_upvalueindex(1));
  lua_getfield(L, -1, "check_key");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, k);
  lua_call(L, 2, 3);
  const uint64_t addr = uint64_t(lua_tointeger(L, -2)), key_size = uint64_t(lua_tointeger(L, -1));
  lua_pop(L, 4);
  if (addr == 0) return;
  uint8_t code = 0;
  uint64_t n = 0;
  Status st = db.read_code(addr, key_size, &code);
  if (!st.ok() || code != kStreamCode) return;
  st = db.read_length(&n);
  if (!st.ok() || n != magnitude(r)) return;
  const uint64_t start = db.tell();
  if (r < 0) {
    st = db.write_main(start + n - 1, std::string_view("\0", 1));
  } else {
    const std::string zeros(size_t(std::min<uint64_t>(n, kFillChunk)), '\0');
    for (uint64_t done = 0; done < n && st.ok(); done += zeros.size()) {
      const size_t piece = size_t(std::min<uint64_t>(zeros.size(), n - done));
      st = db.write_main(start + done, std::string_view(zeros).substr(0, piece));
    }
  }
  if (!st.ok()) raise(L, st);
}

int stream_pack(lua_State* L);

int stream_set(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_settop(L, 3);
  lua_Integer r = 0;
  if (!reservation(L, 3, &r)) return call_base(L, "set");
  push_bound_main(L, lua_upvalueindex(1));
  lua_getfield(L, -1, "pack");
  const bool our_pack = lua_tocfunction(L, -1) == stream_pack;
  lua_pop(L, 2);
  push_base_entry(L, lua_upvalueindex(1), "set");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  if (r > 0 && our_pack) {  // the base writes the length only; the zeros follow in pieces
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, -r);
    lua_setfield(L, -2, "len");
    luaL_setmetatable(L, kReserveMeta);
  } else {
    lua_pushvalue(L, 3);
  }
  lua_call(L, 3, 0);
  if (r < 0 || our_pack) fill_space(L, db, 2, r);
  lua_settop(L, 1);
  return 1;
}

int stream_packsize(lua_State* L) {
  Database& db = check_engine(L, 1);
  if (luaL_checkinteger(L, 2) != kStreamCode) return call_base(L, "packsize");
  uint64_t n = 0;
  Status st = db.read_counted_length(&n);
  if (!st.ok()) raise(L, st);
  lua_pushinteger(L, lua_Integer(orvex::kLengthSize + n));
  return 1;
}

int stream_unpack(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_Integer code_addr = luaL_checkinteger(L, 2);
  if (luaL_checkinteger(L, 3) != kStreamCode) return call_base(L, "unpack");
  luaL_argcheck(L, code_addr >= 0, 2, "non-negative address expected");
  db.seek(uint64_t(code_addr) + 1);
  uint64_t n = 0;
  Status st = db.read_counted_length(&n);
  if (!st.ok()) raise(L, st);
  push_stream(L, 1, uint64_t(code_addr), n);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"pack", stream_pack},
    {"unpack", stream_unpack},
    {"packsize", stream_packsize},
    {"set", stream_set},
    {nullptr, nullptr},
};

int luaopen_db_stream(lua_State* L) {
  if (luaL_newmetatable(L, kStreamMeta)) {
    lua_pushcfunction(L, luax::destroy_userdata<Stream>);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, stream_index);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, stream_len);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, stream_tostring);
    lua_setfield(L, -2, "__tostring");
    luaL_newlib(L, kStreamMethods);
    lua_setfield(L, -2, "methods");
  }
  lua_pop(L, 1);
  luaL_newmetatable(L, kReserveMeta);
  lua_pop(L, 1);
  new_extension(L, kFunctions, &kDef);
  lua_newtable(L);  // TYPE_STREAM, a maker read by index
  lua_newtable(L);
  lua_pushcfunction(L, reserve_index);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setfield(L, -2, "TYPE_STREAM");
  lua_remove(L, -2);
  return 1;
}

}  // namespace
}  // namespace korvane::db

KORVANE_MODULE("db-stream", korvane::db::luaopen_db_stream);
