// A structural check of stored function bytecode (the interpreter's 5.3 dump format) before
// the interpreter loads it: the interpreter's loader recurses once per nested function and
// trusts the sizes it reads, so damaged or hostile bytes could exhaust its stack. The check
// walks the dump with an explicit stack. Stateless; safe to share between threads.
#pragma once

#include <cstddef>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::orvex {

// Functions nest at most this deep in a dump the interpreter itself can write.
inline constexpr size_t kMaxFunctionNesting = 200;

// Ok when code is a complete dump for this machine's sizes (int, size_t, instruction,
// integer, number) whose functions nest at most max_depth deep.
Status check_bytecode(std::string_view code, size_t max_depth = kMaxFunctionNesting);

}  // namespace korvane::orvex
