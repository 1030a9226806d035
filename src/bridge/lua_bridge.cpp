/*
 * Joins Lua scripts to the bridge's Java-style objects in both directions. open sets up the
 * registry tables, the metatables and the global bridge, and has to run before the other functions
 * use the interpreter. On the way into Java, a metamethod finds candidate methods on the class,
 * invoke_lua scores them with lua_cost, converts the arguments with to_java and runs the best, and
 * push_value brings the result back. On the way out, make_proxy wraps a function or table in a
 * ScriptObject, whose dispatch calls the script. A shared alive flag and a thread id guard those
 * script references.
 */
#include "bridge/lua_bridge.hpp"

#include <cstring>
#include <thread>
#include <typeinfo>

#include "bridge/array.hpp"
#include "bridge/declare.hpp"
#include "bridge/invoke.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::bridge::lua {
namespace {

constexpr const char* kObjectMeta = "korvane.object";
constexpr const char* kClassMeta = "korvane.class";
constexpr const char* kStateKey = "korvane.bridge.state";
constexpr const char* kObjectsKey = "korvane.bridge.objects";  // weak: Object* -> userdata
constexpr const char* kClassesKey = "korvane.bridge.classes";  // Class* -> userdata
// test_box looks for this field when the metatable is not kObjectMeta itself, so a copied
// metatable has to carry it over as a boolean.
constexpr const char* kObjectMark = "__javaobject";  // set in the object metatable and its copies

struct ObjectBox {
  Ref ref;
};
struct ClassBox {
  const Class* cls;
};

// Lives in the registry while the interpreter lives; its __gc marks script objects dead.
struct StateToken {
  // Script objects share this flag, so they can still read it after the interpreter and this token
  // are gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  std::thread::id owner = std::this_thread::get_id();
  ~StateToken() { *alive = false; }
};

// The token must already be in the registry, where open puts it; the pointer is used without a
// check.
StateToken& state_token(lua_State* L) {
  lua_getfield(L, LUA_REGISTRYINDEX, kStateKey);
  auto* t = static_cast<StateToken*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return *t;
}

// Raises msg as a script error positioned at the calling script line.
[[noreturn]] void raise_here(lua_State* L, const std::string& msg) { luax::raise_at_caller(L, msg); }

// A Lua function or table handed to Java: a listener when it implements an interface,
// otherwise a plain holder that scripts get back as the same function or table.
class ScriptObject : public Object {
 public:
  ScriptObject(lua_State* L, int idx, bool listener) : listener_(listener) {
    // L may be a coroutine that is collected before this object, so the main thread is kept for
    // later calls.
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    main_ = lua_tothread(L, -1);
    lua_pop(L, 1);
    StateToken& tok = state_token(L);
    alive_ = tok.alive;
    owner_ = tok.owner;
    is_function_ = lua_type(L, idx) == LUA_TFUNCTION;
    lua_pushvalue(L, idx);
    ref_ = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  ~ScriptObject() override {
    // The registry may be touched only on the owner's thread and only before the interpreter
    // closes; otherwise the reference is left where it is.
    if (*alive_ && std::this_thread::get_id() == owner_) luaL_unref(main_, LUA_REGISTRYINDEX, ref_);
  }

  bool listener() const { return listener_; }

  // The interpreter that made this object, when it lives and runs on the calling thread.
  lua_State* owner() const {
    return *alive_ && std::this_thread::get_id() == owner_ ? main_ : nullptr;
  }
  int ref() const { return ref_; }

  // Pushes the function or table when L belongs to the same interpreter.
  bool push_script_value(lua_State* L) const {
    // The flag and the thread are checked before L is used. Comparing main threads then tells a
    // coroutine of the same interpreter from another interpreter, in whose registry ref_ would
    // name some unrelated value.
    if (!*alive_ || std::this_thread::get_id() != owner_) return false;
    lua_rawgeti(L, LUA_REGISTRYINDEX, LUA_RIDX_MAINTHREAD);
    bool same = lua_tothread(L, -1) == main_;
    lua_pop(L, 1);
    if (same) lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    return same;
  }

  // Returns true when the script has answered the call, or false to let the caller use its own
  // implementation. A function answers each method name except the three object methods, while a
  // table answers through the field of that name. The script receives the Java arguments alone;
  // the table is not passed as a self argument.
  bool dispatch(std::string_view method, Args& args, Value& result) override {
    if (!listener_) return false;
    if (!*alive_) throw_java("java.lang.IllegalStateException", "the script of this listener has ended");
    if (std::this_thread::get_id() != owner_)
      throw_java("java.lang.IllegalStateException", "listener called from another thread");
    lua_State* L = main_;
    luax::StackGuard guard(L);
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref_);
    bool object_method = method == "toString" || method == "hashCode" || method == "equals";
    if (!is_function_) {
      luax::push(L, method);
      lua_rawget(L, -2);
      if (lua_isnil(L, -1)) {
        if (object_method) return false;
        result = Value();
        return true;  // a table without the method: the call does nothing
      }
    } else if (object_method) {
      return false;
    }
    for (const Value& a : args) push_value(L, a);
    // lua_pcall stops a script error here, so it crosses the Java side as a C++ exception; an
    // error value without text gets the fixed message.
    if (lua_pcall(L, static_cast<int>(args.size()), 1, 0) != LUA_OK)
      throw ScriptError(lua_tostring(L, -1) ? lua_tostring(L, -1) : "error in listener");
    result = to_java_any(L, -1);
    return true;
  }

