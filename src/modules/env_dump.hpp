// The environment helpers that render values: dump (the standard text of any value) and
// printstack (the live call stack with its variables), with the per-interpreter nil marker
// that printstack puts in place of nil values. The runtime helpers thread, task and timer.
// All run on the calling interpreter's thread.
#pragma once

#include <lua.hpp>

#include <string>

namespace korvane::modules {

// Pushes the interpreter's nil marker (a table whose text form is "nil"), creating it once.
void push_nil_marker(lua_State* L);

// Appends the dump text of the value at idx to out.
void dump_value(lua_State* L, int idx, std::string& out);

int env_dump(lua_State* L);
int env_printstack(lua_State* L);
int env_thread(lua_State* L);
int env_task(lua_State* L);
int env_timer(lua_State* L);

}  // namespace korvane::modules
