// What the import fixer reads of a project: starting at a script, each file's short names
// (the name tokens that do not follow a dot), files followed through their quoted imports
// (import "a.b" resolved beside the script as a/b.lua, then a/b.aly) depth-first, so a file's
// imported modules come before the file itself. Each file is read and lexed once. Not
// synchronised; the caller owns everything passed in.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engines/status.hpp"

namespace korvane::editor {

// The search templates for modules beside script: for /p/main.lua "/p/?.lua;/p/?.aly".
// A path that does not end in .lua searches the folder it names a file in.
std::vector<std::string> module_templates(const std::string& script);

// The module names of the quoted imports in text, in order: `import "name"` with exactly one
// space and a name of ASCII letters, digits and dots.
std::vector<std::string> quoted_imports(std::string_view text);

// The distinct short names of text in the order of their first use.
std::vector<std::string> short_names(std::string_view text);

// The short name a class is found by in a script: the text after the last '.' or '$' of its
// text form or name ("class android.view.View$OnClickListener": OnClickListener), "" when
// there is no separator.
std::string class_key(std::string_view text_form);

// Scans script and what it imports. seen holds the paths scanned (a path found there is not
// scanned again) and may hold other texts of the caller; on_file gets each scanned file's
// short names, in discovery order. A script that cannot be read is an error; a module that
// cannot be read is skipped like one that does not exist. With script_text the script's own
// text is that (an editor's unsaved buffer) instead of the file's.
Status scan_project(const std::string& script, std::unordered_set<std::string>& seen,
                    const std::function<void(const std::vector<std::string>& names)>& on_file,
                    const std::string* script_text = nullptr);

}  // namespace korvane::editor
