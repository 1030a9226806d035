// Comment removal over script text, in one pass over its characters (code points). There is
// no notion of strings: every "--" opens a comment. "--[[" opens a long comment that ends
// with the next "]]" (included) or at the end of the text; any other "--" (a leveled
// "--[=[" too) opens a line comment that runs up to and including the next line feed, or to
// the end of the text. Everything else is copied as it is. Pure function; any thread.
#pragma once

#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::luacode {

// *out receives the text without its comments. Text that is not valid UTF-8 fails with
// InvalidArgument naming the byte offset (0-based) of the bad sequence; *out is then empty.
Status strip_comments(std::string_view text, std::string* out);

}  // namespace korvane::luacode
