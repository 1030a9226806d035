// Translator of the script dialect to stock Lua 5.3 text. The dialect is Lua 5.3 plus:
// names holding UTF-8 characters, `!` `&&` `||` `!=` for `not` `and` `or` `~=`, `continue`
// in loops, `switch EXPR case V1, V2 ... default ... end` and `lambda NAMES : EXPR`.
// The output keeps every token on its line, so a message about line N of the output is
// about line N of the script. Every name holding UTF-8 is written mangled (mangle.hpp);
// the output is meant for a loader that turns those names back in the compiled chunk, which
// then reads globals, fields and methods under their exact UTF-8 keys.
// Pure functions; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engines/status.hpp"

namespace korvane::dialect {

struct Translation {
  Status status;           // on refusal: "CHUNK:LINE: message" in the interpreter's form
  std::string text;        // the stock Lua text (when status is ok)
  bool dialect = false;    // a dialect construct was met (up to the error, on refusal)
  std::vector<std::string> names;  // the UTF-8 names, in the order of their mangled numbers
  std::string prefix;              // of the mangled names (mangling_prefix of the text)
};

// Translates text; chunk is how messages name the chunk (see chunk_display).
Translation translate(std::string_view text, std::string_view chunk);

// How the interpreter shows a chunk name in messages: "=name" as name, "@path" as path
// (shortened at the front), anything else as [string "first line..."].
std::string chunk_display(std::string_view chunkname);

}  // namespace korvane::dialect
