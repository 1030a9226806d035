// BufferedFile: one database file with its buffering. Unbuffered (the default), every write
// is a system call; reads inside the known size come from a read-only shared mapping of the
// file when mapping is allowed (the file's own page cache, so other openers' writes show at
// once), the others are system calls, except reads served from the read-ahead window that the
// last record probe filled (dropped with drop_window, patched by writes). Buffered, a page cache of
// at most buffer_size bytes holds the file's pages; dirty pages reach the file on eviction,
// flush and close. Owns its File; used by one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/orvex/file.hpp"

namespace korvane::orvex {

class BufferedFile {
 public:
  explicit BufferedFile(std::unique_ptr<File> file);
  ~BufferedFile();
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;

  // Reads the file's size; call once after construction.
  Status load_size();
  // Unbuffered, reads the file's size again (another opener of the path may have grown or
  // shrunk it); buffered, the file belongs to this object and nothing is read.
  Status refresh_size();
  // Writes out dirty pages, then buffers with at most bytes bytes (0 or less: unbuffered).
  Status set_buffer(int64_t bytes);
  // Unbuffered, lets reads inside the known size go through a mapping of the file. The
  // caller keeps the known size current (refresh_size) wherever another opener may have cut
  // the file shorter: a mapped page past the file's end faults.
  void allow_mapping();
  bool mapped() const { return mapping_ != nullptr && !buffered(); }

  // Reads up to n bytes at off (short only at the end of the file). Unbuffered, a read that
  // misses the window reads n + ahead bytes and keeps them as the new window.
  Status read(uint64_t off, char* dst, size_t n, size_t* got, size_t ahead = 0);
  Status write(uint64_t off, const char* src, size_t n);
  uint64_t size() const { return size_; }
  Status truncate(uint64_t n);
  Status flush();
  Status close();
  void drop_window() { window_.clear(); }
  bool buffered() const { return cap_ > 0; }
  // Asks the processor to fetch the bytes at off if their page is in the buffer (a hint only;
  // loads nothing).
  void prefetch(uint64_t off) const;
  // Buffered, the n bytes at off in place when they lie inside one page already in the buffer
  // (valid until the next read or write); nullptr otherwise. Loads nothing.
  const char* cached(uint64_t off, size_t n) {
    if (!buffered() || off > size_ || n > size_ - off) return nullptr;
    const size_t in = size_t(off % ps_);
    if (in + n > ps_) return nullptr;
    const int idx = find(off / ps_);
    if (idx < 0) return nullptr;
    Page& p = pages_[size_t(idx)];
    p.ref = true;
    return p.data.get() + in;
  }
  // Buffered, *out is the n bytes at off in place, their page loaded if needed; mapped, the
  // bytes in the mapping. Valid until the next read or write; nullptr when neither, past the
  // end or (buffered) across pages.
  Status view(uint64_t off, size_t n, const char** out);
  // How many pages were read into the buffer so far: places handed out by cached and view
  // stay valid while it is unchanged (and nothing is written).
  uint64_t loads() const { return loads_; }
  uint64_t calls() const { return file_ ? file_->calls() : closed_calls_; }
  // Whether another opener wrote to the file since the last call (or since construction).
  bool take_foreign_changes();

 private:
  struct Page {
    uint64_t no = 0;
    bool dirty = false;
    bool ref = false;
    std::unique_ptr<char[]> data;
  };

  Status page_for(uint64_t no, Page** out);
  Status load_page(Page& p);
  Status write_back(Page& p);
  Status evict_one(size_t* freed);
  int find(uint64_t no) const {
    if (no < kDirectPages) return no < direct_.size() ? direct_[size_t(no)] : -1;
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash_page(no) & mask;; i = (i + 1) & mask) {
      const int idx = slots_[i];
      if (idx < 0 || pages_[size_t(idx)].no == no) return idx;
    }
  }
  static constexpr uint64_t kDirectPages = uint64_t(1) << 20;  // found by number, not by hash
  static size_t hash_page(uint64_t no) { return size_t((no * 0x9E3779B97F4A7C15ull) >> 20); }
  void index_insert(uint64_t no, int idx);
  void index_erase(uint64_t no);
  Status drop_pages();
  Status direct_read(uint64_t off, char* dst, size_t n, size_t* got);
  // The n bytes at off in the mapping (mapped again, larger, when they lie past it), or
  // nullptr when they are not all inside the known size or the file cannot be mapped.
  const char* mapped_at(uint64_t off, size_t n);
  bool remap();
  void unmap();
  Status direct_write(uint64_t off, const char* src, size_t n);
  void patch_window(uint64_t off, const char* src, size_t n);

  std::unique_ptr<File> file_;
  uint64_t size_ = 0;       // logical size, buffered writes included
  uint64_t phys_size_ = 0;  // size of the file itself
  uint64_t closed_calls_ = 0;
  uint64_t changes_ = 0;  // the file's change count as far as this object's writes explain

  // Page cache (cap_ == 0: unbuffered).
  size_t ps_ = 0;
  size_t cap_ = 0;
  std::vector<Page> pages_;
  std::vector<int> direct_;  // page index by page number (low page numbers), or -1
  std::vector<int> slots_;   // the other pages, open addressing: page index or -1
  size_t hand_ = 0;
  int last_ = -1;
  uint64_t loads_ = 0;

  // Mapping of the unbuffered mode: mapping_len_ bytes from the start of the file, of which
  // the first phys_size_ may be read.
  bool mappable_ = false;
  const char* mapping_ = nullptr;
  uint64_t mapping_len_ = 0;

  // Read-ahead window of the unbuffered mode.
  uint64_t window_off_ = 0;
  std::string window_;
};

}  // namespace korvane::orvex
