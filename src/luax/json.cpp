/*
 * Converts in both directions through a nlohmann::json tree. Encoding builds the whole tree from
 * the Lua value and then dumps it; failures are thrown as EncodeError and become a Status at the
 * entry point. Decoding parses the complete text first and touches the Lua stack only once that
 * has succeeded. Both recursions keep the stack balanced, encode leaving it as it was and push
 * adding exactly one value, so the relative indexes around the recursive calls stay right.
 */
#include "luax/json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>

#include "luax/luax.hpp"

namespace korvane::luax {
namespace {

using json = nlohmann::json;

constexpr int kMaxDepth = 200;

struct EncodeError {
  std::string message;
};

std::string key_text(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) return std::string(to_view(L, idx));
  if (lua_type(L, idx) == LUA_TNUMBER) {
    lua_pushvalue(L, idx);
    std::string s(to_view(L, -1));  // a copy converts, the key stays a number
    lua_pop(L, 1);
    return s;
  }
  if (lua_type(L, idx) == LUA_TBOOLEAN) return lua_toboolean(L, idx) ? "true" : "false";
  throw EncodeError{std::string("cannot encode a table key of type ") + luaL_typename(L, idx)};
}

// The n of a table whose keys are exactly 1..n, else 0.
lua_Integer array_length(lua_State* L, int idx) {
  // Keys are distinct, so integers from 1 up fill 1..n exactly when their count equals the
  // largest: keys 1 and 3 give count 2 and max 3, hence 0. An empty table gives 0 too and so
  // becomes an object.
  lua_Integer count = 0, max = 0;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    lua_pop(L, 1);
    if (!lua_isinteger(L, -1) || lua_tointeger(L, -1) < 1) {
      lua_pop(L, 1);
      return 0;
    }
    ++count;
    if (lua_tointeger(L, -1) > max) max = lua_tointeger(L, -1);
  }
  return count == max ? max : 0;
}

json encode(lua_State* L, int idx, int depth) {
  // The pushes below would shift a relative index, so it is made absolute first.
  idx = lua_absindex(L, idx);
  switch (lua_type(L, idx)) {
    case LUA_TNIL:
      return nullptr;
    case LUA_TBOOLEAN:
      return static_cast<bool>(lua_toboolean(L, idx));
    case LUA_TNUMBER: {
      if (lua_isinteger(L, idx)) return static_cast<int64_t>(lua_tointeger(L, idx));
      double d = lua_tonumber(L, idx);
      if (!std::isfinite(d)) throw EncodeError{"cannot encode the number " + std::string(to_view(L, idx))};
      return d;
    }
    case LUA_TSTRING:
      return std::string(to_view(L, idx));
    case LUA_TTABLE: {
      // The root has depth 0, so 200 nested tables pass and the next one throws; this is also what
      // ends a cycle.
      if (depth >= kMaxDepth) throw EncodeError{"cannot encode a table nested this deep (a cycle?)"};
      luaL_checkstack(L, 4, "encoding JSON");
      if (lua_Integer n = array_length(L, idx)) {
        json arr = json::array();
        for (lua_Integer i = 1; i <= n; ++i) {
          lua_rawgeti(L, idx, i);
          arr.push_back(encode(L, -1, depth + 1));
          lua_pop(L, 1);
        }
        return arr;
      }
      json obj = json::object();
      lua_pushnil(L);
      while (lua_next(L, idx) != 0) {
        // The keys 1 and "1" share the member "1", so the one visited later wins.
        obj[key_text(L, -2)] = encode(L, -1, depth + 1);
        lua_pop(L, 1);
      }
      return obj;
    }
    default:
      throw EncodeError{std::string("cannot encode a ") + luaL_typename(L, idx) + " value"};
  }
}

void push(lua_State* L, const json& j) {
  luaL_checkstack(L, 4, "decoding JSON");
  switch (j.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
      lua_pushnil(L);
      break;
    case json::value_t::boolean:
      lua_pushboolean(L, j.get<bool>());
      break;
    case json::value_t::number_integer:
      lua_pushinteger(L, j.get<int64_t>());
      break;
    // The parser gives non-negative integers this type, so 7 arrives here; 18446744073709551615
    // exceeds INT64_MAX and becomes a float instead of wrapping to a negative integer.
    case json::value_t::number_unsigned: {
      uint64_t u = j.get<uint64_t>();
      if (u <= static_cast<uint64_t>(INT64_MAX)) lua_pushinteger(L, static_cast<lua_Integer>(u));
      else lua_pushnumber(L, static_cast<double>(u));
      break;
    }
    case json::value_t::number_float:
      lua_pushnumber(L, j.get<double>());
      break;
    case json::value_t::string: {
      const auto& s = j.get_ref<const std::string&>();
      lua_pushlstring(L, s.data(), s.size());
      break;
    }
    case json::value_t::array: {
      lua_createtable(L, static_cast<int>(j.size()), 0);
      lua_Integer i = 1;
      for (const json& e : j) {
        push(L, e);
        // The index advances past a nil too, so [1,null,3] fills positions 1 and 3.
        lua_rawseti(L, -2, i++);
      }
      break;
    }
    case json::value_t::object: {
      lua_createtable(L, 0, static_cast<int>(j.size()));
      for (auto it = j.begin(); it != j.end(); ++it) {
        lua_pushlstring(L, it.key().data(), it.key().size());
        push(L, it.value());
        lua_rawset(L, -3);
      }
      break;
    }
    case json::value_t::binary:
      lua_pushnil(L);
      break;
  }
}

}  // namespace

Status encode_json(lua_State* L, int idx, std::string* out) {
  // A throw from deep inside encode leaves keys and half-visited tables on the stack; the guard
  // drops them.
  StackGuard guard(L);
  try {
    *out = encode(L, idx, 0).dump();
  } catch (const EncodeError& e) {
    return Status::InvalidArgument(e.message);
  } catch (const json::exception& e) {
    // dump throws for a string that is not valid UTF-8, which encode itself does not check.
    return Status::InvalidArgument(std::string("cannot encode as JSON: ") + e.what());
  }
  return Status::Ok();
}

Status decode_json(lua_State* L, std::string_view text) {
  // Thrown right through the parser, since returning false from the callback would only discard
  // the value and parse on.
  struct TooDeep {};
  json j;
  try {
    // Values nest at most kMaxDepth deep, so that making the tables cannot exhaust the stack.
    j = json::parse(text.begin(), text.end(), [](int depth, json::parse_event_t, json&) {
      if (depth > kMaxDepth) throw TooDeep{};
      return true;
    }, false);
  } catch (const TooDeep&) {
    return Status::InvalidArgument("JSON text nested too deep");
  }
  // With the parser's exceptions turned off, a syntax error comes back as a discarded value.
  if (j.is_discarded()) return Status::InvalidArgument("invalid JSON text");
  push(L, j);
  return Status::Ok();
}

}  // namespace korvane::luax
