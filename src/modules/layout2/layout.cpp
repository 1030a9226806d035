// The module `Layout`: a second layout engine for the layout tables of `loadlayout`, with
// include entries, shared `base` defaults and their `let` hook, explicit view ids, themed
// views, custom attribute resolvers, `apply` for an existing view, the pre-conversion
// `initLayout` and `.alyx` script modules. Its conversions are per key (`measure` with its own
// unit converters, `toConstant`), never colours. Loading it sets the global `Include` and
// appends two module searchers, .aly and then .alyx. It shares bridge.ids with `loadlayout`.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "bridge/invoke.hpp"
#include "bridge/lua_bridge.hpp"
#include "host/chunk_loader.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/layout_shared.hpp"
#include "modules/layout_values.hpp"
#include "platform/resources.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Metatable name of the EngineState userdata. The metatable holds the __gc that destroys the C++
// object, and luaopen_layout fills it in only when luaL_newmetatable creates it.
constexpr const char* kStateMeta = "korvane.Layout.state";
// Takes its text through format1, not through luaL_error's own formatting. load_any and
// init_layout both raise it.
constexpr const char* kLoadFirstArg =
    "[Layout.load] Error at: %s \n\tThe first argument of the method must be a layout-table or string! ";
constexpr const char* kLoadFirstValue =
    "[Layout.load] Error at: %s \n\tThe first value of the layout-table must be a View Class, check your "
    "imported packages.";
// Bounds two things: the recursion of load_any and init_layout, counted in EngineState::depth, and
// the length of a chain of include entries, which load_any follows in a loop that does not touch
// depth.
constexpr int kMaxDepth = 200;

// Upvalue 1 of every function of the module.
struct EngineState {
  // These stand when the activity's metrics are not a platform::DisplayMetrics. With them 10dp
  // converts to 10 * 1 + 0.5 = 10.5 and 1in to 160.
  double density = 1, scaled_density = 1, xdpi = 160;
  bridge::Ref activity;
  int module = LUA_NOREF;       // the module table
  // The registry reference holds the same table that scripts see, so an entry a script adds or
  // changes there takes effect at the next lookup.
  int measurement = LUA_NOREF;  // CONSTANTS_MEASUREMENT (writable)
  int constants = LUA_NOREF;    // CONSTANTS (writable)
  int gravity = LUA_NOREF;      // CONSTANTS_GRAVITY (read-only view)
  int custom = LUA_NOREF;       // customAttrs
  // load_any compares a layout's first entry with this reference by raw identity, so assigning
  // another value to the global Include does not change what counts as an include entry.
  int include = LUA_NOREF;      // the global Include
  int set_attribute = LUA_NOREF;  // the setAttribute closure
  // Nesting shared by load_any and init_layout. Layouts reached through push_pages count too,
  // since they are built while the outer load_any is still running.
  int depth = 0;
};

// Valid only while a C function runs whose first upvalue is the state userdata, as set_fn and the
// closures built by hand arrange. alyx_searcher is registered without upvalues and must not call
// it.
EngineState& state(lua_State* L) { return *static_cast<EngineState*>(lua_touserdata(L, lua_upvalueindex(1))); }


std::string text_of(lua_State* L, int idx) { return luax::to_text(L, idx); }

// Replaces the first "%s" only, and the argument is not scanned for further formats. fmt must
// contain a "%s": without one, find returns npos and replace throws.
std::string format1(const char* fmt, const std::string& arg) {
  std::string f(fmt);
  size_t at = f.find("%s");
  return f.replace(at, 2, arg);
}

// The environment's dump of the value at idx (its text form when there is no dump), made in
// a protected call.
std::string dump_of(lua_State* L, int idx) {
  // Made absolute first, because each push below would shift a relative index.
  idx = lua_absindex(L, idx);
  lua_getglobal(L, "dump");
  if (lua_type(L, -1) != LUA_TFUNCTION) {
    lua_pop(L, 1);
    return text_of(L, idx);
  }
  lua_pushvalue(L, idx);
  // A failed call leaves its error value in the slot of the one expected result, so the single pop
  // below balances both outcomes. The error itself is dropped in favour of the plain text form.
  std::string out = lua_pcall(L, 1, 1, 0) == LUA_OK ? text_of(L, -1) : text_of(L, idx);
  lua_pop(L, 1);
  return out;
}

void push_ref(lua_State* L, int ref) { lua_rawgeti(L, LUA_REGISTRYINDEX, ref); }

// ---- calls ----------------------------------------------------------------------------------

// True when the value at idx is a number that no overload of name takes as a real at
// position pos (for nargs arguments), so it is cut to an integer as Java's (int) does.
bool wants_integer(const bridge::Ref& self, const char* name, int pos, int nargs) {
  // Looks at the overloads by name and argument count alone. A class without such a method gives
  // false, which leaves the number as it is for the real call to judge.
  const std::vector<bridge::Method>* ms = self->java_class()->methods(name);
  if (ms == nullptr) return false;
  using K = bridge::TypeRef::Kind;
  // Stays false when no overload has nargs parameters, so a mismatch in the count never causes a
  // cut.
  bool any = false;
  for (const bridge::Method& m : *ms) {
    if (static_cast<int>(m.params.size()) != nargs) continue;
    K k = m.params[static_cast<size_t>(pos)].kind;
    // One overload that can hold the fraction is enough to keep it. For a method taking (int,
    // float), position 0 is cut and position 1 is not.
    if (k == K::kFloat || k == K::kDouble || k == K::kObject) return false;
    any = true;
  }
  return any;
}

void cut_to_int(lua_State* L, int idx) {
  double d = lua_tonumber(L, idx);
  // NaN becomes 0, values outside the 32-bit range become its nearest end, and the rest lose their
  // fraction toward zero: 10.5 gives 10, -2.7 gives -2, 3e9 gives 2147483647. The range tests come
  // before the cast because casting an out-of-range double is undefined.
  lua_Integer i = std::isnan(d) ? 0 : d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? -2147483648LL
                                                                                        : static_cast<lua_Integer>(d);
  lua_pushinteger(L, i);
  lua_replace(L, idx);
}

// Calls method name of obj with the nargs values on top (reals cut to integers where the
// method takes integers there); replaces them by the one result.
void call(lua_State* L, int obj, const char* name, int nargs) {
  // The arguments are already on the stack, so a relative obj is resolved against the stack
  // including them.
  obj = lua_absindex(L, obj);
  // Only a platform object has overloads to inspect. For any other receiver the arguments go on
  // unchanged.
  if (bridge::Ref self = bl::to_object(L, obj)) {
    int first = lua_gettop(L) - nargs + 1;
    for (int i = 0; i < nargs; ++i)
      if (lua_type(L, first + i) == LUA_TNUMBER && !lua_isinteger(L, first + i) &&
          wants_integer(self, name, i, nargs))
        cut_to_int(L, first + i);
  }
  layout_call_method(L, obj, name, nargs);
}

// Pushes a new object of the class name built from the nargs values on top.
void construct(lua_State* L, const char* cls, int nargs) {
  // The class goes on top and is then moved below its arguments, because lua_call expects the
  // called value first. An error from the constructor reaches the caller.
  bl::push_class(L, bl::bind_class(L, cls));
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

void push_activity(lua_State* L, EngineState& st) { bl::push_object(L, st.activity); }

// Calls the setter "set" + key (first character upper-cased) of view with the nargs values.
void call_setter(lua_State* L, int view, std::string_view key, int nargs) {
  // "textColor" becomes "setTextColor"; a first character outside a to z stays as it is.
  // push_setter_failure builds the name by the same rule, and the two must agree, or it would
  // report on a method other than the one called here.
  std::string name = "set" + std::string(key);
  if (name.size() > 3 && name[3] >= 'a' && name[3] <= 'z') name[3] = static_cast<char>(name[3] - 'a' + 'A');
  call(L, view, name.c_str(), nargs);
  // The setter's result is dropped, so the stack ends as it was before the arguments were pushed.
  lua_pop(L, 1);
}

// ---- conversions ----------------------------------------------------------------------------

enum Unit { kPx, kDp, kSp, kPt, kMm, kIn, kPercentW, kPercentH, kUnits };
// Indexed by Unit, so the order must match the enum. The index is also what each UNITS_CONVERTER
// closure carries as its second upvalue.
const char* const kSuffixes[kUnits] = {"px", "dp", "sp", "pt", "mm", "in", "%w", "%h"};

// Compares the last two bytes only: "50%w" gives kPercentW, and a text shorter than two bytes
// gives -1. What precedes the suffix is left for push_measure to check.
int suffix_unit(std::string_view s) {
  if (s.size() < 2) return -1;
  std::string_view suffix = s.substr(s.size() - 2);
  for (int u = 0; u < kUnits; ++u)
    if (suffix == kSuffixes[u]) return u;
  return -1;
}

// Returns a real. The 0.5 added for dp and sp makes a later cut to an integer round positive
// sizes: at density 1.5, 3dp is 4.5 + 0.5 = 5, and 10dp is 15.5, cut to 15.
double convert(EngineState& st, int unit, double n) {
  switch (unit) {
    case kPx: return n;
    case kDp: return n * st.density + 0.5;
    case kSp: return n * st.scaled_density + 0.5;
    case kPt: return st.xdpi * n * 0.013888889;
    case kMm: return st.xdpi * n * 0.03937008;
    case kIn: return st.xdpi * n;
    default: {
      // The activity's current size, read at each conversion.
      bridge::Value size = bridge::call(st.activity, unit == kPercentW ? "getWidth" : "getHeight", {});
      // With a width of 1080, 50%w gives 50 / 100 * 1080 = 540. A size of 0, as before the first
      // layout pass, makes the result 0.
      return n / 100 * static_cast<double>(size.as_integer());
    }
  }
}

// True when the key at idx is numeric: a number, or a text that reads as one.
bool numeric_key(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TNUMBER) return true;
  if (lua_type(L, idx) != LUA_TSTRING) return false;
  // A number's text starts, after spaces, with a digit, a sign or a dot.
  std::string_view s = luax::to_view(L, idx);
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
  // A cheap test that turns away ordinary attribute names such as "text" before a conversion is
  // tried. It runs for the string keys of a layout that are not in the ignored set.
  if (i == s.size() || !((s[i] >= '0' && s[i] <= '9') || s[i] == '-' || s[i] == '+' || s[i] == '.')) return false;
  if (!layout_push_string_number(L, idx)) return false;
  // Only the answer is wanted, so the number pushed by the successful conversion is dropped again.
  lua_pop(L, 1);
  return true;
}