  // The message of an error raised by a listener, passed on unchanged.
  struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

 private:
  lua_State* main_ = nullptr;
  int ref_ = LUA_NOREF;
  bool is_function_ = false;
  bool listener_;
  std::shared_ptr<bool> alive_;
  std::thread::id owner_;
};

const Declare<> kLuaTable("com.vintra.LuaTable", [](auto&) {});
const Declare<> kLuaFunction("com.vintra.LuaFunction", [](auto&) {});

// The object box at idx: a userdata with the object metatable or with a copy of it (script
// classes give single objects a behaviour of their own); nullptr otherwise.
ObjectBox* test_box(lua_State* L, int idx) {
  if (void* p = luaL_testudata(L, idx, kObjectMeta)) return static_cast<ObjectBox*>(p);
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  bool ours = lua_getfield(L, -1, kObjectMark) == LUA_TBOOLEAN;
  lua_pop(L, 2);
  return ours ? static_cast<ObjectBox*>(lua_touserdata(L, idx)) : nullptr;
}

ObjectBox* check_box(lua_State* L, int idx) {
  ObjectBox* box = test_box(L, idx);
  if (box == nullptr) luaL_argerror(L, idx, "java object expected");
  return box;
}

std::string lua_types(lua_State* L, int first) {
  std::string out;
  for (int i = first; i <= lua_gettop(L); ++i) {
    if (i > first) out += ", ";
    if (Ref r = to_object(L, i)) out += r->java_class()->name();
    else if (const Class* c = to_class(L, i)) out += "class " + c->name();
    else out += luaL_typename(L, i);
  }
  return out;
}

// Bound-method closures: upvalue 1 the object or class userdata, 2 the overloads, 3 the
// member name. obj:m(...) passes the object again; it is dropped when an overload takes
// the rest of the arguments.
int first_argument(lua_State* L, const std::vector<Method>& methods) {
  // Take equals of java.lang.Object, which has one parameter. a:equals(b) gives n = 2, and n - 1
  // matches that overload, so the arguments start at 2. a.equals(a) gives n = 1, and without an
  // overload of no parameters the object stays as the argument at 1.
  int n = lua_gettop(L);
  if (n >= 1 && lua_rawequal(L, 1, lua_upvalueindex(1)))
    for (const Method& m : methods)
      if (static_cast<int>(m.params.size()) == n - 1) return 2;
  return 1;
}

int bound_method(lua_State* L) {
  auto* methods = static_cast<const std::vector<Method>*>(lua_touserdata(L, lua_upvalueindex(2)));
  const Ref& self = static_cast<ObjectBox*>(lua_touserdata(L, lua_upvalueindex(1)))->ref;
  return invoke_lua(L, *methods, self, first_argument(L, *methods), lua_tostring(L, lua_upvalueindex(3)));
}

int bound_static(lua_State* L) {
  auto* methods = static_cast<const std::vector<Method>*>(lua_touserdata(L, lua_upvalueindex(2)));
  const Class* c = static_cast<ClassBox*>(lua_touserdata(L, lua_upvalueindex(1)))->cls;
  Ref self = class_object(c);  // java.lang.Class methods called on a class value
  return invoke_lua(L, *methods, self, first_argument(L, *methods), lua_tostring(L, lua_upvalueindex(3)));
}

// Pushes the closure of methods bound to the value at self_idx, for the member name at
// key_idx. An object keeps its closures in its user value, so a method is bound once.
void push_bound(lua_State* L, int self_idx, int key_idx, const std::vector<Method>* methods,
                lua_CFunction fn) {
  // The overload vector is kept as a bare pointer, so it has to stay at the same address for as
  // long as a script can hold the closure.
  lua_pushvalue(L, self_idx);
  lua_pushlightuserdata(L, const_cast<std::vector<Method>*>(methods));
  lua_pushvalue(L, key_idx);
  lua_pushcclosure(L, fn, 3);
}

std::string capitalized(std::string_view key) {
  std::string s(key);
  if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
  return s;
}

// A string key is tried as a cached closure, then as a method, an instance field, a getter and
// last a static field. The first hit wins, so a method hides a field of the same name. Integer
// keys work on arrays only.
int object_index(lua_State* L) {
  // Metatables are protected, so a metamethod always gets one of our userdata first.
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, 1));
  const Class* c = box->ref->java_class();
  if (lua_type(L, 2) == LUA_TSTRING) {
    // The user value may hold no table yet; in that case the first method read below creates one.
    if (lua_getuservalue(L, 1) == LUA_TTABLE) {
      lua_pushvalue(L, 2);
      if (lua_rawget(L, -2) != LUA_TNIL) return 1;
      lua_pop(L, 2);
    } else {
      lua_pop(L, 1);
    }
    std::string_view key = luax::to_view(L, 2);
    if (const std::vector<Method>* ms = c->methods(key)) {
      if (lua_getuservalue(L, 1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_createtable(L, 0, 4);
        lua_pushvalue(L, -1);
        lua_setuservalue(L, 1);
      }
      push_bound(L, 1, 2, ms, bound_method);
      lua_pushvalue(L, 2);
      lua_pushvalue(L, -2);
      // The stack holds object 1, key 2, cache table 3, closure 4, then key and closure again.
      // rawset consumes the top two, which leaves closure 4 on top as the result.
      lua_rawset(L, -4);  /* closures[key] = closure */
      return 1;
    }
    if (const Field* f = c->field(key)) {
      Value v;
      std::string err;
      try {
        v = f->get(box->ref);
      } catch (const std::exception& e) {
        // The text is carried out of the handler, so the Lua error is raised only after the caught
        // exception has been disposed of. The other accessors below do the same.
        err = e.what();
      }
      if (!err.empty()) raise_here(L, err);
      push_value(L, v);
      return 1;
    }
    if (const std::vector<Method>* gs = c->getters(key)) {
      // The stack is emptied so that invoke_lua, counting from 1, sees argc = 0 and picks a getter
      // without parameters.
      lua_settop(L, 1);
      lua_remove(L, 1);
      return invoke_lua(L, *gs, box->ref, 1, gs->front().name.c_str());
    }
    if (const Value* sv = c->static_field(key)) {  // Java reads a static field through an instance too
      push_value(L, *sv);
      return 1;
    }
    raise_here(L, "no field or method '" + std::string(key) + "' in " + c->name());
  }
  if (auto* arr = dynamic_cast<JavaArray*>(box->ref.get()); arr && lua_isinteger(L, 2)) {
    Value v;
    std::string err;
    try {
      v = arr->get(lua_tointeger(L, 2));
    } catch (const std::exception& e) {
      err = e.what();
    }
    if (!err.empty()) raise_here(L, err);
    push_value(L, v);
    return 1;
  }
  raise_here(L, std::string("bad index (") + luaL_typename(L, 2) + ") for " + c->name());
}

