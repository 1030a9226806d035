// The module `loadlayout`: its value is loadlayout(t, root, group), which builds a view tree
// from a layout table (or a layout module, usually an .aly file). Its first load in an
// interpreter creates the view-id table bridge.ids, sets the global `android` to {R = android.R},
// reads the screen size and display metrics, and appends the .aly module searcher.
#include <cmath>
#include <cstdio>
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
#include "platform/device.hpp"
#include "platform/material_widgets.hpp"
#include "platform/resources.hpp"
#include "platform/view.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

constexpr const char* kStateMeta = "korvane.loadlayout.state";
constexpr const char* kClicksKey = "korvane.loadlayout.clicks";  // onClick name -> listener
constexpr const char* kApplyKey = "korvane.loadlayout.apply";    // the attribute function
// The first id handed out. layout_ensure_ids stores it as the counter and assign_id counts up from
// there.
constexpr int64_t kFirstViewId = 0x7f000000;
// Layouts nested deeper than this (a table that holds itself, say) are refused: each level
// is a C++ frame of its own.
constexpr int kMaxDepth = 200;

// Per-interpreter state of the loader, a userdata upvalue of its functions.
struct LayoutState {
  // Filled when the module loads, so a later change of screen size or metrics does not reach
  // layouts built afterwards.
  LayoutValues values;
  int sdk;
  // build tests each new view against this class to choose between giving its children to an
  // adapter and adding them as views.
  const bridge::Class* adapter_view;
  int depth = 0;  // layouts being built now, children and pages included
};


// The rows of the attribute table that are decided by the key alone.
enum class Row {
  kLayoutX, kScrollFlags, kLayoutY, kWeight, kLayoutGravity, kMarginStart, kMarginEnd, kItems,
  kPages, kTextSize, kTextStyle, kTextAppearance, kEllipsize, kUrl, kSrc, kScaleType,
  kBackground, kOnClick, kPassword
};

// A key found here goes to the switch in set_attribute. A key that is absent is tried as a
// relation rule and then as a setter name, so a new row takes its key away from the generic
// setter.
const bridge::NameMap<Row>& rows() {
  static const bridge::NameMap<Row> m = [] {
    bridge::NameMap<Row> r;
    const std::pair<const char*, Row> list[] = {
        {"layout_x", Row::kLayoutX}, {"layout_scrollFlags", Row::kScrollFlags},
        {"layout_y", Row::kLayoutY}, {"layout_weight", Row::kWeight},
        {"layout_gravity", Row::kLayoutGravity}, {"layout_marginStart", Row::kMarginStart},
        {"layout_marginEnd", Row::kMarginEnd}, {"items", Row::kItems}, {"pages", Row::kPages},
        {"textSize", Row::kTextSize}, {"textStyle", Row::kTextStyle},
        {"textAppearance", Row::kTextAppearance}, {"ellipsize", Row::kEllipsize},
        {"url", Row::kUrl}, {"src", Row::kSrc}, {"scaleType", Row::kScaleType},
        {"background", Row::kBackground}, {"onClick", Row::kOnClick}, {"password", Row::kPassword}};
    for (const auto& [k, v] : list) r.emplace(k, v);
    return r;
  }();
  return m;
}

// Does no type check: idx has to be the upvalue that luaopen_loadlayout bound.
LayoutState& state_at(lua_State* L, int idx) {
  return *static_cast<LayoutState*>(lua_touserdata(L, idx));
}

// ---- value conversion ---------------------------------------------------------------------

void push_converted(lua_State* L, const Converted& c) {
  switch (c.kind) {
    case Converted::Kind::kBoolean: lua_pushboolean(L, c.boolean); break;
    case Converted::Kind::kInteger: lua_pushinteger(L, c.integer); break;
    case Converted::Kind::kReal: lua_pushnumber(L, c.real); break;
    // raise_message does not come back, which is why this case has no break.
    case Converted::Kind::kError: luax::raise_message(L, c.error);
    case Converted::Kind::kNothing: lua_pushnil(L); break;
  }
}

// Pushes the number the string at idx reads as, as tonumber does (the whole string, embedded
// zeros included); false and nothing pushed when it reads as no number.
bool push_string_number(lua_State* L, int idx) {
  // lua_stringtonumber returns the length it read plus one for the terminator, or 0. "12" gives 3,
  // which is len + 1. A text with an embedded zero stops early, gives less than len + 1, and the
  // number already pushed has to be popped again.
  size_t len = 0;
  const char* s = lua_tolstring(L, idx, &len);
  size_t used = lua_stringtonumber(L, s);
  if (used == len + 1) return true;
  if (used != 0) lua_pop(L, 1);
  return false;
}

// Pushes checkValue of the value at idx.
void check_value(lua_State* L, const LayoutState& st, int idx) {
  // Values other than strings pass through as they are. A text is tried as a bare number, then by
  // check_number, and if neither applies it is pushed unchanged, so ordinary words still reach the
  // setter. Failed tries leave the stack as it was, which is why idx may be relative, as in the
  // calls with -1.
  if (lua_type(L, idx) != LUA_TSTRING) {
    lua_pushvalue(L, idx);
    return;
  }
  if (push_string_number(L, idx)) return;
  Converted c = st.values.check_number(luax::to_view(L, idx));
  if (c.nothing()) lua_pushvalue(L, idx);
  else push_converted(L, c);
}

// Replaces a real number on top of the stack by Java's (int) of it, for int parameters.
void to_int_arg(lua_State* L) {
  if (lua_type(L, -1) != LUA_TNUMBER || lua_isinteger(L, -1)) return;
  double d = lua_tonumber(L, -1);
  // Cuts toward zero and clamps to the int range: 360.9 gives 360, -1.5 gives -1, NaN gives 0. The
  // bounds are tested before the cast because casting a double that is out of range is undefined
  // in C++.
  lua_Integer i = std::isnan(d) ? 0 : d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? -2147483648LL
                                                                                        : static_cast<lua_Integer>(d);
  lua_pop(L, 1);
  lua_pushinteger(L, i);
}

// Pushes checkValue(t[key]) as an int argument, or dflt when the key is absent.
void push_size(lua_State* L, const LayoutState& st, int t, const char* key, lua_Integer dflt) {
  // lua_getfield follows __index, so a size found only in a style table that t inherits from
  // counts as well.
  lua_getfield(L, t, key);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushinteger(L, dflt);
    return;
  }
  check_value(L, st, -1);
  lua_remove(L, -2);
  to_int_arg(L);
}

// ---- calls through the bridge -------------------------------------------------------------

// The object at idx when it has the bridge's plain object behaviour (no metatable of its own).
bridge::Ref plain_object(lua_State* L, int idx) {
  // A userdata with a different metatable gives null here, which sends call_method through
  // ordinary Lua indexing so that the metatable's own behaviour is kept.
  if (lua_type(L, idx) != LUA_TUSERDATA || !lua_getmetatable(L, idx)) return nullptr;
  luaL_getmetatable(L, bl::kObjectMetaName);
  bool plain = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  return plain ? bl::to_object(L, idx) : nullptr;
}

