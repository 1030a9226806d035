// The compile operations behind the `console` module and `korvane build`: a script or a layout
// file compiled to a stripped bytecode file at the input path with "c" appended. They use the
// given interpreter only to compile and dump, and leave its stack as they found it.
#pragma once

#include <lua.hpp>

#include <string>
#include <string_view>

namespace korvane::modules {

// The output path on success; otherwise the message to report.
struct BuildOutcome {
  bool ok = false;
  std::string text;
};

// Compiles the script file at path (source or bytecode) into path + "c".
BuildOutcome build_script(lua_State* L, const std::string& path);

// Compiles the layout file at path, a file holding one layout table, into path + "c"; the
// compiled chunk returns that table. Compiler messages name the file by path.
BuildOutcome build_layout(lua_State* L, const std::string& path);

// The chunk name of a layout file: its folder and file name joined by '/', or the file name
// alone when the path has a single component.
std::string layout_chunk_name(std::string_view path);

}  // namespace korvane::modules
