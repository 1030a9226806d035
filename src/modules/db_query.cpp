// The `db-query` extension: queries over the members of a database in insertion order, with
// key and value filters, and the expression table `Exp` whose makers build the predicates.
// Binding installs `query` and `Exp`. A query object is a userdata whose user value holds
// its database, member iterator and filters; it reaches the main module's entries (Exp
// among them) through its __index.
#include <lua.hpp>

#include <cctype>
#include <string>
#include <string_view>

#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/db_object.hpp"

namespace korvane::db {
namespace {

const char kQueryMeta[] = "orvex.query";
const ExtensionDef kDef{32, "db-query::请使用Orvex 3.2以上版本！", nullptr};

// User-value slots of a query.
enum QuerySlot { kDb = 1, kIterator = 2, kKeyFilter = 3, kValueFilter = 4 };

struct QueryTag {
  int unused = 0;
};

int state_index() { return lua_upvalueindex(1); }

// Calls main[op] with the nargs values on top; nresults results.
void call_main(lua_State* L, const char* op, int nargs, int nresults) {
  push_bound_main(L, state_index());
  lua_getfield(L, -1, op);
  lua_remove(L, -2);
  lua_insert(L, -nargs - 1);
  lua_call(L, nargs, nresults);
}

// ---------------------------------------------------------------- tests of values

bool truthy_call(lua_State* L, int fn, int v) {
  fn = lua_absindex(L, fn);
  v = lua_absindex(L, v);
  lua_pushvalue(L, fn);
  lua_pushvalue(L, v);
  lua_call(L, 1, 1);
  bool pass = lua_toboolean(L, -1);
  lua_pop(L, 1);
  return pass;
}

// A filter or expectation: a predicate is called, anything else compared for equality.
bool meets(lua_State* L, int expect, int v) {
  expect = lua_absindex(L, expect);
  v = lua_absindex(L, v);
  if (lua_type(L, expect) == LUA_TFUNCTION) return truthy_call(L, expect, v);
  return lua_compare(L, expect, v, LUA_OPEQ);
}

bool is_text(lua_State* L, int idx) { return lua_type(L, idx) == LUA_TSTRING; }

bool contains_text(lua_State* L, int hay, int needle) {
  return luax::to_view(L, hay).find(luax::to_view(L, needle)) != std::string_view::npos;
}

// Calls visit(value index) for every member value of the database at db (read with each and
// get) or every entry value of the table at t; stops when visit returns true.
template <typename Visit>
bool any_value(lua_State* L, int t, Visit visit) {
  t = lua_absindex(L, t);
  if (is_database(L, t)) {
    lua_pushvalue(L, t);
    call_main(L, "each", 1, 1);
    int it = lua_gettop(L);
    for (;;) {
      lua_pushvalue(L, it);
      lua_call(L, 0, 1);
      if (lua_isnil(L, -1)) break;
      lua_pushvalue(L, t);
      lua_insert(L, -2);
      call_main(L, "get", 2, 1);
      bool stop = visit(lua_gettop(L));
      lua_pop(L, 1);
      if (stop) {
        lua_settop(L, it - 1);
        return true;
      }
    }
    lua_settop(L, it - 1);
    return false;
  }
  lua_pushnil(L);
  while (lua_next(L, t)) {
    if (visit(lua_gettop(L))) {
      lua_pop(L, 2);
      return true;
    }
    lua_pop(L, 1);
  }
  return false;
}

bool has_value_equal(lua_State* L, int t, int x) {
  x = lua_absindex(L, x);
  return any_value(L, t, [&](int v) { return bool(lua_compare(L, v, x, LUA_OPEQ)); });
}

// An element of the array at a (up to the first nil) equal to v.
bool in_array(lua_State* L, int a, int v) {
  if (lua_type(L, a) != LUA_TTABLE) return false;
  for (lua_Integer i = 1;; ++i) {
    if (lua_geti(L, a, i) == LUA_TNIL) {
      lua_pop(L, 1);
      return false;
    }
    bool same = lua_compare(L, -1, v, LUA_OPEQ);
    lua_pop(L, 1);
    if (same) return true;
  }
}

// ---------------------------------------------------------------- predicates
// Each predicate gets the tested value v at 1; upvalue 1 is the state, the maker's
// arguments follow as upvalues 2, 3, ...

int up(int i) { return lua_upvalueindex(i + 1); }

int result(lua_State* L, bool pass) {
  lua_pushboolean(L, pass);
  return 1;
}

int p_all(lua_State* L) { return result(L, true); }
int p_eq(lua_State* L) { return result(L, lua_compare(L, 1, up(1), LUA_OPEQ)); }
int p_ne(lua_State* L) { return result(L, !lua_compare(L, 1, up(1), LUA_OPEQ)); }
int p_not(lua_State* L) { return result(L, !truthy_call(L, up(1), 1)); }

// AND and OR: upvalue 1 the arguments as a table, 2 their count; 3 true for AND.
int p_logic(lua_State* L) {
  const bool is_and = lua_toboolean(L, up(3));
  const lua_Integer count = lua_tointeger(L, up(2));
  int list = up(1);
  lua_Integer n = count;
  if (count == 1) {
    lua_geti(L, list, 1);
    if (lua_type(L, -1) != LUA_TTABLE) {
      luax::raise_message(L, is_and ? "db-query::AND::参数必须是多个谓词或谓词数组！"
                                    : "db-query::OR::参数必须是多个谓词或谓词数组！");
    }
    list = lua_gettop(L);
    n = -1;  // up to the first nil
  } else if (count == 0) {
    luax::raise_message(L, is_and ? "db-query::AND::参数必须是多个谓词或谓词数组！"
                                  : "db-query::OR::参数必须是多个谓词或谓词数组！");
  }
  for (lua_Integer i = 1; n < 0 || i <= n; ++i) {
    if (lua_geti(L, list, i) == LUA_TNIL && n < 0) break;
    bool pass = truthy_call(L, lua_gettop(L), 1);
    lua_pop(L, 1);
    if (pass != is_and) return result(L, pass);
  }
  return result(L, is_and);
}

int p_req(lua_State* L) {
  if (!is_text(L, 1)) return result(L, false);
  push_string_function(L, "find");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, up(1));
  lua_call(L, 2, 1);
  return result(L, !lua_isnil(L, -1));
}

bool same_kind_ordered(lua_State* L, int a, int b) {
  int ta = lua_type(L, a), tb = lua_type(L, b);
  return ta == tb && (ta == LUA_TSTRING || ta == LUA_TNUMBER);
}

// Comparisons: upvalue 2 says which (0 <, 1 <=, 2 >, 3 >=).
int p_compare(lua_State* L) {
  if (!same_kind_ordered(L, 1, up(1))) return result(L, false);
  switch (lua_tointeger(L, up(2))) {
    case 0: return result(L, lua_compare(L, 1, up(1), LUA_OPLT));
    case 1: return result(L, lua_compare(L, 1, up(1), LUA_OPLE));
    case 2: return result(L, lua_compare(L, up(1), 1, LUA_OPLT));
    default: return result(L, lua_compare(L, up(1), 1, LUA_OPLE));
  }
}

int p_range(lua_State* L) {
  if (!same_kind_ordered(L, 1, up(1)) || !same_kind_ordered(L, 1, up(2))) {
    return result(L, false);
  }
  return result(L, lua_compare(L, up(1), 1, LUA_OPLE) && lua_compare(L, 1, up(2), LUA_OPLE));
}

int p_in(lua_State* L) {
  if (is_text(L, up(1)) && is_text(L, 1)) return result(L, contains_text(L, up(1), 1));
  return result(L, in_array(L, up(1), 1));
}

int p_nin(lua_State* L) {
  if (is_text(L, up(1)) && is_text(L, 1)) return result(L, !contains_text(L, up(1), 1));
  return result(L, !in_array(L, up(1), 1));
}

int p_contain(lua_State* L) {
  if (is_text(L, 1)) return result(L, is_text(L, up(1)) && contains_text(L, 1, up(1)));
  if (lua_type(L, 1) == LUA_TTABLE) return result(L, has_value_equal(L, 1, up(1)));
  return result(L, false);
}

int p_no_contain(lua_State* L) {
  if (is_text(L, 1)) return result(L, !is_text(L, up(1)) || !contains_text(L, 1, up(1)));
  if (lua_type(L, 1) == LUA_TTABLE) return result(L, !has_value_equal(L, 1, up(1)));
  return result(L, false);
}

int p_size(lua_State* L) {
  lua_Integer size = 0;
  if (is_text(L, 1)) {
    size = lua_Integer(luax::to_view(L, 1).size());
  } else if (lua_type(L, 1) == LUA_TTABLE) {
    any_value(L, 1, [&](int) {
      ++size;
      return false;
    });
  } else {
    return result(L, false);
  }
  lua_pushinteger(L, size);
  return result(L, meets(L, up(1), -1));
}

// TYPE.NAME: upvalue 1 the name.
int p_type(lua_State* L) {
  std::string_view name = luax::to_view(L, up(1));
  if (is_database(L, 1)) return result(L, name == "DB");
  if (name == "INTEGER") return result(L, lua_isinteger(L, 1));
  std::string kind = luaL_typename(L, 1);
  for (char& c : kind) c = char(std::toupper(static_cast<unsigned char>(c)));
  return result(L, kind == name);
}

int type_index(lua_State* L) {  // TYPE[name]
  lua_pushvalue(L, state_index());
  lua_pushvalue(L, 2);
  lua_pushcclosure(L, p_type, 2);
  return 1;
}

// TABLE and DB: upvalues 1 the shape (a table or a function), 2 any, 3 true for DB.
class ShapeTest {
 public:
  ShapeTest(lua_State* L) : L_(L), any_(lua_toboolean(L, up(2))), db_(lua_toboolean(L, up(3))) {}