// measure: pushes the pixels of a value written with a unit suffix; false (nothing pushed)
// for any other value.
bool push_measure(lua_State* L, EngineState& st, int idx) {
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) != LUA_TSTRING) return false;  // a number's text never ends in a suffix
  std::string_view text = luax::to_view(L, idx);
  int unit = suffix_unit(text);
  if (unit < 0) return false;
  luax::push(L, text.substr(0, text.size() - 2));
  // Once the suffix matches, the rest has to be a number; a text that fails here raises instead of
  // being passed on as plain text. That is why push_setter_failure leaves values with a suffix to
  // the protected path.
  if (!layout_push_string_number(L, -1)) {
    lua_pop(L, 1);
    luax::raise_message(L, "invalid number \"" + std::string(text.substr(0, text.size() - 2)) + "\" in \"" +
                               std::string(text) + "\"");
  }
  double n = lua_tonumber(L, -1);
  // Drops both the number and the text it was read from. For "12.5dp" at density 2 the value
  // pushed next is 12.5 * 2 + 0.5 = 25.5.
  lua_pop(L, 2);
  lua_pushnumber(L, convert(st, unit, n));
  return true;
}

// toConstant: pushes the value at idx when it is a number, or the OR of the table's values
// for its '|' segments when every segment is a key of the table; false (nothing) otherwise.
bool push_constant(lua_State* L, int idx, int table) {
  idx = lua_absindex(L, idx);
  table = lua_absindex(L, table);
  if (lua_type(L, idx) == LUA_TNUMBER) {
    lua_pushvalue(L, idx);
    return true;
  }
  // A read-only view passes this test, being a table itself.
  if (lua_type(L, idx) != LUA_TSTRING || lua_type(L, table) != LUA_TTABLE) return false;
  std::string_view s = luax::to_view(L, idx);
  lua_Integer flags = 0;
  size_t start = 0;
  // One segment per turn. With CONSTANTS, "scroll|enterAlways" is 1 | 4 = 5. Segments are not
  // trimmed, so "scroll | snap" looks up "scroll " with its space and fails as a whole.
  for (;;) {
    size_t bar = s.find('|', start);
    luax::push(L, s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start));
    // The lookup has to honour metamethods: a view from make_readonly is an empty table that
    // answers through __index, and a raw read would find nothing.
    lua_gettable(L, table);
    if (!lua_isinteger(L, -1)) {
      if (lua_type(L, -1) != LUA_TNUMBER) {
        lua_pop(L, 1);
        // One segment without a number rejects the whole text, and the flags gathered so far are
        // discarded. In CONSTANTS this also covers scaleType and relativeRules, whose values are
        // tables.
        return false;
      }
      cut_to_int(L, -1);
    }
    flags |= lua_tointeger(L, -1);
    lua_pop(L, 1);
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  lua_pushinteger(L, flags);
  return true;
}

bool push_constant_ref(lua_State* L, int idx, int ref) {
  idx = lua_absindex(L, idx);
  push_ref(L, ref);
  bool ok = push_constant(L, idx, -1);
  // On success the table lies under the result, on failure it is on top. Removing it either way
  // leaves one new value or none, as push_constant promises.
  lua_remove(L, ok ? -2 : -1);
  return ok;
}

// getSpec: a string's CONSTANTS_MEASUREMENT value, else its measure; other values as they are.
bool push_spec(lua_State* L, EngineState& st, int idx) {
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) != LUA_TSTRING) {
    lua_pushvalue(L, idx);
    return true;
  }
  push_ref(L, st.measurement);
  lua_pushvalue(L, idx);
  // The words come before the units: "match_parent" gives -1 at once, while "100dp" is not a key
  // and falls through to push_measure. A text that is neither makes the function return false with
  // nothing pushed.
  if (lua_gettable(L, -2) != LUA_TNIL) {
    lua_remove(L, -2);
    return true;
  }
  lua_pop(L, 2);
  return push_measure(L, st, idx);
}

// Pushes the value at idx converted the generic way: a string by measure, else toConstant
// with CONSTANTS; when neither applies, the value itself (or nothing with keep false).
void push_generic(lua_State* L, EngineState& st, int idx, bool keep) {
  idx = lua_absindex(L, idx);
  if (lua_type(L, idx) == LUA_TSTRING) {
    // Units are tried before names: "16dp" becomes pixels, "vertical" becomes 1, and "Hello"
    // matches neither.
    if (push_measure(L, st, idx) || push_constant_ref(L, idx, st.constants)) return;
    // One value is pushed on every path, nil when keep is false, so callers can set a field or
    // call a setter without testing for a result.
    if (keep) lua_pushvalue(L, idx);
    else lua_pushnil(L);
    return;
  }
  lua_pushvalue(L, idx);
}

// ---- read-only tables ----------------------------------------------------------------------

int readonly_write(lua_State* L) { return luaL_error(L, "attempt to change a read-only table"); }
// The view itself stays empty, so its raw length would be 0. The length is taken from the table
// behind it, held in upvalue 1.
int readonly_len(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(lua_rawlen(L, lua_upvalueindex(1))));
  return 1;
}
// Hands the loop the table behind the view, since walking the empty view would yield nothing.
int readonly_pairs(lua_State* L) {
  lua_getglobal(L, "next");
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_pushnil(L);
  return 3;
}

// Replaces the table on top by a read-only view of it.
void make_readonly(lua_State* L) {
  // The view is an empty table whose metatable forwards reads to the original. Because no key ever
  // exists in the view, each ordinary write reaches __newindex and raises. C code must read such a
  // view with lua_gettable or lua_getfield, not with raw access.
  int raw = lua_gettop(L);
  lua_newtable(L);
  lua_createtable(L, 0, 5);
  lua_pushvalue(L, raw);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, readonly_write);
  lua_setfield(L, -2, "__newindex");
  lua_pushvalue(L, raw);
  lua_pushcclosure(L, readonly_len, 1);
  lua_setfield(L, -2, "__len");
  lua_pushvalue(L, raw);
  lua_pushcclosure(L, readonly_pairs, 1);
  lua_setfield(L, -2, "__pairs");
  // With __metatable set to false, a script's getmetatable returns false and its setmetatable
  // raises, so the protection cannot be replaced that way.
  lua_pushboolean(L, 0);
  lua_setfield(L, -2, "__metatable");
  lua_setmetatable(L, -2);
  // The view takes the original's stack slot; the original lives on as __index and as an upvalue.
  // Entries must therefore be filled in before this call.
  lua_replace(L, raw);
}

template <typename Map>
void push_map(lua_State* L, const Map& m) {
  lua_createtable(L, 0, static_cast<int>(m.size()));
  for (const auto& [k, v] : m) {
    lua_pushinteger(L, static_cast<lua_Integer>(v));
    lua_setfield(L, -2, std::string(k).c_str());
  }
}

// Keys the attribute loops of load and apply skip. Many are consumed by init_view, apply_spacing
// and assign_id; without an entry here they would also reach setAttribute, where "padding" would
// become a call of setPadding with one argument. layout_marginStart and layout_marginEnd are
// absent because setAttribute has rows for them.
const char* const kIgnored[] = {
    "id", "viewId", "style", "theme", "layout_width", "layout_height", "padding", "paddingLeft",
    "paddingRight", "paddingTop", "paddingBottom", "paddingStart", "paddingEnd", "paddingVertical",
    "paddingHorizontal", "layout_margin", "layout_marginLeft", "layout_marginRight", "layout_marginTop",
    "layout_marginBottom", "layout_marginVertical", "layout_marginHorizontal", "layoutParams", "base", "meta",
    "let"};

bool ignored(std::string_view key) {
  // Built on the first call and kept, so a lookup costs one search and no scan of the list.
  static const bridge::NameMap<bool> m = [] {
    bridge::NameMap<bool> r;
    for (const char* k : kIgnored) r.emplace(k, true);
    return r;
  }();
  return m.find(key) != m.end();
}

