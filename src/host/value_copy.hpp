// CopiedValues: Lua values copied out of one interpreter so that another, on another thread,
// can receive them. Tables are copied deeply (shared subtables and cycles stay shared, without
// metatables), functions travel as bytecode with their debug information (so errors name their
// file and line) but without upvalues: once loaded, the upvalue _ENV becomes the receiving
// interpreter's globals and every other upvalue is nil. Bridge objects and classes go by
// reference. Immutable once built; push from one thread at a time.
#pragma once

#include <lua.hpp>

#include <string>
#include <vector>

#include "bridge/value.hpp"

namespace korvane::bridge {
class Class;
}

namespace korvane::host {

class CopiedValues {
 public:
  // Appends copies of the n values from idx on; raises a Lua error for a value that cannot
  // cross interpreters (a C function, a coroutine, a foreign userdata).
  void capture(lua_State* L, int idx, int n = 1);
  // Appends a Java value. A script object (a Lua function or table handed to Java) is copied
  // from its own interpreter when that one runs on the calling thread; otherwise it is shared.
  void capture_java(const bridge::Value& v);
  // Appends stripped bytecode or source text as a plain string.
  void add_string(std::string s);

  // Pushes every value; returns how many. Raises a Lua error when a function does not load.
  int push_all(lua_State* L) const;
  // Pushes value i.
  void push(lua_State* L, size_t i) const;

  size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }
  // Value i as a Java value when it is one of null, boolean, number, string or object.
  bool is_function(size_t i) const;
  bool is_string(size_t i) const;
  const std::string& string_at(size_t i) const;
  // For a function value i: how many of its upvalues do not cross (all but an _ENV holding
  // the sender's globals), and where it was defined ("main.lua:12"). 0 and "" otherwise.
  int lost_upvalues(size_t i) const;
  std::string defined_at(size_t i) const;

 private:
  struct Node {
    enum class Kind { kNil, kBoolean, kInteger, kNumber, kString, kFunction, kTable, kObject, kClass };
    Kind kind = Kind::kNil;
    bool b = false;
    lua_Integer i = 0;
    lua_Number n = 0;
    size_t index = 0;          // kString, kFunction: into strings_; kTable: into tables_
    size_t function = 0;       // kFunction: into functions_
    bridge::Ref obj;
    const bridge::Class* cls = nullptr;
  };
  struct Table {
    std::vector<std::pair<Node, Node>> entries;
  };
  struct Function {
    int upvalues = 0;     // how many the function has
    int env = 0;          // the upvalue _ENV (1-based), 0 when there is none
    int lost = 0;         // upvalues other than an _ENV holding the globals
    std::string where;    // short source and line defined
  };
  class Capturer;
  class Pusher;

  std::vector<Node> values_;
  std::vector<Table> tables_;
  std::vector<Function> functions_;
  std::vector<std::string> strings_;
};

// Bytecode of the Lua function at idx, debug information kept (string.dump(f)); raises for C
// functions.
std::string dump_function(lua_State* L, int idx);


}  // namespace korvane::host
