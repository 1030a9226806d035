// The mangling of names holding bytes beyond ASCII: a translation writes each such name as
// an ASCII prefix followed by a decimal number, the name's place in the translation's name
// list ("名字" may become "__u8_0"). The prefix is "__u8_", or "__u8x_", "__u8xx_" ... when
// the text holds the shorter one anywhere, so no name or string of the script starts with
// it. With the prefix and the list the host turns every mangled name back. Names that the
// translation makes up for itself share the prefix but continue with a letter ("__u8_sw1",
// "__u8_next2"), so they are never taken for one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane::dialect {

// The prefix for mangled names in text: the first of "__u8_", "__u8x_", ... absent from it.
std::string mangling_prefix(std::string_view text);

// Appends the mangled name of entry index of a name list.
void append_mangled(std::string* out, std::string_view prefix, size_t index);

// The list index that word (a whole identifier) stands for, or -1 when it is no mangled name.
long mangled_index(std::string_view word, std::string_view prefix);

// text with every mangled name that stands as a word of its own and has an entry in names
// replaced by that entry.
std::string demangle_text(std::string_view text, std::string_view prefix,
                          const std::vector<std::string>& names);

}  // namespace korvane::dialect
