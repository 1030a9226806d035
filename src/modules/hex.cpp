// Module `hex` (also the global `hex`): hexadecimal text over byte strings.
//   hex.dump(bytes [, delim [, start [, end]]]) -> start .. "41" delim "42" ... .. end
//   hex.smart_dump(bytes)  -> bytes with each run of control characters as "<0D0A>"
//   hex.pack(text)         -> bytes; white space ignored; raises on odd length or a non-digit
//   hex.smart_pack(text)   -> text with each "<digits>" frame turned back into bytes
// Errors are raised with the position of the calling script line.
#include <string>

#include "engines/codec/hex.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace {

using korvane::Status;
namespace codec = korvane::codec;
namespace luax = korvane::luax;

std::string_view opt_view(lua_State* L, int arg) {
  size_t len = 0;
  const char* s = luaL_optlstring(L, arg, "", &len);
  return std::string_view(s, len);
}

int hex_dump(lua_State* L) {
  std::string_view in = luax::check_view(L, 1);
  std::string_view delim = opt_view(L, 2);
  std::string_view start = opt_view(L, 3);
  std::string_view end = opt_view(L, 4);
  std::string out;
  out.reserve(start.size() + 2 * in.size() + in.size() * delim.size() + end.size());
  out.append(start);
  codec::hex_dump(in, delim, &out);
  out.append(end);
  luax::push(L, out);
  return 1;
}

int hex_smart_dump(lua_State* L) {
  std::string_view in = luax::check_view(L, 1);
  luax::push(L, codec::hex_smart_dump(in));
  return 1;
}

// Runs one of the packing operations and pushes its result, or raises its error.
int push_packed(lua_State* L, Status (*pack)(std::string_view, std::string*)) {
  std::string_view in = luax::check_view(L, 1);
  Status st;
  {
    std::string out;
    st = pack(in, &out);
    if (st.ok()) luax::push(L, out);
  }
  if (!st.ok()) luax::raise_at_caller(L, st);
  return 1;
}

int hex_pack(lua_State* L) { return push_packed(L, codec::hex_pack); }
int hex_smart_pack(lua_State* L) { return push_packed(L, codec::hex_smart_pack); }

const luaL_Reg kHexFuncs[] = {
    {"dump", hex_dump},
    {"smart_dump", hex_smart_dump},
    {"pack", hex_pack},
    {"smart_pack", hex_smart_pack},
    {nullptr, nullptr},
};

int luaopen_hex(lua_State* L) {
  luaL_newlib(L, kHexFuncs);
  lua_pushvalue(L, -1);
  lua_setglobal(L, "hex");  /* hex = module table */
  return 1;
}

}  // namespace

KORVANE_MODULE("hex", luaopen_hex);
