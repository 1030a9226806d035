// Database objects of the `db` module as C++ sees them, for the module itself and for the
// extensions bound onto it: the engine behind a database or sub-database object, its node,
// making sub-database objects, and raising engine failures. Pointers returned stay valid
// while the object lives and until its database is closed or reset. One interpreter each.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "engines/orvex/database.hpp"

namespace korvane::db {

// The engine, shared by a root database object and all its sub-database objects; reset and
// init replace `engine` in place so that every object sees the new files.
struct Shared {
  std::unique_ptr<orvex::Database> engine;
  std::string pack_buffer;  // the encoded value of the store under way (built-in operations)
};

// What a database object holds besides its fields (kept outside the object's table).
struct Handle {
  std::shared_ptr<Shared> shared;
  uint64_t node = orvex::kRootNode;
};

// Registry keys: the metatable of database objects and the handle table (object -> Handle).
extern const char kDbMeta[];
extern const char kHandleMeta[];

// The handle of the database object at idx, or nullptr when idx is not one.
Handle* to_handle(lua_State* L, int idx);
bool is_database(lua_State* L, int idx);
// The open engine of the database object at idx; raises a script error otherwise.
orvex::Database& check_engine(lua_State* L, int idx, Handle** handle = nullptr);

// Pushes a sub-database object of the database at parent whose record's code byte is at
// code_addr: a copy of the parent's fields with path = code_addr, node_id = code_addr + 1.
void push_sub_database(lua_State* L, int parent, uint64_t code_addr);

// Raises st's message as a script error. Never returns.
[[noreturn]] void raise(lua_State* L, const Status& st);

// Pushes the `db` module (the one database objects look their operations up in).
void push_db_module(lua_State* L);
// True when the value at idx is a table whose metatable is the module's mark `name`
// ("TYPE_ID", "TYPE_ADDR", "TYPE_DB").
bool has_db_mark(lua_State* L, int idx, const char* name);
// Pushes the string library's function fn ("pack", "unpack", "packsize", "find").
void push_string_function(lua_State* L, const char* fn);

// ---- Extension modules ----
// An extension is a table of entries and a `bind`; its functions share one state table as
// upvalue 1, which binding fills with `main` (the main module) and `base` (a copy of the
// main module's entries just before binding).
struct ExtensionDef {
  lua_Number min_version;           // the main module's `ver` must be at least this
  const char* version_message;      // raised when it is not
  void (*after)(lua_State* L, int main);  // runs last (may be null)
};
// Pushes the extension's `bind(main)` (also callable as ext:bind(main)) for the extension
// table at ext and its state table at state. def must outlive the interpreter.
void push_extension_bind(lua_State* L, int ext, int state, const ExtensionDef* def);
// Pushes a new state table, then a new extension table holding fns (each with the state as
// upvalue 1) and their `bind`: the stack gains [state, ext].
void new_extension(lua_State* L, const luaL_Reg* fns, const ExtensionDef* def);
// state.main once bound, else the `db` module.
void push_bound_main(lua_State* L, int state);
// state.base[name] once bound, else the `db` module's entry name.
void push_base_entry(lua_State* L, int state, const char* name);

}  // namespace korvane::db
