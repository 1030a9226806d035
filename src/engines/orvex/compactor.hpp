// Compactor: rewrites a database into fresh files holding the same members, with no free
// space left: records packed one after the other, each column's slots from level 0 down,
// every chain in its old order. The old files are replaced only once the new ones are on
// disk and pass the checker; on any failure they stay as they were. One thread.
#pragma once

#include <cstdint>
#include <string>

#include "engines/orvex/checker.hpp"

namespace korvane::orvex {

struct CompactResult {
  uint64_t members = 0, root_members = 0, sub_databases = 0;
  uint64_t old_bytes = 0, new_bytes = 0;  // the three files together
};

// Builds the compacted copy of the database whose files are old_files into new_env under
// new_path (the same configuration otherwise). The source must pass the checker.
Status compact_into(const FileViews& old_files, const Config& config, CodeSet codes,
                    MemEnv* new_env, const std::string& new_path, CompactResult* result,
                    const Progress& progress = nullptr);

// Compacts the database at config.path on disk in place.
Status compact_database(const Config& config, CodeSet codes, CompactResult* result,
                        const Progress& progress = nullptr);

}  // namespace korvane::orvex
