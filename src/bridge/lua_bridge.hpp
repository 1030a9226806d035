// The bridge as scripts see it: Java objects and classes as userdata, Lua<->Java value
// conversion, listener objects built from Lua functions and tables, and the global `bridge`
// (bindClass, instanceof, astable). Every function here runs on the interpreter's own thread.
#pragma once

#include <lua.hpp>

#include <string>

#include "bridge/class.hpp"

namespace korvane::bridge::lua {

// Installs the metatables and the global `bridge` (run on every new interpreter).
void open(lua_State* L);

void push_value(lua_State* L, const Value& v);
void push_object(lua_State* L, const Ref& obj);
void push_class(lua_State* L, const Class* c);

// Keeps the object userdata at idx for the interpreter's life, so that a behaviour given to
// that one userdata (a metatable of its own) stays with the Java object.
void pin_object(lua_State* L, int idx);

// The object metatable's registry name; copies of it keep the field "__javaobject".
inline constexpr const char* kObjectMetaName = "korvane.object";

// The object or class at idx, or null when the value is neither.
Ref to_object(lua_State* L, int idx);
const Class* to_class(lua_State* L, int idx);

// How well the Lua value at idx fits a parameter of type t (0 exact, -1 no fit).
int lua_cost(lua_State* L, int idx, const TypeRef& t);
// Converts the Lua value at idx for a parameter of type t (after lua_cost said it fits).
Value to_java(lua_State* L, int idx, const TypeRef& t);
// Converts without a target type: strings, numbers, booleans, objects; Lua functions and
// tables become script objects that come back as themselves when read again.
Value to_java_any(lua_State* L, int idx);

// Binds a class by full name ('$' before nested names); raises a script error when absent.
const Class* bind_class(lua_State* L, const std::string& name);

// Chooses the constructor or method overload for the Lua arguments first..top, converts them
// and calls it; raises script errors for no match and for Java exceptions. Pushes the result
// (for a method without result: self, when given) and returns 1. member names the method in
// messages (nullptr for constructors).
int invoke_lua(lua_State* L, const std::vector<Method>& candidates, const Ref& self, int first,
               const char* member);

// Pushes the Lua function or table behind a script object onto the stack of the interpreter
// that made it and returns that interpreter (its main thread), when it is alive and belongs
// to the calling thread; otherwise pushes nothing and returns nullptr.
lua_State* push_script_value(const Ref& obj);

// A listener object implementing iface (nullptr: a plain script object) from the function or
// table at idx.
Ref make_proxy(lua_State* L, int idx, const Class* iface);

}  // namespace korvane::bridge::lua