// Runs a one-argument setter chosen among candidates for the value at index 3.
void run_setter(lua_State* L, const std::vector<Method>& candidates, const Ref& self) {
  // From object, key and value, the two removals leave the value at index 1, where invoke_lua is
  // told to start.
  lua_settop(L, 3);
  lua_remove(L, 1);
  lua_remove(L, 1);
  invoke_lua(L, candidates, self, 1, candidates.front().name.c_str());
}

// A string key is tried as a field, then as a setter, then as a listener setter. A final field
// ends the search with an error even when a setter of that name exists.
int object_newindex(lua_State* L) {
  ObjectBox* box = check_box(L, 1);
  const Class* c = box->ref->java_class();
  if (lua_type(L, 2) == LUA_TSTRING) {
    std::string key(luax::to_view(L, 2));
    if (const Field* f = c->field(key)) {
      if (!f->set) raise_here(L, "field '" + key + "' of " + c->name() + " is final");
      if (lua_cost(L, 3, f->type) < 0)
        raise_here(L, "bad value (" + lua_types(L, 3) + ") for field " + c->name() + "." + key);
      Value v = to_java(L, 3, f->type);
      std::string err;
      try {
        f->set(box->ref, v);
      } catch (const std::exception& e) {
        err = e.what();
      }
      if (!err.empty()) raise_here(L, err);
      return 0;
    }
    if (const std::vector<Method>* ss = c->setters(key)) {
      run_setter(L, *ss, box->ref);
      return 0;
    }
    // view.onClick = f sets the listener through setOnClickListener.
    if (key.size() > 2 && key.starts_with("on")) {
      std::string setter = "set" + capitalized(key) + "Listener";
      if (const std::vector<Method>* ms = c->methods(setter)) {
        run_setter(L, *ms, box->ref);
        return 0;
      }
    }
    raise_here(L, "no field or setter '" + key + "' in " + c->name());
  }
  if (auto* arr = dynamic_cast<JavaArray*>(box->ref.get()); arr && lua_isinteger(L, 2)) {
    TypeRef t = TypeRef::parse(arr->component()->name());
    t.set_cls(arr->component());
    if (lua_cost(L, 3, t) < 0) raise_here(L, "bad value (" + lua_types(L, 3) + ") for " + c->name());
    Value v = to_java(L, 3, t);
    std::string err;
    try {
      arr->set(lua_tointeger(L, 2), std::move(v));
    } catch (const std::exception& e) {
      err = e.what();
    }
    if (!err.empty()) raise_here(L, err);
    return 0;
  }
  raise_here(L, std::string("bad index (") + luaL_typename(L, 2) + ") for " + c->name());
}

