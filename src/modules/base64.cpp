// Module `base64` (also the global `base64`): Base64 in the URL-safe alphabet.
//   base64.encode(bytes) -> text, '=' padded, no line breaks
//   base64.decode(text)  -> bytes; padding optional; raises, at the caller's line, on a group
//                           whose first or second character is missing
#include <string>

#include "engines/codec/base64.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace {

using korvane::Status;
namespace codec = korvane::codec;
namespace luax = korvane::luax;

// Raises st's message with the position of the calling script line in front.
int base64_encode(lua_State* L) {
  std::string_view in = luax::check_view(L, 1);
  luaL_Buffer b;
  char* out = luaL_buffinitsize(L, &b, codec::base64_encoded_size(in.size()));
  codec::base64_encode(in, out);
  luaL_pushresultsize(&b, codec::base64_encoded_size(in.size()));
  return 1;
}

int base64_decode(lua_State* L) {
  std::string_view in = luax::check_view(L, 1);
  Status st;
  {
    std::string out;
    st = codec::base64_decode(in, &out);
    if (st.ok()) luax::push(L, out);
  }
  if (!st.ok()) luax::raise_at_caller(L, st);
  return 1;
}

const luaL_Reg kBase64Funcs[] = {
    {"encode", base64_encode},
    {"decode", base64_decode},
    {nullptr, nullptr},
};

int luaopen_base64(lua_State* L) {
  luaL_newlib(L, kBase64Funcs);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "base64");  /* base64 = module table */
  return 1;
}

}  // namespace

KORVANE_MODULE("base64", luaopen_base64);