// Numeric keys hold the view class at 1 and the children from 2 on, so they are never attributes.
// A text that reads as a number, such as "2", is skipped as well.
bool ignored_key(lua_State* L, int key) {
  return (lua_type(L, key) == LUA_TSTRING && ignored(luax::to_view(L, key))) || numeric_key(L, key);
}

// ---- construction ---------------------------------------------------------------------------

bool has_value(lua_State* L, int t, const char* key) {
  // Only nil counts as absent; an explicit false is a value.
  bool set = lua_getfield(L, t, key) != LUA_TNIL;
  lua_pop(L, 1);
  return set;
}

// Pushes getSpec of the first of the keys t holds, as an int argument; 0 when none.
bool push_side(lua_State* L, EngineState& st, int t, std::initializer_list<const char*> keys) {
  // Callers list the keys from the most specific to the most general, and the first one present
  // wins. With padding = "8dp" and paddingLeft = "2dp" at density 2, the left side is 4.5 and the
  // others 16.5; call then cuts them to 4 and 16 for setPadding.
  for (const char* k : keys) {
    if (lua_getfield(L, t, k) != LUA_TNIL) {
      if (!push_spec(L, st, -1)) luaL_error(L, "invalid size for %s: %s", k, text_of(L, -1).c_str());
      lua_remove(L, -2);
      if (lua_type(L, -1) == LUA_TNUMBER && !lua_isinteger(L, -1)) cut_to_int(L, -1);
      return true;
    }
    lua_pop(L, 1);
  }
  // The 0 keeps the stack layout fixed: each call pushes exactly one value, so four calls fill the
  // four argument slots even when only one side is given.
  lua_pushinteger(L, 0);
  return false;
}

// Margins (D5) and padding (D6) of t on the parameters at params and the view. Parameters
// without margins (plain ViewGroup.LayoutParams, as a root view has) are replaced by margin
// parameters of the same size, so that the margins are kept; returns true when replaced.
bool apply_spacing(lua_State* L, EngineState& st, int t, int view, int params) {
  bool replaced = false;
  int top = lua_gettop(L);
  // The four pushes are left, top, right, bottom, the order in which setMargins takes them.
  bool any = push_side(L, st, t, {"layout_marginLeft", "layout_marginHorizontal", "layout_margin"});
  // push_side stands left of the || on purpose. Were any tested first, a side already found would
  // skip the next push and shift the remaining arguments.
  any = push_side(L, st, t, {"layout_marginTop", "layout_marginVertical", "layout_margin"}) || any;
  any = push_side(L, st, t, {"layout_marginRight", "layout_marginHorizontal", "layout_margin"}) || any;
  any = push_side(L, st, t, {"layout_marginBottom", "layout_marginVertical", "layout_margin"}) || any;
  // Without a margin key the parameters keep the margins they have; the four zeros are just
  // dropped below.
  if (any) {
    bridge::Ref p = bl::to_object(L, params);
    if (p && !p->java_class()->methods("setMargins")) {
      lua_pushvalue(L, params);
      construct(L, "android.view.ViewGroup$MarginLayoutParams", 1);
      // The new object goes into the caller's own slot, so params must be an absolute index, and
      // the caller has to read that slot again and hand the parameters to the view.
      lua_replace(L, params);
      replaced = true;
    }
    call(L, params, "setMargins", 4);
  }
  lua_settop(L, top);
  // From here top + 1 to top + 4 hold the left, top, right and bottom padding. The relative form
  // below uses the top and bottom slots again, so they stay until the end.
  any = push_side(L, st, t, {"paddingLeft", "paddingHorizontal", "padding"});
  any = push_side(L, st, t, {"paddingTop", "paddingVertical", "padding"}) || any;
  any = push_side(L, st, t, {"paddingRight", "paddingHorizontal", "padding"}) || any;
  any = push_side(L, st, t, {"paddingBottom", "paddingVertical", "padding"}) || any;
  int top_padding = top + 2, bottom_padding = top + 4;
  if (any) {
    // Copies are passed because call consumes its arguments.
    lua_pushvalue(L, top + 1);
    lua_pushvalue(L, top_padding);
    lua_pushvalue(L, top + 3);
    lua_pushvalue(L, bottom_padding);
    call(L, view, "setPadding", 4);
    lua_pop(L, 1);
  }
  // Comes after setPadding so that start and end have the last word. They fall back to padding
  // alone, not to paddingLeft or paddingRight: with only paddingStart = "4dp" at density 1 the
  // call receives 4, 0, 0, 0.
  if (has_value(L, t, "paddingStart") || has_value(L, t, "paddingEnd")) {
    push_side(L, st, t, {"paddingStart", "padding"});
    lua_pushvalue(L, top_padding);
    push_side(L, st, t, {"paddingEnd", "padding"});
    lua_pushvalue(L, bottom_padding);
    call(L, view, "setPaddingRelative", 4);
  }
  lua_settop(L, top);
  return replaced;
}

bool is_view(lua_State* L, int idx) {
  // A value that is no platform object gives an empty reference and so false.
  bridge::Ref o = bl::to_object(L, idx);
  static const bridge::Class* view = &bridge::ClassRegistry::get("android.view.View");
  return o && view->is_assignable_from(o->java_class());
}

// initView: pushes the view and its parameters for constructor c and table t.
void init_view(lua_State* L, EngineState& st, int c, int t, int parent) {
  c = lua_absindex(L, c);
  t = lua_absindex(L, t);
  // A ready view as the first entry is used as it is; style and theme are then not read. Anything
  // else is called like a constructor.
  if (is_view(L, c)) {
    lua_pushvalue(L, c);
  } else {
    // This slot later receives the finished view, which is why the values above it can be cut off
    // in one step.
    lua_getfield(L, t, "style");
    int style = lua_gettop(L);
    lua_getfield(L, t, "theme");
    int theme = lua_gettop(L);
    lua_pushvalue(L, c);
    // Four cases. With neither key the constructor gets the activity. A style alone serves as the
    // wrapper's theme and also as the third argument. A theme alone gives a call with the wrapper
    // only. With both, the theme goes to the wrapper and the style to the third argument.
    if (!lua_isnil(L, style) || !lua_isnil(L, theme)) {
      push_activity(L, st);
      lua_pushvalue(L, lua_isnil(L, theme) ? style : theme);
      construct(L, "android.view.ContextThemeWrapper", 2);
      if (lua_isnil(L, style)) {
        lua_call(L, 1, 1);  // a theme alone: the view in the themed context, no style attribute
      } else {
        lua_pushnil(L);
        lua_pushvalue(L, style);
        lua_call(L, 3, 1);
      }
    } else {
      push_activity(L, st);
      lua_call(L, 1, 1);
    }
    lua_replace(L, style);
    lua_settop(L, style);
  }
  int view = lua_gettop(L);
  // Explicit layoutParams replace the whole computation: layout_width and layout_height are then
  // ignored, though the margins below still apply.
  if (lua_getfield(L, t, "layoutParams") == LUA_TNIL) {
    lua_pop(L, 1);
    for (const char* k : {"layout_width", "layout_height"}) {
      if (lua_getfield(L, t, k) == LUA_TNIL) {
        lua_pop(L, 1);
        // A missing size counts as -2, the value of wrap_content in CONSTANTS_MEASUREMENT. Width
        // is pushed before height for layout_new_params.
        lua_pushinteger(L, -2);
        continue;
      }
      if (!push_spec(L, st, -1)) luaL_error(L, "invalid size for %s: %s", k, text_of(L, -1).c_str());
      lua_remove(L, -2);
      if (lua_type(L, -1) == LUA_TNUMBER && !lua_isinteger(L, -1)) cut_to_int(L, -1);
    }
    layout_new_params(L, parent);
  }
  int params = lua_gettop(L);
  apply_spacing(L, st, t, view, params);
  // Read after apply_spacing, which may have put new margin parameters into this slot. The
  // function ends with the view and its parameters as the two top values; load_any and
  // Internal.initView depend on that order.
  lua_pushvalue(L, params);
  call(L, view, "setLayoutParams", 1);
  lua_pop(L, 1);
}

// ---- attributes -----------------------------------------------------------------------------

enum class Row {
  // The attributes with handling of their own in l_set_attribute. Several keys can share a row, as
  // the kPlain ones do.
  kWeight, kLayoutGravity, kMarginStart, kMarginEnd, kMinHeight, kMinWidth, kTextSize, kNothing,
  kTextAppearance, kUrl, kSrc, kScaleType, kPassword, kPlain, kPages, kPagesWithTitle, kGravity,
  kOrientation, kCollapseMode, kBehavior, kScrollFlags, kPeekHeight, kAnchor, kAnchorGravity
};