int object_len(lua_State* L) {
  ObjectBox* box = check_box(L, 1);
  if (auto* arr = dynamic_cast<JavaArray*>(box->ref.get())) {
    lua_pushinteger(L, arr->length());
    return 1;
  }
  if (auto* list = dynamic_cast<ListLike*>(box->ref.get())) {
    lua_pushinteger(L, static_cast<lua_Integer>(list->elements().size()));
    return 1;
  }
  raise_here(L, "attempt to get length of " + box->ref->java_class()->name());
}

// a .. b with an object on either side joins their texts, as Java's string concatenation
// does with toString (an Editable concatenated as its text).
int object_concat(lua_State* L) {
  for (int i = 1; i <= 2; ++i) {
    int t = lua_type(L, i);
    if (t != LUA_TSTRING && t != LUA_TNUMBER && !test_box(L, i))
      return luaL_error(L, "attempt to concatenate a %s value", luaL_typename(L, i));
  }
  luaL_tolstring(L, 1, nullptr);
  luaL_tolstring(L, 2, nullptr);
  lua_concat(L, 2);
  return 1;
}

int object_tostring(lua_State* L) {
  ObjectBox* box = check_box(L, 1);
  std::string s;
  try {
    // call goes through dispatch first, so a toString defined in a script wins. When it throws or
    // returns something other than a string, the text comes from the native to_string instead.
    Value v = call(box->ref, "toString", {});
    s = v.kind() == Value::Kind::kString ? v.as_string() : box->ref->to_string();
  } catch (const std::exception& e) {
    s = box->ref->to_string();
  }
  luax::push(L, s);
  return 1;
}

int object_eq(lua_State* L) {
  Ref a = to_object(L, 1), b = to_object(L, 2);
  lua_pushboolean(L, a && b && (a == b || a->equals(*b)));
  return 1;
}

// The order is static field, static method, nested class, then the methods of java.lang.Class, so
// C.getName() reaches the class object unless C has a static member or nested class of that name.
// Unlike those of objects, the closures made here are not cached.
int class_index(lua_State* L) {
  const Class* c = static_cast<ClassBox*>(luaL_checkudata(L, 1, kClassMeta))->cls;
  std::string_view key = luax::check_view(L, 2);
  if (const Value* v = c->static_field(key)) {
    push_value(L, *v);
    return 1;
  }
  if (const std::vector<Method>* ms = c->static_methods(key)) {
    push_bound(L, 1, 2, ms, bound_static);
    return 1;
  }
  // Nested classes are members too: a subclass reaches those of its superclasses.
  for (const Class* k = c; k != nullptr; k = k->superclass()) {
    if (const Class* nested = ClassRegistry::find(k->name() + "$" + std::string(key))) {
      push_class(L, nested);
      return 1;
    }
  }
  static const Class* class_class = &ClassRegistry::get("java.lang.Class");
  if (const std::vector<Method>* ms = class_class->methods(key)) {
    push_bound(L, 1, 2, ms, bound_static);
    return 1;
  }
  raise_here(L, "no static field, method or nested class '" + std::string(key) + "' in " + c->name());
}

// Builds a Java array from the sequence part of the table at idx, read without metamethods. It
// serves both calls such as C{...} and tables passed to array parameters. An element that does not
// fit raises an error with its position, counted from 1.
Value make_array(lua_State* L, int idx, const Class* component) {
  TypeRef et = TypeRef::parse(component->name());
  et.set_cls(component);
  std::vector<Value> items;
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, idx));
  items.reserve(static_cast<size_t>(n));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, idx, i);
    if (lua_cost(L, -1, et) < 0)
      raise_here(L, "bad element #" + std::to_string(i) + " (" + luaL_typename(L, -1) +
                        ") for an array of " + component->name());
    items.push_back(to_java(L, -1, et));
    // Popping each element keeps the stack level, so a negative idx still names the table on the
    // next round; a nested table arrives here as -1.
    lua_pop(L, 1);
  }
  return Value(Ref(std::make_shared<JavaArray>(ClassRegistry::array_of(component), std::move(items))));
}

