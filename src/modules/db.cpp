// The `db` module: the Orvex key-value database for scripts. A database object is the
// configuration table itself, with the module as its __index, so operations are looked up in
// the module at each call; the replaceable internal operations (pack, unpack, packsize,
// check_key, add_next) are too, and the built-in ones are called directly only while the
// module still holds them.
#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <string>

#include "engines/orvex/database.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/db_object.hpp"
#include "modules/db_value.hpp"

namespace korvane::db {

// Registry name of the metatable that register_handle gives database tables; its __index is the
// module.
const char kDbMeta[] = "orvex.db";
// The text names the metatable in the registry and the array's address is a second key for it, so
// a copy of the text would not serve for lua_rawgetp.
const char kHandleMeta[] = "orvex.handle";

namespace {

using orvex::Database;
using orvex::Slot;

// Used both as text and by address, like kHandleMeta; luaopen_db stores the handle table under
// both keys.
const char kHandlesKey[] = "orvex.handles";
// Besides being a registry key, its address is the mark in the first upvalue by which has_upvalues
// knows this module's functions.
const char kModuleKey[] = "orvex.module";
const char kChainMeta[] = "orvex.chain";

// Declared early because the helpers below compare the module's current entries with these
// addresses to see whether a script has replaced them.
int f_pack(lua_State* L);
int f_unpack(lua_State* L);
int f_packsize(lua_State* L);
int f_check_key(lua_State* L);
int f_add_next(lua_State* L);

// ---------------------------------------------------------------- helpers

// The module's functions share upvalues: a mark telling them from other C functions, the
// module, the handle table, the handle metatable and the names they look up, made once.
// The helpers below take them from there when the running function has them, else (called
// from an extension's function) from the registry, where the module, the handle table and
// the handle metatable sit under the addresses of their names.
enum Upvalue { kUpMark = 1, kUpModule, kUpHandles, kUpHandleMeta, kUpNames };
// The order must match kNames, since a Name is both an index there and an offset into the
// upvalues. kTypeDb to kTypeAddr must stay adjacent because has_db_mark loops over that range.
enum Name {
  kPack, kUnpack, kPacksize, kCheckKey, kAddNext, kTypeDb, kTypeId, kTypeAddr, kCode, kPointer,
  kAddr, kKeySize, kKey, kName, kLevel, kNodeId, kNameCount,
};
const char* const kNames[kNameCount] = {
    "pack", "unpack", "packsize", "check_key", "add_next", "TYPE_DB", "TYPE_ID", "TYPE_ADDR",
    "code", "pointer", "addr", "key_size", "key", "name", "level", "node_id",
};
// Four fixed upvalues and sixteen names make 20, so chain_next finds its own two at 21 and 22.
constexpr int kUpvalues = int(kUpNames) - 1 + int(kNameCount);

// In a function without such an upvalue lua_touserdata gives null, which never equals the mark, so
// the caller falls back to the registry.
bool has_upvalues(lua_State* L) {
  return lua_touserdata(L, lua_upvalueindex(kUpMark)) == static_cast<const void*>(kModuleKey);
}

// Pushes the upvalues, for luaL_setfuncs or lua_pushcclosure (the module at mod).
void push_upvalues(lua_State* L, int mod) {
  // Made absolute first, because the pushes below would shift a relative index; a pseudo-index, as
  // db_each passes, stays as it is.
  mod = lua_absindex(L, mod);
  lua_pushlightuserdata(L, const_cast<char*>(kModuleKey));
  lua_pushvalue(L, mod);
  lua_rawgetp(L, LUA_REGISTRYINDEX, kHandlesKey);
  lua_rawgetp(L, LUA_REGISTRYINDEX, kHandleMeta);
  // Pushed in Name order, so name n lands in upvalue kUpNames + n: kKey is 12 and sits in upvalue
  // 17.
  for (const char* name : kNames) lua_pushstring(L, name);
}

void push_module(lua_State* L) {
  if (has_upvalues(L)) lua_pushvalue(L, lua_upvalueindex(kUpModule));
  else lua_rawgetp(L, LUA_REGISTRYINDEX, kModuleKey);
}

// t[name] as lua_getfield gives it; pushes it and returns its type.
int get_name(lua_State* L, int t, Name name) {
  // Both ways honour metamethods; the upvalue way uses the string already made instead of creating
  // or finding it again from C text.
  if (!has_upvalues(L)) return lua_getfield(L, t, kNames[name]);
  t = lua_absindex(L, t);
  lua_pushvalue(L, lua_upvalueindex(int(kUpNames) + int(name)));
  return lua_gettable(L, t);
}

// t[name] = the value on top (popped), as lua_setfield does.
void set_name(lua_State* L, int t, Name name) {
  if (!has_upvalues(L)) return lua_setfield(L, t, kNames[name]);
  t = lua_absindex(L, t);
  lua_pushvalue(L, lua_upvalueindex(int(kUpNames) + int(name)));
  // lua_settable wants the key below the value, and the value was on top before the key was
  // pushed.
  lua_insert(L, -2);
  lua_settable(L, t);
}

// Reads the module's field afresh at each call, so a mark or operation that a script has replaced
// takes effect at once.
void push_mark(lua_State* L, Name name) {
  push_module(L);
  get_name(L, -1, name);
  lua_remove(L, -2);
}

// Pushes module[name]; true when it is still the built-in fn.
bool push_op(lua_State* L, Name name, lua_CFunction fn) {
  push_mark(L, name);
  // lua_tocfunction gives null for a Lua function, so a scripted replacement compares unequal. The
  // function stays pushed in both cases, and the caller must call or pop it.
  return lua_tocfunction(L, -1) == fn;
}

bool op_is_builtin(lua_State* L, Name name, lua_CFunction fn) {
  bool same = push_op(L, name, fn);
  lua_pop(L, 1);
  return same;
}

// A mark is the metatable itself, so the test is table identity and not a comparison of contents.
// lua_getmetatable pushes nothing when there is none, which keeps the early return balanced.
bool has_mark(lua_State* L, int idx, Name name) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return false;
  push_mark(L, name);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return same;
}

enum class Member { kNone, kId, kAddr };

// Which member mark the value at idx carries: the metatable read once, the marks looked up
// in the module as has_mark does, TYPE_ID first.
Member member_kind(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE || !lua_getmetatable(L, idx)) return Member::kNone;
  push_module(L);
  get_name(L, -1, kTypeId);
  Member kind = Member::kNone;
  // The stack holds the metatable, the module and TYPE_ID here; pushing TYPE_ADDR below moves the
  // metatable from -3 to -4.
  if (lua_rawequal(L, -1, -3)) {
    kind = Member::kId;
  } else {
    get_name(L, -2, kTypeAddr);
    if (lua_rawequal(L, -1, -4)) kind = Member::kAddr;
    lua_pop(L, 1);
  }
  lua_pop(L, 3);
  return kind;
}

// The code of sub-database records: TYPE_DB.code of the module. With keep, TYPE_DB stays
// pushed.
uint8_t sub_db_code(lua_State* L, bool keep = false) {
  push_mark(L, kTypeDb);
  get_name(L, -1, kCode);
  // A code that is not an integer falls back to kSubDb; the cast on return keeps the low eight
  // bits, so 257 would give 1.
  lua_Integer code = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : lua_Integer(orvex::kSubDb);
  lua_pop(L, keep ? 1 : 2);
  return uint8_t(code);
}

[[noreturn]] void raise_text(lua_State* L, const std::string& msg) { luax::raise_message(L, msg); }

// Asks only for a registered object, not for an open engine, so reset, init and close also accept
// a database that is closed.
Handle* self_handle(lua_State* L) {
  Handle* h = to_handle(L, 1);
  if (!h) luaL_argerror(L, 1, "Orvex database object expected");
  return h;
}

// Sub-databases share the root's engine and differ from it by the node in their handle.
bool is_sub(const Handle* h) { return h->node != orvex::kRootNode; }