// Calls method name of the value at obj with the nargs values on top of the stack and
// replaces them by the one result.
void call_method(lua_State* L, int obj, const char* name, int nargs) {
  // Made absolute first, because the pushes below would shift a relative index.
  obj = lua_absindex(L, obj);
  if (bridge::Ref self = plain_object(L, obj)) {
    const std::vector<bridge::Method>* ms = self->java_class()->methods(name);
    if (ms == nullptr)
      luaL_error(L, "no field or method '%s' in %s", name, self->java_class()->name().c_str());
    // The arguments start at first and the result lands above them. With top 7 and two arguments,
    // first is 6: the result is moved from 8 to 6 and the rest is cut off. Without arguments first
    // is already the slot of the result.
    int first = lua_gettop(L) - nargs + 1;
    bl::invoke_lua(L, *ms, self, first, name);
    if (nargs > 0) {
      lua_replace(L, first);
      lua_settop(L, first);
    }
    return;
  }
  // obj itself is not passed, so the field has to give a function that already knows its object.
  lua_getfield(L, obj, name);
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

// True when the value at obj has a method of that name (plain objects only; others: true).
bool has_method(lua_State* L, int obj, const char* name) {
  bridge::Ref self = plain_object(L, obj);
  return !self || self->java_class()->methods(name) != nullptr;
}

// Calls the class name with the nargs values on top of the stack; replaces them by the object.
void construct(lua_State* L, const char* cls, int nargs) {
  // The class is pushed above the arguments and then moved below them, where lua_call expects the
  // value to be called.
  bl::push_class(L, bl::bind_class(L, cls));
  lua_insert(L, -(nargs + 1));
  lua_call(L, nargs, 1);
}

void push_context(lua_State* L) { lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey); }

void push_ids(lua_State* L) {
  lua_getglobal(L, "bridge");
  lua_getfield(L, -1, "ids");
  lua_remove(L, -2);
}

// ---- texts for messages -------------------------------------------------------------------

std::string text_of(lua_State* L, int idx) {
  luaL_tolstring(L, idx, nullptr);
  // Copied before the pop, since the view points into a Lua string that may be collected once it
  // leaves the stack.
  std::string s(luax::to_view(L, -1));
  lua_pop(L, 1);
  return s;
}

// The table dump of messages: its text, then one line per key, tables shown by element 1.
std::string dump2(lua_State* L, int t) {
  t = lua_absindex(L, t);
  std::string out = text_of(L, t) + "\n\t{";
  if (lua_type(L, t) != LUA_TTABLE) return out + "\n\t}";  // a module value that is no table
  lua_pushnil(L);
  while (lua_next(L, t)) {
    // text_of works on a new string. Calling lua_tolstring on the key directly would turn a number
    // key into a string in place and confuse the next lua_next.
    out += "\n\t\t" + text_of(L, -2) + "=";
    if (lua_type(L, -1) == LUA_TTABLE) {
      lua_rawgeti(L, -1, 1);
      out += "{" + text_of(L, -1) + " ...}";
      lua_pop(L, 1);
    } else {
      out += text_of(L, -1);
    }
    lua_pop(L, 1);
  }
  return out + "\n\t}";
}

// The message from its first ":<digits>:" on, keeping that last colon; else all of it.
std::string cut_position(const std::string& msg) {
  // For "main.lua:12: bad value" the result is ": bad value". At least one digit is required
  // between the colons, so "a::b" is returned whole.
  for (size_t i = 0; i < msg.size(); ++i) {
    if (msg[i] != ':') continue;
    size_t j = i + 1;
    while (j < msg.size() && msg[j] >= '0' && msg[j] <= '9') ++j;
    if (j > i + 1 && j < msg.size() && msg[j] == ':') return msg.substr(j);
  }
  return msg;
}

// ---- the loader ---------------------------------------------------------------------------

void load_any(lua_State* L, LayoutState& st, int t, int root, int group);

// Accepts the boolean or exactly the text "true"; a number such as 1 does not count.
bool is_true(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TBOOLEAN) return lua_toboolean(L, idx);
  return lua_type(L, idx) == LUA_TSTRING && luax::to_view(L, idx) == "true";
}

// Pushes the value named by the string at name: held directly in root, else in the globals.
void push_named(lua_State* L, int root, int name) {
  // Both lookups are raw, so what root or the globals would supply through a metatable is not seen
  // here. A value of false in root is found and hides a global of the same name.
  lua_pushvalue(L, name);
  lua_rawget(L, root);
  if (!lua_isnil(L, -1)) return;
  lua_pop(L, 1);
  lua_pushglobaltable(L);
  lua_pushvalue(L, name);
  lua_rawget(L, -2);
  lua_remove(L, -2);
}

// The listener that looks its function up at each click: upvalues root and name.
int late_click(lua_State* L) {
  // Runs at each click, so a function defined or replaced after the layout was built is the one
  // called. Root is asked first, then the globals, and the function receives the clicked view.
  lua_getfield(L, lua_upvalueindex(1), lua_tostring(L, lua_upvalueindex(2)));
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_getglobal(L, lua_tostring(L, lua_upvalueindex(2)));
  }
  lua_pushvalue(L, 1);
  lua_call(L, 1, 0);
  return 0;
}

const bridge::Class* click_listener_class() {
  static const bridge::Class* c = &bridge::ClassRegistry::get("android.view.View$OnClickListener");
  return c;
}

// Pushes the click listener for the value at v (nil for other kinds of values).
void push_click_listener(lua_State* L, int root, int v) {
  // Functions are wrapped in a listener proxy, userdata are passed on as the listener itself, and
  // texts name a function that is looked up below.
  switch (lua_type(L, v)) {
    case LUA_TFUNCTION: bl::push_object(L, bl::make_proxy(L, v, click_listener_class())); return;
    case LUA_TUSERDATA: lua_pushvalue(L, v); return;
    case LUA_TSTRING: break;
    default: lua_pushnil(L); return;
  }
  // Listeners made from names are kept in the registry under the name alone; a later attribute
  // with the same name gets the listener already made.
  luaL_getsubtable(L, LUA_REGISTRYINDEX, kClicksKey);
  int cache = lua_gettop(L);
  lua_pushvalue(L, v);
  if (lua_rawget(L, cache) != LUA_TNIL) {
    lua_remove(L, cache);
    return;
  }
  lua_pop(L, 1);
  push_named(L, root, v);
  // Each branch leaves the listener directly above the named value, so one lua_remove afterwards
  // serves all three. That is why an object that is its own listener is pushed a second time.
  if (lua_type(L, -1) == LUA_TFUNCTION) {
    bl::push_object(L, bl::make_proxy(L, -1, click_listener_class()));
  } else if (bl::to_object(L, -1)) {
    lua_pushvalue(L, -1);
  } else {
    // The name stands for neither a function nor an object yet, so the lookup is put off until the
    // click.
    lua_pushvalue(L, root);
    lua_pushvalue(L, v);
    lua_pushcclosure(L, late_click, 2);
    bl::push_object(L, bl::make_proxy(L, -1, click_listener_class()));
    lua_remove(L, -2);
  }
  lua_remove(L, -2);  // the named value
  lua_pushvalue(L, v);
  lua_pushvalue(L, -2);
  lua_rawset(L, cache);  /* cache[name] = listener */
  lua_remove(L, cache);
}