// The order of the cases matters. A lone function or table becomes a proxy when scripts may
// implement the class; otherwise a lone table becomes an array; only then are abstract and
// primitive classes refused. A table given to a primitive class therefore still builds an array,
// although the class has no instances.
int class_call(lua_State* L) {
  const Class* c = static_cast<ClassBox*>(luaL_checkudata(L, 1, kClassMeta))->cls;
  int n = lua_gettop(L) - 1;
  if (c->script_implementable() && n == 1 && (lua_type(L, 2) == LUA_TFUNCTION || lua_type(L, 2) == LUA_TTABLE)) {
    push_object(L, make_proxy(L, 2, c));
    return 1;
  }
  if (n == 1 && lua_type(L, 2) == LUA_TTABLE) {
    push_value(L, make_array(L, 2, c));
    return 1;
  }
  if (c->is_abstract() || c->is_primitive())
    raise_here(L, std::string(c->is_interface() ? "interface " : "class ") + c->name() +
                      " cannot be instantiated");
  invoke_lua(L, c->constructors(), nullptr, 2, nullptr);
  // A class defined at run time over a platform class: the object takes the defined class.
  if (Ref obj = to_object(L, -1); obj && obj->java_class() != c && obj->java_class()->is_assignable_from(c))
    obj->set_java_class(c);
  return 1;
}

int class_tostring(lua_State* L) {
  const Class* c = static_cast<ClassBox*>(luaL_checkudata(L, 1, kClassMeta))->cls;
  luax::push(L, (c->is_interface() ? "interface " : "class ") + c->name());
  return 1;
}

int bridge_bind_class(lua_State* L) {
  std::string name(luax::check_view(L, 1));
  push_class(L, bind_class(L, name));
  return 1;
}

int bridge_instanceof(lua_State* L) {
  const Class* c = to_class(L, 2);
  luaL_argcheck(L, c != nullptr, 2, "class expected");
  Ref obj = to_object(L, 1);
  bool yes = obj ? c->is_assignable_from(obj->java_class())
                 : (lua_type(L, 1) == LUA_TSTRING && c->name() == "java.lang.String");
  lua_pushboolean(L, yes);
  return 1;
}

// Copies a list or map into a new Lua table, so adding or removing entries on one side does not
// show on the other. List positions move up by one: items[0] lands at t[1]. A value that is
// neither comes back unchanged.
int bridge_astable(lua_State* L) {
  Ref obj = to_object(L, 1);
  if (auto* list = dynamic_cast<ListLike*>(obj.get())) {
    std::vector<Value> items = list->elements();
    lua_createtable(L, static_cast<int>(items.size()), 0);
    for (size_t i = 0; i < items.size(); ++i) {
      push_value(L, items[i]);
      lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
    }
    return 1;
  }
  if (auto* map = dynamic_cast<MapLike*>(obj.get())) {
    lua_newtable(L);
    for (const auto& [k, v] : map->entries()) {
      push_value(L, k);
      push_value(L, v);
      if (lua_isnil(L, -2)) lua_pop(L, 2);
      else lua_rawset(L, -3);
    }
    return 1;
  }
  lua_settop(L, 1);
  return 1;
}

void make_meta(lua_State* L, const char* name, const luaL_Reg* fns) {
  luaL_newmetatable(L, name);
  luaL_setfuncs(L, fns, 0);
  // With __metatable set, getmetatable in a script returns this string and setmetatable fails.
  // object_index relies on that when it casts its first argument unchecked.
  lua_pushliteral(L, "java object");
  lua_setfield(L, -2, "__metatable");
  lua_pop(L, 1);
}

void install(lua_State* L) { open(L); }
KORVANE_EXTENSION(install);

}  // namespace

// Argument vectors reused across calls on this thread (calls nest, so one per depth).
struct ArgsLease {
  // The vectors are held by pointer, so an args reference stays valid when a nested call grows the
  // pool.
  static thread_local std::vector<std::unique_ptr<Args>> pool;
  static thread_local size_t depth;
  Args& args;
  ArgsLease() : args(take()) {}
  ~ArgsLease() {
    args.clear();
    --depth;
  }
  static Args& take() {
    if (depth == pool.size()) pool.push_back(std::make_unique<Args>());
    return *pool[depth++];
  }
};
thread_local std::vector<std::unique_ptr<Args>> ArgsLease::pool;
thread_local size_t ArgsLease::depth = 0;