// Lua integers are signed, so a negative argument is refused here; cast as it is, -1 would become
// the largest 64-bit address.
uint64_t check_u64(lua_State* L, int arg) {
  lua_Integer v = luaL_checkinteger(L, arg);
  luaL_argcheck(L, v >= 0, arg, "non-negative integer expected");
  return uint64_t(v);
}

// A missing field, a string, a float or a negative integer reads as 0, so callers that must tell a
// missing field from 0 use field_present as well.
uint64_t field_u64(lua_State* L, int t, Name name) {
  get_name(L, t, name);
  lua_Integer v = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : 0;
  lua_pop(L, 1);
  return v < 0 ? 0 : uint64_t(v);
}

bool field_present(lua_State* L, int t, Name name) {
  bool present = get_name(L, t, name) != LUA_TNIL;
  lua_pop(L, 1);
  return present;
}

std::string field_string(lua_State* L, int t, Name name) {
  get_name(L, t, name);
  // Copied before the pop, because the interpreter may free the string once it is off the stack.
  std::string s(luax::to_view(L, -1));
  lua_pop(L, 1);
  return s;
}

// ---------------------------------------------------------------- keys

// Key text of a plain key, false when k is not a key.
bool key_text(lua_State* L, int k, std::string* out, bool* positive_int, lua_Integer* iv) {
  *positive_int = false;
  // positive_int is set for integers above 0 alone; *iv is written for integers and otherwise
  // keeps the caller's value.
  switch (lua_type(L, k)) {
    case LUA_TSTRING:
      *out = luax::to_view(L, k);
      return true;
    case LUA_TNUMBER:
      // Decided by the number's subtype: 2 can be a positive integer key, while 2.0 takes the
      // float text and is hashed as text.
      if (lua_isinteger(L, k)) {
        *iv = lua_tointeger(L, k);
        *positive_int = *iv > 0;
        *out = orvex::integer_key_text(*iv);
      } else {
        *out = orvex::float_key_text(lua_tonumber(L, k));
      }
      return true;
    // A boolean becomes ordinary text, so true and the string "true" name the same member.
    case LUA_TBOOLEAN:
      *out = lua_toboolean(L, k) ? "true" : "false";
      return true;
    default:
      return false;
  }
}

// Members of all sub-databases lie in one map with the root's; the node address in front of the
// key keeps equal names apart.
std::string node_prefix(const Database& db, uint64_t node) {
  std::string p;
  db.layout().append_addr(p, node);
  return p;
}

// What the resolve functions hand to set, get, del and the member constructors. A slot.addr of 0
// means that the key has no record yet.
struct Resolved {
  Slot slot;
  std::string key;   // stored key, prefix included
  bool has_level = true;
  int addr_obj = 0;  // stack index of a member address object given as key
};

// Locates r->key, the stored key.
void locate_text(lua_State* L, Database& db, bool positive_int, lua_Integer iv, Resolved* r) {
  // A positive integer serves as its own hash, so key 7 hashes to 7; other keys are hashed from
  // their stored text. The last argument to locate says which of the two was done.
  int64_t hash = positive_int ? int64_t(iv) : orvex::hash_text(r->key);
  Status st = db.locate(r->key, hash, &r->slot, !positive_int);
  if (!st.ok()) raise(L, st);
}

// Plain keys: the key text, prefixed in a sub-database, located in the map.
void resolve_plain(lua_State* L, Database& db, const Handle* h, int k, Resolved* r) {
  bool positive_int = false;
  lua_Integer iv = 0;
  if (!key_text(L, k, &r->key, &positive_int, &iv)) {
    raise_text(L, std::string("Orvex::不支持的键类型::") + luaL_typename(L, k));
  }
  // The prefix must be in place before locate_text, which hashes r->key. Integers lose their
  // special hash here, because the stored key is now the prefix followed by text.
  if (is_sub(h)) {
    r->key.insert(0, node_prefix(db, h->node));
    locate_text(L, db, false, 0, r);
  } else {
    locate_text(L, db, positive_int, iv, r);
  }
}

// A member pointer object (or any member object read by pointer and key): the slot is read
// again and must be empty or hold the object's key.
void resolve_by_pointer(lua_State* L, Database& db, int obj, Resolved* r) {
  uint64_t pointer = field_u64(L, obj, kPointer);
  r->key = field_string(L, obj, kKey);
  orvex::Probe probe;
  Status st = db.probe(pointer, r->key, &probe, &r->slot);
  if (!st.ok()) raise(L, st);
  // An empty slot passes, so an id made for an absent member can still be used to store it. A slot
  // taken by another key means the object is out of date.
  if (probe == orvex::Probe::kOtherKey) raise_text(L, "Orvex::成员指针已失效！");
  // Without a level field, as in members from each, has_level turns false and push_addr leaves the
  // field out again.
  r->has_level = field_present(L, obj, kLevel);
  if (r->has_level) r->slot.level = field_u64(L, obj, kLevel);
}

// A member address object is used as it stands; its record (or, for an absent member, its
// slot) is checked to still hold its key, which costs no read beyond the ones that follow.
void resolve_by_address(lua_State* L, Database& db, int obj, Resolved* r) {
  // The object's fields are taken first and checked afterwards; h is not needed, since the
  // object's key already carries any node prefix.
  r->slot.pointer = field_u64(L, obj, kPointer);
  r->slot.addr = field_u64(L, obj, kAddr);
  r->slot.key_size = field_u64(L, obj, kKeySize);
  r->key = field_string(L, obj, kKey);
  r->has_level = get_name(L, obj, kLevel) != LUA_TNIL;
  lua_Integer given = lua_isinteger(L, -1) ? lua_tointeger(L, -1) : 0;
  lua_pop(L, 1);
  r->slot.level = given < 0 ? 0 : uint64_t(given);
  r->addr_obj = obj;
  // The object was made while the member was absent. The member may have been stored since, so the
  // slot is read again through the pointer.
  if (r->slot.addr == 0) {
    // Kept aside because resolve_by_pointer passes the whole slot to probe for filling and may
    // then set the level itself.
    uint64_t level = r->slot.level;
    resolve_by_pointer(L, db, obj, r);
    r->slot.level = level;
    r->addr_obj = obj;
    return;
  }
  // The record's own key size replaces the one in the object, so a wrong or missing key_size field
  // does no harm to the offsets computed from it.
  uint64_t key_size = 0;
  bool same = false;
  Status st = db.record_holds(r->slot.addr, r->key, &same, &key_size);
  if (!st.ok()) raise(L, st);
  if (!same) raise_text(L, "Orvex::成员地址已失效！");
  r->slot.key_size = key_size;
}

// The mark on the key picks the path: ids go by pointer, address objects by record address, and
// everything else is treated as a plain key.
void resolve_builtin(lua_State* L, Database& db, const Handle* h, int k, Resolved* r) {
  switch (member_kind(L, k)) {
    case Member::kId: resolve_by_pointer(L, db, k, r); break;
    case Member::kAddr: resolve_by_address(L, db, k, r); break;
    case Member::kNone: resolve_plain(L, db, h, k, r); break;
  }
}

// check_key through the module: the built-in resolution, or the installed operation (then
// false).
bool resolve(lua_State* L, Database& db, const Handle* h, int k, Resolved* r) {
  // Absolute, because the function and its arguments are pushed before k is used.
  k = lua_absindex(L, k);
  if (!push_op(L, kCheckKey, f_check_key)) {
    // The stack height without the function push_op left; the six results then lie at top + 1 to
    // top + 6 in the order f_check_key returns them.
    int top = lua_gettop(L) - 1;
    lua_pushvalue(L, 1);
    lua_pushvalue(L, k);
    lua_call(L, 2, 6);
    // Missing or nil results count as 0, so an operation may return nil for the address of an
    // absent member.
    r->slot.pointer = uint64_t(luaL_optinteger(L, top + 1, 0));
    r->slot.addr = uint64_t(luaL_optinteger(L, top + 2, 0));
    r->slot.key_size = uint64_t(luaL_optinteger(L, top + 3, 0));
    r->key = luax::to_view(L, top + 4);
    r->slot.level = uint64_t(luaL_optinteger(L, top + 5, 0));
    // The sixth result only signals that the key is an address object. Its stack slot is dropped
    // by lua_settop, so the index of the key itself is recorded for update_addr_object.
    r->addr_obj = has_mark(L, top + 6, kTypeAddr) ? k : 0;
    lua_settop(L, top);
    return false;
  }
  lua_pop(L, 1);
  resolve_builtin(L, db, h, k, r);
  return true;
}