  // One selected value at v against the expectation at expect; true when the outcome is
  // decided (*pass holds it).
  bool decide(int expect, int v, bool* pass) {
    bool ok = meets(L_, expect, v);
    if (any_ && ok) return *pass = true;
    if (!any_ && !ok) {
      *pass = false;
      return true;
    }
    return false;
  }

  bool run() {
    lua_pushnil(L_);
    while (lua_next(L_, up(1))) {
      const int key = lua_gettop(L_) - 1, expect = key + 1;
      bool pass = false;
      if (lua_type(L_, key) == LUA_TFUNCTION ? by_names(key, expect, &pass)
                                              : by_key(key, expect, &pass)) {
        return pass;
      }
      lua_settop(L_, key);
    }
    return !any_;
  }

 private:
  bool by_key(int key, int expect, bool* pass) {
    if (db_) {
      lua_pushvalue(L_, 1);
      lua_pushvalue(L_, key);
      call_main(L_, "get", 2, 1);
    } else {
      lua_pushvalue(L_, key);
      lua_rawget(L_, 1);
    }
    return decide(expect, lua_gettop(L_), pass);
  }

  bool by_names(int key, int expect, bool* pass) {
    if (!db_) {
      lua_pushnil(L_);
      while (lua_next(L_, 1)) {
        if (truthy_call(L_, key, -2) && decide(expect, lua_gettop(L_), pass)) return true;
        lua_pop(L_, 1);
      }
      return false;
    }
    load_members();
    for (lua_Integer i = 1; lua_rawgeti(L_, members_, 2 * i - 1) != LUA_TNIL; ++i) {
      lua_rawgeti(L_, members_, 2 * i);
      if (truthy_call(L_, key, -2) && decide(expect, lua_gettop(L_), pass)) return true;
      lua_pop(L_, 2);
    }
    lua_pop(L_, 1);
    return false;
  }

