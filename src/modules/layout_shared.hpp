// Pieces both layout engines use: calls through the bridge by method name, a group's
// own LayoutParams, the shared view-id table, the .aly module searcher and the
// bound on nesting.
#pragma once

#include "luax/luax.hpp"

namespace korvane::modules {

// Counts one level of nesting in depth for as long as it lives; past max it raises message,
// so a layout nested without end ends in an error instead of overflowing the C stack.
class NestingGuard {
 public:
  NestingGuard(lua_State* L, int& depth, int max, const char* message) : depth_(depth) {
    if (depth_ >= max) luax::raise_message(L, message);
    ++depth_;
  }
  ~NestingGuard() { --depth_; }
  NestingGuard(const NestingGuard&) = delete;
  NestingGuard& operator=(const NestingGuard&) = delete;

 private:
  int& depth_;
};

// Calls method name of the value at obj with the nargs values on top of the stack and
// replaces them by the one result.
void layout_call_method(lua_State* L, int obj, const char* name, int nargs);
// Replaces the width and height on top of the stack by ViewGroup.LayoutParams(width, height),
// made the group's own kind of LayoutParams when group (the index of its class) is not 0.
void layout_new_params(lua_State* L, int group);
// Pushes the number the string at idx reads as, as tonumber does (the whole string, embedded
// zeros included); false and nothing pushed when it reads as no number.
bool layout_push_string_number(lua_State* L, int idx);
// Creates bridge.ids (the view-id table with its counter) unless it exists.
void layout_ensure_ids(lua_State* L);
// Pushes bridge.ids.
void layout_push_ids(lua_State* L);
// The .aly module searcher.
int layout_aly_searcher(lua_State* L);

}  // namespace korvane::modules
