/*
 * Serves one file in two modes: unbuffered through a mapping, a read-ahead window or direct calls,
 * and buffered through a page cache with clock eviction. The read and write paths pick the mode by
 * cap_; cached access runs through page_for, which finds a page, or takes a slot and loads it.
 * size_ includes buffered writes while phys_size_ is what the file holds, so write-back clips to
 * the first and page loads to the second. Page numbers depend on ps_, so set_buffer drops the old
 * pages before changing it.
 */
#include "engines/orvex/buffered_file.hpp"

#include <algorithm>
#include <cstring>

namespace korvane::orvex {
namespace {

constexpr size_t kPageSize = 4096;
// A mapping covers at least this much and twice the file's size, so that a growing file is
// mapped again only each time it doubles (a mapping may pass the file's end).
constexpr uint64_t kMinMapping = uint64_t(1) << 20;

}  // namespace

BufferedFile::BufferedFile(std::unique_ptr<File> file)
    : file_(std::move(file)), changes_(file_->changes()) {}

BufferedFile::~BufferedFile() { close(); }

Status BufferedFile::load_size() {
  Status st = file_->size(&phys_size_);
  size_ = phys_size_;
  return st;
}

// changes_ is raised by one before each of this object's own writes and truncations, so a
// differing count points to someone else. The new count becomes the baseline, so a change is
// reported once.
bool BufferedFile::take_foreign_changes() {
  if (!file_) return false;
  const uint64_t now = file_->changes();
  const bool foreign = now != changes_;
  changes_ = now;
  return foreign;
}

// Buffered, size_ may lead the file by unwritten pages, and reading it again would cut them off.
Status BufferedFile::refresh_size() {
  if (buffered() || !file_) return Status::Ok();
  Status st = load_size();
  if (mapping_ && file_->view_spoiled()) remap();  // pages of zeros stood in for a lost end
  return st;
}

void BufferedFile::allow_mapping() {
  mappable_ = true;
  if (!buffered()) remap();
}

// The length doubles from 1 MiB until it reaches twice the file's size: a 3 MiB file asks for 8
// MiB.
bool BufferedFile::remap() {
  uint64_t len = kMinMapping;
  while (len < 2 * phys_size_ && len < (uint64_t(1) << 62)) len *= 2;
  mapping_ = file_ ? file_->map(len) : nullptr;
  mapping_len_ = mapping_ ? len : 0;
  if (!mapping_) mappable_ = false;  // reads go through the file from now on
  return mapping_ != nullptr;
}

void BufferedFile::unmap() {
  if (mapping_ && file_) file_->map(0);
  mapping_ = nullptr;
  mapping_len_ = 0;
}

const char* BufferedFile::mapped_at(uint64_t off, size_t n) {
  // Comparing n with what is left after off avoids an overflow in off + n: with 100 bytes known,
  // off 90 and n 20 fail because 20 > 10.
  if (!mappable_ || buffered() || off > phys_size_ || n > phys_size_ - off) return nullptr;
  if (off + n > mapping_len_ && !remap()) return nullptr;
  return mapping_ + off;
}

// Dropping pages first means a failed write-back leaves the old buffer in place. 10000 bytes give
// ps_ 4096 and cap_ 2; 1000 bytes give a single page of 1000.
Status BufferedFile::set_buffer(int64_t bytes) {
  Status st = drop_pages();
  if (!st.ok()) return st;
  window_.clear();
  if (bytes <= 0) {
    cap_ = ps_ = 0;
    if (mappable_ && !mapping_) remap();
    return Status::Ok();
  }
  unmap();
  ps_ = std::min<uint64_t>(kPageSize, uint64_t(bytes));
  cap_ = size_t(uint64_t(bytes) / ps_);
  // A power of two lets a mask wrap the probe, and at least twice as many slots as pages
  // guarantees an empty slot to stop it.
  size_t slots = 16;
  while (slots < 2 * cap_) slots *= 2;
  slots_.assign(slots, -1);
  direct_.clear();
  pages_.clear();
  pages_.reserve(cap_);
  hand_ = 0;
  last_ = -1;
  return Status::Ok();
}

void BufferedFile::prefetch(uint64_t off) const {
  if (!buffered() || off >= size_) return;
  int idx = find(off / ps_);
  if (idx >= 0) __builtin_prefetch(pages_[size_t(idx)].data.get() + off % ps_);
}

// The caller makes sure no is not indexed yet. Numbers below kDirectPages, 4 GiB of file at
// 4096-byte pages, grow direct_ as needed; higher ones probe slots_.
void BufferedFile::index_insert(uint64_t no, int idx) {
  if (no < kDirectPages) {
    if (direct_.size() <= no) direct_.resize(size_t(no) + 1, -1);
    direct_[size_t(no)] = idx;
    return;
  }
  size_t mask = slots_.size() - 1;
  size_t i = hash_page(no) & mask;
  while (slots_[i] >= 0) i = (i + 1) & mask;
  slots_[i] = idx;
}

// The page must be indexed and still carry its number, because the probe compares numbers in
// pages_; erase before reusing or moving its slot.
void BufferedFile::index_erase(uint64_t no) {
  if (no < kDirectPages) {
    direct_[size_t(no)] = -1;
    return;
  }
  size_t mask = slots_.size() - 1;
  size_t i = hash_page(no) & mask;
  while (pages_[size_t(slots_[i])].no != no) i = (i + 1) & mask;
  slots_[i] = -1;
  // Backward-shift the entries after the hole so probes stay unbroken.
  for (size_t j = (i + 1) & mask; slots_[j] >= 0; j = (j + 1) & mask) {
    size_t home = hash_page(pages_[size_t(slots_[j])].no) & mask;
    // True when home lies after the hole and up to j, wrapping round the end; such an entry is
    // still reachable. With the hole at 5, an entry at 7 stays if its home is 6 and moves if it is
    // 5.
    bool between = (i <= j) ? (i < home && home <= j) : (i < home || home <= j);
    if (!between) {
      slots_[i] = slots_[j];
      slots_[j] = -1;
      i = j;
    }
  }
}

// With 5000 bytes in the file and 4096-byte pages, page 1 reads 904 and zeroes 3192, so a reused
// slot shows nothing of its former page.
Status BufferedFile::load_page(Page& p) {
  uint64_t start = p.no * ps_;
  size_t have = 0;
  if (start < phys_size_) {
    size_t want = size_t(std::min<uint64_t>(ps_, phys_size_ - start));
    Status st = file_->read_at(start, p.data.get(), want, &have);
    if (!st.ok()) return st;
  }
  std::memset(p.data.get() + have, 0, ps_ - have);
  return Status::Ok();
}

// Clipped to size_ so that the last page does not pad the file. A failed write keeps the page
// dirty for another try.
Status BufferedFile::write_back(Page& p) {
  if (!p.dirty) return Status::Ok();
  uint64_t start = p.no * ps_;
  if (start < size_) {
    size_t n = size_t(std::min<uint64_t>(ps_, size_ - start));
    ++changes_;
    Status st = file_->write_at(start, p.data.get(), n);
    if (!st.ok()) return st;
    phys_size_ = std::max(phys_size_, start + n);
  }
  p.dirty = false;
  return Status::Ok();
}

// Clock sweep: a page with ref set loses it and is passed over once, so the loop ends within two
// laps. With refs 1, 1, 0 and the hand at 0, index 2 goes. A victim whose write-back fails stays
// cached.
Status BufferedFile::evict_one(size_t* freed) {
  for (;;) {
    Page& p = pages_[hand_];
    size_t idx = hand_;
    hand_ = (hand_ + 1) % pages_.size();
    if (p.ref) {
      p.ref = false;
      continue;
    }
    Status st = write_back(p);
    if (!st.ok()) return st;
    index_erase(p.no);
    if (last_ == int(idx)) last_ = -1;
    *freed = idx;
    return Status::Ok();
  }
}

Status BufferedFile::page_for(uint64_t no, Page** out) {
  if (last_ >= 0 && pages_[size_t(last_)].no == no) {
    *out = &pages_[size_t(last_)];
    return Status::Ok();
  }
  int idx = find(no);
  if (idx < 0) {
    size_t slot;
    if (pages_.size() < cap_) {
      slot = pages_.size();
      pages_.emplace_back();
      pages_.back().data.reset(new char[ps_]);
    } else {
      Status st = evict_one(&slot);
      if (!st.ok()) return st;
    }
    Page& p = pages_[slot];
    // Counted before the load, since the slot's old bytes may be overwritten even if the read
    // fails.
    ++loads_;
    p.no = no;
    p.dirty = false;
    Status st = load_page(p);
    if (!st.ok()) {  // give the slot up: move the last page into it
      if (slot + 1 != pages_.size()) {
        index_erase(pages_.back().no);
        pages_[slot] = std::move(pages_.back());
        index_insert(pages_[slot].no, int(slot));
      }
      pages_.pop_back();
      hand_ = 0;
      last_ = -1;
      return st;
    }
    index_insert(no, int(slot));
    idx = int(slot);
  }
  last_ = idx;
  Page& p = pages_[size_t(idx)];
  p.ref = true;
  *out = &p;
  return Status::Ok();
}

// Tries every page before returning the first error, and drops none unless all were written, so
// dirty data survives a failure.
Status BufferedFile::drop_pages() {
  Status first;
  for (Page& p : pages_) {
    Status st = write_back(p);
    if (!st.ok() && first.ok()) first = st;
  }
  if (!first.ok()) return first;
  ++loads_;
  pages_.clear();
  direct_.clear();
  if (!slots_.empty()) std::fill(slots_.begin(), slots_.end(), -1);
  hand_ = 0;
  last_ = -1;
  return Status::Ok();
}

Status BufferedFile::direct_read(uint64_t off, char* dst, size_t n, size_t* got) {
  size_t have = 0;
  if (!buffered()) {
    // Unbuffered, the file itself is the truth: another opener of the same path may have
    // made it longer. What is read past the known end moves the end.
    Status st = file_->read_at(off, dst, n, &have);
    if (!st.ok()) return st;
    if (have > 0 && off + have > phys_size_) size_ = phys_size_ = off + have;
    *got = have;
    return Status::Ok();
  }
  if (off < phys_size_) {
    size_t want = size_t(std::min<uint64_t>(n, phys_size_ - off));
    Status st = file_->read_at(off, dst, want, &have);
    if (!st.ok()) return st;
  }
  // Logical bytes past the file itself (holes before buffered pages) read as zero.
  size_t total = off < size_ ? size_t(std::min<uint64_t>(n, size_ - off)) : 0;
  // With 4096 bytes in the file and size_ at 10000, a read of 200 at 4000 takes 96 from the file
  // and 104 zeros.
  if (have < total && off + have >= phys_size_) {
    std::memset(dst + have, 0, total - have);
    have = total;
  }
  *got = have;
  return Status::Ok();
}

Status BufferedFile::direct_write(uint64_t off, const char* src, size_t n) {
  ++changes_;
  Status st = file_->write_at(off, src, n);
  if (!st.ok()) return st;
  phys_size_ = std::max(phys_size_, off + n);
  size_ = std::max(size_, off + n);
  return Status::Ok();
}

// A window of 100 bytes at 100 and a write of 20 at 190 overlap from 190 to 200, so 10 bytes land
// at window position 90.
void BufferedFile::patch_window(uint64_t off, const char* src, size_t n) {
  uint64_t w_end = window_off_ + window_.size();
  if (window_.empty() || off >= w_end || off + n <= window_off_) return;
  uint64_t lo = std::max(off, window_off_);
  uint64_t hi = std::min(off + n, w_end);
  std::memcpy(window_.data() + (lo - window_off_), src + (lo - off), size_t(hi - lo));
}

Status BufferedFile::read(uint64_t off, char* dst, size_t n, size_t* got, size_t ahead) {
  if (!file_) return Status::IoError("Orvex::数据库已关闭！");
  if (!buffered()) {
    if (const char* p = mapped_at(off, n)) {
      std::memcpy(dst, p, n);
      *got = n;
      return Status::Ok();
    }
    if (!window_.empty() && off >= window_off_ && off + n <= window_off_ + window_.size()) {
      std::memcpy(dst, window_.data() + (off - window_off_), n);
      *got = n;
      return Status::Ok();
    }
    if (ahead == 0) return direct_read(off, dst, n, got);
    window_.resize(n + ahead);
    size_t have = 0;
    Status st = direct_read(off, window_.data(), n + ahead, &have);
    if (!st.ok()) {
      window_.clear();
      return st;
    }
    window_.resize(have);
    window_off_ = off;
    *got = std::min(n, have);
    std::memcpy(dst, window_.data(), *got);
    return Status::Ok();
  }
  if (off >= size_) {
    *got = 0;
    return Status::Ok();
  }
  size_t total = size_t(std::min<uint64_t>(n, size_ - off));
  // Going through the cache, a read as large as the whole buffer would push out its other pages,
  // so it goes straight to the file.
  if (total >= ps_ * cap_) {
    Status st = direct_read(off, dst, total, got);
    if (!st.ok()) return st;
    for (Page& p : pages_) {  // cached pages are newer than the file
      uint64_t ps = p.no * ps_, pe = ps + ps_;
      if (!p.dirty || pe <= off || ps >= off + total) continue;
      uint64_t lo = std::max(ps, off), hi = std::min(pe, off + total);
      std::memcpy(dst + (lo - off), p.data.get() + (lo - ps), size_t(hi - lo));
    }
    *got = total;
    return Status::Ok();
  }
  size_t done = 0;
  while (done < total) {
    uint64_t pos = off + done;
    Page* p = nullptr;
    Status st = page_for(pos / ps_, &p);
    if (!st.ok()) return st;
    size_t in = size_t(pos % ps_);
    size_t k = std::min(ps_ - in, total - done);
    std::memcpy(dst + done, p->data.get() + in, k);
    done += k;
  }
  *got = total;
  return Status::Ok();
}

// nullptr with an Ok status means the bytes cannot be shown in place, and the caller has to copy
// them with read. With 4096-byte pages, 10 bytes at 4090 cross into the next page and give
// nullptr.
Status BufferedFile::view(uint64_t off, size_t n, const char** out) {
  *out = nullptr;
  if (!file_) return Status::IoError("Orvex::数据库已关闭！");
  if (!buffered()) {
    *out = mapped_at(off, n);
    return Status::Ok();
  }
  if (off > size_ || n > size_ - off) return Status::Ok();
  const size_t in = size_t(off % ps_);
  if (in + n > ps_) return Status::Ok();
  Page* p = nullptr;
  Status st = page_for(off / ps_, &p);
  if (!st.ok()) return st;
  *out = p->data.get() + in;
  return Status::Ok();
}

Status BufferedFile::write(uint64_t off, const char* src, size_t n) {
  if (!file_) return Status::IoError("Orvex::数据库已关闭！");
  if (n == 0) return Status::Ok();
  if (!buffered()) {
    patch_window(off, src, n);
    return direct_write(off, src, n);
  }
  if (n >= ps_ * cap_) {
    Status st = direct_write(off, src, n);
    if (!st.ok()) return st;
    for (Page& p : pages_) {  // keep cached pages equal to the file
      uint64_t ps = p.no * ps_, pe = ps + ps_;
      if (pe <= off || ps >= off + n) continue;
      uint64_t lo = std::max(ps, off), hi = std::min(pe, off + n);
      // The dirty flag is left alone, since other bytes of the page may still be unwritten.
      std::memcpy(p.data.get() + (lo - ps), src + (lo - off), size_t(hi - lo));
    }
    return Status::Ok();
  }
  size_t done = 0;
  while (done < n) {
    uint64_t pos = off + done;
    Page* p = nullptr;
    Status st = page_for(pos / ps_, &p);
    if (!st.ok()) return st;
    size_t in = size_t(pos % ps_);
    size_t k = std::min(ps_ - in, n - done);
    std::memcpy(p->data.get() + in, src + done, k);
    p->dirty = true;
    done += k;
    // Must advance before the next page_for, which may evict this page: write_back clips to size_,
    // so bytes past an old size would be lost and the page marked clean.
    size_ = std::max(size_, pos + k);
  }
  return Status::Ok();
}

// Pages and window go first, so that no cached bytes from past n can reappear when the file grows
// again.
Status BufferedFile::truncate(uint64_t n) {
  if (!file_) return Status::IoError("Orvex::数据库已关闭！");
  Status st = drop_pages();
  if (!st.ok()) return st;
  window_.clear();
  ++changes_;
  st = file_->truncate(n);
  if (!st.ok()) return st;
  size_ = phys_size_ = n;
  return Status::Ok();
}

Status BufferedFile::flush() {
  if (!file_) return Status::Ok();
  for (Page& p : pages_) {
    Status st = write_back(p);
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

// The file is closed even when the flush fails, and the flush error is the one returned. The call
// count is saved before file_ goes, so calls still answers; a second close does nothing.
Status BufferedFile::close() {
  if (!file_) return Status::Ok();
  Status st = flush();
  Status cst = file_->close();
  closed_calls_ = file_->calls();
  file_.reset();
  mapping_ = nullptr;
  mapping_len_ = 0;
  mappable_ = false;
  pages_.clear();
  window_.clear();
  return st.ok() ? cst : st;
}

}  // namespace korvane::orvex