// Replaces the image name on top of the stack by the project's path for it, when there is one.
void resolve_image(lua_State* L) {
  // Works on the top of the stack. Values that are not texts, absolute paths and names the project
  // has no image for stay as they are.
  if (lua_type(L, -1) != LUA_TSTRING) return;
  std::string name(luax::to_view(L, -1));
  if (!name.empty() && name[0] == '/') return;
  if (std::optional<std::string> path = project_image_path(L, name)) {
    lua_pop(L, 1);
    luax::push(L, *path);
  }
}

void set_background(lua_State* L, const LayoutState& st, int view, int root, int v) {
  // A text is read in this order: '?' a resource name, '#' a colour, then a value of that name in
  // root or the globals, and last an image path. Any other kind of value goes to the view's
  // background setter as it is.
  if (lua_type(L, v) == LUA_TSTRING) {
    std::string s(luax::to_view(L, v));
    if (!s.empty() && s[0] == '?') {
      lua_pushinteger(L, platform::app_resources()->get_identifier(s.substr(1), "", ""));
      call_method(L, view, "setBackgroundResource", 1);
      return;
    }
    if (!s.empty() && s[0] == '#') {
      push_converted(L, st.values.check_number(s));
      call_method(L, view, "setBackgroundColor", 1);
      return;
    }
    push_named(L, root, v);
    if (!lua_isnil(L, -1)) {
      // The name belongs to something that is no platform object, so the background is left alone
      // instead of trying the name as an image.
      if (!bl::to_object(L, -1)) return;
    } else {
      lua_pop(L, 1);
      lua_pushvalue(L, v);
      resolve_image(L);
      std::string path(luax::to_view(L, -1));
      // Nine-patch images are loaded as a bitmap first and wrapped; other images get a drawable
      // made from the context and the path.
      if (path.find(".9.png") != std::string::npos) {
        lua_pushcfunction(L, loadbitmap);
        lua_insert(L, -2);
        lua_call(L, 1, 1);
        construct(L, "com.vintra.NinePatchBitmapDrawable", 1);
      } else {
        push_context(L);
        lua_insert(L, -2);
        construct(L, "com.vintra.FileBitmapDrawable", 2);
      }
    }
  } else {
    lua_pushvalue(L, v);
  }
  // The setter setBackground exists from platform level 16 on.
  call_method(L, view, st.sdk < 16 ? "setBackgroundDrawable" : "setBackground", 1);
}

void set_items(lua_State* L, int view, int root, int v) {
  // The value may be the entries themselves, a function that returns them, or the name of such a
  // function. The name is resolved first in root, then in the globals.
  if (lua_type(L, v) == LUA_TFUNCTION) {
    lua_pushvalue(L, v);
    lua_call(L, 0, 1);
  } else if (lua_type(L, v) == LUA_TSTRING) {
    push_named(L, root, v);
    lua_call(L, 0, 1);
  } else {
    lua_pushvalue(L, v);
  }
  int entries = lua_gettop(L);
  call_method(L, view, "getAdapter", 0);
  // A view that already has an adapter keeps it and the entries are added to it; otherwise a text
  // list adapter is created around them.
  if (!lua_isnil(L, -1)) {
    lua_pushvalue(L, entries);
    call_method(L, -2, "addAll", 1);
    return;
  }
  push_context(L);
  lua_pushinteger(L, 0x01090003);  // android.R.layout.simple_list_item_1
  lua_pushvalue(L, entries);
  construct(L, "com.vintra.TextListAdapter", 3);
  call_method(L, view, "setAdapter", 1);
}

void set_pages(lua_State* L, LayoutState& st, int view, int root, int v) {
  // Tables and texts are built as layouts of their own, with group 0 because no parent class is
  // known at this point; other elements, such as finished views, are added unchanged. The page
  // order is the array order.
  construct(L, "java.util.ArrayList", 0);
  int list = lua_gettop(L);
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, v));
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, v, i);
    if (lua_type(L, -1) == LUA_TTABLE || lua_type(L, -1) == LUA_TSTRING) {
      // Goes through load_any and not build, so that pages count toward the nesting limit and may
      // be module names.
      load_any(L, st, lua_gettop(L), root, 0);
      lua_remove(L, -2);
    }
    call_method(L, list, "add", 1);
    lua_pop(L, 1);
  }
  lua_pushvalue(L, list);
  construct(L, "com.android.korvane.core.ui.adapter.BasePagerAdapter", 1);
  call_method(L, view, "setAdapter", 1);
}

void set_text_size(lua_State* L, const LayoutState& st, int view, int v) {
  if (lua_type(L, v) == LUA_TNUMBER || (lua_type(L, v) == LUA_TSTRING && push_string_number(L, v))) {
    // For a numeric text push_string_number has already pushed the number in the condition above;
    // a real number still has to be pushed.
    if (lua_type(L, v) == LUA_TNUMBER) lua_pushvalue(L, v);
    call_method(L, view, "setTextSize", 1);
    return;
  }
  if (lua_type(L, v) == LUA_TSTRING) {
    // The unit is handed on and not converted here: "14sp" becomes setTextSize(2, 14).
    if (auto d = st.values.check_type(luax::to_view(L, v)); d && d->unit) {
      lua_pushinteger(L, *d->unit);
      d->number ? lua_pushnumber(L, *d->number) : lua_pushnil(L);
      call_method(L, view, "setTextSize", 2);
      return;
    }
  }
  lua_pushvalue(L, v);
  call_method(L, view, "setTextSize", 1);
}

// The generic setter: "set" + Key with the value, its converted elements, or it converted.
// Pushes the array elements of the table at t, each converted by checkValue (and cut to an
// int parameter when as_int); returns how many.
int push_checked_elements(lua_State* L, const LayoutState& st, int t, bool as_int) {
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, t));
  // All elements stay on the stack together as arguments, so room is reserved for n of them plus
  // the working slots.
  luaL_checkstack(L, static_cast<int>(n) + 4, "too many values");
  for (lua_Integer i = 1; i <= n; ++i) {
    lua_rawgeti(L, t, i);
    check_value(L, st, -1);
    lua_remove(L, -2);
    if (as_int) to_int_arg(L);
  }
  return static_cast<int>(n);
}

