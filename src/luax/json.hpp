// JSON text to Lua values and back, over nlohmann-json. Encoding: a table whose keys are
// exactly 1..n (n >= 1) is an array, any other table an object (keys as text); integers stay
// integers. Decoding: null gives nil (an array keeps its length in the positions after it),
// integers that fit 64 bits stay integers. Functions run on the interpreter's own thread.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::luax {

// The JSON text of the value at idx in *out; fails with a message naming what cannot be
// encoded (functions, userdata, non-finite numbers, invalid UTF-8, nesting too deep).
Status encode_json(lua_State* L, int idx, std::string* out);

// Pushes the value of the JSON text, or pushes nothing and fails with the parser's message.
Status decode_json(lua_State* L, std::string_view text);

}  // namespace korvane::luax
