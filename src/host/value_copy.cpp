/*
 * Moves Lua values between interpreters in two steps. The first walks values on the sender's stack
 * and turns them into nodes; strings, bytecode and tables go into side vectors addressed by index,
 * so they need nothing of the sender afterwards. The second walks the nodes and rebuilds the
 * values on the receiver's stack. Both recurse through tables and remember those already met, so
 * sharing and cycles survive within one capture call and one push call.
 */
#include "host/value_copy.hpp"

#include <unordered_map>

#include "bridge/lua_bridge.hpp"
#include "luax/luax.hpp"

namespace korvane::host {

namespace bl = bridge::lua;

namespace {

// Tables nested deeper than this are refused: copying walks them recursively on the C stack.
// Copies walk tables recursively, on whatever thread hands the values over (pool threads
// included): the bound keeps the walk well inside any thread's stack.
constexpr int kMaxDepth = 1000;

int string_writer(lua_State*, const void* p, size_t sz, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), sz);
  return 0;
}

}  // namespace

std::string dump_function(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  if (lua_iscfunction(L, idx)) luaL_error(L, "cannot pass a C function to another interpreter");
  lua_pushvalue(L, idx);
  std::string code;
  // lua_dump reads the function on top of the stack and leaves it there, hence the pop; the last
  // argument 0 keeps the debug information.
  lua_dump(L, string_writer, &code, 0);
  lua_pop(L, 1);
  return code;
}

// Copies values out of one interpreter; tables met before are shared by index.
class CopiedValues::Capturer {
 public:
  Capturer(CopiedValues& out, lua_State* L) : out_(out), L_(L) {}

  Node node(int idx) {
    idx = lua_absindex(L_, idx);
    Node n;
    switch (lua_type(L_, idx)) {
      case LUA_TNIL: break;
      case LUA_TBOOLEAN:
        n.kind = Node::Kind::kBoolean;
        n.b = lua_toboolean(L_, idx);
        break;
      case LUA_TNUMBER:
        // The two number subtypes are kept apart, so 3 arrives as an integer and 3.0 as a float.
        if (lua_isinteger(L_, idx)) {
          n.kind = Node::Kind::kInteger;
          n.i = lua_tointeger(L_, idx);
        } else {
          n.kind = Node::Kind::kNumber;
          n.n = lua_tonumber(L_, idx);
        }
        break;
      case LUA_TSTRING:
        n.kind = Node::Kind::kString;
        n.index = out_.strings_.size();
        out_.strings_.emplace_back(luax::to_view(L_, idx));
        break;
      case LUA_TFUNCTION:
        n.kind = Node::Kind::kFunction;
        n.index = out_.strings_.size();
        out_.strings_.push_back(dump_function(L_, idx));
        n.function = out_.functions_.size();
        out_.functions_.push_back(function_info(idx));
        break;
      case LUA_TTABLE: return table(idx);
      case LUA_TUSERDATA:
        if (bridge::Ref r = bl::to_object(L_, idx)) {
          n.kind = Node::Kind::kObject;
          n.obj = std::move(r);
        } else if (const bridge::Class* c = bl::to_class(L_, idx)) {
          n.kind = Node::Kind::kClass;
          n.cls = c;
        } else {
          luaL_error(L_, "cannot pass a userdata value to another interpreter");
        }
        break;
      default:
        luaL_error(L_, "cannot pass a %s value to another interpreter", luaL_typename(L_, idx));
    }
    return n;
  }