  // The names and values of all members, read once per test.
  void load_members() {
    if (members_) return;
    lua_newtable(L_);
    lua_replace(L_, 2);  // slot 2 of the predicate's stack holds them
    members_ = 2;
    lua_pushvalue(L_, 1);
    call_main(L_, "each", 1, 1);
    int it = lua_gettop(L_);
    for (lua_Integer i = 1;; ++i) {
      lua_pushvalue(L_, it);
      lua_call(L_, 0, 1);
      if (lua_isnil(L_, -1)) break;
      int m = lua_gettop(L_);
      lua_pushvalue(L_, 1);
      lua_pushvalue(L_, m);
      call_main(L_, "real_name", 2, 1);
      lua_rawseti(L_, members_, 2 * i - 1);
      lua_pushvalue(L_, 1);
      lua_pushvalue(L_, m);
      call_main(L_, "get", 2, 1);
      lua_rawseti(L_, members_, 2 * i);
      lua_settop(L_, it);
    }
    lua_settop(L_, it - 1);
  }

  lua_State* L_;
  bool any_, db_;
  int members_ = 0;
};

int p_shape(lua_State* L) {
  lua_settop(L, 2);  // 1: v, 2: room for the members of a DB test
  const bool db = lua_toboolean(L, up(3));
  if (db ? !is_database(L, 1) : (lua_type(L, 1) != LUA_TTABLE || is_database(L, 1))) {
    return result(L, false);
  }
  if (lua_type(L, up(1)) == LUA_TFUNCTION) {
    lua_pushvalue(L, up(1));
    lua_pushvalue(L, 1);
    lua_call(L, 1, 1);
    return 1;
  }
  return result(L, ShapeTest(L).run());
}

// ---------------------------------------------------------------- makers

// Pushes pred with the state and the values pushed after it (n of them) as upvalues.
int make(lua_State* L, lua_CFunction pred, int n) {
  lua_pushvalue(L, state_index());
  lua_insert(L, -n - 1);
  lua_pushcclosure(L, pred, n + 1);
  return 1;
}

int args(lua_State* L, int n) {  // the first n arguments, absent ones as nil
  lua_settop(L, n);
  return n;
}

int m_eq(lua_State* L) { return make(L, p_eq, args(L, 1)); }
int m_ne(lua_State* L) { return make(L, p_ne, args(L, 1)); }
int m_not(lua_State* L) { return make(L, p_not, args(L, 1)); }
int m_req(lua_State* L) { return make(L, p_req, args(L, 1)); }
int m_in(lua_State* L) { return make(L, p_in, args(L, 1)); }
int m_nin(lua_State* L) { return make(L, p_nin, args(L, 1)); }
int m_contain(lua_State* L) { return make(L, p_contain, args(L, 1)); }
int m_no_contain(lua_State* L) { return make(L, p_no_contain, args(L, 1)); }
int m_size(lua_State* L) { return make(L, p_size, args(L, 1)); }
int m_range(lua_State* L) { return make(L, p_range, args(L, 2)); }

int m_compare(lua_State* L, int which) {
  lua_settop(L, 1);
  lua_pushinteger(L, which);
  return make(L, p_compare, 2);
}
int m_lt(lua_State* L) { return m_compare(L, 0); }
int m_lte(lua_State* L) { return m_compare(L, 1); }
int m_gt(lua_State* L) { return m_compare(L, 2); }
int m_gte(lua_State* L) { return m_compare(L, 3); }

int m_logic(lua_State* L, bool is_and) {
  const int n = lua_gettop(L);
  lua_createtable(L, n, 0);
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, i);
    lua_rawseti(L, -2, i);
  }
  lua_replace(L, 1);
  lua_settop(L, 1);
  lua_pushinteger(L, n);
  lua_pushboolean(L, is_and);
  return make(L, p_logic, 3);
}
int m_and(lua_State* L) { return m_logic(L, true); }
int m_or(lua_State* L) { return m_logic(L, false); }