// These keys are looked up before relative rules, custom resolvers and setters, so a resolver
// registered for one of them, such as "text", is never consulted. push_setter_failure also reads
// this table to know which keys are not generic.
const bridge::NameMap<Row>& rows() {
  static const bridge::NameMap<Row> m = [] {
    bridge::NameMap<Row> r;
    const std::pair<const char*, Row> list[] = {
        {"layout_weight", Row::kWeight}, {"layout_gravity", Row::kLayoutGravity},
        {"layout_marginStart", Row::kMarginStart}, {"layout_marginEnd", Row::kMarginEnd},
        {"minHeight", Row::kMinHeight}, {"minWidth", Row::kMinWidth}, {"textSize", Row::kTextSize},
        {"textStyle", Row::kNothing}, {"textAppearance", Row::kTextAppearance}, {"ellipsize", Row::kNothing},
        {"url", Row::kUrl}, {"src", Row::kSrc}, {"scaleType", Row::kScaleType}, {"background", Row::kNothing},
        {"password", Row::kPassword}, {"tag", Row::kPlain}, {"text", Row::kPlain}, {"title", Row::kPlain},
        {"subtitle", Row::kPlain}, {"hint", Row::kPlain}, {"summary", Row::kPlain}, {"pages", Row::kPages},
        {"pagesWithTitle", Row::kPagesWithTitle}, {"gravity", Row::kGravity},
        {"orientation", Row::kOrientation}, {"layout_collapseMode", Row::kCollapseMode},
        {"layout_behavior", Row::kBehavior}, {"layout_scrollFlags", Row::kScrollFlags},
        {"behavior_peekHeight", Row::kPeekHeight}, {"layout_anchor", Row::kAnchor},
        {"layout_anchorGravity", Row::kAnchorGravity}};
    for (const auto& [k, v] : list) r.emplace(k, v);
    return r;
  }();
  return m;
}

// The scale types of the platform in declaration order.
const char* const kScaleTypeNames[] = {"MATRIX", "FIT_XY", "FIT_START", "FIT_CENTER",
                                       "FIT_END", "CENTER", "CENTER_CROP", "CENTER_INSIDE"};

// assign_id records a view's name before its attributes are set and its children built, so a rule
// or anchor can name a parent or an earlier sibling.
void push_recorded_id(lua_State* L, int value) {
  value = lua_absindex(L, value);
  layout_push_ids(L);
  lua_pushvalue(L, value);
  lua_gettable(L, -2);
  lua_remove(L, -2);
}

// CONSTANTS[value], or the value.
void push_named_constant(lua_State* L, EngineState& st, int value) {
  value = lua_absindex(L, value);
  push_ref(L, st.constants);
  lua_pushvalue(L, value);
  lua_gettable(L, -2);
  lua_remove(L, -2);
  // The text is looked up whole, without splitting at '|': "vertical" gives 1, and a number such
  // as 0, not being a key, passes through unchanged.
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushvalue(L, value);
  }
}

// Declared ahead because the two call each other: load_any sets attributes, and the pages
// attributes load further layouts.
void load_any(lua_State* L, EngineState& st, int t, int env, int parent);

// Pushes an ArrayList of the views of the layouts got from the elements of list (for each
// element e, layout(e)), loaded with the global table as env.
void push_pages(lua_State* L, EngineState& st, int list, int field, int titles) {
  // field is 0 when each element is itself a layout. Otherwise the element is a pair: its entry 1
  // goes to the list at titles, and the layout is taken from entry field. titles is not read when
  // field is 0.
  construct(L, "java.util.ArrayList", 0);
  int pages = lua_gettop(L);
  lua_pushglobaltable(L);
  int env = lua_gettop(L);
  lua_Integer n = static_cast<lua_Integer>(luaL_len(L, list));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_geti(L, list, i);
    int entry = lua_gettop(L);
    if (field != 0) {
      lua_geti(L, entry, 1);
      call(L, titles, "add", 1);
      lua_pop(L, 1);
      lua_geti(L, entry, field);
      entry = lua_gettop(L);
    }
    // Pages are built without a parent class, and ids inside them become globals, since env is the
    // global table here.
    load_any(L, st, entry, env, 0);
    call(L, pages, "add", 1);
    // Cuts off the element, the view and the result of add, so the stack does not grow with the
    // number of pages.
    lua_settop(L, env);
  }
  lua_pop(L, 1);
}

// Sets the bottom-sheet peek height on the behaviour of the parameters (upvalue 2) from the
// value (upvalue 3); upvalue 1 the state. The deferred form of behavior_peekHeight.
int peek_height(lua_State* L) {
  EngineState& st = state(L);
  lua_pushvalue(L, lua_upvalueindex(2));
  call(L, -1, "getBehavior", 0);
  // A deferred run can still find no behaviour; the height is then left unset, without an error.
  if (lua_isnil(L, -1)) return 0;
  // A value without a unit suffix sets the height 0.
  if (!push_measure(L, st, lua_upvalueindex(3))) lua_pushinteger(L, 0);
  call(L, -2, "setPeekHeight", 1);
  return 0;
}