 private:
  // Which upvalue is _ENV and how many others there are. A function without debug information
  // has unnamed upvalues: the first is taken as _ENV, as load does.
  Function function_info(int idx) {
    Function f;
    luaL_checkstack(L_, 3, "function nested too deep to copy");
    lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    int globals = lua_gettop(L_);
    // For upvalues (x, _ENV), with _ENV holding the globals, the loop ends with upvalues 2, env 2
    // and lost 1. Were _ENV some other table, lost would be 2, because the receiver puts its own
    // globals there.
    for (int i = 1;; ++i) {
      const char* name = lua_getupvalue(L_, idx, i);
      if (name == nullptr) break;
      f.upvalues = i;
      std::string_view nm(name);
      bool env = nm == "_ENV" || (i == 1 && (nm.empty() || nm == "(*no name)"));
      if (env && f.env == 0) {
        f.env = i;
        if (!lua_rawequal(L_, -1, globals)) ++f.lost;
      } else {
        ++f.lost;
      }
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    lua_Debug ar;
    lua_pushvalue(L_, idx);
    // The '>' makes lua_getinfo take the function from the stack and pop it, so no pop follows.
    lua_getinfo(L_, ">S", &ar);
    f.where = std::string(ar.short_src) + ":" + std::to_string(ar.linedefined);
    return f;
  }

  Node table(int idx) {
    Node n;
    n.kind = Node::Kind::kTable;
    const void* id = lua_topointer(L_, idx);
    // A table met again yields the index it already has, which is what ends cycles.
    if (auto it = seen_.find(id); it != seen_.end()) {
      n.index = it->second;
      return n;
    }
    if (depth_ >= kMaxDepth) luaL_error(L_, "cannot pass tables nested deeper than %d levels", kMaxDepth);
    n.index = out_.tables_.size();
    // Registered before its entries are read: if the first table has t.self = t, the inner visit
    // finds index 0 and does not descend again.
    seen_.emplace(id, n.index);
    out_.tables_.emplace_back();
    luaL_checkstack(L_, 4, "table nested too deep to copy");
    ++depth_;
    // Collected locally because nested calls append to tables_, which may move its elements; the
    // table is looked up again by index at the end.
    std::vector<std::pair<Node, Node>> entries;
    lua_pushnil(L_);
    // lua_next needs the key left unchanged on the stack, so node must leave the stack as it found
    // it. Entries are read raw, without __pairs.
    while (lua_next(L_, idx)) {
      Node k = node(-2);
      Node v = node(-1);
      entries.emplace_back(std::move(k), std::move(v));
      lua_pop(L_, 1);
    }
    --depth_;
    out_.tables_[n.index].entries = std::move(entries);
    return n;
  }

  CopiedValues& out_;
  lua_State* L_;
  std::unordered_map<const void*, size_t> seen_;
  int depth_ = 0;
};

// Pushes copied values; each copied table becomes one new table, shared where it was shared.
class CopiedValues::Pusher {
 public:
  Pusher(const CopiedValues& in, lua_State* L) : in_(in), L_(L) {
    lua_createtable(L_, 0, 0);  // copied table index -> new table
    made_ = lua_gettop(L_);
  }
  // Drops the index table from under the values pushed since.
  void finish() { lua_remove(L_, made_); }

  void push(const Node& n) {
    luaL_checkstack(L_, 4, "table nested too deep to copy");
    switch (n.kind) {
      case Node::Kind::kNil: lua_pushnil(L_); break;
      case Node::Kind::kBoolean: lua_pushboolean(L_, n.b); break;
      case Node::Kind::kInteger: lua_pushinteger(L_, n.i); break;
      case Node::Kind::kNumber: lua_pushnumber(L_, n.n); break;
      case Node::Kind::kString: luax::push(L_, in_.strings_[n.index]); break;
      case Node::Kind::kFunction: {
        const std::string& code = in_.strings_[n.index];
        // Mode "b" accepts binary chunks alone. On failure the message is on top of the stack, and
        // lua_error raises it in the receiver.
        if (luaL_loadbufferx(L_, code.data(), code.size(), "=?", "b") != LUA_OK) lua_error(L_);
        bind_env(in_.functions_[n.function]);
        break;
      }
      case Node::Kind::kObject: bl::push_object(L_, n.obj); break;
      case Node::Kind::kClass: bl::push_class(L_, n.cls); break;
      case Node::Kind::kTable: table(n.index); break;
    }
  }

