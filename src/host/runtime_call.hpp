// Shared steps of the runtime thread, task and timer: loading what they run into their own
// interpreter, running C++ steps under Lua protection, and the callback of a task (a function
// of the interpreter that started it, run there by that interpreter's home).
#pragma once

#include <lua.hpp>

#include <functional>
#include <memory>
#include <string>

#include "bridge/value.hpp"
#include "engines/status.hpp"
#include "host/value_copy.hpp"
#include "host/worker.hpp"

namespace korvane::host {

// Pushes the chunk to run for src (one copied value): a function, a script file (a string
// starting with '/'), else source text or bytecode. Raises the load error.
void push_source(lua_State* L, const CopiedValues& src);

// Runs f in protected mode on a stack holding the top nargs values of L (popped from L);
// what f leaves on its stack is pushed onto L on success. Lua errors and C++ exceptions
// come back as the status.
Status run_protected(lua_State* L, int nargs, const std::function<void(lua_State*)>& f);

// Calls the function below nargs arguments with a traceback handler (Interpreter::pcall's
// rules) and captures its results; on failure reports the error under where.
bool call_and_capture(lua_State* L, int nargs, CopiedValues* results, const std::string& where);

// A script function to call back later in its own interpreter. Empty when no function.
struct Callback {
  std::shared_ptr<Home> home;
  bridge::Ref fn;  // the script object holding the function
  bool empty() const { return !fn; }
};

// The callback for a script object of a Lua function of an interpreter of this thread (null
// gives an empty one). Throws Java exceptions for anything else or when that interpreter
// has no home to call back on.
Callback make_callback(const bridge::Value& v);

// Posts the call fn(values...) to the callback's home; hold is released once it has run or
// been dropped. Errors are reported under where.
void deliver(Callback cb, std::shared_ptr<const CopiedValues> values, Hold hold, std::string where);

}  // namespace korvane::host