// setAttribute(view, key, value, params).
int l_set_attribute(lua_State* L) {
  EngineState& st = state(L);
  // Missing arguments become nil, which gives the four fixed indices below also when a script
  // calls Internal.setAttribute itself.
  lua_settop(L, 4);
  const int view = 1, key = 2, value = 3, params = 4;
  // A key that is no string yields an empty view, which matches no row and is kept away from the
  // rules below. It can still reach a custom resolver.
  std::string_view k = lua_type(L, key) == LUA_TSTRING ? luax::to_view(L, key) : std::string_view();
  auto row = rows().find(k);
  if (row != rows().end()) {
    switch (row->second) {
      case Row::kWeight:
        lua_pushvalue(L, value);
        lua_setfield(L, params, "weight");
        return 0;
      case Row::kLayoutGravity:
        if (!push_constant_ref(L, value, st.gravity)) lua_pushnil(L);
        lua_setfield(L, params, "gravity");
        return 0;
      case Row::kMarginStart:
      case Row::kMarginEnd:
        // Only texts with a unit are converted; other values go to the setter as given.
        if (!push_measure(L, st, value)) lua_pushvalue(L, value);
        call(L, params, row->second == Row::kMarginStart ? "setMarginStart" : "setMarginEnd", 1);
        return 0;
      case Row::kMinHeight:
      case Row::kMinWidth:
        // A plain number is taken as pixels.
        if (!push_measure(L, st, value)) lua_pushvalue(L, value);
        call(L, view, row->second == Row::kMinHeight ? "setMinimumHeight" : "setMinimumWidth", 1);
        return 0;
      case Row::kTextSize: {
        // A number, or a text that reads as one, is passed with unit 0. The string test has
        // already pushed its number when it succeeds, so only a real number needs the push below.
        if (lua_type(L, value) == LUA_TNUMBER ||
            (lua_type(L, value) == LUA_TSTRING && layout_push_string_number(L, value))) {
          if (lua_type(L, value) == LUA_TNUMBER) lua_pushvalue(L, value);
          lua_pushinteger(L, 0);
          lua_insert(L, -2);
          call(L, view, "setTextSize", 2);
          return 0;
        }
        std::string s = text_of(L, value);
        // For "16sp" the suffix selects the unit code and 16 is passed unconverted, so the
        // platform does the scaling. convert must not be applied here, or the size would be scaled
        // twice.
        auto unit = s.size() >= 2 ? LayoutValues::units().find(std::string_view(s).substr(s.size() - 2))
                                  : LayoutValues::units().end();
        if (unit == LayoutValues::units().end()) return luaL_error(L, "invalid text size \"%s\"", s.c_str());
        lua_pushinteger(L, unit->second);
        luax::push(L, std::string_view(s).substr(0, s.size() - 2));
        if (!layout_push_string_number(L, -1)) return luaL_error(L, "invalid text size \"%s\"", s.c_str());
        // Removes the text under the number, leaving the unit and the number as the two arguments.
        lua_remove(L, -2);
        call(L, view, "setTextSize", 2);
        return 0;
      }
      case Row::kNothing: return 0;
      case Row::kTextAppearance:
        push_activity(L, st);
        lua_pushvalue(L, value);
        call(L, view, "setTextAppearance", 2);
        return 0;
      case Row::kUrl:
        lua_pushvalue(L, value);
        call(L, view, "loadUrl", 1);
        return 0;
      case Row::kSrc:
        bl::push_class(L, bl::bind_class(L, "com.vintra.ImageLoader"));
        lua_getfield(L, -1, "load");
        lua_pushvalue(L, view);
        lua_pushvalue(L, value);
        lua_call(L, 2, 0);
        return 0;
      case Row::kScaleType: {
        if (lua_type(L, value) == LUA_TSTRING) {
          auto it = LayoutValues::scale_types().find(luax::to_view(L, value));
          // The map's value is an index into kScaleTypeNames, whose entry names the enum constant
          // to fetch. An unknown name falls through and is passed as it is, as is a ScaleType
          // object.
          if (it != LayoutValues::scale_types().end()) {
            bl::push_class(L, bl::bind_class(L, "android.widget.ImageView$ScaleType"));
            lua_getfield(L, -1, kScaleTypeNames[it->second]);
            lua_remove(L, -2);
            call(L, view, "setScaleType", 1);
            return 0;
          }
        }
        lua_pushvalue(L, value);
        call(L, view, "setScaleType", 1);
        return 0;
      }
      case Row::kPassword:
        // A false value leaves the input type as it is rather than resetting it.
        if (!lua_toboolean(L, value)) return 0;
        lua_pushinteger(L, 0x81);
        call(L, view, "setInputType", 1);
        return 0;
      // No conversion happens for these: a text of "5dp" or "vertical" is shown as written, where
      // the generic path would turn it into a number.
      case Row::kPlain:
        lua_pushvalue(L, value);
        call_setter(L, view, k, 1);
        return 0;
      case Row::kPages:
      case Row::kPagesWithTitle: {
        luaL_checktype(L, value, LUA_TTABLE);
        bool titled = row->second == Row::kPagesWithTitle;
        // The adapter class is pushed first, so that it lies below the lists when lua_call uses it
        // as the called value.
        bl::push_class(L, bl::bind_class(L, "dev.aruzivadu.core.ui.adapter.BasePagerAdapter"));
        int titles = 0;
        if (titled) {
          construct(L, "java.util.ArrayList", 0);
          titles = lua_gettop(L);
        }
        push_pages(L, st, value, titled ? 2 : 0, titles);
        if (titled) {
          // The titles were created before the pages. Copying them to the top and removing the
          // older slot gives the argument order pages, titles.
          lua_pushvalue(L, titles);
          lua_remove(L, titles);
        }
        lua_call(L, titled ? 2 : 1, 1);  // the adapter
        call(L, view, "setAdapter", 1);
        return 0;
      }
      case Row::kGravity:
        if (!push_constant_ref(L, value, st.gravity)) lua_pushvalue(L, value);
        call(L, view, "setGravity", 1);
        return 0;
      case Row::kOrientation:
        push_named_constant(L, st, value);
        call(L, view, "setOrientation", 1);
        return 0;
      case Row::kCollapseMode:
        push_named_constant(L, st, value);
        call(L, params, "setCollapseMode", 1);
        return 0;
      case Row::kBehavior:
        lua_pushvalue(L, value);
        call(L, params, "setBehavior", 1);
        return 0;
      case Row::kScrollFlags:
        if (!push_constant_ref(L, value, st.constants)) lua_pushvalue(L, value);
        call(L, params, "setScrollFlags", 1);
        return 0;
      case Row::kPeekHeight: {
        // The state goes in as the first upvalue because peek_height reaches it through state().
        lua_pushvalue(L, lua_upvalueindex(1));
        lua_pushvalue(L, params);
        lua_pushvalue(L, value);
        lua_pushcclosure(L, peek_height, 3);
        int fn = lua_gettop(L);
        call(L, params, "getBehavior", 0);
        // With a behaviour in place the height is set at once. Otherwise the same closure is
        // handed to the global task, to run after the caller has gone on; it keeps params and
        // value alive until then.
        bool ready = !lua_isnil(L, -1);
        lua_pop(L, 1);
        if (ready) {
          lua_pushvalue(L, fn);
          lua_call(L, 0, 0);
        } else {
          lua_getglobal(L, "task");
          lua_pushinteger(L, 1);
          lua_pushvalue(L, fn);
          lua_call(L, 2, 0);
        }
        return 0;
      }
      case Row::kAnchor:
        push_recorded_id(L, value);
        call(L, params, "setAnchorId", 1);
        return 0;
      case Row::kAnchorGravity:
        if (!push_constant_ref(L, value, st.gravity)) lua_pushvalue(L, value);
        lua_setfield(L, params, "anchorGravity");
        return 0;
    }
  }
  auto rule = LayoutValues::rules().find(k);
  if (!k.empty() && rule != LayoutValues::rules().end()) {
    lua_pushinteger(L, rule->second);
    // A value of true means the rule needs no other view and takes the one-argument form. Other
    // values are taken as the name of a view, whose recorded id becomes the second argument.
    if (lua_type(L, value) == LUA_TBOOLEAN && lua_toboolean(L, value)) {
      call(L, params, "addRule", 1);
    } else {
      push_recorded_id(L, value);
      call(L, params, "addRule", 2);
    }
    return 0;
  }
  // Custom resolvers come after the rows and the rules but before the setters, so they can replace
  // a generic setter. One is called as resolver(view, value, params), and its results are dropped.
  push_ref(L, st.custom);
  lua_pushvalue(L, key);
  if (lua_gettable(L, -2) != LUA_TNIL) {
    lua_pushvalue(L, view);
    lua_pushvalue(L, value);
    lua_pushvalue(L, params);
    lua_call(L, 3, 0);
    return 0;
  }
  lua_pop(L, 2);
  std::string name = text_of(L, key);
  // A table is spread into separate arguments: a key "foo" with {1, 2} calls setFoo(1, 2). Its
  // elements get no unit or constant conversion.
  if (lua_type(L, value) == LUA_TTABLE) {
    lua_Integer n = static_cast<lua_Integer>(luaL_len(L, value));
    // The table may hold more elements than the stack slots Lua guarantees to a C function, so
    // room is requested before they are pushed.
    luaL_checkstack(L, static_cast<int>(n) + 8, "too many arguments");
    for (lua_Integer i = 1; i <= n; ++i) lua_geti(L, value, i);
    call_setter(L, view, name, static_cast<int>(n));
    return 0;
  }
  if (name.find("layout_") != std::string::npos) {
    push_generic(L, st, value, false);
    std::string field;
    // Cuts each "layout_" out of the name, wherever it stands, and joins the rest: "layout_foo"
    // names the field foo. The step of 7 is the length of the prefix.
    for (size_t at = 0;;) {
      size_t next = name.find("layout_", at);
      field += name.substr(at, next == std::string::npos ? std::string::npos : next - at);
      if (next == std::string::npos) break;
      at = next + 7;
    }
    lua_setfield(L, params, field.c_str());
    return 0;
  }
  // The fallback for all other keys: visibility = "gone" converts to 8 through CONSTANTS and calls
  // setVisibility(8).
  push_generic(L, st, value, true);
  call_setter(L, view, name, 1);
  return 0;
}

// Pushes the setAttribute function (a closure over the state, made once).
void push_set_attribute(lua_State* L) { push_ref(L, state(L).set_attribute); }

// ---- load -----------------------------------------------------------------------------------

// Replaces the string at idx by the value of the module it names.
void require_at(lua_State* L, int idx) {
  // Has to be absolute, since idx is used again after the pushes.
  idx = lua_absindex(L, idx);
  lua_getglobal(L, "require");
  lua_pushvalue(L, idx);
  lua_call(L, 1, 1);
  lua_replace(L, idx);
}

// Copies the base's entries into t where t has no value (or false).
void copy_base(lua_State* L, int t, int base) {
  // t itself is changed, so a layout table that a module returned keeps the copied defaults.
  // Numeric keys are copied too, which lets a base supply the class at 1 or children. A base of
  // the base is not followed, because t already has a value under "base".
  lua_pushnil(L);
  while (lua_next(L, base)) {
    lua_pushvalue(L, -2);
    lua_gettable(L, t);
    bool missing = !lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (missing) {
      lua_pushvalue(L, -2);
      // Puts the copied key under the value for lua_settable, which consumes both. The original
      // key stays on top, as the next lua_next requires.
      lua_insert(L, -2);
      lua_settable(L, t);
    } else {
      lua_pop(L, 1);
    }
  }
}

void assign_id(lua_State* L, int t, int view, int env) {
  if (lua_getfield(L, t, "id") == LUA_TNIL) {
    lua_pop(L, 1);
    // Without a name the view is recorded nowhere; an explicit viewId is still set. The pop after
    // it removes either the nil or the result of setId.
    if (lua_getfield(L, t, "viewId") != LUA_TNIL) call(L, view, "setId", 1);
    lua_pop(L, 1);
    return;
  }
  int name = lua_gettop(L);
  lua_pushvalue(L, name);
  lua_pushvalue(L, view);
  // A raw write, so a __newindex on the environment does not run. env must be an absolute index,
  // as the stack has grown since the caller gave it.
  lua_rawset(L, env);
  layout_push_ids(L);
  int ids = lua_gettop(L);
  if (lua_getfield(L, t, "viewId") == LUA_TNIL) {
    lua_pop(L, 1);
    // The next free id is kept in the ids table itself under "id". The view takes the current
    // value and the counter moves on: with 100 stored, this view gets 100 and 101 is left for the
    // next.
    lua_getfield(L, ids, "id");
    lua_Integer id = lua_tointeger(L, -1);
    lua_pop(L, 1);
    lua_pushinteger(L, id + 1);
    lua_setfield(L, ids, "id");
    lua_pushinteger(L, id);
  }
  int id = lua_gettop(L);
  lua_pushvalue(L, id);
  call(L, view, "setId", 1);
  lua_pop(L, 1);
  // Records name to id, which is what push_recorded_id reads for anchors and relative rules. An
  // explicit viewId is recorded the same way and does not advance the counter.
  lua_pushvalue(L, name);
  lua_pushvalue(L, id);
  lua_settable(L, ids);
  lua_settop(L, name - 1);
}