// ---------------------------------------------------------------- member objects

void set_int(lua_State* L, Name name, uint64_t v) {
  // The target table is expected on top of the stack; it is at -2 once the value is pushed.
  lua_pushinteger(L, lua_Integer(v));
  set_name(L, -2, name);
}

void set_str(lua_State* L, Name name, std::string_view v) {
  luax::push(L, v);
  set_name(L, -2, name);
}

// Cuts off the node prefix: with a 4-byte address size a 6-byte stored key gives its last 2 bytes.
// A key shorter than the prefix gives an empty name. The result points into key.
std::string_view name_of(const Database& db, const Handle* h, std::string_view key) {
  size_t a = size_t(db.layout().addr_size());
  if (is_sub(h)) return key.size() >= a ? key.substr(a) : std::string_view();
  return key;
}

// The mark becomes the metatable, which is what has_mark and member_kind test; fields only
// presizes the table.
void push_member(lua_State* L, Name mark, int fields) {
  lua_createtable(L, 0, fields);
  push_mark(L, mark);
  lua_setmetatable(L, -2);
}

// Sets the member's key and name; in the root database the name is the key itself, whose
// string is then made once.
void set_key_name(lua_State* L, const Database& db, const Handle* h, std::string_view key) {
  if (is_sub(h)) {
    set_str(L, kKey, key);
    set_str(L, kName, name_of(db, h, key));
    return;
  }
  // One string is pushed and duplicated. The first set_name takes the copy with the table at -3,
  // the second takes the original with the table at -2.
  luax::push(L, key);
  lua_pushvalue(L, -1);
  set_name(L, -3, kKey);
  set_name(L, -2, kName);
}

// key is the stored key with any node prefix, since resolve_by_pointer later compares it with the
// record as it stands.
void push_id(lua_State* L, const Database& db, const Handle* h, uint64_t pointer,
             std::string_view key, bool has_level, uint64_t level) {
  push_member(L, kTypeId, 4);
  set_int(L, kPointer, pointer);
  set_key_name(L, db, h, key);
  if (has_level) set_int(L, kLevel, level);
}

void push_addr(lua_State* L, const Database& db, const Handle* h, const Resolved& r) {
  push_member(L, kTypeAddr, 6);
  set_int(L, kPointer, r.slot.pointer);
  set_int(L, kAddr, r.slot.addr);
  // An absent member has address 0 and no key size; update_addr_object fills in both when the
  // member is stored through this object.
  if (r.slot.addr != 0) set_int(L, kKeySize, r.slot.key_size);
  set_key_name(L, db, h, r.key);
  if (r.has_level) set_int(L, kLevel, r.slot.level);
}

// ---------------------------------------------------------------- values

struct Packed {
  // The size stands beside the bytes because an installed pack returns it as a separate result;
  // the built-in one sets it to the byte count.
  uint8_t code = 0;
  uint64_t size = 0;
  std::string bytes;
};

// mark: the stack index of the module's TYPE_DB, 0 to look it up.
void pack_builtin(lua_State* L, Database& db, int v, Packed* p, int mark = 0) {
  const int top = lua_gettop(L);
  if (!mark) {
    push_mark(L, kTypeDb);
    mark = lua_gettop(L);
  }
  std::string error;
  bool ok = encode_base(L, v, mark, db.layout(), &p->code, &p->bytes, &error);
  // Restores the height whether or not encoding worked and drops the mark if it was pushed here,
  // so callers' indexes stay valid.
  lua_settop(L, top);
  if (!ok) raise_text(L, error);
  p->size = p->bytes.size();
}

// pack through the module; false when the installed operation ran. mark as pack_builtin.
bool pack_value(lua_State* L, Database& db, int v, Packed* p, int mark = 0) {
  // Needed before push_op, which moves relative indexes.
  v = lua_absindex(L, v);
  if (push_op(L, kPack, f_pack)) {
    lua_pop(L, 1);
    pack_builtin(L, db, v, p, mark);
    return true;
  }
  int top = lua_gettop(L) - 1;
  lua_pushvalue(L, 1);
  lua_pushvalue(L, v);
  lua_call(L, 2, 3);
  // An installed pack must return an integer code, an integer size and the bytes; the code is cut
  // to one byte, so 256 would be stored as 0.
  p->code = uint8_t(luaL_checkinteger(L, top + 1));
  p->size = uint64_t(luaL_checkinteger(L, top + 2));
  p->bytes = luax::to_view(L, top + 3);
  lua_settop(L, top);
  return false;
}

// packsize through the module, positioned just after the code byte.
uint64_t measure(lua_State* L, Database& db, uint8_t code) {
  if (push_op(L, kPacksize, f_packsize)) {
    // The built-in is called directly, without the function push_op left on the stack.
    lua_pop(L, 1);
    uint64_t m = 0;
    Status st = db.base_payload_size(code, &m);
    if (!st.ok()) raise(L, st);
    return m;
  }
  // An installed packsize receives the database and the old code, and its integer result is used
  // as the size of the old value.
  lua_pushvalue(L, 1);
  lua_pushinteger(L, code);
  lua_call(L, 2, 1);
  lua_Integer m = luaL_checkinteger(L, -1);
  lua_pop(L, 1);
  return uint64_t(m);
}

// ---------------------------------------------------------------- database objects

int handle_gc(lua_State* L) {
  Handle* h = static_cast<Handle*>(luaL_checkudata(L, 1, kHandleMeta));
  // A root and its sub-databases hold the same Shared, so collecting one of them must not close
  // the engine under the others. The count is 1 only for the last owner.
  if (h->shared.use_count() == 1 && h->shared->engine) h->shared->engine->close();
  // Lua frees the userdata block but runs no C++ destructor, so the shared_ptr inside has to be
  // released by hand.
  h->~Handle();
  return 0;
}

// Ties a table to its engine and node: the handle goes into the handle table under the object's
// identity, then the object gets the database metatable in place of any it had.
void register_handle(lua_State* L, int obj, std::shared_ptr<Shared> shared, uint64_t node) {
  obj = lua_absindex(L, obj);
  lua_rawgetp(L, LUA_REGISTRYINDEX, kHandlesKey);
  lua_pushvalue(L, obj);
  luax::new_userdata<Handle>(L, kHandleMeta, Handle{std::move(shared), node});
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_pushvalue(L, obj);
  luaL_setmetatable(L, kDbMeta);
  lua_pop(L, 1);
}

// Reads the fields into a Config, raising on a wrong type; range checks are left to check_config,
// to which out-of-range values are passed in a form that fits the Config's types.
orvex::Config read_config(lua_State* L, int t) {
  orvex::Config c;
  lua_getfield(L, t, "path");
  if (lua_type(L, -1) != LUA_TSTRING) raise_text(L, "Orvex::配置错误::path");
  c.path = luax::to_view(L, -1);
  // A zero byte would cut the path for every system call, so the files opened, reset or
  // compacted would be another database's.
  if (c.path.find('\0') != std::string::npos) raise_text(L, "Orvex::配置错误::path");
  lua_getfield(L, t, "block_size");
  lua_getfield(L, t, "can_each");
  lua_getfield(L, t, "addr_size");
  lua_getfield(L, t, "byte_order");
  lua_getfield(L, t, "buffer_size");
  // path and five more fields are on the stack, so b is block_size and b + 4 is buffer_size.
  int b = lua_gettop(L) - 4;
  if (!lua_isinteger(L, b)) raise_text(L, "Orvex::配置错误::block_size");
  // Zero and negative sizes become 0, because a negative one would turn into a huge unsigned
  // number.
  c.block_size = uint64_t(lua_tointeger(L, b) < 1 ? 0 : lua_tointeger(L, b));
  c.can_each = lua_toboolean(L, b + 1);
  if (!lua_isinteger(L, b + 2)) raise_text(L, "Orvex::配置错误::addr_size");
  // Clamped to 0 to 64 before the cast to int, so a value such as 2^40 arrives as 64 instead of
  // being cut to some other number.
  c.addr_size = int(std::max<lua_Integer>(0, std::min<lua_Integer>(64, lua_tointeger(L, b + 2))));
  std::string_view order = luax::to_view(L, b + 3);
  // Anything but a single character becomes '?', which leaves one character for check_config to
  // judge.
  c.byte_order = order.size() == 1 ? order[0] : '?';
  c.buffer_size = lua_isinteger(L, b + 4) ? lua_tointeger(L, b + 4) : 0;
  lua_pop(L, 6);
  Status st = Database::check_config(c);
  if (!st.ok()) raise(L, st);
  return c;
}

