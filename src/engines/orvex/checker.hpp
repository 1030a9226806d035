// Checker: reads a database's three files and reports every fault it finds in them, without
// writing: the header, every map slot and the record it points to, the column runs, every
// free-space entry, overlaps between records and free ranges, and with iteration on every
// chain (the root's and each sub-database's). Also gathers the figures `korvane db info`
// shows. Plain functions over a MemEnv holding the files; one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engines/orvex/database.hpp"
#include "engines/orvex/file.hpp"

namespace korvane::orvex {

// Which value codes the records were written with: the base codes, or the compact codes of
// the type extension. The stream code 80 is recognised under both.
enum class CodeSet { kBase, kCompact };

// The code under which sub-databases are stored.
uint8_t sub_db_code(CodeSet codes);

// Payload size of the record whose code byte was just read through db (cursor after it).
Status measure_payload(Database& db, CodeSet codes, uint8_t code, uint64_t* size);

struct Fault {
  std::string file;  // "main", "map" or "gc"
  uint64_t offset = 0;
  std::string what;
};

struct Report {
  std::vector<Fault> faults;
  uint64_t faults_total = 0;  // faults beyond the kept ones are only counted
  uint8_t version = 0;
  uint64_t root_start = 0, root_last = 0;
  uint64_t main_size = 0, map_size = 0, gc_size = 0;
  uint64_t slots = 0;          // occupied slots: every member of every database
  uint64_t root_members = 0;   // on the root chain (iteration on), else members without prefix
  uint64_t sub_databases = 0;
  uint64_t levels = 0;         // deepest level in use + 1
  uint64_t record_bytes = 0;   // bytes of the main file held by live records
  uint64_t free_entries = 0, empty_entries = 0, free_bytes = 0;
  bool sound() const { return faults_total == 0; }
};

using Progress = std::function<void(uint64_t done, uint64_t total)>;

// Copies path, path.map and path.gc from disk into env under the same names.
Status load_database_files(const std::string& path, MemEnv* env);

// Checks the database config.path in env. Returns an error only when the files cannot be
// read at all; damage is reported in *report.
Status check_database(MemEnv* env, const Config& config, CodeSet codes, Report* report,
                      const Progress& progress = nullptr);

}  // namespace korvane::orvex