// Prints an attribute error: the table's dump, the view's parent, the message, key and value.
void print_attribute_error(lua_State* L, int t, int view, int key, int value) {
  // The message must be on top on entry. Nothing is popped: print's arguments are copies, and the
  // caller cuts the stack back.
  int msg = lua_gettop(L);
  lua_getglobal(L, "print");
  luax::push(L, dump_of(L, t));
  bool parent = false;
  if (bl::to_object(L, view)) {
    lua_getfield(L, view, "getParent");
    lua_pushvalue(L, view);
    // A protected call, because a view that fails to answer getParent must not hide the error
    // being reported; nil is printed in place of the parent.
    parent = lua_pcall(L, 1, 1, 0) == LUA_OK;
    if (!parent) lua_pop(L, 1);
  }
  if (!parent) lua_pushnil(L);
  lua_pushvalue(L, msg);
  lua_pushvalue(L, key);
  lua_pushvalue(L, value);
  lua_call(L, 5, 0);
}

// A generic setter (the last attribute row) that the view cannot take is reported without
// raising: a raised error costs microseconds, many times the attribute itself. Pushes the
// message the call would raise and returns true in that case; otherwise pushes nothing and
// the attribute takes the protected path.
bool push_setter_failure(lua_State* L, EngineState& st, int view, int key, int value) {
  // The tests down to the setter lookup mirror the order of l_set_attribute: a key that would take
  // another branch there gives false here. A new branch there needs its counterpart here, or its
  // keys could be reported as missing setters.
  if (lua_type(L, key) != LUA_TSTRING || lua_type(L, value) == LUA_TTABLE) return false;
  std::string_view k = luax::to_view(L, key);
  if (k.empty() || rows().find(k) != rows().end() || LayoutValues::rules().find(k) != LayoutValues::rules().end() ||
      k.find("layout_") != std::string_view::npos)
    return false;
  if (lua_type(L, value) == LUA_TSTRING && suffix_unit(luax::to_view(L, value)) >= 0) return false;
  if (lua_type(L, view) != LUA_TUSERDATA || !lua_getmetatable(L, view)) return false;
  luaL_getmetatable(L, bl::kObjectMetaName);
  // Only values with the bridge's own object metatable are judged here; others may resolve methods
  // in a way this lookup does not see.
  bool plain = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!plain) return false;
  push_ref(L, st.custom);
  lua_pushvalue(L, key);
  // A raw read, so no metamethod of the writable customAttrs table can run outside the protected
  // call.
  bool resolver = lua_rawget(L, -2) != LUA_TNIL;
  lua_pop(L, 2);
  if (resolver) return false;
  bridge::Ref self = bl::to_object(L, view);
  if (!self) return false;
  std::string name = "set" + std::string(k);
  if (name[3] >= 'a' && name[3] <= 'z') name[3] = static_cast<char>(name[3] - 'a' + 'A');
  const std::vector<bridge::Method>* ms = self->java_class()->methods(name);
  if (ms == nullptr) {
    luax::push(L, "no field or method '" + name + "' in " + self->java_class()->name());
    return true;
  }
  // Converts the value as the setter path would. A text with a unit suffix was turned away above,
  // so the conversion error of push_measure cannot arise here.
  push_generic(L, st, value, true);
  int arg = lua_gettop(L);
  if (lua_type(L, arg) == LUA_TNUMBER && !lua_isinteger(L, arg) && wants_integer(self, name.c_str(), 0, 1))
    cut_to_int(L, arg);
  // One single-argument overload that accepts the value is enough to hand the attribute back to
  // the normal path; a negative cost means the overload does not take it.
  for (const bridge::Method& m : *ms)
    if (m.params.size() == 1 && bl::lua_cost(L, arg, m.params[0]) >= 0) {
      lua_pop(L, 1);
      return false;
    }
  std::string type;
  // Describes the argument for the message: the class name of an object, "class X" for a class, or
  // the Lua type name.
  if (bridge::Ref r = bl::to_object(L, arg)) type = r->java_class()->name();
  else if (const bridge::Class* c = bl::to_class(L, arg)) type = "class " + c->name();
  else type = luaL_typename(L, arg);
  const bridge::Class* owner = ms->empty() ? nullptr : ms->front().owner;
  lua_pop(L, 1);
  luax::push(L, "no overload of " + (owner ? owner->name() : std::string("method")) + "." + name + " takes (" +
                    type + ")");
  return true;
}

// Builds t (a layout table, a module name or an include entry); pushes the view.
void load_any(lua_State* L, EngineState& st, int t_in, int env, int parent) {
  NestingGuard depth(L, st.depth, kMaxDepth, "[Layout.load] layout nested too deeply");
  luaL_checkstack(L, 40, "layout nested too deeply");
  int base_top = lua_gettop(L);
  // Works on a copy, leaving the caller's value in place. Its slot, base_top + 1, is also where
  // each way out puts the finished view, so the net effect is one pushed value.
  lua_pushvalue(L, t_in);
  int t = lua_gettop(L);
  if (lua_type(L, t) == LUA_TSTRING) require_at(L, t);
  if (lua_type(L, t) != LUA_TTABLE) luax::raise_message(L, format1(kLoadFirstArg, text_of(L, t_in)));
  int cls = 0;
  // One turn per table: merge its base, find its class, and stop unless the class is Include. An
  // include entry is replaced by the layout it names, and the loop starts over with that.
  for (int includes = 0;; ++includes) {
    // Needed because the loop does not recurse: a module whose layout includes itself would
    // otherwise never end.
    if (includes > kMaxDepth) luax::raise_message(L, "[Layout.load] includes nested too deeply");
    // The merge precedes the read of entry 1, so a class given only in the base is found.
    if (lua_getfield(L, t, "base") == LUA_TTABLE) copy_base(L, t, lua_gettop(L));
    lua_pop(L, 1);
    if (lua_geti(L, t, 1) == LUA_TNIL) luax::raise_message(L, format1(kLoadFirstValue, dump_of(L, t)));
    // A table as the first entry may carry its constructor in a field named __call; without that
    // field the table itself is called.
    if (lua_type(L, -1) == LUA_TTABLE) {
      if (lua_getfield(L, -1, "__call") != LUA_TNIL) lua_remove(L, -2);
      else lua_pop(L, 1);
    }
    cls = lua_gettop(L);
    push_ref(L, st.include);
    bool include = lua_rawequal(L, -1, cls);
    lua_pop(L, 1);
    if (!include) break;
    if (lua_getfield(L, t, "condition") != LUA_TNIL) {
      // The condition is called without arguments. When it gives false or nil, an empty
      // ViewStubCompat is returned instead, so the parent still has a child to add at this
      // position.
      lua_call(L, 0, 1);
      if (!lua_toboolean(L, -1)) {
        push_activity(L, st);
        lua_pushnil(L);
        construct(L, "androidx.appcompat.widget.ViewStubCompat", 2);
        lua_replace(L, base_top + 1);
        lua_settop(L, base_top + 1);
        return;
      }
    }
    lua_pop(L, 1);
    lua_getfield(L, t, "layout");
    int layout = lua_gettop(L);
    // With a true init the layout goes through a load_any of its own, which accepts a table as
    // well as a module name. Without it the value goes straight to require, so it has to be a
    // name.
    if (lua_getfield(L, t, "init") != LUA_TNIL && lua_toboolean(L, -1)) {
      load_any(L, st, layout, env, parent);
      lua_replace(L, base_top + 1);
      lua_settop(L, base_top + 1);
      return;
    }
    lua_pop(L, 1);
    require_at(L, layout);
    if (lua_type(L, layout) != LUA_TTABLE)
      luax::raise_message(L, format1(kLoadFirstArg, text_of(L, layout)));
    // The included table takes the place of the entry, whose other fields are not carried over: an
    // id written on the include entry has no effect.
    lua_replace(L, t);
    lua_settop(L, t);
  }
  init_view(L, st, cls, t, parent);
  int view = lua_gettop(L) - 1, params = view + 1;
  // Comes before the attributes and the children, so that both can already refer to this view by
  // name.
  assign_id(L, t, view, env);
  lua_pushnil(L);
  // lua_next visits attributes in no fixed order, so one attribute cannot count on another having
  // been set before it.
  while (lua_next(L, t)) {
    int value = lua_gettop(L), key = value - 1;
    if (!ignored_key(L, key)) {
      if (push_setter_failure(L, st, view, key, value)) {
        print_attribute_error(L, t, view, key, value);
      } else {
        push_set_attribute(L);
        lua_pushvalue(L, view);
        lua_pushvalue(L, key);
        lua_pushvalue(L, value);
        lua_pushvalue(L, params);
        // A failing attribute is printed and the walk goes on, so one bad value does not cost the
        // whole layout. Errors from constructors, sizes and children are not caught here.
        if (lua_pcall(L, 4, 0, 0) != LUA_OK) print_attribute_error(L, t, view, key, value);
      }
    }
    // Drops all but the key, which lua_next needs to find the next entry.
    lua_settop(L, key);
  }
  // Entry 1 is the class, so a length of 2 or more means there are children.
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, t));
  if (n >= 2) {
    bridge::Ref v = bl::to_object(L, view);
    // The children receive the class of this view as parent, which init_view hands to
    // layout_new_params.
    if (v) bl::push_class(L, v->java_class());
    else lua_pushnil(L);
    int view_class = lua_gettop(L);
    for (lua_Integer i = 2; i <= n; ++i) {
      lua_rawgeti(L, t, i);
      load_any(L, st, -1, env, lua_isnil(L, view_class) ? 0 : view_class);
      // The child on top of the stack is the argument. It already has its parameters, set by its
      // own init_view.
      call(L, view, "addView", 1);
      lua_settop(L, view_class);
    }
  }
  // The hook runs once the view has its attributes and children, but before the caller adds it to
  // a parent. Only the let inside base is called; one written on t itself is skipped as an
  // attribute and not run.
  if (lua_getfield(L, t, "base") == LUA_TTABLE && lua_getfield(L, -1, "let") == LUA_TFUNCTION) {
    lua_pushvalue(L, view);
    lua_call(L, 1, 0);
  }
  lua_pushvalue(L, view);
  lua_replace(L, base_top + 1);
  lua_settop(L, base_top + 1);
}