// (Re)creates the engine of the root object at 1 from its fields, then reset or init.
void start_engine(lua_State* L, Handle* h, bool create) {
  // Read before the old engine is closed, so an error in the fields leaves a running database as
  // it was.
  orvex::Config c = read_config(L, 1);
  if (h->shared->engine) h->shared->engine->close();
  // Placed in Shared, so sub-database objects that share it reach the new engine too. References
  // to the previous Database end here.
  h->shared->engine = std::make_unique<Database>(c);
  Database& db = *h->shared->engine;
  Status st = create ? db.reset() : db.init();
  if (!st.ok()) {
    // No half-started engine is kept; check_engine then reports the database as closed until a
    // later reset or init succeeds.
    h->shared->engine.reset();
    raise(L, st);
  }
  lua_pushinteger(L, db.version());
  // Sets the version on the object itself, where it hides the module's ver.
  lua_setfield(L, 1, "ver");
}

int db_open(lua_State* L) {
  // A plain path is turned into a configuration table that replaces it at 1, so both forms
  // continue alike.
  if (lua_type(L, 1) == LUA_TSTRING) {
    lua_createtable(L, 0, 8);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, "path");
    lua_replace(L, 1);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  struct Default {
    const char* name;
    void (*push)(lua_State*);
  };
  static const Default kDefaults[] = {
      {"node_id", [](lua_State* S) { lua_pushinteger(S, orvex::kRootNode); }},
      {"block_size", [](lua_State* S) { lua_pushinteger(S, 4096); }},
      {"can_each", [](lua_State* S) { lua_pushboolean(S, 0); }},
      {"addr_size", [](lua_State* S) { lua_pushinteger(S, 4); }},
      {"byte_order", [](lua_State* S) { lua_pushliteral(S, "="); }},
      {"buffer_size", [](lua_State* S) { lua_pushinteger(S, 0); }},
  };
  for (const Default& d : kDefaults) {
    // Only nil is filled in, so an explicit false or a wrong type stays and is judged by
    // read_config. The pop below removes the value that was read, not the default.
    if (lua_getfield(L, 1, d.name) == LUA_TNIL) {
      d.push(L);
      lua_setfield(L, 1, d.name);
    }
    lua_pop(L, 1);
  }
  // Checked before the table is registered, so a bad configuration raises without making it a
  // database object.
  orvex::Config c = read_config(L, 1);
  uint64_t node = field_u64(L, 1, kNodeId);
  // A node_id below the root, such as the 0 that field_u64 gives for a wrong type, is raised to
  // the root node.
  register_handle(L, 1, std::make_shared<Shared>(), node < orvex::kRootNode ? orvex::kRootNode : node);
  Handle* h = to_handle(L, 1);
  // A path that exists is opened with init, a missing one is created with reset.
  start_engine(L, h, !orvex::posix_env()->exists(c.path));
  lua_settop(L, 1);
  return 1;
}

int db_mark_sub(lua_State* L) {  // TYPE_DB(table): TYPE_DB is called with itself first
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_settop(L, 2);
  // TYPE_DB itself becomes the metatable, which is the identity has_mark looks for. The table is
  // marked in place and returned, not copied.
  lua_pushvalue(L, 1);
  lua_setmetatable(L, 2);
  return 1;
}

// ---------------------------------------------------------------- operations

int db_reset(lua_State* L) {
  Handle* h = self_handle(L);
  if (is_sub(h)) raise_text(L, "Orvex::子数据库不支持reset！");
  // Reads the configuration from the object's fields again, so changes made there since opening
  // take effect.
  start_engine(L, h, true);
  lua_settop(L, 1);
  return 1;
}

int db_init(lua_State* L) {
  Handle* h = self_handle(L);
  if (is_sub(h)) raise_text(L, "Orvex::子数据库不支持init！");
  // Unlike reset, starts the engine on the existing files; it too uses the object's current
  // fields.
  start_engine(L, h, false);
  lua_settop(L, 1);
  return 1;
}

// Stores the initial members of a sub-database just created at code_addr.
void store_members(lua_State* L, int value, uint64_t code_addr) {
  // value must be an absolute index, as this push and the loop move the top.
  push_sub_database(L, 1, code_addr);
  int sub = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, value)) {
    // The entry named __call is not stored. The type is tested first because turning a number key
    // into a string in place, as lua_tolstring does, would upset lua_next.
    if (lua_type(L, -2) == LUA_TSTRING && luax::to_view(L, -2) == "__call") {
      lua_pop(L, 1);
      continue;
    }
    push_module(L);
    // Looked up at each step, so a replaced set is used for members too. A member that is itself a
    // marked table comes back here through set, one level deeper.
    lua_getfield(L, -1, "set");
    lua_remove(L, -2);
    lua_pushvalue(L, sub);
    // The first -4 is the key; after it is pushed the same index names the value. Popping the
    // value afterwards leaves the key for lua_next.
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    lua_call(L, 3, 0);
    lua_pop(L, 1);
  }
  lua_settop(L, sub - 1);
}

// Whether the module still holds the built-in pack, check_key, add_next and packsize: then a
// store runs no script code of its own and needs to look none of them up again.
bool builtin_store(lua_State* L) {
  // Pairs each operation with its built-in function. unpack is not among them, since storing a
  // value does not use it.
  static const struct {
    Name name;
    lua_CFunction fn;
  } kOps[] = {{kPack, f_pack}, {kCheckKey, f_check_key}, {kAddNext, f_add_next},
              {kPacksize, f_packsize}};
  push_module(L);
  const int mod = lua_gettop(L);
  bool builtin = true;
  for (const auto& op : kOps) {
    get_name(L, mod, op.name);
    // Fetched through one pushed copy of the module, which saves looking the module up for each
    // operation.
    builtin = lua_tocfunction(L, -1) == op.fn;
    lua_pop(L, 1);
    if (!builtin) break;
  }
  lua_pop(L, 1);
  return builtin;
}

// Updates a member address object given as key after its member was stored.
void update_addr_object(lua_State* L, const Resolved& r, bool created, uint64_t old_addr) {
  // Nothing to do when the key was no address object or the record stayed in place. If a larger
  // value moves it from 100 to 260, addr is rewritten; the key size changes only on creation, when
  // it was absent.
  if (!r.addr_obj || (!created && r.slot.addr == old_addr)) return;
  lua_pushinteger(L, lua_Integer(r.slot.addr));
  set_name(L, r.addr_obj, kAddr);
  if (created) {
    lua_pushinteger(L, lua_Integer(r.slot.key_size));
    set_name(L, r.addr_obj, kKeySize);
  }
}

