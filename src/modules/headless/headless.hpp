// Functions of the `headless` module defined outside its main file. A platform family that
// records what it was asked (menus, packages, pages, ...) registers its readers with
// KORVANE_HEADLESS in a file of its own; `require "headless"` gathers them all into one table.
// Registration happens during static initialisation; the list is read-only afterwards.
#pragma once

#include <lua.hpp>

#include <exception>
#include <string>
#include <vector>

#include "luax/registry.hpp"

namespace korvane::modules::headless {

struct FunctionRegistration {
  FunctionRegistration(const char* name, lua_CFunction fn);
};

const std::vector<luaL_Reg>& registered_functions();

// Runs f (UI work, a listener, a layout pass); a C++ exception it throws (a Java exception, say)
// becomes this call's Lua error, raised once the exception is gone.
template <typename F>
void run_guarded(lua_State* L, F f) {
  std::string err;
  try {
    f();
  } catch (const std::exception& e) {
    err = e.what();
  }
  if (!err.empty()) luaL_error(L, "%s", err.c_str());
}

}  // namespace korvane::modules::headless

// KORVANE_HEADLESS("menu", headless_menu): `require("headless").menu` is headless_menu.
#define KORVANE_HEADLESS(name, fn)                                                  \
  static const ::korvane::modules::headless::FunctionRegistration KORVANE_CAT( \
      korvane_headless_, __LINE__)(name, fn)
