// The base value codes of the `db` module: encoding a script value into a type code and
// payload, and decoding a payload back, including the base table encoding. Stateless.
#pragma once

#include <lua.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "engines/orvex/database.hpp"

namespace korvane::db {

// Encodes the value at idx under the base codes into *code and *payload. sub_db_meta is the
// stack index of the `TYPE_DB` mark. Returns false with *error set when the value cannot
// be stored faithfully (nothing is written then).
bool encode_base(lua_State* L, int idx, int sub_db_meta, const orvex::Layout& layout,
                 uint8_t* code, std::string* payload, std::string* error);

// Decodes the payload of the record at the engine's cursor (just after the code byte at
// code_addr) and pushes the value (one value; nil for code 0 and unknown codes).
Status decode_base(lua_State* L, int db_obj, orvex::Database& engine, uint64_t code_addr,
                   uint8_t code);

// Stripped bytecode of the Lua function at idx; false for C functions.
bool dump_function(lua_State* L, int idx, std::string* out);
// Loads stored bytecode back as a function and pushes it; nothing is pushed on failure.
Status push_function(lua_State* L, std::string_view bytecode);

}  // namespace korvane::db
