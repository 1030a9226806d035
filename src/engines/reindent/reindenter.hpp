// Re-indenting of script text by block depth: every line is stripped of its surrounding blanks
// and prefixed with the running depth in spaces; a line's weight (openers minus closers, times
// four) moves the depth for the lines after it. Stateless functions; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::reindent {

// Spaces per open block or brace.
inline constexpr int kIndentUnit = 4;

// The weight of one line (no CR or LF inside): kIndentUnit times the number of openers
// (function, then, do, repeat, '{') minus closers (elseif, end, until, '}'), counted after
// removing the double-quoted and then the single-quoted stretches. Keywords count as whole
// words, where only ASCII letters and digits join a word.
int64_t line_weight(std::string_view line);

// Re-indents text into *out (replacing its content; text must not lie inside *out). Line
// endings (LF, CR, CR LF) are kept as they are; empty lines stay empty. Fails only when the
// result does not fit in memory.
Status reindent(std::string_view text, std::string* out);

}  // namespace korvane::reindent
