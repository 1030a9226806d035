// Database objects of the `db` module as C++ sees them, for the module itself and for the
// extensions bound onto it: the engine behind a database or sub-database object, its node,
// making sub-database objects, and raising engine failures. Pointers returned stay valid
// while the object lives and until its database is closed or reset. One interpreter each.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <memory>

#include "engines/orvex/database.hpp"

namespace korvane::db {

// The engine, shared by a root database object and all its sub-database objects; reset and
// init replace `engine` in place so that every object sees the new files.
struct Shared {
  std::unique_ptr<orvex::Database> engine;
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

}  // namespace korvane::db