void generic_setter(lua_State* L, const LayoutState& st, int view, std::string_view key, int v) {
  // The setter name is "set" plus the key with its first letter raised: textColor calls
  // setTextColor.
  std::string upper(key);
  if (!upper.empty() && std::isalnum(static_cast<unsigned char>(upper[0])))
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
  std::string setter = "set" + upper;
  // A listener key names its setter as property writes do: onLongClick -> setOnLongClickListener.
  if (upper.starts_with("On") && !has_method(L, view, setter.c_str()) &&
      has_method(L, view, (setter + "Listener").c_str()))
    setter += "Listener";
  int nargs = 1;
  // Captions go over unconverted. Otherwise the text "center" would turn into 17 and "12" into a
  // number.
  if (upper == "Text" || upper == "Title" || upper == "Subtitle") {
    lua_pushvalue(L, v);
  } else if (lua_type(L, v) == LUA_TTABLE && !upper.starts_with("On") && !upper.starts_with("Tag")) {
    // A table supplies several arguments, one for each array element. Tables for keys beginning
    // with On or Tag are excluded because they are passed whole, as a single value.
    nargs = push_checked_elements(L, st, v, false);
  } else {
    check_value(L, st, v);
  }
  call_method(L, view, setter.c_str(), nargs);
}

// Applies one attribute: arguments view, params, key, value, root; upvalue 1 the state.
int set_attribute(lua_State* L) {
  // Called through lua_pcall with a frame of its own, which is why the helpers may return with
  // leftovers on the stack: they vanish with the frame. Keys that are not strings are ignored.
  LayoutState& st = state_at(L, lua_upvalueindex(1));
  const int view = 1, params = 2, k = 3, v = 4, root = 5;
  if (lua_type(L, k) != LUA_TSTRING) return 0;
  std::string_view key = luax::to_view(L, k);
  auto row = rows().find(key);
  if (row == rows().end()) {
    if (auto rule = LayoutValues::rules().find(key); rule != LayoutValues::rules().end()) {
      lua_pushinteger(L, rule->second);
      // With true the rule stands alone. Otherwise the value names another view and its number is
      // read from the id table, so that view must have received its id already, as an earlier
      // sibling has.
      if (is_true(L, v)) {
        call_method(L, params, "addRule", 1);
      } else {
        push_ids(L);
        lua_pushvalue(L, v);
        lua_gettable(L, -2);
        lua_remove(L, -2);
        call_method(L, params, "addRule", 2);
      }
    } else if (key.find("layout_") == std::string_view::npos && key.find("padding") == std::string_view::npos &&
               key != "style") {
      // The keys filtered out above are consumed by build and its helpers or have no setter;
      // without the filter layout_width would call setLayout_width. The search is case-sensitive,
      // so drawablePadding still gets here.
      generic_setter(L, st, view, key, v);
    }
    return 0;
  }
  switch (row->second) {
    case Row::kLayoutX:
    case Row::kLayoutY:
    case Row::kLayoutGravity:
    case Row::kWeight:
      check_value(L, st, v);
      // Weight stays a real number, since 0.5 would be cut to 0; the position and gravity fields
      // take ints, so on a 720 wide screen "50%w" is stored as 360.
      if (row->second != Row::kWeight) to_int_arg(L);
      lua_setfield(L, params, row->second == Row::kLayoutX ? "x" : row->second == Row::kLayoutY ? "y"
                              : row->second == Row::kWeight ? "weight" : "gravity");
      break;
    case Row::kScrollFlags:
      check_value(L, st, v);
      to_int_arg(L);
      call_method(L, params, "setScrollFlags", 1);
      break;
    case Row::kMarginStart:
    // build calls apply_margins earlier, so these follow the setMargins call on the same params.
    case Row::kMarginEnd:
      check_value(L, st, v);
      to_int_arg(L);
      call_method(L, params, row->second == Row::kMarginStart ? "setMarginStart" : "setMarginEnd", 1);
      break;
    case Row::kItems: set_items(L, view, root, v); break;
    case Row::kPages:
      if (lua_type(L, v) == LUA_TTABLE) set_pages(L, st, view, root, v);
      else generic_setter(L, st, view, key, v);
      break;
    case Row::kTextSize: set_text_size(L, st, view, v); break;
    case Row::kTextStyle: {
      std::string_view s = lua_type(L, v) == LUA_TSTRING ? luax::to_view(L, v) : "";
      int style = s == "bold" ? 1 : s == "italic" ? 2 : s == "bold_italic" ? 3 : 0;
      // A value outside the three known texts leaves the typeface untouched.
      if (style == 0) break;
      bl::push_class(L, bl::bind_class(L, "android.graphics.Typeface"));
      lua_getfield(L, -1, "defaultFromStyle");
      lua_pushinteger(L, style);
      lua_call(L, 1, 1);
      lua_remove(L, -2);
      call_method(L, view, "setTypeface", 1);
      break;
    }
    case Row::kTextAppearance: {
      push_context(L);
      const bridge::Value* attr = lua_type(L, v) == LUA_TSTRING
                                      ? bridge::ClassRegistry::get("android.R$attr").static_field(luax::to_view(L, v))
                                      : nullptr;
      attr ? bl::push_value(L, *attr) : lua_pushnil(L);
      call_method(L, view, "setTextAppearance", 2);
      break;
    }
    case Row::kEllipsize: {
      std::string name(luaL_checkstring(L, v));
      // The constants of TruncateAt are upper-case, so "end" is looked up as END.
      for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      bl::push_class(L, bl::bind_class(L, "android.text.TextUtils$TruncateAt"));
      lua_getfield(L, -1, name.c_str());
      lua_remove(L, -2);
      call_method(L, view, "setEllipsize", 1);
      break;
    }
    case Row::kUrl:
      lua_pushvalue(L, v);
      call_method(L, view, "loadUrl", 1);
      break;
    case Row::kSrc:
      bl::push_class(L, bl::bind_class(L, "com.vintra.ImageLoader"));
      lua_getfield(L, -1, "load");
      lua_pushvalue(L, view);
      lua_pushvalue(L, v);
      // Acts on the copy just pushed, so the value in the layout table keeps its original text.
      resolve_image(L);
      lua_call(L, 2, 0);
      break;
    case Row::kScaleType: {
      bl::push_class(L, bl::bind_class(L, "android.widget.ImageView$ScaleType"));
      lua_getfield(L, -1, "values");
      lua_call(L, 0, 1);
      auto pos = lua_type(L, v) == LUA_TSTRING ? LayoutValues::scale_types().find(luax::to_view(L, v))
                                               : LayoutValues::scale_types().end();
      // The number is passed as the index without adding one: fitXY is 1 and stands second in the
      // values array.
      pos != LayoutValues::scale_types().end() ? lua_pushinteger(L, pos->second) : lua_pushnil(L);
      lua_gettable(L, -2);
      call_method(L, view, "setScaleType", 1);
      break;
    }
    case Row::kBackground: set_background(L, st, view, root, v); break;
    case Row::kOnClick:
      push_click_listener(L, root, v);
      call_method(L, view, "setOnClickListener", 1);
      break;
    case Row::kPassword:
      if (is_true(L, v)) {
        // The same value the constant table holds under textPassword.
        lua_pushinteger(L, 0x81);
        call_method(L, view, "setInputType", 1);
      } else {
        generic_setter(L, st, view, key, v);
      }
      break;
  }
  return 0;
}

