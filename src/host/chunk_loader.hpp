// The host's one way from a text to a chunk. A text is first compiled as stock Lua; only a
// text that fails to compile is translated from the script dialect (engines/dialect) and
// compiled again, so stock scripts load exactly as before and pay nothing. Binary chunks
// pass untouched. Locals with UTF-8 names get their written names back in the compiled
// chunk's debug information, so messages, tracebacks and debug.getlocal show them as the
// author wrote them. Every function works on any lua_State and leaves only what its
// contract pushes.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

namespace korvane::host {

// luaL_loadbufferx's contract: pushes the compiled chunk and returns LUA_OK, or pushes the
// message and returns the error code. A text failing both ways is reported with the stock
// compiler's message unless it holds a dialect construct.
int load_chunk(lua_State* L, std::string_view text, const char* chunkname, const char* mode);

// luaL_loadfilex's contract (path nullptr reads stdin): skips a UTF-8 byte-order mark and
// a first line starting with '#', keeping the line count, then loads with load_chunk.
int load_file(lua_State* L, const char* path, const char* mode);

// Compiles text (stock or dialect; bytecode passes) to bytecode, without debug information
// unless strip is false. On success *out holds the bytecode; otherwise the message. The stack
// is left as found.
bool compile_to_bytecode(lua_State* L, std::string_view text, const char* chunkname,
                         std::string* out, bool strip = true);

// Replaces load, loadfile, dofile and require's Lua searcher of L with ones that load
// through load_chunk. Every interpreter of the host gets it.
void install_chunk_loader(lua_State* L);

}  // namespace korvane::host