// load(layout, env, parent). Ids are written to env, which defaults to the global table; without a
// parent the index 0 is passed on.
int l_load(lua_State* L) {
  EngineState& st = state(L);
  lua_settop(L, 3);
  if (lua_isnil(L, 2)) {
    lua_pushglobaltable(L);
    lua_replace(L, 2);
  }
  luaL_checktype(L, 2, LUA_TTABLE);
  load_any(L, st, 1, 2, lua_isnil(L, 3) ? 0 : 3);
  return 1;
}

// apply(view, t) or apply(t) with the view at t[1].
int l_apply(lua_State* L) {
  EngineState& st = state(L);
  lua_settop(L, 2);
  if (lua_type(L, 1) == LUA_TTABLE && lua_isnil(L, 2)) {
    lua_pushvalue(L, 1);
    lua_replace(L, 2);
    lua_geti(L, 2, 1);
    lua_replace(L, 1);
  }
  luaL_checktype(L, 2, LUA_TTABLE);
  const int view = 1, t = 2;
  // The view's current parameters are changed in place, so margins and layout_ fields act on the
  // object it already uses.
  call(L, view, "getLayoutParams", 0);
  int params = lua_gettop(L);
  // Only replaced parameters are unknown to the view and have to be handed over.
  if (apply_spacing(L, st, t, view, params)) {
    lua_pushvalue(L, params);
    call(L, view, "setLayoutParams", 1);
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  while (lua_next(L, t)) {
    int value = lua_gettop(L), key = value - 1;
    if (!ignored_key(L, key)) {
      push_set_attribute(L);
      lua_pushvalue(L, view);
      lua_pushvalue(L, key);
      lua_pushvalue(L, value);
      lua_pushvalue(L, params);
      // Not protected: unlike in load, the first attribute that fails raises to the caller, and
      // those visited before it stay applied.
      lua_call(L, 4, 0);
    }
    lua_settop(L, key);
  }
  return 0;
}

// initLayout(s): converts the table's values in place, its children too.
void init_layout(lua_State* L, EngineState& st, int s) {
  NestingGuard depth(L, st.depth, kMaxDepth, "[Layout.load] layout nested too deeply");
  luaL_checkstack(L, 20, "layout nested too deeply");
  lua_pushvalue(L, s);
  int t = lua_gettop(L);
  if (lua_type(L, t) == LUA_TSTRING) {
    require_at(L, t);
    // The loaded table is about to be converted in place. Clearing its package.loaded entry makes
    // the next require of the name build a fresh one with the original texts.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "loaded");
    lua_pushvalue(L, s);
    lua_pushnil(L);
    lua_settable(L, -3);
    lua_pop(L, 2);
  }
  if (lua_type(L, t) != LUA_TTABLE) luax::raise_message(L, format1(kLoadFirstArg, text_of(L, s)));
  if (lua_getfield(L, t, "base") == LUA_TTABLE) copy_base(L, t, lua_gettop(L));
  lua_pop(L, 1);
  lua_pushnil(L);
  // The base's values are merged by now, so the field is removed and a later load of this table
  // has nothing left to merge.
  lua_setfield(L, t, "base");
  // Values are converted after the walk so that the table is not changed while it is walked.
  lua_newtable(L);
  int changes = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t)) {
    int value = lua_gettop(L), key = value - 1;
    if (lua_type(L, key) == LUA_TNUMBER) {
      // Entry 1 is the class and stays as it is. Other numbered entries are children; a module
      // name among them is replaced by the converted table of that module.
      if (!(lua_isinteger(L, key) && lua_tointeger(L, key) == 1) &&
          (lua_type(L, value) == LUA_TTABLE || lua_type(L, value) == LUA_TSTRING)) {
        init_layout(L, st, value);
        lua_pushvalue(L, key);
        lua_insert(L, -2);
        lua_settable(L, changes);
      }
    } else if (lua_type(L, value) == LUA_TSTRING) {
      std::string_view k = lua_type(L, key) == LUA_TSTRING ? luax::to_view(L, key) : std::string_view();
      bool size = k == "layout_width" || k == "layout_height";
      bool done = false;
      if (size) {  // sizes keep the measurement meaning: fill is -1, never the gravity 119
        push_ref(L, st.measurement);
        lua_pushvalue(L, value);
        done = lua_gettable(L, -2) != LUA_TNIL;
        lua_remove(L, -2);
        if (!done) lua_pop(L, 1);
      }
      // Stops at the first conversion that succeeds, which leaves exactly one value on top.
      // "vertical" is found in CONSTANTS before the gravities are tried; a text that matches
      // nothing keeps its value.
      if (done || push_measure(L, st, value) || push_constant_ref(L, value, st.constants) ||
          push_constant_ref(L, value, st.gravity)) {
        lua_pushvalue(L, key);
        lua_insert(L, -2);
        lua_settable(L, changes);
      }
    }
    lua_settop(L, key);
  }
  lua_pushnil(L);
  // Walks changes while writing to t, so the walk is not disturbed. Keys that were not converted
  // are absent from changes and keep their values.
  while (lua_next(L, changes)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, t);
  }
  lua_settop(L, t);
}

int l_init_layout(lua_State* L) {
  lua_settop(L, 1);
  init_layout(L, state(L), 1);
  // Returns the converted table from the top of the stack, which is also right when the argument
  // was a module name.
  return 1;
}

// ---- Internal functions ---------------------------------------------------------------------

int l_measure(lua_State* L) {
  lua_settop(L, 1);
  // Returns no value at all, rather than nil, when the argument has no unit suffix.
  return push_measure(L, state(L), 1) ? 1 : 0;
}

int l_get_spec(lua_State* L) {
  lua_settop(L, 1);
  return push_spec(L, state(L), 1) ? 1 : 0;
}

int l_to_constant(lua_State* L) {
  lua_settop(L, 2);
  return push_constant(L, 1, 2) ? 1 : 0;
}

int l_init_view(lua_State* L) {
  lua_settop(L, 3);
  luaL_checktype(L, 2, LUA_TTABLE);
  init_view(L, state(L), 1, 2, lua_isnil(L, 3) ? 0 : 3);
  // Returns the view and its layout parameters, the two values init_view leaves on top.
  return 2;
}

int l_converter(lua_State* L) {
  double n = luaL_checknumber(L, 1);
  // The unit is fixed per closure in upvalue 2, so UNITS_CONVERTER.dp(10) takes a bare number and
  // returns the real from convert.
  lua_pushnumber(L, convert(state(L), static_cast<int>(lua_tointeger(L, lua_upvalueindex(2))), n));
  return 1;
}

int l_load_image(lua_State* L) {
  lua_settop(L, 2);
  bl::push_class(L, bl::bind_class(L, "com.vintra.ImageLoader"));
  lua_getfield(L, -1, "load");
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_call(L, 2, 0);
  return 0;
}

int l_add_resolver(lua_State* L) {
  lua_settop(L, 2);
  luaL_checkany(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  push_ref(L, state(L).custom);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  // A second resolver for the same key replaces the first.
  lua_settable(L, -3);
  return 0;
}

int l_add_resolvers(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  push_ref(L, state(L).custom);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    // A value that is no function raises in the middle of the walk; the resolvers stored before it
    // stay registered.
    luaL_checktype(L, -1, LUA_TFUNCTION);
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_settable(L, 2);
  }
  return 0;
}

// ---- .alyx modules --------------------------------------------------------------------------

// Searches name along the .alyx path: pushes the path found, or the list of tried files;
// returns whether a file was found.
bool search_alyx(lua_State* L, const char* name) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  std::string path_list = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
  // Continues 6 further on, past the ".alyx;" just written in place of the five characters
  // ".lua;".
  for (size_t at = path_list.find(".lua;"); at != std::string::npos; at = path_list.find(".lua;", at + 6))
    path_list.replace(at, 5, ".alyx;");
  lua_getfield(L, -2, "searchpath");
  lua_pushstring(L, name);
  luax::push(L, path_list);
  lua_call(L, 2, 2);
  // searchpath returns either the path, or nil and a message. The branches below drop the part not
  // wanted, so exactly one string is left above package and path.
  bool found = !lua_isnil(L, -2);
  if (found) lua_pop(L, 1);
  else lua_remove(L, -2);
  // Moves that string into the slot of the package table; the pop then removes the path text,
  // leaving the string alone on the stack.
  lua_replace(L, -3);
  lua_pop(L, 1);
  return found;
}