int m_shape(lua_State* L, bool db) {
  lua_settop(L, 2);
  lua_pushboolean(L, lua_toboolean(L, 2));
  lua_replace(L, 2);
  lua_pushboolean(L, db);
  return make(L, p_shape, 3);
}
int m_table(lua_State* L) { return m_shape(L, false); }
int m_db(lua_State* L) { return m_shape(L, true); }

// Exp.bind(env): copies every entry of Exp into env (default: the global table).
int exp_bind(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_pushglobaltable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_pushvalue(L, lua_upvalueindex(2));  // Exp
  lua_pushnil(L);
  while (lua_next(L, 2)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, 1);
  }
  return 1;
}

const luaL_Reg kMakers[] = {
    {"EQ", m_eq},   {"NE", m_ne},   {"NOT", m_not},     {"AND", m_and},
    {"OR", m_or},   {"REQ", m_req}, {"LT", m_lt},       {"LTE", m_lte},
    {"GT", m_gt},   {"GTE", m_gte}, {"RANGE", m_range}, {"IN", m_in},
    {"NIN", m_nin}, {"CONTAIN", m_contain},             {"NO_CONTAIN", m_no_contain},
    {"SIZE", m_size}, {"TABLE", m_table},               {"DB", m_db},
    {"ALL", p_all},  // a predicate itself
    {nullptr, nullptr},
};