// Pushes a protected call of set_attribute: the function, view, params, key, value, root.
void push_attribute_call(lua_State* L, int apply, int view, int params, int key, int value, int root) {
  // The indices have to be absolute: each push moves the top, and a relative index would point at
  // another value from the second push on.
  lua_pushvalue(L, apply);
  lua_pushvalue(L, view);
  lua_pushvalue(L, params);
  lua_pushvalue(L, key);
  lua_pushvalue(L, value);
  lua_pushvalue(L, root);
}

// Style attributes: keys of the tables t inherits from, nearest first, each key once.
void apply_style_chain(lua_State* L, int apply, int t, int view, int params, int root) {
  // Runs before the table's own attributes are applied in build, so those are set later and
  // override the style. The slot seen - 1 holds the table being visited and is replaced by its
  // parent on each round.
  if (!lua_getmetatable(L, t)) return;
  lua_getfield(L, -1, "__index");
  lua_remove(L, -2);
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    return;
  }
  lua_newtable(L);  // visited tables and supplied keys
  int seen = lua_gettop(L);
  lua_newtable(L);
  int supplied = lua_gettop(L);
  while (lua_type(L, seen - 1) == LUA_TTABLE) {
    int s = seen - 1;
    lua_pushvalue(L, s);
    // A table met for the second time means the inheritance loops back on itself; without this
    // check the walk would not end.
    if (lua_rawget(L, seen) != LUA_TNIL) break;
    lua_pop(L, 1);
    lua_pushvalue(L, s);
    lua_pushboolean(L, 1);
    lua_rawset(L, seen);
    lua_pushnil(L);
    while (lua_next(L, s)) {
      int value = lua_gettop(L), key = value - 1;
      lua_pushvalue(L, key);
      // The nearest table wins. If the first has textSize 14 and its parent textSize 12 and a
      // textColor, 14 is applied and the parent adds just the colour.
      if (lua_rawget(L, supplied) == LUA_TNIL) {
        push_attribute_call(L, apply, view, params, key, value, root);
        // Errors in inherited attributes are dropped silently, unlike those of the table's own
        // attributes. The key is marked as supplied even then, so a farther table is not asked for
        // it.
        if (lua_pcall(L, 5, 0, 0) != LUA_OK) lua_pop(L, 1);
        lua_pushvalue(L, key);
        lua_pushboolean(L, 1);
        lua_rawset(L, supplied);
      }
      lua_settop(L, key);
    }
    // Next: the table s inherits from.
    lua_pushnil(L);
    // The stack holds the nil, the metatable and __index at this point; the two removals leave
    // __index alone. Without a metatable the nil stays, and in either case a value that is no
    // table ends the loop.
    if (lua_getmetatable(L, s)) {
      lua_getfield(L, -1, "__index");
      lua_remove(L, -2);
      lua_remove(L, -2);
    }
    lua_replace(L, s);
  }
  lua_settop(L, seen - 2);
}

// Style (the `style` key): pushes the style identifier, or nil.
void apply_style(lua_State* L, int t) {
  // Has three outcomes: '?name' gives a resource identifier, a module returning a table becomes
  // the parent of t and gives nil, and another name is looked up among the fields of
  // android.R$attr. build passes a result other than nil to the view's constructor.
  lua_getfield(L, t, "style");
  if (lua_isnil(L, -1)) return;
  int style = lua_gettop(L);
  if (lua_type(L, style) == LUA_TSTRING && luax::to_view(L, style).starts_with("?")) {
    std::string name(luax::to_view(L, style).substr(1));
    lua_pop(L, 1);
    lua_pushinteger(L, platform::app_resources()->get_identifier(name, "", ""));
    return;
  }
  lua_getglobal(L, "require");
  lua_pushvalue(L, style);
  if (lua_pcall(L, 1, 1, 0) == LUA_OK && lua_type(L, -1) == LUA_TTABLE) {
    // Builds {__index = style table}. Setting it replaces a metatable t already had. From here on
    // reads with lua_getfield and lua_geti see the style, while rawlen and lua_next still see t
    // alone.
    lua_createtable(L, 0, 1);
    lua_insert(L, -2);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, t);  /* t inherits from the style table */
    lua_pop(L, 1);
    lua_pushnil(L);
    return;
  }
  // Removes the error message, or the module value that was no table, before the text is tried as
  // an attribute name.
  lua_pop(L, 1);
  const bridge::Value* attr = lua_type(L, style) == LUA_TSTRING
                                  ? bridge::ClassRegistry::get("android.R$attr").static_field(luax::to_view(L, style))
                                  : nullptr;
  lua_pop(L, 1);
  attr ? bl::push_value(L, *attr) : lua_pushnil(L);
}

// Pushes the nested LayoutParams class of the group at idx (also one its superclass declares).
void push_params_class(lua_State* L, int group) {
  if (const bridge::Class* c = bl::to_class(L, group)) {
    // A group without LayoutParams of its own uses the nearest ancestor's: for ScrollView the
    // search ends at FrameLayout$LayoutParams.
    for (const bridge::Class* k = c; k != nullptr; k = k->superclass())
      if (const bridge::Class* nested = bridge::ClassRegistry::find(k->name() + "$LayoutParams")) {
        bl::push_class(L, nested);
        return;
      }
    luaL_error(L, "no static field, method or nested class 'LayoutParams' in %s", c->name().c_str());
  }
  lua_getfield(L, group, "LayoutParams");
}

bool has_key(lua_State* L, int t, const char* key) {
  // Inherited keys count, and so does a value of false; nil alone means absent.
  bool set = lua_getfield(L, t, key) != LUA_TNIL;
  lua_pop(L, 1);
  return set;
}

// Pushes checkValue(t[key] or t[fallback] or 0) as an int argument.
void push_side(lua_State* L, const LayoutState& st, int t, const char* key, const char* fallback) {
  // With layout_margin 8 and layout_marginTop 20 the top side reads 20 and the others fall back to
  // 8. With neither key the side is 0.
  lua_getfield(L, t, key);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_getfield(L, t, fallback);
  }
  if (lua_isnil(L, -1)) {
    lua_pop(L, 1);
    lua_pushinteger(L, 0);
    return;
  }
  check_value(L, st, -1);
  lua_remove(L, -2);
  to_int_arg(L);
}