// Loads the .alyx file at path (text in the script dialect, or compiled); raises on failure.
void load_alyx(lua_State* L, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) luaL_error(L, "cannot read %s", path.c_str());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The leading "@" tells Lua that the chunk name is a file name, so error messages show the path.
  std::string chunkname = "@" + path;
  // Compiled chunks start with ESC and "Lua" and are loaded in binary mode only; all other content
  // goes through the host's loader in text mode only.
  int rc = content.compare(0, 4, "\x1bLua") == 0
               ? luaL_loadbufferx(L, content.data(), content.size(), chunkname.c_str(), "b")
               : host::load_chunk(L, content, chunkname.c_str(), "t");
  if (rc != LUA_OK) lua_error(L);
}

int alyx_searcher(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  // By the protocol of package.searchers, a string result explains why nothing was found, and
  // require adds it to its error. On success the loader function and the path are returned, and
  // require passes the path to the loader.
  if (!search_alyx(L, name)) return 1;
  std::string path = lua_tostring(L, -1);
  load_alyx(L, path);
  luax::push(L, path);
  return 2;
}

int l_import(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_settop(L, 1);
  // A name that is not found returns the list of tried files as a plain string; no error is
  // raised.
  if (!search_alyx(L, name)) return 1;
  std::string path = lua_tostring(L, -1);
  lua_pop(L, 1);
  load_alyx(L, path);
  // The chunk runs at each call, since nothing is stored in package.loaded. All its results are
  // returned; the name still at index 1 is what the 1 below subtracts.
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// ---- set-up ---------------------------------------------------------------------------------

int destroy_state(lua_State* L) { return luax::destroy_userdata<EngineState>(L); }

// Makes the state userdata upvalue 1 of f, as state() expects. Both indices must be absolute,
// because pushes happen before they are last used.
void set_fn(lua_State* L, int table, int state_idx, const char* name, lua_CFunction f) {
  lua_pushvalue(L, state_idx);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, table, name);
}

int luaopen_layout(lua_State* L) {
  layout_ensure_ids(L);
  for (const char* name : {"android.view.ViewGroup$LayoutParams", "android.view.ViewGroup$MarginLayoutParams",
                           "android.view.ContextThemeWrapper", "androidx.appcompat.widget.ViewStubCompat",
                           "com.vintra.ImageLoader", "java.util.ArrayList", "android.widget.ImageView$ScaleType"})
    bl::bind_class(L, name);
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  bridge::Ref activity = bl::to_object(L, -1);
  lua_pop(L, 1);
  // The activity is needed throughout: as context for new views and theme wrappers, for the
  // display metrics and for the %w and %h sizes.
  if (!activity || !bridge::ClassRegistry::get("android.app.Activity").is_assignable_from(activity->java_class()))
    return luaL_error(L, "the Layout module needs an activity as host context");
  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, destroy_state);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  // The closures below hold this userdata as an upvalue, which keeps the state alive as long as
  // one of them can be called.
  EngineState* st = luax::new_userdata<EngineState>(L, kStateMeta);
  int state_idx = lua_gettop(L);
  st->activity = activity;
  bridge::Value res = bridge::call(activity, "getResources", {});
  bridge::Value m = bridge::call(res.object_or_null(), "getDisplayMetrics", {});
  if (auto dm = std::dynamic_pointer_cast<platform::DisplayMetrics>(m.object_or_null())) {
    st->density = dm->density;
    st->scaled_density = dm->scaled_density;
    st->xdpi = dm->xdpi;
  }

  lua_newtable(L);
  int mod = lua_gettop(L);
  lua_newtable(L);
  int internal = lua_gettop(L);

  // CONSTANTS_MEASUREMENT (writable)
  lua_createtable(L, 0, 6);
  for (const auto& [k, v] : {std::pair<const char*, int>{"match_parent", -1}, {"fill_parent", -1},
                             {"wrap_content", -2}, {"match", -1}, {"fill", -1}, {"wrap", -2}}) {
    lua_pushinteger(L, v);
    lua_setfield(L, -2, k);
  }
  // luaL_ref consumes the copy. The same table then also goes into Internal and the module, so a
  // change made through either is seen by push_spec.
  lua_pushvalue(L, -1);
  st->measurement = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, -1);
  lua_setfield(L, internal, "CONSTANTS_MEASUREMENT");
  lua_setfield(L, mod, "CONSTANTS_MEASUREMENT");

  // CONSTANTS_GRAVITY (read-only)
  push_map(L, LayoutValues::gravities());
  // Added before make_readonly, since a later write would raise. The same word means -1 as a width
  // or height, which is why sizes are looked up in CONSTANTS_MEASUREMENT instead.
  lua_pushinteger(L, 119);
  lua_setfield(L, -2, "fill");
  make_readonly(L);
  lua_pushvalue(L, -1);
  st->gravity = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, -1);
  lua_setfield(L, internal, "CONSTANTS_GRAVITY");
  lua_setfield(L, mod, "CONSTANTS_GRAVITY");

  // CONSTANTS (writable) with its read-only scaleType and relativeRules
  lua_newtable(L);
  // One flat table serves several attributes. The scroll flags are single bits that toConstant can
  // combine: "scroll|snap" gives 1 | 16 = 17.
  for (const auto& [k, v] : {std::pair<const char*, int>{"vertical", 1}, {"horizontal", 0}, {"pin", 1},
                             {"parallax", 2}, {"noScroll", 0}, {"scroll", 1}, {"exitUntilCollapsed", 2},
                             {"enterAlways", 4}, {"enterAlwaysCollapsed", 8}, {"snap", 16}, {"snapMargins", 32},
                             {"visible", 0}, {"invisible", 4}, {"gone", 8}}) {
    lua_pushinteger(L, v);
    lua_setfield(L, -2, k);
  }
  push_map(L, LayoutValues::scale_types());
  make_readonly(L);
  lua_setfield(L, -2, "scaleType");
  push_map(L, LayoutValues::rules());
  make_readonly(L);
  lua_setfield(L, -2, "relativeRules");
  lua_pushvalue(L, -1);
  st->constants = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfield(L, mod, "CONSTANTS");

  // UNITS, UNITS_CONVERTER, IGNORED_ATTRS (read-only)
  push_map(L, LayoutValues::units());
  make_readonly(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, internal, "UNITS");
  lua_setfield(L, mod, "UNITS");
  lua_createtable(L, 0, kUnits);
  for (int u = 0; u < kUnits; ++u) {
    // Each converter carries the state and its unit index, in the order l_converter reads them.
    lua_pushvalue(L, state_idx);
    lua_pushinteger(L, u);
    lua_pushcclosure(L, l_converter, 2);
    lua_setfield(L, -2, kSuffixes[u]);
  }
  make_readonly(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, internal, "UNITS_CONVERTER");
  lua_setfield(L, mod, "UNITS_CONVERTER");
  lua_createtable(L, 0, static_cast<int>(std::size(kIgnored)));
  for (const char* k : kIgnored) {
    lua_pushboolean(L, 1);
    lua_setfield(L, -2, k);
  }
  make_readonly(L);
  lua_pushvalue(L, -1);
  lua_setfield(L, internal, "IGNORED_ATTRS");
  lua_setfield(L, mod, "IGNORED_ATTRS");

  // customAttrs
  lua_newtable(L);
  lua_pushvalue(L, -1);
  st->custom = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfield(L, mod, "customAttrs");

  // The functions.
  set_fn(L, mod, state_idx, "load", l_load);
  set_fn(L, mod, state_idx, "apply", l_apply);
  set_fn(L, mod, state_idx, "initLayout", l_init_layout);
  set_fn(L, mod, state_idx, "import", l_import);
  set_fn(L, mod, state_idx, "loadImage", l_load_image);
  set_fn(L, mod, state_idx, "addAttributeResolver", l_add_resolver);
  set_fn(L, mod, state_idx, "addAttributeResolvers", l_add_resolvers);
  set_fn(L, internal, state_idx, "toConstant", l_to_constant);
  set_fn(L, internal, state_idx, "getSpec", l_get_spec);
  set_fn(L, internal, state_idx, "measure", l_measure);
  set_fn(L, internal, state_idx, "initView", l_init_view);
  lua_pushvalue(L, state_idx);
  lua_pushcclosure(L, l_set_attribute, 1);
  // One closure serves both uses: the reference is what load and apply call, the field is for
  // scripts. Replacing Internal.setAttribute therefore does not change how layouts are loaded.
  lua_pushvalue(L, -1);
  st->set_attribute = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setfield(L, internal, "setAttribute");
  lua_pushvalue(L, internal);
  lua_setfield(L, mod, "Internal");

  // The global Include: an empty read-only table.
  lua_newtable(L);
  // Each make_readonly call creates a new table, so this view is a unique marker; load_any
  // recognises it by identity, not by its content.
  make_readonly(L);
  lua_pushvalue(L, -1);
  st->include = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_setglobal(L, "Include");

  // The searchers: .aly, then .alyx.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_pushcfunction(L, layout_aly_searcher);
  // Appended at the end, so the searchers already present are asked first, and .aly before .alyx.
  // The length is read with the function on top, where -2 is the searchers table.
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pushcfunction(L, alyx_searcher);
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pop(L, 2);

  lua_pushvalue(L, mod);
  st->module = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, mod);
  return 1;
}

}  // namespace

KORVANE_MODULE("Layout", luaopen_layout);

}  // namespace korvane::modules
