// The modules `loadmenu` (an options menu filled from a menu table) and `LuaRecyclerAdapter`
// (a recycler adapter whose rows are layout tables built by loadlayout).
#include "bridge/lua_bridge.hpp"
#include "host/host_context.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"
#include "modules/script_calls.hpp"
#include "modules/layout_shared.hpp"

namespace korvane::modules {
namespace {

namespace bl = bridge::lua;

// Registry key that keeps the colour for later calls in the same interpreter.
constexpr const char* kPrimaryColorKey = "korvane.loadmenu.primary";  // the colour state list
constexpr int kShowAsActionAlways = 2;
// Bounds the recursion of fill_menu, so a menu table that contains itself ends in a script error
// instead of exhausting the stack.
constexpr int kMaxMenuDepth = 100;

// Pushes the global module value name (require(name)).
void push_required(lua_State* L, const char* name) {
  lua_getglobal(L, "require");
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
}

// ---- loadmenu -------------------------------------------------------------------------------

// Pushes the theme's primary text colour, read once per interpreter from the support action
// bar's themed context.
void push_primary_color(lua_State* L) {
  // On a hit the cached value is already on top and serves as the result.
  if (lua_getfield(L, LUA_REGISTRYINDEX, kPrimaryColorKey) != LUA_TNIL) return;
  lua_pop(L, 1);
  lua_getfield(L, LUA_REGISTRYINDEX, host::kHostContextKey);
  method_call(L, "getSupportActionBar", 0, 1);
  if (lua_isnil(L, -1)) luaL_error(L, "loadmenu: the activity has no support action bar");
  method_call(L, "getThemedContext", 0, 1);
  lua_createtable(L, 1, 0);
  // Scripts may lack the global android; a small table with just the field R then takes its place,
  // so the lookups below are the same in both cases.
  if (lua_getglobal(L, "android") == LUA_TNIL) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 1);
    bl::push_class(L, bl::bind_class(L, "android.R"));
    lua_setfield(L, -2, "R");
  }
  lua_getfield(L, -1, "R");
  lua_getfield(L, -1, "attr");
  lua_getfield(L, -1, "textColorPrimary");
  // Below the colour attribute lie attr, R, android and then the array, hence -5. The pop after it
  // leaves context and array, ready for obtainStyledAttributes.
  lua_rawseti(L, -5, 1);
  lua_pop(L, 3);
  method_call(L, "obtainStyledAttributes", 1, 1);
  // The array asked for one attribute, so its value is at index 0.
  lua_pushinteger(L, 0);
  method_call(L, "getColorStateList", 1, 1);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kPrimaryColorKey);
}

// Returns the counter kept in the field id of the shared id table and stores the next one: with 7
// stored, it returns 7 and leaves 8.
lua_Integer next_view_id(lua_State* L) {
  layout_push_ids(L);
  lua_getfield(L, -1, "id");
  lua_Integer id = lua_tointeger(L, -1);
  lua_pushinteger(L, id + 1);
  lua_setfield(L, -3, "id");
  lua_pop(L, 2);
  return id;
}

// True for an explicit false alone; a missing key does not count, so it keeps the platform's
// default.
bool is_false(lua_State* L, int t, const char* key) {
  bool f = lua_getfield(L, t, key) == LUA_TBOOLEAN && !lua_toboolean(L, -1);
  lua_pop(L, 1);
  return f;
}

// Pushes t[key] when it is set, else 0.
void push_or_zero(lua_State* L, int t, const char* key) {
  if (lua_getfield(L, t, key) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_pushinteger(L, 0);
  }
}

