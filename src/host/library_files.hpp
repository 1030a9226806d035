// Where the host finds the library's script files (project templates, the built-in pages,
// auto-load module folders): under the shipped share folder, else the repository root.
#pragma once

#include <string>
#include <vector>

namespace korvane::host {

// The share folder: share/korvane beside the folder of the running program (an installed
// PREFIX/bin/korvane finds PREFIX/share/korvane), else the one of the source tree it was
// built from.
std::string share_dir();

// The folder of the running program ("" when it cannot be told).
std::string program_dir();

// The folders searched, in order: the share folder, then (in a build of the source tree)
// the repository root.
std::vector<std::string> library_roots();

// The path of the library file at relative (e.g. "templates/basic/main.lua"), or "" when
// neither folder has it.
std::string library_file(const std::string& relative);

// package.path templates that load an auto-load module by its folder name: each root's
// modules/<name>/_autoload (the entry file), and modules/?.lua for the files the entry
// imports ("chinese_module.module"). The script folder comes first: a project may bring
// its own auto-load modules.
std::string autoload_search_path(const std::string& script_dir);

}  // namespace korvane::host