void apply_margins(lua_State* L, const LayoutState& st, int t, int params) {
  static const char* const keys[] = {"layout_margin", "layout_marginStart", "layout_marginEnd",
                                     "layout_marginLeft", "layout_marginTop", "layout_marginRight",
                                     "layout_marginBottom"};
  bool any = false;
  // Nothing is called when no margin key is present, so the params keep their own margins. A start
  // or end margin alone still leads to setMargins, with 0 for the missing sides; set_attribute
  // sets the start and end values themselves.
  for (const char* k : keys) any = any || has_key(L, t, k);
  if (!any) return;
  push_side(L, st, t, "layout_marginLeft", "layout_margin");
  push_side(L, st, t, "layout_marginTop", "layout_margin");
  push_side(L, st, t, "layout_marginRight", "layout_margin");
  push_side(L, st, t, "layout_marginBottom", "layout_margin");
  call_method(L, params, "setMargins", 4);
  lua_pop(L, 1);
}

void apply_padding(lua_State* L, const LayoutState& st, int t, int view) {
  lua_getfield(L, t, "padding");
  int padding = lua_gettop(L);
  if (lua_type(L, padding) == LUA_TTABLE) {
    // A padding table supplies the arguments of setPadding in its own order, one per element, so
    // the number of elements decides the number of arguments.
    int n = push_checked_elements(L, st, padding, true);
    call_method(L, view, "setPadding", n);
    lua_pop(L, 1);
  } else if (!lua_isnil(L, padding) || has_key(L, t, "paddingLeft") || has_key(L, t, "paddingTop") ||
             has_key(L, t, "paddingRight") || has_key(L, t, "paddingBottom")) {
    push_side(L, st, t, "paddingLeft", "padding");
    push_side(L, st, t, "paddingTop", "padding");
    push_side(L, st, t, "paddingRight", "padding");
    push_side(L, st, t, "paddingBottom", "padding");
    call_method(L, view, "setPadding", 4);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // Comes after the plain padding on purpose of order: start and end are given through
  // setPaddingRelative, whose missing sides again fall back to padding.
  if (has_key(L, t, "paddingStart") || has_key(L, t, "paddingEnd")) {
    push_side(L, st, t, "paddingStart", "padding");
    push_side(L, st, t, "paddingTop", "padding");
    push_side(L, st, t, "paddingEnd", "padding");
    push_side(L, st, t, "paddingBottom", "padding");
    call_method(L, view, "setPaddingRelative", 4);
    lua_pop(L, 1);
  }
}

[[noreturn]] void raise_no_class(lua_State* L, int t) {
  luax::raise_message(L, "loadlayout error: Fist value Must be a Class, checked import package.\n\tat " +
                             dump2(L, t));
}

void assign_id(lua_State* L, int view, int root, int name) {
  // Stores the view in root under its name, which is how scripts reach it. rawset passes by a
  // __newindex of root, and a name used twice refers to the later view.
  lua_pushvalue(L, name);
  lua_pushvalue(L, view);
  lua_rawset(L, root);
  push_ids(L);
  int ids = lua_gettop(L);
  lua_getfield(L, ids, "id");
  lua_Integer id = lua_tointeger(L, -1);
  lua_pop(L, 1);
  // The counter moves on before setId is called, so a failure there does not hand the same id out
  // again. The first view gets 0x7f000000 and the next 0x7f000001.
  lua_pushinteger(L, id + 1);
  lua_setfield(L, ids, "id");
  lua_pushinteger(L, id);
  call_method(L, view, "setId", 1);
  lua_pop(L, 1);
  // This entry is what relation rules read when a later view names this one.
  lua_pushvalue(L, name);
  lua_pushinteger(L, id);
  lua_settable(L, ids);
  lua_pop(L, 1);
  if (auto* v = dynamic_cast<platform::View*>(bl::to_object(L, view).get())) v->set_id_name(text_of(L, name));
}

// Prints an attribute error in the loader's format.
void print_attribute_error(lua_State* L, int t, int view, int key, int value) {
  // Expects the error value on top of the stack. It is cut at its position first, so the message
  // continues after "loadlayout error" without the chunk name.
  std::string msg = cut_position(text_of(L, -1));
  std::string text = "loadlayout error " + msg + " \n\tat " + text_of(L, view) + "\n\tat  key=" +
                     text_of(L, key) + " value=" + text_of(L, value) + "\n\tat " + dump2(L, t);
  lua_getglobal(L, "print");
  luax::push(L, text);
  lua_call(L, 1, 0);
}

// Builds the layout table at t; pushes the view.
void build(lua_State* L, LayoutState& st, int t, int root, int group) {
  // Nested layouts are built inside one Lua call and share its stack, so each level reserves its
  // own slots.
  luaL_checkstack(L, 40, "layout nested too deeply");
  int base = lua_gettop(L);
  lua_getfield(L, LUA_REGISTRYINDEX, kApplyKey);
  int apply = lua_gettop(L);
  // Has to come first: a style table becomes the parent of t here, and the class, the sizes,
  // margins and padding read below may come from it.
  apply_style(L, t);
  int style = lua_gettop(L);
  if (lua_geti(L, t, 1) == LUA_TNIL) raise_no_class(L, t);
  int cls = lua_gettop(L);
  lua_pushvalue(L, cls);
  push_context(L);
  // With a style identifier the class is called with context, nil and the style; otherwise with
  // the context alone.
  if (!lua_isnil(L, style)) {
    lua_pushnil(L);
    lua_pushvalue(L, style);
    lua_call(L, 3, 1);
  } else {
    lua_call(L, 1, 1);
  }
  int view = lua_gettop(L);
  // The default -2 is wrap_content.
  push_size(L, st, t, "layout_width", -2);
  push_size(L, st, t, "layout_height", -2);
  // The params are made for the class of the parent, not of this view, because it is the parent
  // that reads them when the view is added.
  layout_new_params(L, group);
  int params = lua_gettop(L);
  if (lua_getfield(L, t, "layout_behavior") != LUA_TNIL) {
    if (lua_type(L, -1) == LUA_TSTRING && luax::to_view(L, -1) == "appbar_scrolling_view_behavior") {
      lua_pop(L, 1);
      construct(L, "com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior", 0);
    }
    lua_setfield(L, params, "behavior");
    lua_pushvalue(L, params);
    call_method(L, view, "setLayoutParams", 1);
  }
  // Drops what either path above left: the nil of an absent behaviour or the result of
  // setLayoutParams.
  lua_settop(L, params);
  // Order matters here: margins, padding and inherited attributes first, then the children, then
  // the table's own attributes, which therefore have the last word.
  apply_margins(L, st, t, params);
  apply_padding(L, st, t, view);
  apply_style_chain(L, apply, t, view, params, root);

  bool adapter_view = false;
  if (bridge::Ref v = bl::to_object(L, view)) adapter_view = st.adapter_view->is_assignable_from(v->java_class());
  auto child = [&](int c) {
    if (adapter_view) {
      // An adapter view does not get its child built: the layout table itself goes to the adapter.
      // A text is a module name and is loaded to its value first.
      if (lua_type(L, c) == LUA_TSTRING) {
        lua_getglobal(L, "require");
        lua_pushvalue(L, c);
        lua_call(L, 1, 1);
      } else {
        lua_pushvalue(L, c);
      }
      push_context(L);
      lua_insert(L, -2);
      construct(L, "com.vintra.LayoutAdapter", 2);
      call_method(L, view, "setAdapter", 1);
    } else {
      // Passing cls as the group gives the child the LayoutParams kind this view expects.
      load_any(L, st, c, root, cls);
      call_method(L, view, "addView", 1);
    }
    lua_pop(L, 1);
  };
  lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, t));
  // Element 1 is the class, so children start at 2. Going by index keeps their order, which
  // lua_next does not promise.
  for (lua_Integer i = 2; i <= n; ++i) {
    int type = lua_rawgeti(L, t, i);
    if (type == LUA_TTABLE || type == LUA_TSTRING) child(lua_gettop(L));
    lua_pop(L, 1);
  }
  lua_pushnil(L);
  while (lua_next(L, t)) {
    int value = lua_gettop(L), key = value - 1;
    int ktype = lua_type(L, key);
    if (ktype == LUA_TNUMBER) {
      // Array positions up to n were handled above and must not be added twice. Number keys
      // outside that range, as can occur behind a gap in the array, are added here in whatever
      // order lua_next gives.
      bool positional = lua_isinteger(L, key) && lua_tointeger(L, key) >= 1 && lua_tointeger(L, key) <= n;
      int vtype = lua_type(L, value);
      if (!positional && (vtype == LUA_TTABLE || vtype == LUA_TSTRING)) child(value);
    } else if (ktype == LUA_TSTRING && luax::to_view(L, key) == "id") {
      assign_id(L, view, root, value);
    } else {
      push_attribute_call(L, apply, view, params, key, value, root);
      // Protected so that one bad attribute is printed and the remaining ones are still applied.
      if (lua_pcall(L, 5, 0, 0) != LUA_OK) {
        print_attribute_error(L, t, view, key, value);
      }
    }
    // Leaves the key on top, which lua_next needs to go on.
    lua_settop(L, key);
  }
  // Set at the end, once the attributes have changed params.
  lua_pushvalue(L, params);
  call_method(L, view, "setLayoutParams", 1);
  lua_settop(L, view);
  // Moves the view to the first slot above the caller's stack and drops the rest, so exactly one
  // value is added.
  lua_replace(L, base + 1);
  lua_settop(L, base + 1);
}