// set with the built-in operations, TYPE_DB at 4: the value encoded into a buffer of the
// database (nothing runs between encoding and writing), the key resolved, the record put.
void set_builtin(lua_State* L, Database& db, Handle* h, uint8_t sub_code) {
  // The buffer belongs to Shared and is used again by the nested set calls of store_members, so
  // bytes must be written out before those start.
  std::string& bytes = h->shared->pack_buffer;
  uint8_t code = 0;
  std::string error;
  if (!encode_base(L, 3, 4, db.layout(), &code, &bytes, &error)) raise_text(L, error);
  Resolved r;
  resolve_builtin(L, db, h, 2, &r);
  // Taken before put, which receives the slot by pointer and may change its address.
  const bool created = r.slot.addr == 0;
  const uint64_t old_addr = r.slot.addr;
  Status st = db.put(h->node, r.key, &r.slot, code, bytes);
  if (!st.ok()) raise(L, st);
  update_addr_object(L, r, created, old_addr);
  // Members come last: they need the record's final address, and they overwrite the shared buffer.
  if (code == sub_code && lua_type(L, 3) == LUA_TTABLE) {
    // A record is its length field, the key, then the code byte. With the record at 100 and a
    // 6-byte key, the code lies at 106 + kLengthSize.
    store_members(L, 3, r.slot.addr + orvex::kLengthSize + r.key.size());
  }
}

int db_set(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  // A missing value becomes nil, and the stack height is fixed so that TYPE_DB lands at 4 for both
  // ways below.
  lua_settop(L, 3);
  const uint8_t sub_code = sub_db_code(L, true);  // TYPE_DB at 4
  db.set_sub_db_code(sub_code);
  db.begin();
  // With the four operations unchanged, the store skips the repeated lookups in the module.
  if (builtin_store(L)) {
    set_builtin(L, db, h, sub_code);
    lua_settop(L, 1);
    return 1;
  }
  Packed p;
  // Only scripted operations can change the module's TYPE_DB while this call runs.
  bool scripted = !pack_value(L, db, 3, &p, 4);
  // Resolved after packing, so a scripted pack that writes to the database cannot leave an
  // outdated slot behind.
  Resolved r;
  scripted |= !resolve(L, db, h, 2, &r);
  const bool created = r.slot.addr == 0;
  const uint64_t old_addr = r.slot.addr;
  bool builtin_link = op_is_builtin(L, kAddNext, f_add_next);
  Status st;
  const bool builtin_measure = op_is_builtin(L, kPacksize, f_packsize);
  scripted |= !builtin_link || !builtin_measure;
  // A replaced packsize must also size the value being overwritten, so the old code is read and
  // measured first. Otherwise kMeasure leaves the measuring to the engine.
  if (!created && !builtin_measure) {
    uint8_t old_code = 0;
    st = db.read_code(r.slot.addr, r.slot.key_size, &old_code);
    if (!st.ok()) raise(L, st);
    uint64_t m = measure(L, db, old_code);
    st = db.put_measured(h->node, r.key, &r.slot, p.code, p.size, p.bytes, m, builtin_link);
  } else {
    st = db.put_measured(h->node, r.key, &r.slot, p.code, p.size, p.bytes, Database::kMeasure,
                         builtin_link);
  }
  if (!st.ok()) raise(L, st);
  update_addr_object(L, r, created, old_addr);
  // When add_next is replaced, put_measured was told not to link, so the script's operation is
  // called here, for a new member of a database with traversal enabled.
  if (created && !builtin_link && db.config().can_each) {
    push_op(L, kAddNext, f_add_next);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, lua_Integer(r.slot.pointer));
    lua_call(L, 2, 0);
  }
  // A scripted operation may have changed TYPE_DB.code meanwhile, so the code is looked up again
  // in that case.
  if (p.code == (scripted ? sub_db_code(L) : sub_code) && lua_type(L, 3) == LUA_TTABLE) {
    store_members(L, 3, r.slot.addr + orvex::kLengthSize + r.key.size());
  }
  lua_settop(L, 1);
  return 1;
}

int db_get(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  db.begin();
  Resolved r;
  resolve(L, db, h, 2, &r);
  // Returns no value at all, rather than nil, for an absent member.
  if (r.slot.addr == 0) return 0;
  uint8_t code = 0;
  Status st = db.read_code(r.slot.addr, r.slot.key_size, &code);
  if (!st.ok()) raise(L, st);
  // Address of the code byte, after the length field and the key; decode_base and a replaced
  // unpack both start from it.
  uint64_t code_addr = r.slot.addr + orvex::kLengthSize + r.slot.key_size;
  // A record of code 0 (a stored nil) or of a code without a value gives nothing, as an
  // absent member does.
  if (push_op(L, kUnpack, f_unpack)) {
    lua_pop(L, 1);
    st = decode_base(L, 1, db, code_addr, code);
    if (!st.ok()) raise(L, st);
    return lua_isnil(L, -1) ? 0 : 1;
  }
  // Height without the function, used to tell an operation that returned nothing from one that
  // returned a value.
  const int top = lua_gettop(L) - 1;
  lua_pushvalue(L, 1);
  lua_pushinteger(L, lua_Integer(code_addr));
  lua_pushinteger(L, code);
  lua_pushinteger(L, lua_Integer(r.slot.key_size));
  lua_call(L, 4, LUA_MULTRET);
  if (lua_gettop(L) == top) return 0;
  // Keeps the first result and drops the rest, so get never returns more than one value.
  lua_settop(L, top + 1);
  return 1;
}

int db_has(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  db.begin();
  Resolved r;
  resolve(L, db, h, 2, &r);
  // Looks at the address alone, so a record that decodes to nil counts as present although get
  // returns nothing for it.
  lua_pushboolean(L, r.slot.addr > 0);
  return 1;
}

int db_del(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  db.set_sub_db_code(sub_db_code(L));
  db.begin();
  Resolved r;
  // Member objects bypass check_key: the slot is read through the pointer, so an outdated address
  // in the object does not matter.
  if (member_kind(L, 2) != Member::kNone) {
    resolve_by_pointer(L, db, 2, &r);  // the slot read again: level from the pointer
    r.slot.level = db.level_of(r.slot.pointer);
  } else {
    resolve(L, db, h, 2, &r);
  }
  if (r.slot.addr == 0) {  // nothing stored under the key: nothing to do
    lua_settop(L, 1);
    return 1;
  }
  Status st;
  uint8_t code = 0;
  if (op_is_builtin(L, kPacksize, f_packsize)) {
    st = db.erase(h->node, r.slot, sub_db_code(L));
  } else {
    st = db.read_code(r.slot.addr, r.slot.key_size, &code);
    if (!st.ok()) raise(L, st);
    // With packsize replaced, the script's measure gives the size of the value to be erased, as in
    // db_set.
    uint64_t m = measure(L, db, code);
    st = db.erase_measured(h->node, r.slot, m, sub_db_code(L));
  }
  if (!st.ok()) raise(L, st);
  lua_settop(L, 1);
  return 1;
}

int db_apply(lua_State* L) {
  check_engine(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  lua_settop(L, 2);
  lua_pushnil(L);
  // Calls the module's current set for each pair. The table must not gain new keys while this
  // runs, which lua_next does not allow.
  while (lua_next(L, 2)) {
    push_module(L);
    lua_getfield(L, -1, "set");
    lua_remove(L, -2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, -4);
    lua_pushvalue(L, -4);
    lua_call(L, 3, 0);
    lua_pop(L, 1);
  }
  lua_settop(L, 1);
  return 1;
}

void push_string_lib(lua_State* L, const char* fn) {
  // Taken from the table of loaded modules, so a script that assigns another value to the global
  // string does not change which functions are used.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  lua_getfield(L, -1, LUA_STRLIBNAME);
  lua_getfield(L, -1, fn);
  // The function takes the place of the loaded table and the pop removes the string library,
  // leaving one value.
  lua_replace(L, -3);
  lua_pop(L, 1);
}

int db_fset(lua_State* L) {
  check_engine(L, 1);
  luaL_checkany(L, 2);
  luaL_checkstring(L, 3);
  int top = lua_gettop(L);
  // set, the database and the key are pushed first, so that the packed string falls into place as
  // set's third argument.
  push_module(L);
  lua_getfield(L, -1, "set");
  lua_remove(L, -2);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  push_string_lib(L, "pack");
  for (int i = 3; i <= top; ++i) lua_pushvalue(L, i);
  // The format and its values are top - 2 arguments: fset(db, key, "i4i4", 1, 2) has a top of 5
  // and passes 3.
  lua_call(L, top - 2, 1);  // string.pack(format, ...)
  lua_call(L, 3, 0);
  lua_settop(L, 1);
  return 1;
}

int db_fget(lua_State* L) {
  check_engine(L, 1);
  luaL_checkany(L, 2);
  luaL_checkstring(L, 3);
  lua_settop(L, 3);
  // Pushed before get is called, so that get's result becomes the second argument of unpack. An
  // absent member gives nil there, which string.unpack refuses with an error.
  push_string_lib(L, "unpack");
  lua_pushvalue(L, 3);
  push_module(L);
  lua_getfield(L, -1, "get");
  lua_remove(L, -2);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 1);
  lua_call(L, 2, LUA_MULTRET);
  lua_pop(L, 1);  // the position that unpacking also gives
  // Three arguments remain below the results: "i4i4" gives two values and a position, so after the
  // pop the top is 5 and 2 are returned.
  return lua_gettop(L) - 3;
}

