// Compiling a script's text to its bytecode without debug information: the one place where
// `korvane fmt` decides whether a text is a script and which program it is. Two texts that
// differ only in layout (indentation, blanks, comments) give the same bytes. The functions use
// only the interpreter they are given, and leave its stack as they found it.
#pragma once

#include <lua.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::cli {

// Gives the next piece of the text; an empty piece ends it. A piece stays valid until the next
// call.
using TextSource = std::function<std::string_view()>;
// Takes the next piece of the bytecode; false stops the dump.
using BytecodeSink = std::function<bool(std::string_view)>;

// Gives the whole text again, for a second reading when the first one fails.
using WholeText = std::function<std::string()>;

// Compiles the text that source gives (source text only; a first line starting with '#' and a
// UTF-8 byte order mark are skipped as for script files) under chunkname, and dumps the
// function stripped of debug information into sink. Stock Lua streams through; a text that is
// not stock Lua is read again whole through whole_text (when given) and compiled by the host's
// loader, which also takes the script dialect. On failure returns false with the compiler's
// message in *error, or an empty *error when the sink stopped the dump.
bool compile_stripped(lua_State* L, const TextSource& source, const std::string& chunkname,
                      const BytecodeSink& sink, std::string* error,
                      const WholeText& whole_text = {});

// The stripped bytecode of text, or nothing and the message in *error.
std::optional<std::string> compile_stripped(std::string_view text, const std::string& chunkname,
                                            std::string* error);

}  // namespace korvane::cli