// Builds t (a layout table, or a layout module name); pushes the view.
void load_any(lua_State* L, LayoutState& st, int t, int root, int group) {
  NestingGuard depth(L, st.depth, kMaxDepth, "loadlayout error: layout nested too deeply");
  // Fixed before require and its argument are pushed, which would shift a relative index.
  t = lua_absindex(L, t);
  if (lua_type(L, t) == LUA_TSTRING) {
    lua_getglobal(L, "require");
    lua_pushvalue(L, t);
    lua_call(L, 1, 1);
    build(L, st, lua_gettop(L), root, group);
    // Takes the module's value out from under the view.
    lua_remove(L, -2);
    return;
  }
  build(L, st, t, root, group);
}

// loadlayout(t, root, group): upvalue 1 the state.
int l_loadlayout(lua_State* L) {
  LayoutState& st = state_at(L, lua_upvalueindex(1));
  // Pads or cuts the arguments to three, so the new slots used later begin at 4 and the fixed
  // indices 1 to 3 stay valid.
  lua_settop(L, 3);
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TTABLE)
    luax::raise_message(L, "loadlayout error: Fist value Must be a table, checked import layout.");
  if (!lua_toboolean(L, 2)) {
    lua_pushglobaltable(L);
    lua_replace(L, 2);
  }
  luaL_checktype(L, 2, LUA_TTABLE);  // views are stored in root with rawset
  // Index 0 stands for no group and leaves the root view with plain ViewGroup.LayoutParams.
  load_any(L, st, 1, 2, lua_isnil(L, 3) ? 0 : 3);
  return 1;
}

// ---- the .aly searcher --------------------------------------------------------------------

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text, so it ends even if to contains from.
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
  return s;
}

// Replaces the first balanced "[...]" of msg by path.
std::string replace_chunk_name(const std::string& msg, const std::string& path) {
  size_t open = msg.find('[');
  if (open == std::string::npos) return msg;
  // Counts brackets so that a chunk name with its own pair, as in [string "a[1].aly"], is replaced
  // as a whole. Without a matching close the message stays unchanged.
  int depth = 0;
  for (size_t i = open; i < msg.size(); ++i) {
    if (msg[i] == '[') ++depth;
    else if (msg[i] == ']' && --depth == 0) return msg.substr(0, open) + path + msg.substr(i + 1);
  }
  return msg;
}

// The last two components of path joined by '/' ("dir/file.aly").
std::string short_chunk_name(const std::string& path) {
  // "/x/app/main.aly" gives "app/main.aly"; a path with fewer than two slashes is returned whole.
  size_t last = path.rfind('/');
  if (last == std::string::npos || last == 0) return path;
  size_t before = path.rfind('/', last - 1);
  return before == std::string::npos ? path : path.substr(before + 1);
}

// Follows the searcher protocol of require: a text explaining the failure when no file is found,
// or the loaded function and the path as its extra argument. Errors in a file that was found are
// raised, which stops the search.
int alyloader(lua_State* L) {
  const char* name = luaL_checkstring(L, 1);
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "path");
  std::string path_list = replace_all(lua_tostring(L, -1) ? lua_tostring(L, -1) : "", ".lua;", ".aly;");
  lua_getfield(L, -2, "searchpath");
  lua_pushstring(L, name);
  luax::push(L, path_list);
  lua_call(L, 2, 2);
  if (lua_isnil(L, -2)) return 1;  // the list of tried files
  std::string path = lua_tostring(L, -2);
  std::ifstream in(path, std::ios::binary);
  if (!in) return luaL_error(L, "cannot read %s", path.c_str());
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A precompiled chunk starts with this signature and is loaded as it is; putting text in front
  // would spoil it.
  if (content.compare(0, 4, "\x1bLua") == 0) {
    if (luaL_loadbufferx(L, content.data(), content.size(), ("@" + path).c_str(), "b") != LUA_OK)
      return lua_error(L);
  } else {
    // A layout file is a bare table expression, and "return " turns it into a chunk that yields
    // the table. It is added without a line break, so line numbers in errors still match the file.
    std::string code = "return " + content;
    if (host::load_chunk(L, code, short_chunk_name(path).c_str(), "bt") != LUA_OK)
      luax::raise_message(L, replace_chunk_name(lua_tostring(L, -1) ? lua_tostring(L, -1) : "", path));
  }
  luax::push(L, path);
  return 2;
}