int db_buff(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_Integer size = luaL_optinteger(L, 2, 0);
  lua_pushinteger(L, size);
  // Recorded in the object as well, so a later reset or init through it starts with the same
  // buffer size.
  lua_setfield(L, 1, "buffer_size");
  Status st = db.set_buffer(size);
  if (!st.ok()) raise(L, st);
  lua_settop(L, 1);
  return 1;
}

int db_flush(lua_State* L) {
  Status st = check_engine(L, 1).flush();
  if (!st.ok()) raise(L, st);
  lua_settop(L, 1);
  return 1;
}

int db_close(lua_State* L) {
  // self_handle accepts an engine that is missing or already closed, so a second close does not
  // fail with the closed-database error.
  Handle* h = self_handle(L);
  if (h->shared->engine) {
    Status st = h->shared->engine->close();
    if (!st.ok()) raise(L, st);
  }
  lua_settop(L, 1);
  return 1;
}

int db_tidy(lua_State* L) {  // on a sub-database: the free-space file it shares with the root
  Status st = check_engine(L, 1).tidy();
  if (!st.ok()) raise(L, st);
  lua_settop(L, 1);
  return 1;
}

int db_get_pointer(lua_State* L) {
  Database& db = check_engine(L, 1);
  luaL_checkany(L, 2);
  db.begin();
  Resolved r;
  bool positive_int = false;
  lua_Integer iv = 0;
  // The key is used without a node prefix and without check_key; on a sub-database the caller must
  // give the stored key, prefix included.
  if (!key_text(L, 2, &r.key, &positive_int, &iv)) {
    raise_text(L, std::string("Orvex::不支持的键类型::") + luaL_typename(L, 2));
  }
  locate_text(L, db, positive_int, iv, &r);
  lua_pushinteger(L, lua_Integer(r.slot.pointer));
  lua_pushinteger(L, lua_Integer(r.slot.addr));
  // nil holds the place of the key size for an absent member, so the key and level keep their
  // positions.
  if (r.slot.addr) lua_pushinteger(L, lua_Integer(r.slot.key_size));
  else lua_pushnil(L);
  luax::push(L, r.key);
  lua_pushinteger(L, lua_Integer(r.slot.level));
  return 5;
}

int db_get_addr(lua_State* L) {
  Database& db = check_engine(L, 1);
  uint64_t pointer = check_u64(L, 2);
  std::string_view key = luax::check_view(L, 3);
  db.begin();
  orvex::Probe probe;
  Slot slot;
  Status st = db.probe(pointer, key, &probe, &slot);
  if (!st.ok()) raise(L, st);
  // The number of results tells the cases apart: none for another key in the slot, the address
  // alone for an empty slot, address and key size for a match.
  if (probe == orvex::Probe::kOtherKey) return 0;
  lua_pushinteger(L, lua_Integer(slot.addr));
  if (probe == orvex::Probe::kEmpty) return 1;
  lua_pushinteger(L, lua_Integer(slot.key_size));
  return 2;
}

int db_new_addr(lua_State* L) {
  Database& db = check_engine(L, 1);
  uint64_t addr = 0;
  Status st = db.new_addr(check_u64(L, 2), &addr);
  if (!st.ok()) raise(L, st);
  lua_pushinteger(L, lua_Integer(addr));
  return 1;
}

int db_scan_gc(lua_State* L) {
  Database& db = check_engine(L, 1);
  uint64_t start = 0;
  Status st = db.scan_gc(check_u64(L, 2), &start);
  if (!st.ok()) raise(L, st);
  lua_pushinteger(L, lua_Integer(start));
  return 1;
}

int db_add_gc(lua_State* L) {
  Database& db = check_engine(L, 1);
  Status st = db.add_gc(check_u64(L, 2), check_u64(L, 3));
  if (!st.ok()) raise(L, st);
  lua_settop(L, 1);
  return 1;
}

int db_id(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  db.begin();
  // A member object's fields are copied without reading the slot; an outdated one is noticed
  // later, when the id is used.
  if (member_kind(L, 2) != Member::kNone) {
    std::string key = field_string(L, 2, kKey);
    bool has_level = field_present(L, 2, kLevel);
    push_id(L, db, h, field_u64(L, 2, kPointer), key, has_level, field_u64(L, 2, kLevel));
    return 1;
  }
  Resolved r;
  // Goes straight to the built-in resolution, so a replaced check_key has no part in making ids.
  resolve_plain(L, db, h, 2, &r);
  push_id(L, db, h, r.slot.pointer, r.key, true, r.slot.level);
  return 1;
}

int db_addr(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  db.begin();
  Resolved r;
  // An old address object is refreshed this way: its pointer and key are kept, and the record's
  // address is read again.
  if (member_kind(L, 2) != Member::kNone) resolve_by_pointer(L, db, 2, &r);
  else resolve_plain(L, db, h, 2, &r);
  push_addr(L, db, h, r);
  return 1;
}

int db_load_id(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  std::string_view key = luax::check_view(L, 2);
  uint64_t pointer = check_u64(L, 3);
  bool has_level = !lua_isnoneornil(L, 4);
  uint64_t level = has_level ? check_u64(L, 4) : 0;
  // Rebuilds an id from saved values without reading the database. key must be the stored key,
  // prefix included, as it is compared on first use.
  push_id(L, db, h, pointer, key, has_level, level);
  return 1;
}

// The position of one traversal, kept in a userdata that the iterator closure owns.
struct Chain {
  orvex::ChainPosition pos;
};

int chain_next(lua_State* L) {
  // A generic for passes its state and control value at each step; they are dropped so that the
  // database object can take index 1.
  lua_settop(L, 0);
  lua_pushvalue(L, lua_upvalueindex(kUpvalues + 1));  // the database object, as self at 1
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  Chain* c = static_cast<Chain*>(lua_touserdata(L, lua_upvalueindex(kUpvalues + 2)));
  db.begin();
  Resolved r;
  bool done = false;
  Status st = db.chain_step(h->node, &c->pos, &r.slot, &r.key, &done);
  if (!st.ok()) raise(L, st);
  if (done) return 0;
  // The chain walk yields no level, so the field is left out instead of showing a false 0.
  r.has_level = false;
  push_addr(L, db, h, r);
  return 1;
}

int db_each(lua_State* L) {
  Database& db = check_engine(L, 1);
  if (!db.config().can_each) raise_text(L, "Orvex::each::该数据库未开启遍历！");
  lua_settop(L, 1);
  const int self = lua_gettop(L);
  // The closure carries the shared upvalues first, so that the helpers recognise it. The object
  // kept after them also holds its weak-keyed handle alive during the loop.
  push_upvalues(L, lua_upvalueindex(kUpModule));
  lua_pushvalue(L, self);
  luax::new_userdata<Chain>(L, kChainMeta);
  lua_pushcclosure(L, chain_next, kUpvalues + 2);
  return 1;
}

