// The reversible mangling of names holding bytes beyond ASCII: a local, parameter or label
// named `名字` becomes the ASCII identifier "__u8_" followed by the lower-case hex of its
// bytes ("__u8_e5908de5ad97"). Names that the translation makes up for itself share the
// prefix but hold a character that is no hex digit ("__u8_sw1"), so they never demangle.
#pragma once

#include <string>
#include <string_view>

namespace korvane::dialect {

inline constexpr std::string_view kMangledPrefix = "__u8_";

std::string mangle_name(std::string_view name);

// The name as written when mangled is a mangled name (even-length hex that holds at least
// one byte beyond ASCII); otherwise false.
bool demangle_name(std::string_view mangled, std::string* name);

// text with every mangled name that stands as a word of its own turned back.
std::string demangle_text(std::string_view text);

// Whether text holds a mangled name (a quick test before demangle_text).
bool has_mangled_name(std::string_view text);

}  // namespace korvane::dialect