void open(lua_State* L) {
  luaL_newmetatable(L, "korvane.bridge.token_meta");
  lua_pushcfunction(L, luax::destroy_userdata<StateToken>);
  lua_setfield(L, -2, "__gc");
  lua_pop(L, 1);
  // Created after its metatable exists so its __gc is registered.
  luax::new_userdata<StateToken>(L, "korvane.bridge.token_meta");
  lua_setfield(L, LUA_REGISTRYINDEX, kStateKey);

  static const luaL_Reg object_fns[] = {
      {"__index", object_index}, {"__newindex", object_newindex}, {"__len", object_len},
      {"__tostring", object_tostring}, {"__eq", object_eq}, {"__concat", object_concat},
      {"__gc", luax::destroy_userdata<ObjectBox>}, {nullptr, nullptr}};
  make_meta(L, kObjectMeta, object_fns);
  luaL_getmetatable(L, kObjectMeta);
  lua_pushboolean(L, 1);
  lua_setfield(L, -2, kObjectMark);
  lua_pop(L, 1);
  static const luaL_Reg class_fns[] = {
      {"__index", class_index}, {"__call", class_call}, {"__tostring", class_tostring}, {nullptr, nullptr}};
  make_meta(L, kClassMeta, class_fns);

  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  // Weak values let a wrapper be collected once the script drops it; a strong table would keep
  // each wrapped object alive until the interpreter closes.
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_setfield(L, LUA_REGISTRYINDEX, kObjectsKey);
  lua_newtable(L);
  lua_setfield(L, LUA_REGISTRYINDEX, kClassesKey);

  static const luaL_Reg bridge_fns[] = {{"bindClass", bridge_bind_class},
                                        {"instanceof", bridge_instanceof},
                                        {"astable", bridge_astable},
                                        {nullptr, nullptr}};
  luaL_newlib(L, bridge_fns);
  lua_setglobal(L, "bridge");
}

void pin_object(lua_State* L, int idx) {
  idx = lua_absindex(L, idx);
  luaL_getsubtable(L, LUA_REGISTRYINDEX, "korvane.bridge.pinned");
  lua_pushvalue(L, idx);
  lua_pushboolean(L, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

// Leaves one value on the stack or raises an error. A plain holder goes back as its own function
// or table, a ClassObject as a class value, and other objects as their cached userdata, so a
// script sees the same value for the same object and keeps its bound methods. A holder from
// another interpreter cannot be unwrapped and gets a userdata too.
void push_object(lua_State* L, const Ref& obj) {
  if (!obj) {
    lua_pushnil(L);
    return;
  }
  if (auto* so = dynamic_cast<ScriptObject*>(obj.get()); so && !so->listener() && so->push_script_value(L))
    return;
  if (auto* co = dynamic_cast<ClassObject*>(obj.get())) {
    push_class(L, co->value());
    return;
  }
  // Made without make<T>(): every use would read a class that is not there.
  if (obj->java_class() == nullptr)
    luaL_error(L, "a platform object of C++ type %s has no Java class", typeid(*obj).name());
  lua_getfield(L, LUA_REGISTRYINDEX, kObjectsKey);
  // The address can serve as the key because the wrapper holds a Ref: the object cannot be freed,
  // and its address reused, while the wrapper is in the table.
  lua_rawgetp(L, -1, obj.get());
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  luax::new_userdata<ObjectBox>(L, kObjectMeta, ObjectBox{obj});
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, obj.get());
  lua_remove(L, -2);
}

// On success the value lies on the stack of the returned main state, and the caller has to pop it.
// On nullptr nothing was pushed; that covers objects not made by a script, an ended interpreter
// and a call from another thread.
lua_State* push_script_value(const Ref& obj) {
  auto* so = dynamic_cast<ScriptObject*>(obj.get());
  lua_State* L = so ? so->owner() : nullptr;
  if (L) lua_rawgeti(L, LUA_REGISTRYINDEX, so->ref());
  return L;
}

void push_class(lua_State* L, const Class* c) {
  lua_getfield(L, LUA_REGISTRYINDEX, kClassesKey);
  lua_rawgetp(L, -1, c);
  if (!lua_isnil(L, -1)) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  luax::new_userdata<ClassBox>(L, kClassMeta, ClassBox{c});
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, c);
  lua_remove(L, -2);
}

void push_value(lua_State* L, const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kNull: lua_pushnil(L); break;
    case Value::Kind::kBoolean: lua_pushboolean(L, v.as_bool()); break;
    case Value::Kind::kInteger: lua_pushinteger(L, v.as_integer()); break;
    case Value::Kind::kReal: lua_pushnumber(L, v.as_real()); break;
    case Value::Kind::kString: luax::push(L, v.as_string()); break;
    case Value::Kind::kObject: push_object(L, v.as_object()); break;
  }
}

Ref to_object(lua_State* L, int idx) {
  ObjectBox* box = test_box(L, idx);
  return box ? box->ref : nullptr;
}