int db_real_name(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checktype(L, 2, LUA_TTABLE);
  db.begin();
  get_name(L, 2, kName);
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t len = 0;
    const char* name = lua_tolstring(L, -1, &len);
    // lua_stringtonumber reads up to the first zero byte, so a name containing one is excluded. It
    // pushes the number on success and nothing on failure.
    if (std::strlen(name) == len && lua_stringtonumber(L, name) != 0) {
      Resolved r;
      resolve_plain(L, db, h, lua_gettop(L), &r);
      // The number is resolved as a key of its own: if it leads to the member's pointer, the
      // number on top is returned, otherwise it is popped and the text name remains.
      if (r.slot.pointer == field_u64(L, 2, kPointer)) return 1;
      lua_pop(L, 1);
    }
  }
  return 1;
}

int db_tostring(lua_State* L) {
  lua_getfield(L, 1, "path");
  // push_sub_database puts an integer address into path, which tells a sub-database from a root
  // with a file path.
  if (lua_isinteger(L, -1)) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "Orvex @node: 0x%llx",
                  static_cast<unsigned long long>(lua_tointeger(L, -1)));
    lua_pushstring(L, buf);
  } else {
    lua_pushfstring(L, "Orvex: %s", luaL_tolstring(L, -1, nullptr));
  }
  return 1;
}

// form must hold exactly one %llx. Pointer 255 prints as "Orvex @id: 0xff", and a missing field
// prints as 0x0.
int member_tostring(lua_State* L, const char* form, Name field) {
  char buf[64];
  std::snprintf(buf, sizeof buf, form, static_cast<unsigned long long>(field_u64(L, 1, field)));
  lua_pushstring(L, buf);
  return 1;
}

int id_tostring(lua_State* L) { return member_tostring(L, "Orvex @id: 0x%llx", kPointer); }
int addr_tostring(lua_State* L) { return member_tostring(L, "Orvex @addr: 0x%llx", kAddr); }

// ---------------------------------------------------------------- replaceable operations

int f_pack(lua_State* L) {
  Database& db = check_engine(L, 1);
  lua_settop(L, 2);
  Packed p;
  // Calls the built-in directly, so a replacement pack may hand values on to this function without
  // calling itself.
  pack_builtin(L, db, 2, &p);
  lua_pushinteger(L, p.code);
  lua_pushinteger(L, lua_Integer(p.size));
  luax::push(L, p.bytes);
  return 3;
}

int f_unpack(lua_State* L) {
  Database& db = check_engine(L, 1);
  uint64_t code_addr = check_u64(L, 2);
  uint8_t code = uint8_t(luaL_checkinteger(L, 3));
  Status st = decode_base(L, 1, db, code_addr, code);
  if (!st.ok()) raise(L, st);
  // Always returns one value, nil included, whereas get turns a nil into no result.
  return 1;
}

int f_packsize(lua_State* L) {
  Database& db = check_engine(L, 1);
  uint64_t m = 0;
  // The code is cut to one byte. The database must stand just after the code byte, as it does when
  // db_set and db_del measure right after read_code.
  Status st = db.base_payload_size(uint8_t(luaL_checkinteger(L, 2)), &m);
  if (!st.ok()) raise(L, st);
  lua_pushinteger(L, lua_Integer(m));
  return 1;
}

int f_check_key(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  luaL_checkany(L, 2);
  db.begin();
  Resolved r;
  // Uses the built-in resolution even when the module's check_key is replaced, so a replacement
  // can delegate here. resolve relies on the order of the six results.
  resolve_builtin(L, db, h, 2, &r);
  lua_pushinteger(L, lua_Integer(r.slot.pointer));
  lua_pushinteger(L, lua_Integer(r.slot.addr));
  if (r.slot.addr) lua_pushinteger(L, lua_Integer(r.slot.key_size));
  else lua_pushnil(L);
  luax::push(L, r.key);
  lua_pushinteger(L, lua_Integer(r.slot.level));
  if (r.addr_obj) lua_pushvalue(L, r.addr_obj);
  else lua_pushnil(L);
  return 6;
}

int f_add_next(lua_State* L) {
  Handle* h = nullptr;
  Database& db = check_engine(L, 1, &h);
  // Adds the pointer to the chain of this handle's own node, so a sub-database links its members
  // apart from the root's.
  Status st = db.link(h->node, check_u64(L, 2));
  if (!st.ok()) raise(L, st);
  lua_settop(L, 1);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"open", db_open},
    {"reset", db_reset},
    {"init", db_init},
    {"set", db_set},
    {"get", db_get},
    {"del", db_del},
    {"has", db_has},
    {"apply", db_apply},
    {"fset", db_fset},
    {"fget", db_fget},
    {"buff", db_buff},
    {"flush", db_flush},
    {"close", db_close},
    {"tidy", db_tidy},
    {"get_pointer", db_get_pointer},
    {"get_addr", db_get_addr},
    {"new_addr", db_new_addr},
    {"scan_gc", db_scan_gc},
    {"add_gc", db_add_gc},
    {"id", db_id},
    {"addr", db_addr},
    {"load_id", db_load_id},
    {"each", db_each},
    {"real_name", db_real_name},
    {"pack", f_pack},
    {"unpack", f_unpack},
    {"packsize", f_packsize},
    {"check_key", f_check_key},
    {"add_next", f_add_next},
    {nullptr, nullptr},
};

// A mark: a table with a metatable giving its objects' text form.
void new_mark(lua_State* L, const char* name, lua_CFunction tostring) {
  lua_newtable(L);
  lua_pushcfunction(L, tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pushstring(L, name);
  lua_setfield(L, -2, "__name");
}

int luaopen_db(lua_State* L) {
  // Creates the table alone; the functions follow once the registry entries that push_upvalues
  // copies into them exist.
  luaL_newlibtable(L, kFunctions);
  int mod = lua_gettop(L);
  lua_pushvalue(L, mod);
  lua_setfield(L, LUA_REGISTRYINDEX, kModuleKey);
  lua_pushvalue(L, mod);
  lua_rawsetp(L, LUA_REGISTRYINDEX, kModuleKey);

  // A handle does not refer back to its object, so with weak keys an object that nothing else uses
  // can be collected, and its handle with it.
  lua_newtable(L);  // handles: object -> Handle, weak keys
  lua_newtable(L);
  lua_pushliteral(L, "k");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, LUA_REGISTRYINDEX, kHandlesKey);
  lua_setfield(L, LUA_REGISTRYINDEX, kHandlesKey);

  // Pushes the existing metatable when the name is already registered; __gc is then left as it
  // was.
  if (luaL_newmetatable(L, kHandleMeta)) {
    lua_pushcfunction(L, handle_gc);
    lua_setfield(L, -2, "__gc");
  }
  lua_rawsetp(L, LUA_REGISTRYINDEX, kHandleMeta);
  push_upvalues(L, mod);
  // Consumes the 20 pushed upvalues and gives every function a copy of them.
  luaL_setfuncs(L, kFunctions, kUpvalues);
  luaL_newmetatable(L, kChainMeta);
  lua_pop(L, 1);
  luaL_newmetatable(L, kDbMeta);
  lua_pushvalue(L, mod);
  lua_setfield(L, -2, "__index");  /* mt.__index = module */
  lua_pushcfunction(L, db_tostring);
  lua_setfield(L, -2, "__tostring");
  lua_pop(L, 1);

  lua_newtable(L);  // TYPE_DB: marks tables as sub-database values
  // sub_db_code reads this field at use, so a script may change the code of sub-database records.
  lua_pushinteger(L, orvex::kSubDb);
  lua_setfield(L, -2, "code");
  // The __call sits on TYPE_DB's own metatable, which makes TYPE_DB{...} mark a table.
  lua_newtable(L);
  lua_pushcfunction(L, db_mark_sub);
  lua_setfield(L, -2, "__call");
  lua_setmetatable(L, -2);
  lua_setfield(L, mod, "TYPE_DB");
  new_mark(L, "TYPE_ID", id_tostring);
  lua_setfield(L, mod, "TYPE_ID");
  new_mark(L, "TYPE_ADDR", addr_tostring);
  lua_setfield(L, mod, "TYPE_ADDR");

  // The BIT_ values are widths in bytes: BIT_24 is 3, and BIT_32 equals the default addr_size of
  // 4.
  struct {
    const char* name;
    lua_Integer value;
  } ints[] = {{"ver", orvex::kVersion}, {"BIT_16", 2}, {"BIT_24", 3}, {"BIT_32", 4},
              {"BIT_48", 6}, {"BIT_64", 8}};
  for (const auto& c : ints) {
    lua_pushinteger(L, c.value);
    lua_setfield(L, mod, c.name);
  }
  lua_pushliteral(L, "<");
  lua_setfield(L, mod, "BYTE_LE");
  lua_pushliteral(L, ">");
  lua_setfield(L, mod, "BYTE_BE");
  lua_pushliteral(L, "=");
  lua_setfield(L, mod, "BYTE_AUTO");
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- shared with extensions

Handle* to_handle(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TTABLE) return nullptr;
  idx = lua_absindex(L, idx);
  const bool up = has_upvalues(L);
  if (up) lua_pushvalue(L, lua_upvalueindex(kUpHandles));
  else lua_rawgetp(L, LUA_REGISTRYINDEX, kHandlesKey);
  lua_pushvalue(L, idx);
  // A raw lookup by identity, so a table that merely copies an object's fields or metatable is not
  // taken for a database.
  lua_rawget(L, -2);
  Handle* h = nullptr;
  if (lua_type(L, -1) == LUA_TUSERDATA && lua_getmetatable(L, -1)) {
    if (up) lua_pushvalue(L, lua_upvalueindex(kUpHandleMeta));
    else lua_rawgetp(L, LUA_REGISTRYINDEX, kHandleMeta);
    // The cast is made only after the userdata's metatable proves to be the handle metatable. The
    // pointer stays valid while the object lives, as the handle table keeps the userdata.
    if (lua_rawequal(L, -1, -2)) h = static_cast<Handle*>(lua_touserdata(L, -3));
    lua_pop(L, 2);
  }
  lua_pop(L, 2);
  return h;
}