// Fills menu from the entries of t from position first on; the first n are actions.
void fill_menu(lua_State* L, int menu, int t, lua_Integer first, int root, lua_Integer n, int depth) {
  // Recurses for submenus. The indices menu, t and root have to be absolute, because they are used
  // while the stack grows. Depths 0 to 100 are accepted.
  if (depth > kMaxMenuDepth) luaL_error(L, "loadmenu: menus nested too deeply");
  luaL_checkstack(L, 20, "menus nested too deeply");
  int top = lua_gettop(L);
  // The classes come from the script's globals. If one is nil, as when the script has not imported
  // it, entries of that kind are passed over without an error.
  lua_getglobal(L, "MenuItem");
  int item_class = lua_gettop(L);
  lua_getglobal(L, "SubMenu");
  int sub_class = lua_gettop(L);
  lua_Integer count = static_cast<lua_Integer>(luaL_len(L, t));
  for (lua_Integer i = first; i <= count; ++i) {
    lua_geti(L, t, i);
    int entry = lua_gettop(L);
    lua_Integer id = next_view_id(L);  // every entry takes one
    if (lua_type(L, entry) != LUA_TTABLE) {
      lua_settop(L, sub_class);
      continue;
    }
    lua_geti(L, entry, 1);
    int cls = lua_gettop(L);
    // lua_compare honours __eq, so two separate bridge values for one class can still match.
    bool item = !lua_isnil(L, item_class) && lua_compare(L, cls, item_class, LUA_OPEQ);
    bool sub = !item && !lua_isnil(L, sub_class) && lua_compare(L, cls, sub_class, LUA_OPEQ);
    if (item || sub) {
      // Builds add(group, id, order, title) on a copy of menu, or the same call to addSubMenu; the
      // new item or submenu replaces the object and its arguments.
      lua_pushvalue(L, menu);
      push_or_zero(L, entry, "group");
      lua_pushinteger(L, id);
      push_or_zero(L, entry, "order");
      lua_getfield(L, entry, "title");
      method_call(L, item ? "add" : "addSubMenu", 4, 1);
      int made = lua_gettop(L);
      if (sub) {
        // Starts at 2 because position 1 of the entry holds its class. With n as 0 no item inside
        // a submenu becomes an action, whatever the caller of loadmenu asked for.
        fill_menu(L, made, entry, 2, root, 0, depth + 1);
      } else {
        // A named item is stored twice: root[name] gives the item, and the shared id table gives
        // its number. The raw set bypasses a __newindex on root, which matters when root is the
        // table of globals.
        if (lua_getfield(L, entry, "id") != LUA_TNIL) {
          int name = lua_gettop(L);
          lua_pushvalue(L, name);
          lua_pushvalue(L, made);
          lua_rawset(L, root);
          layout_push_ids(L);
          lua_pushvalue(L, name);
          lua_pushinteger(L, id);
          lua_settable(L, -3);
          lua_pop(L, 1);
        }
        lua_pop(L, 1);
        // Counts positions in the table, not items made. With n = 2 and a submenu at position 1,
        // the item at 2 becomes an action and the item at 3 does not.
        if (i - first + 1 <= n) {
          lua_pushvalue(L, made);
          lua_pushinteger(L, kShowAsActionAlways);
          method_call(L, "setShowAsAction", 1, 0);
        }
        if (lua_getfield(L, entry, "icon") != LUA_TNIL) {
          int icon = lua_gettop(L);
          lua_pushvalue(L, made);
          // Inner call first: loadbitmap(icon) gives the bitmap, then BitmapDrawable(bitmap) the
          // drawable. BitmapDrawable is read as a global, so the script must have it imported
          // before it uses icon.
          lua_getglobal(L, "BitmapDrawable");
          push_required(L, "loadbitmap");
          lua_pushvalue(L, icon);
          lua_call(L, 1, 1);
          lua_call(L, 1, 1);
          method_call(L, "setIcon", 1, 0);
        }
        lua_pop(L, 1);
        for (const char* key : {"enabled", "visible"}) {
          if (!is_false(L, entry, key)) continue;
          lua_pushvalue(L, made);
          lua_pushboolean(L, 0);
          method_call(L, key[0] == 'e' ? "setEnabled" : "setVisible", 1, 0);
        }
        if (lua_getfield(L, entry, "singleColor") != LUA_TNIL && lua_toboolean(L, -1)) {
          lua_pushvalue(L, made);
          push_primary_color(L);
          method_call(L, "setIconTintList", 1, 0);
        }
      }
    }
    // Clears whatever the branches left behind, such as the singleColor value, and keeps the two
    // classes for the next entry.
    lua_settop(L, sub_class);
  }
  lua_settop(L, top);
}

int l_loadmenu(lua_State* L) {
  lua_settop(L, 4);
  luaL_checkany(L, 1);
  luaL_checktype(L, 2, LUA_TTABLE);
  if (lua_isnil(L, 3)) {
    // Without a root table, named items become global variables of the script.
    lua_pushglobaltable(L);
    lua_replace(L, 3);
  }
  luaL_checktype(L, 3, LUA_TTABLE);
  lua_Integer n = luaL_optinteger(L, 4, 0);
  // Without a support action bar this raises an error even if no entry sets singleColor. Later
  // reads in fill_menu find the cached value.
  push_primary_color(L);  // read at the first call, whatever the menu holds
  lua_pop(L, 1);
  fill_menu(L, 1, 2, 1, 3, n, 0);
  return 0;
}