const Class* to_class(lua_State* L, int idx) {
  auto* box = static_cast<ClassBox*>(luaL_testudata(L, idx, kClassMeta));
  return box ? box->cls : nullptr;
}

// Scores the Lua value at idx on the scale of value_cost without converting it. Tables are not
// walked here: a table costs 1 for an array parameter whatever it contains, and its elements are
// checked only when make_array converts them.
int lua_cost(lua_State* L, int idx, const TypeRef& t) {
  using K = TypeRef::Kind;
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
    case LUA_TNONE: return t.is_reference() ? 1 : -1;
    case LUA_TBOOLEAN: return value_cost(Value(true), t);
    case LUA_TNUMBER:
      // For numbers value_cost looks at the kind alone, so 0 stands for any integer, and 0.5 below
      // for any real.
      if (lua_isinteger(L, idx)) return value_cost(Value(static_cast<int64_t>(0)), t);
      if (t.kind == K::kInt || t.kind == K::kLong || t.kind == K::kShort || t.kind == K::kByte) {
        // A real for an integral parameter is cut towards zero, as Number.intValue does;
        // integral reals fit better than others, and values out of range do not fit.
        lua_Number d = lua_tonumber(L, idx);
        // The negated test also refuses NaN, for which both comparisons are false. For an int
        // parameter 3.0 costs 3 and 3.7 costs 4, so a double overload, at 0, beats both.
        if (!(d > -9.2233720368547758e18 && d < 9.2233720368547758e18)) return -1;
        return static_cast<lua_Number>(static_cast<int64_t>(d)) == d ? 3 : 4;
      }
      return value_cost(Value(0.5), t);
    case LUA_TSTRING: {
      size_t len = 0;
      lua_tolstring(L, idx, &len);
      if (t.kind == K::kString || t.kind == K::kCharSequence) return 0;
      if (t.kind == K::kChar && len == 1) return 2;
      return t.kind == K::kObject && (!t.cls() || t.cls()->name() == "java.lang.Object") ? 5 : -1;
    }
    case LUA_TFUNCTION:
      if (t.kind == K::kObject && t.cls() && t.cls()->script_implementable()) return 1;
      return t.kind == K::kObject && t.cls() && t.cls()->name() == "java.lang.Object" ? 6 : -1;
    case LUA_TTABLE:
      // A table costs 2 for an interface that scripts may implement but 1 for an array, so between
      // two such overloads it becomes the array.
      if (t.kind == K::kObject && t.cls() && t.cls()->script_implementable()) return 2;
      if (t.kind == K::kArray) return 1;
      return t.kind == K::kObject && t.cls() && t.cls()->name() == "java.lang.Object" ? 6 : -1;
    case LUA_TUSERDATA: {
      if (Ref r = to_object(L, idx)) return value_cost(Value(r), t);
      if (const Class* c = to_class(L, idx)) return value_cost(Value(Ref(class_object(c))), t);
      return -1;
    }
    default: return -1;
  }
}

// lua_cost must have accepted the value for t beforehand, since the fit is not tested again here.
// The switch handles the cases where the parameter type changes the result; the others end in
// to_java_any.
Value to_java(lua_State* L, int idx, const TypeRef& t) {
  using K = TypeRef::Kind;
  switch (lua_type(L, idx)) {
    case LUA_TNUMBER:
      if (t.kind == K::kDouble || t.kind == K::kFloat) return Value(static_cast<double>(lua_tonumber(L, idx)));
      if (t.kind == K::kInt || t.kind == K::kLong || t.kind == K::kShort || t.kind == K::kByte ||
          t.kind == K::kChar) {
        // An integer is read as an integer because a double would round values beyond 2^53. A real
        // such as -3.7 becomes -3 on the next line.
        if (lua_isinteger(L, idx)) return Value(static_cast<int64_t>(lua_tointeger(L, idx)));
        return Value(static_cast<int64_t>(lua_tonumber(L, idx)));  // lua_cost checked the range
      }
      break;
    case LUA_TSTRING:
      if (t.kind == K::kChar) return Value(static_cast<int64_t>(static_cast<unsigned char>(lua_tostring(L, idx)[0])));
      break;
    case LUA_TFUNCTION:
    case LUA_TTABLE:
      if (t.kind == K::kObject && t.cls() && t.cls()->script_implementable()) return Value(make_proxy(L, idx, t.cls()));
      if (t.kind == K::kArray && lua_type(L, idx) == LUA_TTABLE) {
        const Class* arr = t.cls() ? t.cls() : ClassRegistry::find(t.name);
        const Class* component = arr ? arr->component() : &ClassRegistry::get("java.lang.Object");
        return make_array(L, idx, component);
      }
      break;
    default: break;
  }
  return to_java_any(L, idx);
}

