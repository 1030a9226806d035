// Stored functions against the interpreter's own loader and dumper: what the dumper writes
// passes the bytecode check, and dumps that crash the loader are refused before it sees them.
#include "modules/db_value.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "engines/orvex/bytecode_check.hpp"
#include "engines/orvex/testing/dump_builder.hpp"

namespace korvane::db {
namespace {

using namespace orvex::testing;  // NOLINT: the dump builder

struct LuaDeleter {
  void operator()(lua_State* L) const { lua_close(L); }
};
using LuaPtr = std::unique_ptr<lua_State, LuaDeleter>;

LuaPtr new_state() {
  LuaPtr L(luaL_newstate());
  luaL_openlibs(L.get());
  return L;
}

std::string dump_top(lua_State* L, bool strip) {
  std::string out;
  lua_dump(
      L,
      [](lua_State*, const void* p, size_t n, void* ud) {
        static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
        return 0;
      },
      &out, strip);
  return out;
}

// The stock loader on bytes; its status.
int stock_load(const std::string& code) {
  LuaPtr L = new_state();
  return luaL_loadbufferx(L.get(), code.data(), code.size(), "=crafted", "b");
}

TEST(StoredFunction, EveryDumpOfTheRepositoryScriptsPassesTheCheck) {
  namespace fs = std::filesystem;
  LuaPtr L = new_state();
  size_t checked = 0;
  const fs::path repo = fs::path(__FILE__).parent_path().parent_path().parent_path();
  for (const char* dir : {"tests", "share", "examples", "bench"}) {
    fs::path root = repo / dir;
    if (!fs::is_directory(root)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      if (entry.path().extension() != ".lua") continue;
      if (luaL_loadfilex(L.get(), entry.path().c_str(), "t") != LUA_OK) {
        lua_pop(L.get(), 1);  // the dialect's own syntax: not for the stock compiler
        continue;
      }
      for (bool strip : {true, false}) {
        std::string code = dump_top(L.get(), strip);
        Status st = orvex::check_bytecode(code);
        EXPECT_TRUE(st.ok()) << entry.path() << (strip ? " stripped: " : ": ") << st.message();
        ++checked;
      }
      lua_pop(L.get(), 1);
    }
  }
  EXPECT_GT(checked, 40u);
}

TEST(StoredFunction, LoadsBackWhatWasStored) {
  LuaPtr L = new_state();
  ASSERT_EQ(luaL_dostring(L.get(), "local up = 2 return function(x) return function() "
                                   "return x * up, 'text', 1.5, nil, true end end"),
            LUA_OK);
  std::string code;
  ASSERT_TRUE(dump_function(L.get(), -1, &code));
  int top = lua_gettop(L.get());
  ASSERT_TRUE(push_function(L.get(), code).ok());
  EXPECT_EQ(lua_gettop(L.get()), top + 1);
  EXPECT_EQ(lua_type(L.get(), -1), LUA_TFUNCTION);
}

// Each crafted dump passed the check as it was before it covered these faults; the stock
// loader crashes on it (in a child process here), while push_function refuses it.
TEST(StoredFunctionDeathTest, DumpsThatCrashTheLoaderAreRefused) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Function null_constant;  // a string constant of size 0: the loader reads through null
  null_constant.constants = Section(2, k_nil() + "\4" + kNullString);
  Function stray_name;  // an upvalue name but no upvalues: written through a null array
  stray_name.upvalue_names = Section(1, kNullString);
  // The 78 bytes of an empty function's stripped dump, edited in place: no code, and the
  // bytes of the instruction and of the constant count read as one null string constant
  // (the two bytes left over at the end went unnoticed).
  LuaPtr maker = new_state();
  ASSERT_EQ(luaL_loadstring(maker.get(), "return function() end"), LUA_OK);
  lua_call(maker.get(), 0, 1);
  std::string edited = dump_top(maker.get(), true);
  ASSERT_EQ(edited.size(), 78u);
  edited.replace(46, 10, i32(0) + i32(1) + "\4" + kNullString);
  struct Case {
    const char* name;
    std::string code;
  } cases[] = {
      {"null string constant", dump(null_constant)},
      {"upvalue name without an upvalue", dump(stray_name)},
      {"empty function edited in place", edited},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(stock_load(c.code), "") << c.name << " (" << c.code.size() << " bytes)";
    LuaPtr L = new_state();
    Status st = push_function(L.get(), c.code);
    EXPECT_EQ(st.kind(), Status::Kind::kCorruption) << c.name;
    EXPECT_EQ(st.message(), "Orvex::数据损坏::函数") << c.name;
    EXPECT_EQ(lua_gettop(L.get()), 0) << c.name;
  }
}

}  // namespace
}  // namespace korvane::db