int luaopen_loadmenu(lua_State* L) {
  layout_ensure_ids(L);
  lua_pushcfunction(L, l_loadmenu);
  return 1;
}

// ---- LuaRecyclerAdapter ---------------------------------------------------------------------
// Upvalues of the creator's functions: 1 data, 2 list_item, 3 method.

int rows_count(lua_State* L) {
  // Measured at each call, so rows added to or removed from the data table are counted without
  // building a new adapter.
  lua_pushinteger(L, luaL_len(L, lua_upvalueindex(1)));
  return 1;
}

int rows_view_type(lua_State* L) {
  // One type for all positions lets a recycled row be bound to any element.
  lua_pushinteger(L, 0);
  return 1;
}

// onCreateViewHolder(parent, type): the row built by loadlayout into a fresh views table,
// which becomes the row view's tag.
int rows_create(lua_State* L) {
  lua_settop(L, 2);
  lua_newtable(L);
  int views = lua_gettop(L);
  // A new views table for each row keeps the rows' views apart; as the tag it travels with the
  // view, and rows_bind gets it back from there.
  push_required(L, "loadlayout");
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_pushvalue(L, views);
  lua_call(L, 2, 1);
  int view = lua_gettop(L);
  bl::push_class(L, bl::bind_class(L, "com.vintra.LuaRecyclerHolder"));
  lua_pushvalue(L, view);
  lua_call(L, 1, 1);
  int holder = lua_gettop(L);
  lua_pushvalue(L, view);
  lua_pushvalue(L, views);
  method_call(L, "setTag", 1, 0);
  // The optional setViews(views, type) runs once per created row, before the holder is returned
  // and data is bound.
  if (lua_getfield(L, lua_upvalueindex(3), "setViews") != LUA_TNIL) {
    lua_pushvalue(L, views);
    lua_pushvalue(L, 2);
    lua_call(L, 2, 0);
  } else {
    lua_pop(L, 1);
  }
  lua_pushvalue(L, holder);
  return 1;
}

// onBindViewHolder(holder, position): positions from 0, data from 1.
int rows_bind(lua_State* L) {
  lua_settop(L, 2);
  // Without a handler the rows stay as loadlayout built them.
  if (lua_getfield(L, lua_upvalueindex(3), "onBindViewHolder") == LUA_TNIL) return 0;
  // Collects holder, position, views and element for the handler. The views come from the tag of
  // holder.view, and position 0 maps to data[1].
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 1);
  lua_getfield(L, -1, "view");
  lua_remove(L, -2);
  method_call(L, "getTag", 0, 1);
  lua_geti(L, lua_upvalueindex(1), luaL_checkinteger(L, 2) + 1);
  lua_call(L, 4, 0);
  return 0;
}

int l_recycler_adapter(lua_State* L) {
  lua_settop(L, 3);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checktype(L, 3, LUA_TTABLE);
  // The names are those the adapter's Creator interface calls, looked up in this table through the
  // proxy.
  const luaL_Reg fns[] = {{"getItemCount", rows_count},
                          {"getItemViewType", rows_view_type},
                          {"onCreateViewHolder", rows_create},
                          {"onBindViewHolder", rows_bind},
                          {nullptr, nullptr}};
  lua_createtable(L, 0, 4);
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 2);
  lua_pushvalue(L, 3);
  // Gives the functions the same three values as upvalues and pops the copies; the data table is
  // shared with the script, not cloned.
  luaL_setfuncs(L, fns, 3);
  bl::push_class(L, bl::bind_class(L, "com.vintra.LuaRecyclerAdapter"));
  // The functions table is at -2 because the adapter class was pushed after it; the proxy then
  // becomes the constructor's single argument.
  bl::push_object(L, bl::make_proxy(L, -2, bl::bind_class(L, "com.vintra.LuaRecyclerAdapter$Creator")));
  lua_call(L, 1, 1);
  return 1;
}

int luaopen_recycler_adapter(lua_State* L) {
  lua_pushcfunction(L, l_recycler_adapter);
  return 1;
}

}  // namespace

KORVANE_MODULE("loadmenu", luaopen_loadmenu);
KORVANE_MODULE("LuaRecyclerAdapter", luaopen_recycler_adapter);

}  // namespace korvane::modules