// ---------------------------------------------------------------- queries

void push_slot(lua_State* L, int q, QuerySlot s) {
  lua_getuservalue(L, q);
  lua_rawgeti(L, -1, s);
  lua_remove(L, -2);
}

void set_slot(lua_State* L, int q, QuerySlot s) {  // pops the value
  lua_getuservalue(L, q);
  lua_insert(L, -2);
  lua_rawseti(L, -2, s);
  lua_pop(L, 1);
}

int check_query(lua_State* L, int idx) {
  luaL_checkudata(L, idx, kQueryMeta);
  return lua_absindex(L, idx);
}

void new_iterator(lua_State* L, int q) {
  push_slot(L, q, kDb);
  call_main(L, "each", 1, 1);
  set_slot(L, q, kIterator);
}

int db_query(lua_State* L) {
  check_engine(L, 1);
  lua_settop(L, 1);
  luax::new_userdata<QueryTag>(L, kQueryMeta);
  int q = lua_gettop(L);
  lua_createtable(L, 4, 0);
  lua_pushvalue(L, 1);
  lua_rawseti(L, -2, kDb);
  lua_setuservalue(L, q);
  new_iterator(L, q);
  return 1;
}

// Pushes the next member passing the filters at kf and vf (nil: none); false at the end.
bool next_result(lua_State* L, int q, int kf, int vf) {
  const int top = lua_gettop(L);
  for (;;) {
    lua_settop(L, top);
    push_slot(L, q, kIterator);
    lua_call(L, 0, 1);
    const int m = lua_gettop(L);
    if (lua_isnil(L, m)) {
      lua_settop(L, top);
      return false;
    }
    if (!lua_isnil(L, kf)) {
      push_slot(L, q, kDb);
      lua_pushvalue(L, m);
      call_main(L, "real_name", 2, 1);
      if (!meets(L, kf, -1)) continue;
    }
    if (!lua_isnil(L, vf)) {
      push_slot(L, q, kDb);
      lua_pushvalue(L, m);
      call_main(L, "get", 2, 1);
      lua_pushvalue(L, -1);
      lua_setfield(L, m, "value");
      if (!meets(L, vf, -1)) continue;
    }
    lua_settop(L, m);  // m is top + 1
    return true;
  }
}

// The iterator of find: upvalues state, query, key filter, value filter, limit (nil: none),
// count.
int find_next(lua_State* L) {
  if (!lua_isnil(L, up(4))) {
    lua_Integer count = lua_tointeger(L, up(5)) + 1;
    lua_pushinteger(L, count);
    lua_replace(L, up(5));
    if (count > lua_tointeger(L, up(4))) return 0;
  }
  return next_result(L, up(1), up(2), up(3)) ? 1 : 0;
}

void push_finder(lua_State* L, int q, int limit) {
  lua_pushvalue(L, state_index());
  lua_pushvalue(L, q);
  push_slot(L, q, kKeyFilter);
  push_slot(L, q, kValueFilter);
  lua_pushvalue(L, limit);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, find_next, 6);
}

int q_key(lua_State* L) {
  int q = check_query(L, 1);
  lua_settop(L, 2);
  set_slot(L, q, kKeyFilter);
  return 1;
}

