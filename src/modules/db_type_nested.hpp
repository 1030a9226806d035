// Script values in the nested encoding, for the compact table values of `db-type` and for the
// archives of `db-pack`. Both directions work with explicit stacks kept in a Lua table, never
// with recursion, so any depth that fits in memory is written and read. One interpreter.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

#include "engines/orvex/archive_file.hpp"
#include "engines/orvex/nested.hpp"

namespace korvane::db {

// Encodes the value at idx. kValue: a table (database objects are plain tables there);
// kArchive: the database object at idx as a database node holding every member, read
// through main's `each`, `real_name` and `get`. main is the stack index of the main module;
// prefix names the extension in error messages. With file set, pending bytes are written
// to it whenever more than 4096 are pending; what is left at the end stays in *out.
// Raises a script error on values without encoding.
void encode_nested(lua_State* L, int main, int idx, orvex::nested::Dialect dialect,
                   const char* prefix, std::string* out, orvex::ArchiveWriter* file = nullptr);

// Decodes the item at the start of data and pushes it (nil when data is empty). Raises
// prefix + "::数据损坏::..." on damaged data; nothing is built before the data was checked.
void decode_nested(lua_State* L, int main, std::string_view data,
                   orvex::nested::Dialect dialect, const char* prefix,
                   orvex::nested::Shape* shape = nullptr);

// Fields of the member pointer or member address object at idx for the encodings; raises
// prefix + "::成员对象缺少字段::" + field when one is missing. The views point into the
// object's strings, which stay valid while the object is on the stack.
orvex::nested::Member member_fields(lua_State* L, int idx, bool with_addr, const char* prefix);

// Pushes a member pointer object (m.has_addr false) or member address object made from m,
// marked with main's TYPE_ID or TYPE_ADDR.
void push_member_object(lua_State* L, int main, const orvex::nested::Member& m);

}  // namespace korvane::db