// Converts by the Lua type alone, for places without a parameter type, such as the result of a
// listener. Functions and tables become plain holders, which push_object later turns back into the
// same value; nil and coroutines become null.
Value to_java_any(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TBOOLEAN: return Value(static_cast<bool>(lua_toboolean(L, idx)));
    case LUA_TNUMBER:
      if (lua_isinteger(L, idx)) return Value(static_cast<int64_t>(lua_tointeger(L, idx)));
      return Value(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: return Value(std::string(luax::to_view(L, idx)));
    case LUA_TFUNCTION:
    case LUA_TTABLE: return Value(make_proxy(L, idx, nullptr));
    case LUA_TUSERDATA:
      if (Ref r = to_object(L, idx)) return Value(r);
      if (const Class* c = to_class(L, idx)) return Value(Ref(class_object(c)));
      return Value();
    default: return Value();
  }
}

// A null iface makes a plain holder, any other a listener whose dispatch calls the script. The
// class has to be set here because the object comes from make_shared, and push_object raises an
// error for a wrapped object without one.
Ref make_proxy(lua_State* L, int idx, const Class* iface) {
  idx = lua_absindex(L, idx);
  auto obj = std::make_shared<ScriptObject>(L, idx, iface != nullptr);
  const Class* cls = iface;
  if (cls == nullptr)
    cls = &ClassRegistry::get(lua_type(L, idx) == LUA_TFUNCTION ? "com.vintra.LuaFunction" : "com.vintra.LuaTable");
  obj->set_java_class(cls);
  return obj;
}

const Class* bind_class(lua_State* L, const std::string& name) {
  const Class* c = ClassRegistry::find(name);
  if (c == nullptr) raise_here(L, "java.lang.ClassNotFoundException: " + name);
  return c;
}

// Picks the cheapest candidate for the stack values from first to the top, runs it and pushes one
// result. One integer costs 0 for f(int) and 2 for f(double), so f(int) runs whichever comes
// first; on equal cost the earlier candidate stays. A call that fits no candidate and a C++
// exception from the method both end as script errors.
int invoke_lua(lua_State* L, const std::vector<Method>& candidates, const Ref& self, int first,
               const char* member) {
  int argc = lua_gettop(L) - first + 1;
  const Method* best = nullptr;
  int best_cost = 0;
  for (const Method& m : candidates) {
    if (static_cast<int>(m.params.size()) != argc) continue;
    int total = 0;
    for (int i = 0; i < argc && total >= 0; ++i) {
      int c = lua_cost(L, first + i, m.params[static_cast<size_t>(i)]);
      total = c < 0 ? -1 : total + c;
    }
    if (total >= 0 && (best == nullptr || total < best_cost)) {
      best = &m;
      best_cost = total;
    }
  }
  if (best == nullptr) {
    const Class* owner = candidates.empty() ? nullptr : candidates.front().owner;
    std::string what = owner ? owner->name() : "method";
    if (member) what += std::string(".") + member;
    raise_here(L, "no overload of " + what + " takes (" + lua_types(L, first) + ")");
  }
  ArgsLease lease;
  Args& args = lease.args;
  for (int i = 0; i < argc; ++i) args.push_back(to_java(L, first + i, best->params[static_cast<size_t>(i)]));
  Value result;
  std::string err;
  bool from_listener = false;
  try {
    // A script standing for an overridable class answers the methods it has itself.
    bool overridden = best->invoke && self && self->java_class() && !self->java_class()->is_interface() &&
                      self->java_class()->script_implementable() && self->dispatch(best->name, args, result);
    // A method without invoke can be answered only by dispatch, which is how a call on a listener
    // proxy reaches the script.
    if (!overridden) {
      if (best->invoke) result = best->invoke(self, args);
      else if (!self || !self->dispatch(best->name, args, result))
        err = "abstract method " + best->owner->name() + "." + best->name + " called";
    }
  } catch (const ScriptObject::ScriptError& e) {
    // This handler has to come before the general one: ScriptError is a std::exception too, and
    // there its message would go through raise_here and be given a position again.
    err = e.what();
    from_listener = true;
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (from_listener) luax::raise_message(L, err);  // a listener's own error, unchanged
  if (!err.empty()) raise_here(L, err);
  // A void method gives back its object, which lets a script chain calls; for a static method self
  // is the ClassObject, so the class value comes back. Constructors are excluded by name, so they
  // return the new object whatever their declared result.
  if (best->result.kind == TypeRef::Kind::kVoid && best->name != "<init>") {
    if (self) push_object(L, self);
    else lua_pushnil(L);
  } else {
    push_value(L, result);
  }
  return 1;
}

}  // namespace korvane::bridge::lua
