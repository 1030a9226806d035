/*
 * Checks both directions with tables of cases, on a Lua state made fresh for each test. Encoding
 * cases evaluate a Lua expression and compare the JSON text; decoding cases turn the result into a
 * string through a Lua function, so that number subtypes and absent fields become visible. That
 * function must be defined before the first decode that succeeds.
 */
#include "luax/json.hpp"

#include <gtest/gtest.h>

namespace korvane::luax {
namespace {

class JsonTest : public ::testing::Test {
 protected:
  JsonTest() : L(luaL_newstate()) { luaL_openlibs(L); }
  ~JsonTest() override { lua_close(L); }

  // The JSON text of the value the Lua expression gives, or "error: MESSAGE".
  std::string encoded(const std::string& expr) {
    EXPECT_EQ(luaL_dostring(L, ("return " + expr).c_str()), LUA_OK) << expr;
    std::string out;
    Status st = encode_json(L, -1, &out);
    // Drops the expression's result, so the next case starts on an empty stack.
    lua_settop(L, 0);
    return st.ok() ? out : "error: " + st.message();
  }

  // The decoded text, shown by the Lua function show (defined below), or "error: MESSAGE".
  std::string decoded(const std::string& text) {
    Status st = decode_json(L, text);
    if (!st.ok()) return "error: " + st.message();
    lua_getglobal(L, "show");
    // lua_pcall needs the function below its argument, but the decoded value was pushed first.
    lua_insert(L, -2);
    EXPECT_EQ(lua_pcall(L, 1, 1, 0), LUA_OK);
    std::string r = lua_tostring(L, -1);
    lua_settop(L, 0);
    return r;
  }

  lua_State* L;
};

TEST_F(JsonTest, tables_with_keys_one_to_n_are_arrays_others_objects) {
  struct Case {
    const char* lua;
    const char* json;
  } cases[] = {
      {"{1, 2, 3}", "[1,2,3]"},
      {"{}", "{}"},
      {"{[1] = 'a', [3] = 'c'}", R"({"1":"a","3":"c"})"},
      {"{1, 2, x = 3}", R"({"1":1,"2":2,"x":3})"},
      {"{[0] = 'z'}", R"({"0":"z"})"},
      {"{[1.5] = true}", R"({"1.5":true})"},
      {"{a = {b = {1, {c = false}}}}", R"({"a":{"b":[1,{"c":false}]}})"},
      {"{n = 3, f = 0.25, neg = -7, big = math.maxinteger}",
       R"({"big":9223372036854775807,"f":0.25,"n":3,"neg":-7})"},
      {"'text'", R"("text")"},
      {"nil", "null"},
      {"{s = '上\\n\"'}", R"({"s":"上\n\""})"},
      {"{f = print}", "error: cannot encode a function value"},
      {"{x = 0/0}", "error: cannot encode the number "},
      {"{x = 1/0}", "error: cannot encode the number inf"},
      {"{[{}] = 1}", "error: cannot encode a table key of type table"},
      {"{s = '\\xff'}", "error: cannot encode as JSON: "},
  };
  for (const Case& c : cases) {
    std::string got = encoded(c.lua);
    std::string want = c.json;
    // Errors are compared by prefix, because the rest can vary: the text of 0/0 depends on the
    // platform, and the UTF-8 message ends in the library's own words.
    if (want.rfind("error: ", 0) == 0)
      EXPECT_EQ(got.substr(0, want.size()), want) << c.lua << " -> " << got;
    else
      EXPECT_EQ(got, want) << c.lua;
  }
}

TEST_F(JsonTest, decoding_keeps_integers_and_turns_null_into_nil) {
  // show gives a number as its subtype alone and other scalars as type:value. Keys are sorted as
  // text because pairs has no fixed order; tonumber then turns "1" back into 1 for the lookup.
  ASSERT_EQ(luaL_dostring(L, R"(
    function show(v)
      if type(v) ~= "table" then return math.type(v) or type(v) .. ":" .. tostring(v) end
      local keys = {}
      for k in pairs(v) do keys[#keys + 1] = tostring(k) end
      table.sort(keys)
      local parts = {}
      for _, k in ipairs(keys) do
        parts[#parts + 1] = k .. "=" .. show(v[tonumber(k) or k])
      end
      return "{" .. table.concat(parts, ",") .. "}"
    end)"), LUA_OK);
  struct Case {
    const char* json;
    const char* shown;
  } cases[] = {
      {"7", "integer"},
      {"7.0", "float"},
      {"-9223372036854775808", "integer"},
      {"18446744073709551615", "float"},
      {"null", "nil:nil"},
      {R"([1, null, 3])", "{1=integer,3=integer}"},
      {R"({"a": null, "b": "x"})", "{b=string:x}"},
      {R"({"n": {"m": [true]}})", "{n={m={1=boolean:true}}}"},
      {"[1,", "error: invalid JSON text"},
      {"", "error: invalid JSON text"},
      {"{} extra", "error: invalid JSON text"},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.json), c.shown) << c.json;
  // The brackets balance, so only the depth of 300, above the limit of 200, can make this fail.
  EXPECT_EQ(decoded(std::string(300, '[') + std::string(300, ']')), "error: JSON text nested too deep");
  // decoded does not clear the stack on failure, so this shows that the failed decodes pushed
  // nothing.
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
}  // namespace korvane::luax
