// Reading zip archives from disk: unpacking a whole archive into a folder and reading one
// entry. Stateless functions; safe to call from any thread.
#pragma once

#include <string>

#include "engines/status.hpp"

namespace korvane::zip {

// Unpacks every entry of the archive at zip_path under target (made when missing). An entry
// whose name would land outside target (absolute, or with a ".." component) is refused with
// InvalidArgument and nothing after it is written.
Status extract(const std::string& zip_path, const std::string& target);

// The bytes of the first entry, in archive order, whose full name equals name; *found says
// whether there was one. NotFound/IoError/Corruption when the archive cannot be read.
Status read_entry(const std::string& zip_path, const std::string& name, std::string* out, bool* found);

}  // namespace korvane::zip