 private:
  void table(size_t index) {
    auto key = static_cast<lua_Integer>(index + 1);
    if (lua_rawgeti(L_, made_, key) == LUA_TTABLE) return;
    lua_pop(L_, 1);
    const Table& t = in_.tables_[index];
    lua_createtable(L_, 0, static_cast<int>(t.entries.size()));
    // Stored before it is filled, so an entry that refers back to this table finds it instead of
    // recursing without end.
    lua_pushvalue(L_, -1);
    lua_rawseti(L_, made_, key);
    for (const auto& [k, v] : t.entries) {
      push(k);
      push(v);
      if (lua_isnil(L_, -2)) lua_pop(L_, 2);  // a key that did not survive (nil)
      else lua_rawset(L_, -3);
    }
  }

  // load gave the function's first upvalue the globals: that belongs to _ENV, wherever it is.
  void bind_env(const Function& f) {
    // With _ENV first, load has already put the globals in place; without upvalues there is
    // nothing to set. For upvalues (x, _ENV) the code below clears x, which had received the
    // globals, and stores them in upvalue 2.
    if (f.env == 1 || f.upvalues == 0) return;
    lua_pushnil(L_);
    lua_setupvalue(L_, -2, 1);
    if (f.env == 0) return;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
    lua_setupvalue(L_, -2, f.env);
  }

  const CopiedValues& in_;
  lua_State* L_;
  int made_ = 0;
};

void CopiedValues::capture(lua_State* L, int idx, int n) {
  idx = lua_absindex(L, idx);
  // One Capturer serves all n values, so a table that appears in two of them is copied once. A
  // later capture call knows nothing of these tables.
  Capturer c(*this, L);
  for (int i = 0; i < n; ++i) values_.push_back(c.node(idx + i));
}

void CopiedValues::capture_java(const bridge::Value& v) {
  Node n;
  switch (v.kind()) {
    case bridge::Value::Kind::kNull: break;
    case bridge::Value::Kind::kBoolean:
      n.kind = Node::Kind::kBoolean;
      n.b = v.as_bool();
      break;
    case bridge::Value::Kind::kInteger:
      n.kind = Node::Kind::kInteger;
      n.i = v.as_integer();
      break;
    case bridge::Value::Kind::kReal:
      n.kind = Node::Kind::kNumber;
      n.n = v.as_real();
      break;
    case bridge::Value::Kind::kString:
      // add_string and capture append the node themselves, so these cases return before the
      // push_back below.
      add_string(v.as_string());
      return;
    case bridge::Value::Kind::kObject:
      if (lua_State* L = bl::push_script_value(v.as_object())) {
        luax::StackGuard guard(L);
        capture(L, -1);
        return;
      }
      n.kind = Node::Kind::kObject;
      n.obj = v.as_object();
      break;
  }
  values_.push_back(std::move(n));
}

void CopiedValues::add_string(std::string s) {
  Node n;
  n.kind = Node::Kind::kString;
  n.index = strings_.size();
  strings_.push_back(std::move(s));
  values_.push_back(std::move(n));
}

int CopiedValues::push_all(lua_State* L) const {
  luaL_checkstack(L, static_cast<int>(values_.size()) + 8, "too many values");
  // One Pusher for all values keeps a table shared between them a single table. For two values,
  // finish turns the stack from [index table, a, b] into [a, b].
  Pusher p(*this, L);
  for (const Node& n : values_) p.push(n);
  p.finish();
  return static_cast<int>(values_.size());
}

void CopiedValues::push(lua_State* L, size_t i) const {
  // Each call has its own index table, so a table shared by values 0 and 1 becomes two tables when
  // they are pushed separately.
  Pusher p(*this, L);
  p.push(values_[i]);
  p.finish();
}

bool CopiedValues::is_function(size_t i) const { return values_[i].kind == Node::Kind::kFunction; }
bool CopiedValues::is_string(size_t i) const { return values_[i].kind == Node::Kind::kString; }
// Value i must be a string or a function, whose index counts into strings_ (a function yields its
// bytecode); a table's index counts into tables_.
const std::string& CopiedValues::string_at(size_t i) const { return strings_[values_[i].index]; }

int CopiedValues::lost_upvalues(size_t i) const {
  return is_function(i) ? functions_[values_[i].function].lost : 0;
}

std::string CopiedValues::defined_at(size_t i) const {
  return is_function(i) ? functions_[values_[i].function].where : std::string();
}

}  // namespace korvane::host
