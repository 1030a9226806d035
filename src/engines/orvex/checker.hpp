// Checker: reads a database's three files and reports every fault it finds in them, without
// writing: the header, every map slot and the record it points to, the column runs, every
// free-space entry, overlaps between records and free ranges, and with iteration on every
// chain (the root's and each sub-database's). Also gathers the figures `korvane db info`
// shows. Plain functions over a MemEnv holding the files; one thread.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engines/orvex/database.hpp"
#include "engines/orvex/file.hpp"

namespace korvane::orvex {

// Which value codes the records were written with: the base codes, or the compact codes of
// the type extension. The stream code 80 is recognised under both.
enum class CodeSet { kBase, kCompact };

// An unsigned field of width bytes in layout's order; a plain load when that is the machine's.
inline uint64_t load_uint(const Layout& layout, const char* p, int width) {
  if (layout.big_endian() || std::endian::native != std::endian::little) {
    return layout.get_uint(p, width);
  }
  if (width == 4) {  // the usual widths as fixed-size loads
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  uint64_t v = 0;
  if (width == 8) std::memcpy(&v, p, 8);
  else std::memcpy(&v, p, size_t(width));
  return v;
}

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

// The bytes of a database's three files, read-only.
struct FileViews {
  std::string_view main, map, gc;
};

// The three files of the database at path mapped into memory, read-only, until destroyed.
class MappedFiles {
 public:
  MappedFiles() = default;
  ~MappedFiles();
  MappedFiles(const MappedFiles&) = delete;
  MappedFiles& operator=(const MappedFiles&) = delete;
  Status open(const std::string& path);
  FileViews views() const;

 private:
  void* data_[3] = {};
  size_t size_[3] = {};
};

// Where a record ends, read from its bytes: key, code and payload size.
struct RecordView {
  std::string_view key;
  uint8_t code = 0;
  uint64_t payload_start = 0, payload_size = 0;
};

// Reads records from a main file's bytes. The base codes and streams are measured here; the
// compact codes through the engine, over a copy of the bytes made at the first such record.
class RecordReader {
 public:
  RecordReader(std::string_view main, const Config& config, CodeSet codes);
  ~RecordReader();
  // The record at addr; on damage a Corruption naming what and where.
  Status read(uint64_t addr, RecordView* out);

 private:
  Status measure_compact(uint64_t addr, uint64_t key_size, uint64_t* size);
  std::string_view main_;
  Config config_;
  CodeSet codes_;
  Layout layout_;
  std::unique_ptr<MemEnv> env_;
  std::unique_ptr<Database> db_;
};

// Checks the files. Returns an error only for a bad configuration; damage is reported in
// *report.
Status check_files(const FileViews& files, const Config& config, CodeSet codes, Report* report,
                   const Progress& progress = nullptr);

// Copies path, path.map and path.gc from disk into env under the same names.
Status load_database_files(const std::string& path, MemEnv* env);

// Checks the database config.path in env (the three files must be there).
Status check_database(MemEnv* env, const Config& config, CodeSet codes, Report* report,
                      const Progress& progress = nullptr);

}  // namespace korvane::orvex
