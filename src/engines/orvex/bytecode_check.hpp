// A check of stored function bytecode (the interpreter's 5.3 dump format) before the
// interpreter's loader sees it. The loader trusts what it reads: a damaged or hostile dump can
// make it dereference a null string, write past an array, allocate for data that is not there
// or recurse without bound. The check reads every field the loader reads, in the same order
// and the same way, and refuses each of those, so that whatever passes loads without harm.
// (Running the loaded function is another matter: the interpreter does not verify code.)
// Stateless; safe to share between threads.
#pragma once

#include <cstddef>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::orvex {

// Functions nest at most this deep in a dump the interpreter itself can write.
inline constexpr size_t kMaxFunctionNesting = 200;

// Ok when code is exactly one dump for this machine's sizes (int, size_t, instruction,
// integer, number), stripped or not, that the loader reads safely and whose functions nest
// at most max_depth deep; otherwise Corruption naming the first fault.
Status check_bytecode(std::string_view code, size_t max_depth = kMaxFunctionNesting);

}  // namespace korvane::orvex