// ---- set-up -------------------------------------------------------------------------------

// Reads the screen size from the host context's window service.
void screen_size(lua_State* L, int32_t* w, int32_t* h) {
  push_context(L);
  int ctx = lua_gettop(L);
  // A context that offers getSystemService is asked for its window service; if that gives no
  // object, the caller's sizes stay as they were. Other contexts use the platform's default
  // display.
  if (bl::to_object(L, ctx) && has_method(L, ctx, "getSystemService")) {
    lua_pushliteral(L, "window");
    call_method(L, ctx, "getSystemService", 1);
    if (bl::to_object(L, -1)) {
      call_method(L, -1, "getDefaultDisplay", 0);
      int display = lua_gettop(L);
      call_method(L, display, "getWidth", 0);
      *w = static_cast<int32_t>(lua_tointeger(L, -1));
      lua_pop(L, 1);
      call_method(L, display, "getHeight", 0);
      *h = static_cast<int32_t>(lua_tointeger(L, -1));
    }
  } else {
    *w = platform::window_manager()->default_display()->width();
    *h = platform::window_manager()->default_display()->height();
  }
  lua_settop(L, ctx - 1);
}

std::shared_ptr<platform::DisplayMetrics> display_metrics(lua_State* L) {
  push_context(L);
  bridge::Ref ctx = bl::to_object(L, -1);
  lua_pop(L, 1);
  // Prefers the metrics of the context's own resources and falls back to the application's when
  // the context has none to give.
  if (ctx && ctx->java_class()->methods("getResources")) {
    bridge::Value res = bridge::call(ctx, "getResources", {});
    bridge::Value m = bridge::call(res.object_or_null(), "getDisplayMetrics", {});
    if (auto dm = std::dynamic_pointer_cast<platform::DisplayMetrics>(m.object_or_null())) return dm;
  }
  return platform::app_resources()->display_metrics();
}

int luaopen_loadlayout(lua_State* L) {
  layout_ensure_ids(L);
  // The platform classes and the image loader.
  for (const char* name : {"android.view.ViewGroup$LayoutParams", "android.widget.AdapterView",
                           "com.vintra.LayoutAdapter", "com.vintra.TextListAdapter", "com.vintra.ImageLoader",
                           "com.vintra.FileBitmapDrawable", "com.vintra.NinePatchBitmapDrawable",
                           "android.graphics.Typeface", "android.text.TextUtils$TruncateAt",
                           "android.widget.ImageView$ScaleType", "java.util.ArrayList",
                           "com.android.korvane.core.ui.adapter.BasePagerAdapter",
                           "com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior"})
    bl::bind_class(L, name);
  // android = {R = android.R}
  lua_createtable(L, 0, 1);
  bl::push_class(L, bl::bind_class(L, "android.R"));
  lua_setfield(L, -2, "R");
  lua_setglobal(L, "android");
  int32_t w = 0, h = 0;
  screen_size(L, &w, &h);
  // The .aly searcher, after every searcher installed so far.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "searchers");
  lua_pushcfunction(L, alyloader);
  // Appended at the end, so a module found by an earlier searcher wins over an .aly file of the
  // same name.
  lua_rawseti(L, -2, static_cast<lua_Integer>(lua_rawlen(L, -2) + 1));
  lua_pop(L, 2);
  // The display metrics, the app-bar scroll flags and the platform level.
  const bridge::Class& appbar = *bl::bind_class(L, "com.google.android.material.appbar.AppBarLayout$LayoutParams");
  // In the order of kScrollFlagNames, which pairs each value with its name by position.
  const char* const flag_fields[7] = {"SCROLL_FLAG_ENTER_ALWAYS", "SCROLL_FLAG_SCROLL", "SCROLL_FLAG_NO_SCROLL",
                                      "SCROLL_FLAG_SNAP", "SCROLL_FLAG_EXIT_UNTIL_COLLAPSED",
                                      "SCROLL_FLAG_ENTER_ALWAYS_COLLAPSED", "SCROLL_FLAG_SNAP_MARGINS"};
  int64_t flags[7];
  for (int i = 0; i < 7; ++i) flags[i] = appbar.static_field(flag_fields[i])->as_integer();
  // True just the first time this name is registered, so __gc is set once. It runs the destructor
  // of LayoutState, which plain userdata memory would not get.
  if (luaL_newmetatable(L, kStateMeta)) {
    lua_pushcfunction(L, luax::destroy_userdata<LayoutState>);
    lua_setfield(L, -2, "__gc");
  }
  lua_pop(L, 1);
  std::shared_ptr<platform::DisplayMetrics> metrics;
  std::string err;
  try {
    metrics = display_metrics(L);
  } catch (const std::exception& e) {
    err = e.what();
  }
  // Raised here and not in the handler, so the C++ exception is finished with before the Lua error
  // starts.
  if (!err.empty()) luax::raise_message(L, err);
  luax::new_userdata<LayoutState>(L, kStateMeta,
                                  LayoutState{LayoutValues(w, h, std::move(metrics), flags), platform::device().sdk,
                                              &bridge::ClassRegistry::get("android.widget.AdapterView")});
  // The second reference lets set_attribute and the loader function share one state, including its
  // depth count. set_attribute is kept in the registry, where build fetches it for each layout.
  lua_pushvalue(L, -1);
  lua_pushcclosure(L, set_attribute, 1);
  lua_setfield(L, LUA_REGISTRYINDEX, kApplyKey);
  lua_pushcclosure(L, l_loadlayout, 1);
  return 1;
}

}  // namespace

KORVANE_MODULE("loadlayout", luaopen_loadlayout);

void layout_call_method(lua_State* L, int obj, const char* name, int nargs) { call_method(L, obj, name, nargs); }
void layout_push_ids(lua_State* L) { push_ids(L); }
bool layout_push_string_number(lua_State* L, int idx) { return push_string_number(L, idx); }

// Makes plain params first and then passes them to the constructor of the group's kind, which
// takes over width and height. group has to be an absolute index, since the stack changes before
// it is read.
void layout_new_params(lua_State* L, int group) {
  construct(L, "android.view.ViewGroup$LayoutParams", 2);
  if (group != 0) {
    push_params_class(L, group);
    lua_insert(L, -2);
    lua_call(L, 1, 1);
  }
}
int layout_aly_searcher(lua_State* L) { return alyloader(L); }

// The view-id table, shared by every layout engine of the interpreter.
void layout_ensure_ids(lua_State* L) {
  lua_getglobal(L, "bridge");
  // An existing table is kept with its counter, so ids stay distinct across layout engines. Both
  // paths leave bridge and the table on the stack, which the final pop removes.
  if (lua_getfield(L, -1, "ids") != LUA_TTABLE) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    lua_pushinteger(L, kFirstViewId);
    lua_setfield(L, -2, "id");
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, "ids");
  }
  lua_pop(L, 2);
}

}  // namespace korvane::modules