int q_value(lua_State* L) {
  int q = check_query(L, 1);
  lua_settop(L, 2);
  set_slot(L, q, kValueFilter);
  return 1;
}

int q_find(lua_State* L) {
  int q = check_query(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checkinteger(L, 2);
  lua_settop(L, 2);
  push_finder(L, q, 2);
  return 1;
}

int q_findone(lua_State* L) {
  int q = check_query(L, 1);
  lua_settop(L, 1);
  push_slot(L, q, kKeyFilter);
  push_slot(L, q, kValueFilter);
  return next_result(L, q, 2, 3) ? 1 : 0;
}

int q_map(lua_State* L) {
  int q = check_query(L, 1);
  if (!lua_isnoneornil(L, 2)) luaL_checkinteger(L, 2);
  lua_settop(L, 2);
  push_finder(L, q, 2);
  lua_newtable(L);
  for (lua_Integer i = 1;; ++i) {
    lua_pushvalue(L, 3);
    lua_call(L, 0, 1);
    if (lua_isnil(L, -1)) break;
    lua_rawseti(L, 4, i);
  }
  lua_settop(L, 4);
  return 1;
}

// skip(n): consumes the next n results (1 when n is absent).
int q_skip(lua_State* L) {
  int q = check_query(L, 1);
  lua_Integer n = luaL_optinteger(L, 2, 1);
  lua_settop(L, 1);
  push_slot(L, q, kKeyFilter);
  push_slot(L, q, kValueFilter);
  for (lua_Integer i = 0; i < n && next_result(L, q, 2, 3); ++i) lua_pop(L, 1);
  lua_settop(L, 1);
  return 1;
}

int q_reset(lua_State* L) {
  int q = check_query(L, 1);
  lua_settop(L, 1);
  new_iterator(L, q);
  return 1;
}

int q_index(lua_State* L) {  // methods first, then the main module's entries
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, 2);
  if (lua_rawget(L, -2) != LUA_TNIL) return 1;
  push_bound_main(L, state_index());
  lua_pushvalue(L, 2);
  lua_gettable(L, -2);
  return 1;
}

int q_tostring(lua_State* L) {
  check_query(L, 1);
  push_slot(L, 1, kDb);
  lua_pushfstring(L, "Orvex @query: %s", luaL_tolstring(L, -1, nullptr));
  return 1;
}

const luaL_Reg kQueryMethods[] = {
    {"key", q_key},     {"value", q_value}, {"find", q_find},   {"findone", q_findone},
    {"map", q_map},     {"skip", q_skip},   {"reset", q_reset}, {nullptr, nullptr},
};

const luaL_Reg kFunctions[] = {
    {"query", db_query},
    {nullptr, nullptr},
};

// Exp, with upvalue 1 (the state) on every maker.
void push_exp(lua_State* L, int state) {
  lua_newtable(L);
  int exp = lua_gettop(L);
  lua_pushvalue(L, state);
  luaL_setfuncs(L, kMakers, 1);
  lua_newtable(L);  // TYPE
  lua_newtable(L);
  lua_pushvalue(L, state);
  lua_pushcclosure(L, type_index, 1);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  lua_setfield(L, exp, "TYPE");
  lua_pushvalue(L, state);
  lua_pushvalue(L, exp);
  lua_pushcclosure(L, exp_bind, 2);
  lua_setfield(L, exp, "bind");
}

int luaopen_db_query(lua_State* L) {
  new_extension(L, kFunctions, &kDef);
  const int state = lua_gettop(L) - 1, ext = state + 1;
  if (luaL_newmetatable(L, kQueryMeta)) {
    lua_pushvalue(L, state);
    luaL_newlibtable(L, kQueryMethods);
    lua_pushvalue(L, state);
    luaL_setfuncs(L, kQueryMethods, 1);
    lua_pushcclosure(L, q_index, 2);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, q_tostring);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
  push_exp(L, state);
  lua_setfield(L, ext, "Exp");
  lua_remove(L, state);
  return 1;
}

}  // namespace
}  // namespace korvane::db

KORVANE_MODULE("db-query", korvane::db::luaopen_db_query);