bool is_database(lua_State* L, int idx) { return to_handle(L, idx) != nullptr; }

orvex::Database& check_engine(lua_State* L, int idx, Handle** handle) {
  Handle* h = to_handle(L, idx);
  if (!h) luaL_argerror(L, idx, "Orvex database object expected");
  // An engine that never started and one that was closed give the same error.
  if (!h->shared->engine || !h->shared->engine->is_open()) raise_text(L, "Orvex::数据库已关闭！");
  if (handle) *handle = h;
  // The reference holds until start_engine puts another Database into Shared.
  return *h->shared->engine;
}

void push_sub_database(lua_State* L, int parent, uint64_t code_addr) {
  parent = lua_absindex(L, parent);
  Handle* h = to_handle(L, parent);
  if (!h) luaL_argerror(L, parent, "Orvex database object expected");
  // Its own reference to Shared, so the engine outlives the parent object if that is collected
  // first.
  std::shared_ptr<Shared> shared = h->shared;
  lua_newtable(L);
  lua_pushnil(L);
  // Copies the parent's fields without metamethods, so the new object has the same configuration;
  // path and node_id are then overwritten.
  while (lua_next(L, parent)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
  lua_pushinteger(L, lua_Integer(code_addr));
  lua_setfield(L, -2, "path");
  // The node starts right after the code byte: a code at 119 gives path 119 and node_id 120.
  lua_pushinteger(L, lua_Integer(code_addr + 1));
  lua_setfield(L, -2, "node_id");
  register_handle(L, -1, std::move(shared), code_addr + 1);
}

void raise(lua_State* L, const Status& st) { luax::raise_status(L, st); }

void push_db_module(lua_State* L) { push_module(L); }
bool has_db_mark(lua_State* L, int idx, const char* name) {
  // Accepts the names of the three marks; any other name gives false.
  for (int n = kTypeDb; n <= kTypeAddr; ++n)
    if (std::strcmp(name, kNames[n]) == 0) return has_mark(L, idx, Name(n));
  return false;
}
void push_string_function(lua_State* L, const char* fn) { push_string_lib(L, fn); }

// ---------------------------------------------------------------- extension binding

namespace {

// bind(main), upvalues: the extension table, its state table, the ExtensionDef.
int extension_bind(lua_State* L) {
  const auto* def = static_cast<const ExtensionDef*>(lua_touserdata(L, lua_upvalueindex(3)));
  const int ext = lua_upvalueindex(1), state = lua_upvalueindex(2);
  const int main = lua_rawequal(L, 1, ext) ? 2 : 1;  // ext:bind(db) as well as ext.bind(db)
  bool ok = lua_type(L, main) == LUA_TTABLE;
  if (ok) {
    lua_getfield(L, main, "ver");
    // The type test keeps out numeric strings, which lua_tonumber would convert.
    ok = lua_type(L, -1) == LUA_TNUMBER && lua_tonumber(L, -1) >= def->min_version;
    lua_pop(L, 1);
  }
  if (!ok) luax::raise_message(L, def->version_message);  // nothing changed yet
  lua_settop(L, main);
  // Removed before the entries are moved, so that bind does not end up in the main module.
  lua_pushnil(L);
  lua_setfield(L, ext, "bind");
  // Must be copied before the move below, so that push_base_entry can still reach the operations
  // which the extension replaces.
  lua_newtable(L);  // the base: the main module's entries as they are now
  lua_pushnil(L);
  while (lua_next(L, main)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, -4);
  }
  lua_setfield(L, state, "base");
  lua_pushnil(L);
  while (lua_next(L, ext)) {  // move every entry: main[k] = v, ext[k] = nil
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, main);
    lua_pushvalue(L, -1);
    // Setting an existing field to nil is allowed during lua_next, and the original key stays on
    // the stack for the next step.
    lua_pushnil(L);
    lua_rawset(L, ext);
  }
  lua_pushvalue(L, main);
  lua_setfield(L, state, "main");
  // Runs last, when the entries have moved and state holds both base and main.
  if (def->after) def->after(L, main);
  lua_settop(L, main);
  return 1;
}

}  // namespace

void push_extension_bind(lua_State* L, int ext, int state, const ExtensionDef* def) {
  ext = lua_absindex(L, ext);
  state = lua_absindex(L, state);
  lua_pushvalue(L, ext);
  lua_pushvalue(L, state);
  // Only the address is stored, so def must outlive the extension.
  lua_pushlightuserdata(L, const_cast<ExtensionDef*>(def));
  lua_pushcclosure(L, extension_bind, 3);
}

// Leaves two values, the state table below the extension table. The state is the functions' sole
// upvalue, and being a table it makes has_upvalues false, so they use the registry.
void new_extension(lua_State* L, const luaL_Reg* fns, const ExtensionDef* def) {
  lua_newtable(L);  // state
  lua_newtable(L);  // ext
  lua_pushvalue(L, -2);
  luaL_setfuncs(L, fns, 1);
  push_extension_bind(L, -1, -2, def);
  lua_setfield(L, -2, "bind");
}

void push_bound_main(lua_State* L, int state) {
  // Before bind has run there is no main entry, and the db module itself is used.
  if (lua_getfield(L, state, "main") != LUA_TTABLE) {
    lua_pop(L, 1);
    push_module(L);
  }
}

void push_base_entry(lua_State* L, int state, const char* name) {
  state = lua_absindex(L, state);
  // Once bound, the entry comes from the copy made at bind time and may be nil; before that it is
  // read from the module.
  if (lua_getfield(L, state, "base") == LUA_TTABLE) {
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  push_module(L);
  lua_getfield(L, -1, name);
  lua_remove(L, -2);
}

}  // namespace korvane::db

KORVANE_MODULE("db", korvane::db::luaopen_db);
