#include "engines/orvex/database.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace korvane::orvex {
namespace {

constexpr size_t kReadAhead = 1 + 64;  // code byte and a small payload after a key
constexpr size_t kScanEntries = 4096;  // free-space entries or map cells read at once
constexpr size_t kDeletionLog = 4096;  // deletions a paused iteration can follow
constexpr uint64_t kMaxMapOffset = uint64_t(1) << 62;  // far beyond any file, free of overflow
// A record being deleted while its slot is unlinked and its column closed has its key length
// marked (top byte 0xff, far beyond any file): no key matches it and iteration passes it,
// while the length and key can still be read to finish the deletion after an interruption.
// The length is written back before the record's range is released.
constexpr uint64_t kTombstone = UINT64_MAX;  // what read_key gives for a marked record
constexpr uint64_t kMarked = uint64_t(0xff) << 56;

Status format_error() { return Status::Corruption("Orvex::数据格式错误！"); }
Status overflow_error() { return Status::InvalidArgument("Orvex::地址溢出！"); }

// The tag of a stored key in the column cache: 32 bits of its hash, mixed so that the keys
// of one column (equal hashes modulo the block size) get different tags; never 0.
uint32_t mix_tag(int64_t text_hash) {
  return uint32_t((uint64_t(text_hash) * 0x9E3779B97F4A7C15ull) >> 32) | 1;
}
uint32_t key_tag(std::string_view key) { return mix_tag(hash_text(key)); }

}  // namespace

Database::Database(Config config, Env* env)
    : config_(std::move(config)),
      env_(env),
      layout_(config_.addr_size, config_.byte_order),
      w_(uint64_t(config_.addr_size) * (config_.can_each ? 2 : 1)) {}

Database::~Database() { close(); }

Status Database::check_config(const Config& c) {
  if (c.addr_size < 1 || c.addr_size > 8) {
    return Status::InvalidArgument("Orvex::配置错误::addr_size " + std::to_string(c.addr_size));
  }
  if (c.byte_order != '<' && c.byte_order != '>' && c.byte_order != '=') {
    return Status::InvalidArgument(std::string("Orvex::配置错误::byte_order ") + c.byte_order);
  }
  if (c.block_size < 1 || c.block_size > (uint64_t(1) << 40)) {
    return Status::InvalidArgument("Orvex::配置错误::block_size " +
                                   std::to_string(c.block_size));
  }
  if (c.path.empty()) return Status::InvalidArgument("Orvex::配置错误::path");
  return Status::Ok();
}

Status Database::corrupt(const char* what, uint64_t where) const {
  char buf[48];
  std::snprintf(buf, sizeof buf, " @0x%llx", static_cast<unsigned long long>(where));
  return Status::Corruption(std::string("Orvex::数据损坏::") + what + buf);
}

Status Database::check_open() const {
  return is_open() ? Status::Ok() : Status::IoError("Orvex::数据库已关闭！");
}

uint64_t Database::io_calls() const {
  uint64_t n = 0;
  for (const auto* f : {&main_, &map_, &gc_}) n += *f ? (*f)->calls() : 0;
  return n;
}

void Database::begin() {
  if (main_) main_->drop_window();
  sizes_stale_ = main_ && !main_->buffered();
  // Mapped reads stay inside the sizes known, which must not pass the files' true ends:
  // another opener may have recreated the files shorter (reset truncates them). One stat of
  // each mapped file per operation keeps them current.
  for (BufferedFile* f : {main_.get(), map_.get()})
    if (f && f->mapped()) f->refresh_size();
  sync_caches();
  // The first operation after opening, before it locates anything, finishes what an
  // interrupted one left (a failure here is met again by the operation's own reads).
  if (main_ && !map_checked_) prepare_chains();
}

bool Database::refresh_sizes() {
  sync_caches();
  if (!sizes_stale_) return false;
  sizes_stale_ = false;
  for (BufferedFile* f : {main_.get(), gc_.get(), map_.get()})
    if (f) f->refresh_size();  // a failed stat keeps the size known so far
  return true;
}

// The free-space hints and the chain predecessors come from this object's own view of the
// files; another opener's writes make them unreliable.
void Database::sync_caches() {
  if (!main_) return;
  if (main_->take_foreign_changes()) columns_valid_ = false;
  if (gc_->take_foreign_changes()) gc_forget();
  if (map_->take_foreign_changes()) {
    drop_preds();
    columns_valid_ = false;
  }
}

// ---------------------------------------------------------------- files

Status Database::open_files(OpenMode mode) {
  std::unique_ptr<File> files[3];
  const std::string paths[3] = {config_.path, config_.path + ".gc", config_.path + ".map"};
  for (int i = 0; i < 3; ++i) {
    Status st = env_->open(paths[i], mode, &files[i]);
    if (!st.ok()) return st;
  }
  main_ = std::make_unique<BufferedFile>(std::move(files[0]));
  gc_ = std::make_unique<BufferedFile>(std::move(files[1]));
  map_ = std::make_unique<BufferedFile>(std::move(files[2]));
  for (auto* f : {main_.get(), gc_.get(), map_.get()}) {
    Status st = f->load_size();
    if (!st.ok()) return st;
  }
  // Lookups read the main file and the map; the free-space file is cut shorter by tidy and
  // is read through the file.
  main_->allow_mapping();
  map_->allow_mapping();
  return Status::Ok();
}

Status Database::reset() {
  close();
  Status st = open_files(OpenMode::kCreate);
  if (st.ok()) {
    std::string header = layout_.new_header();
    st = main_->write(0, header.data(), header.size());
  }
  Status cst = close();
  if (!st.ok()) return st;
  if (!cst.ok()) return cst;
  return init();
}

Status Database::init() {
  close();
  Status st = open_files(OpenMode::kUpdate);
  if (st.ok()) st = set_buffer(config_.buffer_size);
  char head[kTagSize + 1];
  size_t got = 0;
  if (st.ok()) st = main_->read(0, head, sizeof head, &got);
  if (st.ok() && got < sizeof head) st = format_error();
  if (st.ok()) {
    version_ = uint8_t(head[kTagSize]);
    if (std::memcmp(head, kTag, kTagSize) != 0) st = format_error();
    else if (version_ != kVersion) st = Status::Corruption("Orvex::数据库版本不兼容！");
    else if (main_->size() < layout_.header_size()) st = format_error();
  }
  if (!st.ok()) {
    main_.reset();
    gc_.reset();
    map_.reset();
    return st;
  }
  gc_forget();
  drop_preds();
  map_checked_ = false;
  return Status::Ok();
}

Status Database::close() {
  drop_preds();
  drop_columns();
  Status first;
  for (auto* f : {&main_, &gc_, &map_}) {
    if (!*f) continue;
    Status st = (*f)->close();
    if (!st.ok() && first.ok()) first = st;
    f->reset();
  }
  return first;
}

Status Database::flush() {
  Status st = check_open();
  for (auto* f : {main_.get(), gc_.get(), map_.get()}) {
    if (st.ok()) st = f->flush();
  }
  return st;
}

Status Database::set_buffer(int64_t bytes) {
  config_.buffer_size = bytes;
  drop_columns();
  Status st = check_open();
  for (auto* f : {main_.get(), gc_.get(), map_.get()}) {
    if (st.ok()) st = f->set_buffer(bytes);
  }
  return st;
}

Status Database::read_exact(BufferedFile& f, uint64_t off, char* dst, size_t n,
                            const char* what) {
  size_t got = 0;
  Status st = f.read(off, dst, n, &got);
  if (!st.ok()) return st;
  return got == n ? Status::Ok() : corrupt(what, off);
}

// ---------------------------------------------------------------- map cells

Status Database::check_pointer(uint64_t pointer) const {
  if (pointer < w_ || pointer % w_ != 0 || pointer > kMaxMapOffset) {
    return corrupt("指针无效", pointer);
  }
  // Pointers are written into cells (start, last, next) only with iteration on; without it a
  // map offset is never stored and may pass what an address field holds.
  if (config_.can_each && pointer > layout_.max_address()) return overflow_error();
  return Status::Ok();
}

Status Database::read_cell(uint64_t pointer, uint64_t* addr) {
  Status st = check_open();
  if (!st.ok()) return st;
  char buf[8];
  size_t got = 0;
  int a = layout_.addr_size();
  st = map_->read(pointer, buf, size_t(a), &got);
  if (!st.ok()) return st;
  *addr = got == size_t(a) ? layout_.get_addr(buf) : 0;
  return Status::Ok();
}

Status Database::write_cell(uint64_t pointer, uint64_t addr) {
  Status st = check_open();
  if (!st.ok()) return st;
  char buf[8];
  layout_.put_addr(buf, addr);
  st = map_->write(pointer, buf, size_t(layout_.addr_size()));
  if (st.ok()) note_cell(pointer, addr);
  else columns_valid_ = false;
  return st;
}

// Address cell and next link of a slot in one write.
Status Database::write_slot(uint64_t pointer, uint64_t addr, uint64_t next) {
  Status st = check_open();
  if (!st.ok()) return st;
  char buf[16];
  layout_.put_addr(buf, addr);
  layout_.put_addr(buf + layout_.addr_size(), next);
  st = map_->write(pointer, buf, size_t(w_));
  if (st.ok()) note_cell(pointer, addr);
  else columns_valid_ = false;
  return st;
}

Status Database::read_next(uint64_t pointer, uint64_t* next) {
  return read_cell(pointer + uint64_t(layout_.addr_size()), next);
}

Status Database::write_next(uint64_t pointer, uint64_t next) {
  return write_cell(pointer + uint64_t(layout_.addr_size()), next);
}

// A check that fails on sizes read before another opener grew the files is made again on
// the sizes of now.
Status Database::check_node(uint64_t node) {
  Status st = node_within(node);
  if (!st.ok() && refresh_sizes()) st = node_within(node);
  return st;
}

Status Database::node_within(uint64_t node) const {
  uint64_t a = uint64_t(layout_.addr_size());
  if (node < kTagSize + 1 || node > main_size() || main_size() - node < 2 * a) {
    return corrupt("节点越界", node);
  }
  return Status::Ok();
}

Status Database::read_node(uint64_t node, uint64_t* start, uint64_t* last) {
  Status st = check_open();
  if (st.ok()) st = check_node(node);
  if (!st.ok()) return st;
  char buf[16];
  int a = layout_.addr_size();
  st = read_exact(*main_, node, buf, size_t(2 * a), "节点越界");
  if (!st.ok()) return st;
  *start = layout_.get_addr(buf);
  *last = layout_.get_addr(buf + a);
  return Status::Ok();
}

// ---------------------------------------------------------------- records

bool Database::fits_append(uint64_t n) const {
  uint64_t max = layout_.max_address();
  return main_size() <= max && n <= max - main_size();
}

Status Database::check_record_end(uint64_t addr, uint64_t key_size, uint64_t payload) {
  Status st = record_end_within(addr, key_size, payload);
  if (!st.ok() && refresh_sizes()) st = record_end_within(addr, key_size, payload);
  return st;
}

Status Database::record_end_within(uint64_t addr, uint64_t key_size, uint64_t payload) const {
  uint64_t size = main_size();
  if (addr < layout_.header_size() || addr > size || size - addr < kLengthSize + 1 ||
      key_size > size - addr - kLengthSize - 1 ||
      payload > size - addr - kLengthSize - 1 - key_size) {
    return corrupt("记录越界", addr);
  }
  return Status::Ok();
}

Status Database::key_matches(uint64_t addr, std::string_view key, bool* same,
                             uint64_t* key_size, const char* rec) {
  // The bounds of a sound record checked inline; check_record_end reports the others.
  const uint64_t size = main_size();
  auto fits = [&](uint64_t k) {
    return addr >= layout_.header_size() && addr <= size && size - addr >= kLengthSize + 1 &&
           k <= size - addr - kLengthSize - 1;
  };
  Status st;
  if (!fits(0)) st = check_record_end(addr, 0, 0);
  if (!st.ok()) return st;
  const size_t want = kLengthSize + key.size();
  // Buffered, the length and key are compared inside their page, without a copy.
  if (!rec) st = main_->view(addr, want, &rec);
  if (!st.ok()) return st;
  if (!rec) {
    scratch_.resize(want);
    size_t got = 0;
    st = main_->read(addr, scratch_.data(), want, &got, kReadAhead);
    if (!st.ok()) return st;
    if (got < kLengthSize) return corrupt("记录越界", addr);
    rec = scratch_.data();
  }
  *key_size = layout_.get_length(rec);
  if ((*key_size & kMarked) == kMarked) {
    *same = false;
    return Status::Ok();
  }
  if (!fits(*key_size)) st = check_record_end(addr, *key_size, 0);
  if (!st.ok()) return st;
  *same = *key_size == key.size() && std::memcmp(rec + kLengthSize, key.data(), key.size()) == 0;
  return Status::Ok();
}

Status Database::read_key(uint64_t addr, uint64_t* key_size, std::string* key) {
  Status st = check_open();
  if (st.ok()) st = check_record_end(addr, 0, 0);
  if (!st.ok()) return st;
  char len[8];
  size_t got = 0;
  st = main_->read(addr, len, kLengthSize, &got, kReadAhead + 32);
  if (!st.ok()) return st;
  if (got < kLengthSize) return corrupt("记录越界", addr);
  *key_size = layout_.get_length(len);
  if ((*key_size & kMarked) == kMarked) {  // a record half deleted: no key
    *key_size = kTombstone;
    key->clear();
    return Status::Ok();
  }
  st = check_record_end(addr, *key_size, 0);
  if (!st.ok()) return st;
  key->resize(size_t(*key_size));
  return read_exact(*main_, addr + kLengthSize, key->data(), key->size(), "记录越界");
}

Status Database::read_code(uint64_t addr, uint64_t key_size, uint8_t* code) {
  Status st = check_open();
  if (st.ok()) st = check_record_end(addr, key_size, 0);
  if (!st.ok()) return st;
  char c;
  uint64_t at = addr + kLengthSize + key_size;
  st = read_exact(*main_, at, &c, 1, "记录越界");
  if (!st.ok()) return st;
  *code = uint8_t(c);
  cursor_ = at + 1;
  return Status::Ok();
}

Status Database::read(size_t n, std::string* out) {
  Status st = check_open();
  if (!st.ok()) return st;
  if (cursor_ > main_size() || n > main_size() - cursor_) return corrupt("长度越界", cursor_);
  out->resize(n);
  st = read_exact(*main_, cursor_, out->data(), n, "长度越界");
  if (st.ok()) cursor_ += n;
  return st;
}

Status Database::read_view(size_t n, std::string_view* out) {
  Status st = check_open();
  if (!st.ok()) return st;
  if (cursor_ > main_size() || n > main_size() - cursor_) return corrupt("长度越界", cursor_);
  const char* p = nullptr;
  st = main_->view(cursor_, n, &p);
  if (st.ok() && !p) {
    view_.resize(n);
    st = read_exact(*main_, cursor_, view_.data(), n, "长度越界");
    p = view_.data();
  }
  if (!st.ok()) return st;
  *out = std::string_view(p, n);
  cursor_ += n;
  return Status::Ok();
}

Status Database::read_uint(int width, uint64_t* out) {
  Status st = check_open();
  if (!st.ok()) return st;
  char buf[8];
  st = read_exact(*main_, cursor_, buf, size_t(width), "长度越界");
  if (!st.ok()) return st;
  cursor_ += uint64_t(width);
  *out = layout_.get_uint(buf, width);
  return Status::Ok();
}

Status Database::read_counted_length(uint64_t* out) {
  Status st = read_length(out);
  if (st.ok() && (cursor_ > main_size() || *out > main_size() - cursor_)) {
    return corrupt("长度越界", cursor_ - kLengthSize);
  }
  return st;
}

Status Database::base_payload_size(uint8_t code, uint64_t* size) {
  uint64_t fixed = 0;
  switch (code) {
    case kString:
    case kFunction:
    case kTable: {
      uint64_t len = 0;
      Status st = read_counted_length(&len);
      if (st.ok()) *size = kLengthSize + len;
      return st;
    }
    case kSubDb: fixed = 2 * uint64_t(layout_.addr_size()); break;
    case kInteger:
    case kFloat: fixed = 8; break;
    case kBoolean: fixed = 1; break;
    default: fixed = 0; break;
  }
  if (cursor_ > main_size() || fixed > main_size() - cursor_) return corrupt("长度越界", cursor_);
  *size = fixed;
  return Status::Ok();
}

Status Database::write_main(uint64_t off, std::string_view bytes) {
  Status st = check_open();
  if (!st.ok()) return st;
  if (off > layout_.max_address() || bytes.size() > layout_.max_address() - off) {
    return overflow_error();
  }
  return main_->write(off, bytes.data(), bytes.size());
}

Status Database::write_record(uint64_t addr, std::string_view key, uint8_t code,
                              std::string_view payload) {
  Status st = check_open();
  if (!st.ok()) return st;
  std::string& buf = record_;  // kept between calls: no allocation per record
  buf.clear();
  layout_.append_length(buf, key.size());
  buf.append(key);
  buf.push_back(char(code));
  buf.append(payload);
  if (addr > layout_.max_address() || buf.size() > layout_.max_address() - addr) {
    return overflow_error();
  }
  return main_->write(addr, buf.data(), buf.size());
}

// ---------------------------------------------------------------- addressing

Status Database::locate(std::string_view key, int64_t hash, Slot* out, bool text_hash) {
  Status st = check_open();
  if (!st.ok()) return st;
  const uint64_t s = column_of(hash, config_.block_size);
  if (column(s)) {
    return locate_cached(key, text_hash ? mix_tag(hash) : key_tag(key), s, out);
  }
  st = locate_in_map(key, s, out);
  if (st.ok() && out->level >= 2) keep_column(s);
  return st;
}

// ---------------------------------------------------------------- column cache

void Database::drop_columns() {
  std::vector<ColumnPtr>().swap(columns_);
  std::vector<uint64_t>().swap(kept_);
  column_bytes_ = column_budget_ = 0;
  columns_valid_ = true;
}

bool Database::columns_allowed() {
  if (!map_->buffered() || layout_.max_address() > UINT32_MAX) return false;
  if (!columns_valid_) drop_columns();
  if (columns_.empty()) {
    const uint64_t budget = uint64_t(std::max<int64_t>(config_.buffer_size, 0));
    const uint64_t heads = (config_.block_size + 1) * sizeof(ColumnPtr);
    if (heads >= budget / 2) return false;
    columns_.resize(size_t(config_.block_size + 1));
    kept_.assign(size_t(config_.block_size / 64 + 1), 0);
    column_budget_ = budget - heads;
  }
  return true;
}

Database::Column* Database::column(uint64_t s) {
  if (!columns_allowed() || !(kept_[size_t(s / 64)] >> (s % 64) & 1)) return nullptr;
  Column* col = columns_[size_t(s)].get();
  if (col->epoch != tag_epoch_) {
    for (uint32_t i = 0; i < col->size; ++i) col->cells()[i] = Column::addr(col->cells()[i]);
    col->epoch = tag_epoch_;
  }
  return col;
}

void Database::keep_column(uint64_t s) {
  if (!columns_allowed() || columns_[size_t(s)]) return;
  constexpr uint32_t kCap = 8;
  if (column_bytes_ + Column::bytes(kCap) > column_budget_) return;
  column_bytes_ += Column::bytes(kCap);
  kept_[size_t(s / 64)] |= uint64_t(1) << (s % 64);
  columns_[size_t(s)].reset(new (::operator new(Column::bytes(kCap)))
                                Column{0, kCap, tag_epoch_, false});
}

bool Database::append_cell(uint64_t s, uint64_t addr) {
  ColumnPtr& col = columns_[size_t(s)];
  if (col->size == col->cap) {
    if (col->cap > UINT32_MAX / 4) return false;
    const uint32_t cap = 2 * col->cap;
    const uint64_t more = Column::bytes(cap) - Column::bytes(col->cap);
    if (column_bytes_ + more > column_budget_) return false;
    column_bytes_ += more;
    ColumnPtr grown(new (::operator new(Column::bytes(cap)))
                        Column{col->size, cap, col->epoch, col->complete});
    std::copy(col->cells(), col->cells() + col->size, grown->cells());
    col = std::move(grown);
  }
  col->cells()[col->size++] = Column::cell(0, addr);
  return true;
}

void Database::note_cell(uint64_t pointer, uint64_t addr) {
  if (columns_.empty() || pointer < w_ || pointer % w_ != 0) return;  // a next link
  const uint64_t cell = pointer / w_ - 1;
  const uint64_t s = cell % config_.block_size + 1;
  Column* col = columns_[size_t(s)].get();
  if (!col) return;
  const uint64_t level = cell / config_.block_size;
  if (level < col->size) {
    if (addr != 0) {
      col->cells()[level] = Column::cell(0, addr);
    } else {
      col->size = uint32_t(level);
      col->complete = true;
    }
  } else if (level == col->size) {
    col->complete = addr == 0;
    if (addr != 0) append_cell(s, addr);
  }
}

void Database::tag_cell(uint64_t pointer, uint64_t addr, std::string_view key) {
  if (columns_.empty() || !columns_valid_) return;
  const uint64_t cell = pointer / w_ - 1;
  Column* col = columns_[size_t(cell % config_.block_size + 1)].get();
  const uint64_t level = cell / config_.block_size;
  if (col && col->epoch == tag_epoch_ && level < col->size &&
      Column::addr(col->cells()[level]) == addr) {
    col->cells()[level] = Column::cell(key_tag(key), addr);
  }
}

Status Database::stored_tag(uint64_t addr, uint64_t key_size, uint32_t* tag) {
  *tag = 0;
  if ((key_size & kMarked) == kMarked) return Status::Ok();  // half deleted: no key
  const char* key = nullptr;
  Status st = main_->view(addr + kLengthSize, size_t(key_size), &key);
  if (st.ok() && !key) {
    scratch_.resize(size_t(key_size));
    st = read_exact(*main_, addr + kLengthSize, scratch_.data(), scratch_.size(), "记录越界");
    key = scratch_.data();
  }
  if (st.ok()) *tag = key_tag(std::string_view(key, size_t(key_size)));
  return st;
}

// Walks the column as the map does, levels from 0, but through the cache: the cells it
// holds are not read again, and a record is read only when its tag is the key's or unknown.
Status Database::locate_cached(std::string_view key, uint32_t tag, uint64_t s, Slot* out) {
  const uint64_t span = config_.block_size * w_;
  for (uint64_t level = 0;; ++level) {
    Column* col = columns_[size_t(s)].get();  // appending may move it
    const uint64_t* cells = col->cells();
    while (level < col->size && Column::tag(cells[level]) != 0 &&
           Column::tag(cells[level]) != tag) {
      ++level;
    }
    const uint64_t pointer = level * span + s * w_;
    bool cached = level < col->size;
    uint64_t addr = 0;
    if (cached) {
      addr = Column::addr(cells[level]);
    } else if (level == col->size && col->complete) {
      *out = Slot{pointer, 0, 0, level};
      return Status::Ok();
    } else {
      Status st = read_cell(pointer, &addr);
      if (!st.ok()) return st;
      if (addr == 0) {
        if (level == col->size) col->complete = true;
        *out = Slot{pointer, 0, 0, level};
        return Status::Ok();
      }
      if (level == col->size) cached = append_cell(s, addr);
    }
    bool same = false;
    uint64_t key_size = 0;
    Status st = key_matches(addr, key, &same, &key_size);
    if (!st.ok()) return st;
    if (!columns_valid_) return locate_in_map(key, s, out);  // another opener wrote
    uint32_t found = tag;
    if (!same && cached) st = stored_tag(addr, key_size, &found);
    if (!st.ok()) return st;
    if (cached) columns_[size_t(s)]->cells()[level] = Column::cell(found, addr);
    if (same) {
      *out = Slot{pointer, addr, key_size, level};
      return Status::Ok();
    }
  }
}

// ---------------------------------------------------------------- lookups in the map

Status Database::locate_in_map(std::string_view key, uint64_t s, Slot* out) {
  Status st;
  uint64_t span = config_.block_size * w_;
  // Buffered, the cells of the next levels and their records are fetched ahead, so that the
  // processor waits for several of them at once instead of one after the other. The pass keeps
  // where it found each record in the buffer; those places stay valid while no page of the
  // main file is loaded.
  constexpr uint64_t kAhead = 8;
  const int a = layout_.addr_size();
  const size_t want = kLengthSize + key.size();
  uint64_t ahead[kAhead] = {};
  const char* cells[kAhead] = {};
  const char* recs[kAhead] = {};
  uint64_t loads = 0;
  const bool buffered = map_->buffered();
  for (uint64_t level = 0;; ++level) {
    uint64_t pointer = level * span + s * w_;
    if (buffered && level % kAhead == 0) {
      for (uint64_t j = 0; j < kAhead; ++j) {
        cells[j] = map_->cached(pointer + j * span, size_t(a));
        if (cells[j]) __builtin_prefetch(cells[j]);
      }
      const uint64_t map_loads = map_->loads();
      for (uint64_t j = 0; j < kAhead; ++j) {
        recs[j] = nullptr;
        // A cell read from the file may have taken the page of a cell found before.
        if (cells[j] && map_->loads() == map_loads) ahead[j] = layout_.get_addr(cells[j]);
        else st = read_cell(pointer + j * span, &ahead[j]);
        if (!st.ok()) return st;
        if (ahead[j] == 0) break;
        recs[j] = main_->cached(ahead[j], want);
        if (recs[j]) __builtin_prefetch(recs[j]);
        else main_->prefetch(ahead[j]);
      }
      loads = main_->loads();
    }
    uint64_t addr = 0;
    const char* rec = nullptr;
    if (buffered) {
      addr = ahead[level % kAhead];
      if (main_->loads() == loads) rec = recs[level % kAhead];
    } else {
      st = read_cell(pointer, &addr);
    }
    if (!st.ok()) return st;
    if (addr == 0) {
      *out = Slot{pointer, 0, 0, level};
      return Status::Ok();
    }
    bool same = false;
    uint64_t key_size = 0;
    st = key_matches(addr, key, &same, &key_size, rec);
    if (!st.ok()) return st;
    if (same) {
      *out = Slot{pointer, addr, key_size, level};
      return Status::Ok();
    }
  }
}

Status Database::probe(uint64_t pointer, std::string_view key, Probe* result, Slot* out) {
  Status st = check_open();
  if (st.ok()) st = check_pointer(pointer);
  uint64_t addr = 0;
  if (st.ok()) st = read_cell(pointer, &addr);
  if (!st.ok()) return st;
  *out = Slot{pointer, addr, 0, level_of(pointer)};
  if (addr == 0) {
    *result = Probe::kEmpty;
    return Status::Ok();
  }
  bool same = false;
  st = key_matches(addr, key, &same, &out->key_size);
  if (!st.ok()) return st;
  *result = same ? Probe::kSameKey : Probe::kOtherKey;
  return Status::Ok();
}

Status Database::new_addr(uint64_t pointer, uint64_t* addr) {
  refresh_sizes();
  Status st = check_open();
  if (st.ok()) st = check_pointer(pointer);
  if (!st.ok()) return st;
  if (main_size() > layout_.max_address()) return overflow_error();
  *addr = main_size();
  return write_cell(pointer, *addr);
}

// ---------------------------------------------------------------- free-space list

void Database::gc_forget() { gc_empty_from_ = gc_fit_from_ = gc_fit_max_ = 0; }

Status Database::gc_check_size() const {
  if (gc_size() % (2 * uint64_t(layout_.addr_size())) != 0) return corrupt("空闲区文件", gc_size());
  return Status::Ok();
}

// Walks the free-space entries from index from, a chunk of entries per read; visit(i, start,
// end) returns true to stop at entry i. *at is where it stopped, or the entry count.
template <typename Visit>
Status Database::gc_scan(uint64_t from, Visit&& visit, uint64_t* at) {
  Status st = check_open();
  if (st.ok()) st = gc_check_size();
  if (!st.ok()) return st;
  const int a = layout_.addr_size();
  const uint64_t es = 2 * uint64_t(a);
  const uint64_t count = gc_size() / es;
  std::string chunk;
  for (uint64_t i = std::min(from, count); i < count;) {
    uint64_t k = std::min<uint64_t>(kScanEntries, count - i);
    chunk.resize(size_t(k * es));
    st = read_exact(*gc_, i * es, chunk.data(), chunk.size(), "空闲区文件");
    if (!st.ok()) return st;
    for (uint64_t j = 0; j < k; ++j, ++i) {
      const char* p = chunk.data() + j * es;
      if (visit(i, layout_.get_addr(p), layout_.get_addr(p + a))) {
        *at = i;
        return Status::Ok();
      }
    }
  }
  *at = count;
  return Status::Ok();
}

Status Database::gc_find_fit(uint64_t n, bool* found, GcEntry* e) {
  refresh_sizes();
  const uint64_t count = gc_size() / (2 * uint64_t(layout_.addr_size()));
  const uint64_t from = (n > gc_fit_max_ && gc_fit_from_ <= count) ? gc_fit_from_ : 0;
  Status bad;
  *found = false;
  uint64_t i = 0;
  Status st = gc_scan(from, [&](uint64_t at, uint64_t start, uint64_t end) {
    if (end < start || end - start < n) return false;
    if (start < layout_.header_size() || end > main_size()) {
      bad = corrupt("空闲区无效", at * 2 * uint64_t(layout_.addr_size()));
    } else {
      *e = GcEntry{at, start, end};
      *found = true;
    }
    return true;
  }, &i);
  if (st.ok()) st = bad;
  if (!st.ok()) return st;
  if (n > 0 && (from == gc_fit_from_ || i >= gc_fit_from_)) {
    gc_fit_max_ = from == gc_fit_from_ ? std::max(gc_fit_max_, n - 1) : n - 1;
    gc_fit_from_ = i;
  }
  return Status::Ok();
}

Status Database::gc_find_empty(uint64_t* index) {
  refresh_sizes();
  auto empty = [](uint64_t, uint64_t start, uint64_t end) { return start == end; };
  Status st = gc_scan(gc_empty_from_, empty, index);
  if (st.ok()) gc_empty_from_ = *index;
  return st;
}

Status Database::gc_take(const GcEntry& e, uint64_t n) {
  char buf[8];
  layout_.put_addr(buf, e.start + n);
  Status st = gc_->write(e.index * 2 * uint64_t(layout_.addr_size()), buf,
                         size_t(layout_.addr_size()));
  if (!st.ok()) {
    gc_forget();
    return st;
  }
  if (e.start + n == e.end) gc_empty_from_ = std::min(gc_empty_from_, e.index);
  if (++tag_epoch_ == 0) columns_valid_ = false;  // the range may have held a record
  return Status::Ok();
}

Status Database::gc_put(uint64_t index, uint64_t start, uint64_t end) {
  const int a = layout_.addr_size();
  char buf[16];
  layout_.put_addr(buf, start);
  layout_.put_addr(buf + a, end);
  Status st = gc_->write(index * 2 * uint64_t(a), buf, size_t(2 * a));
  if (!st.ok()) {
    gc_forget();
    return st;
  }
  if (start != end && gc_empty_from_ == index) gc_empty_from_ = index + 1;
  if (start == end) gc_empty_from_ = std::min(gc_empty_from_, index);
  if (index < gc_fit_from_) gc_fit_max_ = std::max(gc_fit_max_, end - start);
  return Status::Ok();
}

Status Database::scan_gc(uint64_t n, uint64_t* start) {
  refresh_sizes();
  bool found = false;
  GcEntry e{};
  Status st = gc_find_fit(n, &found, &e);
  if (st.ok() && found) st = gc_take(e, n);
  if (st.ok()) *start = found ? e.start : 0;
  return st;
}

Status Database::add_gc(uint64_t start, uint64_t end) {
  refresh_sizes();
  if (start > end || end > main_size()) return Status::InvalidArgument("Orvex::空闲区间无效！");
  uint64_t index = 0;
  Status st = gc_find_empty(&index);
  return st.ok() ? gc_put(index, start, end) : st;
}

Status Database::tidy() {
  refresh_sizes();
  Status st = check_open();
  if (!st.ok()) return st;
  const int a = layout_.addr_size();
  const uint64_t es = 2 * uint64_t(a);
  std::string all(size_t(gc_size() / es * es), '\0');
  st = read_exact(*gc_, 0, all.data(), all.size(), "空闲区文件");
  if (!st.ok()) return st;
  std::string kept;
  for (size_t off = 0; off < all.size(); off += es) {
    const char* p = all.data() + off;
    if (layout_.get_addr(p) != layout_.get_addr(p + a)) kept.append(p, size_t(es));
  }
  gc_forget();
  st = gc_->truncate(0);
  if (st.ok()) st = gc_->write(0, kept.data(), kept.size());
  gc_empty_from_ = st.ok() ? kept.size() / es : 0;
  return st;
}

// ---------------------------------------------------------------- storing

Status Database::reserve(uint64_t pointer, uint64_t n, uint64_t* addr) {
  refresh_sizes();
  bool found = false;
  GcEntry e{};
  Status st = check_pointer(pointer);
  if (st.ok()) st = gc_find_fit(n, &found, &e);
  if (!st.ok()) return st;
  if (found) {
    st = gc_take(e, n);
    if (st.ok()) st = write_cell(pointer, e.start);
    if (st.ok()) *addr = e.start;
    return st;
  }
  if (!fits_append(n)) return overflow_error();
  return new_addr(pointer, addr);
}

Status Database::link(uint64_t node, uint64_t pointer) {
  if (!config_.can_each) return Status::Ok();
  LinkPlan plan;
  Status st = check_pointer(pointer);
  if (st.ok()) st = plan_link(node, pointer, &plan);
  if (st.ok()) st = link_before_fill(plan, pointer);
  if (st.ok()) st = link_after_fill(plan, pointer);
  return st;
}

// A slot a chain may not end on: empty (linked by a store interrupted before it filled the
// slot), holding a record half deleted, or, in a sub-database, a member of another database.
Status Database::dangling(uint64_t node, uint64_t pointer, bool* yes) {
  uint64_t addr = 0, key_size = 0;
  std::string key;
  Status st = read_cell(pointer, &addr);
  if (st.ok() && addr != 0) st = read_key(addr, &key_size, &key);
  if (!st.ok()) return st;
  *yes = addr == 0 || key_size == kTombstone || !belongs_to(node, key);
  return Status::Ok();
}

// Everything a link reads, read before its first write: the slot the chain truly ends on
// (the last cell can lag one member behind, or name a slot left dangling), and a link of
// another chain that still names the new slot.
Status Database::plan_link(uint64_t node, uint64_t pointer, LinkPlan* plan) {
  *plan = LinkPlan{};
  plan->node = node;
  uint64_t start = 0, last = 0;
  Status st = read_node(node, &start, &last);
  if (!st.ok()) return st;
  plan->stale_pred = preds_built_ ? pred_of(pointer) : 0;
  if (start == 0) return Status::Ok();
  st = check_pointer(last);
  bool bad = false;
  // The last cell is written after the slot is filled, except for the first member, whose
  // start and last cells are written together before.
  if (st.ok() && start == last) st = dangling(node, last, &bad);
  if (!st.ok()) return st;
  if (bad) return Status::Ok();  // the only slot of the chain dangles: the chain is empty
  uint64_t cur = last;
  plan->empty = false;
  for (uint64_t steps = 0;; ++steps) {
    uint64_t next = 0;
    st = read_next(cur, &next);
    if (!st.ok()) return st;
    plan->old_next = next;
    if (next == 0) break;
    if (next == pointer) {
      plan->linked = true;
      break;
    }
    st = check_pointer(next);
    if (st.ok()) st = dangling(node, next, &bad);
    if (!st.ok()) return st;
    if (bad) break;
    if (steps > map_size() / w_) return corrupt("遍历链有环", cur);
    cur = next;
  }
  plan->last = cur;
  if (plan->stale_pred == plan->last) plan->stale_pred = 0;
  return Status::Ok();
}

// Before the slot's address cell is written: the new slot joins the chain while empty, so an
// interruption leaves it passed by iteration and absent for lookups alike.
Status Database::link_before_fill(const LinkPlan& plan, uint64_t pointer) {
  Status st;
  if (plan.stale_pred != 0) {
    st = write_next(plan.stale_pred, 0);
    if (st.ok()) note_next(plan.stale_pred, pointer, 0);
  }
  if (st.ok() && plan.empty) {
    const int a = layout_.addr_size();
    char buf[16];
    layout_.put_addr(buf, pointer);
    layout_.put_addr(buf + a, pointer);
    st = main_->write(plan.node, buf, size_t(2 * a));
  } else if (st.ok() && !plan.linked) {
    st = write_next(plan.last, pointer);
    if (st.ok()) note_next(plan.last, plan.old_next, pointer);
  } else if (st.ok()) {
    note_next(plan.last, 0, pointer);
  }
  if (!st.ok()) drop_preds();
  return st;
}

// After it: the last cell names the new member.
Status Database::link_after_fill(const LinkPlan& plan, uint64_t pointer) {
  if (plan.empty) return Status::Ok();
  char buf[8];
  layout_.put_addr(buf, pointer);
  return main_->write(plan.node + uint64_t(layout_.addr_size()), buf,
                      size_t(layout_.addr_size()));
}

// Writes go in an order that leaves no slot naming a record that was not written: space is
// taken, the record written, then the slot's cell, then the old range released. A new slot
// is linked into its chain before its cell is written and the chain's last cell follows it.
// A failed write, or a stop at any write, leaves at most unused space and a link that the
// next store mends. The bytes are those of the documented order.
Status Database::put_measured(uint64_t node, std::string_view key, Slot* slot, uint8_t code,
                              uint64_t n, std::string_view payload, uint64_t old_size,
                              bool link_new) {
  refresh_sizes();
  Status st = check_open();
  if (st.ok() && !map_checked_) st = prepare_chains();
  if (st.ok()) st = check_pointer(slot->pointer);
  if (!st.ok()) return st;
  const uint64_t record = kLengthSize + key.size() + 1 + n;
  bool found = false;
  GcEntry fit{};
  if (slot->addr == 0) {
    link_new = link_new && config_.can_each;
    LinkPlan plan;
    if (link_new) st = plan_link(node, slot->pointer, &plan);
    if (st.ok()) st = gc_find_fit(record, &found, &fit);
    if (st.ok() && !found && !fits_append(record)) st = overflow_error();
    if (st.ok() && found) st = gc_take(fit, record);
    const uint64_t addr = found ? fit.start : main_size();
    if (st.ok()) st = write_record(addr, key, code, payload);
    if (st.ok() && link_new) st = link_before_fill(plan, slot->pointer);
    if (st.ok()) st = write_cell(slot->pointer, addr);
    if (st.ok()) tag_cell(slot->pointer, addr, key);
    if (st.ok() && link_new) st = link_after_fill(plan, slot->pointer);
    if (!st.ok()) return st;
    slot->addr = addr;
    slot->key_size = key.size();
    return Status::Ok();
  }
  uint8_t old_code = 0;
  uint64_t m = old_size;
  if (m == kMeasure) {
    st = read_code(slot->addr, slot->key_size, &old_code);
    if (st.ok()) st = base_payload_size(old_code, &m);
  } else {
    st = check_record_end(slot->addr, slot->key_size, m);
  }
  if (!st.ok()) return st;
  const uint64_t body = slot->addr + kLengthSize + slot->key_size + 1;
  if (m >= n) {
    uint64_t empty = 0;
    if (m > n) st = gc_find_empty(&empty);
    if (st.ok()) st = write_record(slot->addr, key, code, payload);
    if (st.ok() && m > n) st = gc_put(empty, body + n, body + m);
    return st;
  }
  uint64_t empty = 0;
  st = gc_find_empty(&empty);
  if (st.ok()) st = gc_find_fit(record, &found, &fit);
  if (st.ok() && !found && !fits_append(record)) st = overflow_error();
  if (st.ok() && found) st = gc_take(fit, record);
  const uint64_t addr = found ? fit.start : main_size();
  if (st.ok()) st = write_record(addr, key, code, payload);
  if (st.ok()) st = write_cell(slot->pointer, addr);
  if (st.ok()) tag_cell(slot->pointer, addr, key);
  if (st.ok()) st = gc_put(empty, slot->addr, body + m);
  if (st.ok()) slot->addr = addr;
  return st;
}

// ---------------------------------------------------------------- sub-database nodes

// Whether the slot chain of the column that key hashes to (as a text, and as a positive
// integer when the text is one) holds the record at addr: the record is live.
Status Database::record_is_live(uint64_t addr, std::string_view key, bool* live) {
  *live = false;
  int64_t hashes[2] = {hash_text(key), 0};
  int count = 1;
  if (!key.empty() && key.size() < 20 && key[0] != '0') {
    uint64_t v = 0;
    bool digits = true;
    for (char c : key) {
      if (c < '0' || c > '9') digits = false;
      else v = v * 10 + uint64_t(c - '0');
    }
    if (digits && v <= uint64_t(INT64_MAX)) hashes[count++] = int64_t(v);
  }
  const uint64_t span = config_.block_size * w_;
  for (int h = 0; h < count; ++h) {
    const uint64_t s = column_of(hashes[h], config_.block_size);
    for (uint64_t p = s * w_;; p += span) {
      uint64_t cell = 0;
      Status st = read_cell(p, &cell);
      if (!st.ok()) return st;
      if (cell == 0) break;
      if (cell == addr) {
        *live = true;
        return Status::Ok();
      }
    }
  }
  return Status::Ok();
}

// A node is a sub-database's when the byte before it is the type code of a live record
// (a record that a slot names) with the sub-database code. Bytes that merely look like a
// code, inside another record's value or in released space, are not.
Status Database::is_sub_db_node(uint64_t node, uint8_t sub_db_code, bool* yes) {
  *yes = false;
  if (node <= kRootNode || !node_within(node).ok()) return Status::Ok();
  const uint64_t code_at = node - 1, low = layout_.header_size();
  if (code_at < low + kLengthSize) return Status::Ok();
  char c = 0;
  Status st = read_exact(*main_, code_at, &c, 1, "节点越界");
  if (!st.ok() || uint8_t(c) != sub_db_code) return st;
  // The record is key_length:u64 key code; try every key length the bytes before allow,
  // a near window first, then the whole file before it.
  const uint64_t all = code_at - low;
  for (uint64_t window : {std::min<uint64_t>(all, 4096), all}) {
    std::string buf(size_t(window), '\0');
    st = read_exact(*main_, code_at - window, buf.data(), buf.size(), "节点越界");
    if (!st.ok()) return st;
    for (uint64_t k = 0; k + kLengthSize <= window; ++k) {
      const char* at = buf.data() + (window - k - kLengthSize);
      if (layout_.get_length(at) != k) continue;
      bool live = false;
      st = record_is_live(code_at - k - kLengthSize, std::string_view(at + kLengthSize, k), &live);
      if (!st.ok()) return st;
      if (live) {
        *yes = true;
        return Status::Ok();
      }
    }
    if (window == all) break;
  }
  return Status::Ok();
}

// ---------------------------------------------------------------- deleting

// The slots from the deleted one down to the last occupied one, each read whole (address
// cell, and next link with iteration on) in one read.
Status Database::read_column(const Slot& slot, ColumnCells* col) {
  const uint64_t span = config_.block_size * w_;
  const int a = layout_.addr_size();
  col->pointer.clear();
  col->addr.clear();
  col->next.clear();
  char buf[16];
  for (uint64_t p = slot.pointer;; p += span) {
    size_t got = 0;
    Status st = map_->read(p, buf, size_t(w_), &got);
    if (!st.ok()) return st;
    uint64_t addr = got >= size_t(a) ? layout_.get_addr(buf) : 0;
    if (addr == 0 && p != slot.pointer) return Status::Ok();
    col->pointer.push_back(p);
    col->addr.push_back(addr);
    col->next.push_back(config_.can_each && got == size_t(w_) ? layout_.get_addr(buf + a) : 0);
  }
}

Status Database::erase_measured(uint64_t node, const Slot& slot, uint64_t old_size,
                                uint8_t sub_db_code) {
  refresh_sizes();
  sub_db_code_ = sub_db_code;
  Status st = check_open();
  if (st.ok() && !map_checked_) st = prepare_chains();
  if (!st.ok() || slot.addr == 0) return st;
  uint8_t code = 0;
  uint64_t m = old_size;
  if (m == kMeasure) {
    st = read_code(slot.addr, slot.key_size, &code);
    if (st.ok()) st = base_payload_size(code, &m);
  } else {
    st = check_record_end(slot.addr, slot.key_size, m);
  }
  if (st.ok()) st = check_pointer(slot.pointer);
  if (!st.ok()) return st;
  uint64_t empty = 0;
  st = gc_find_empty(&empty);
  if (!st.ok()) return st;
  // The gap is planned (every read done) before the first write.
  ColumnCells column;
  st = read_column(slot, &column);
  GcEntry release{empty, slot.addr, slot.addr + kLengthSize + slot.key_size + 1 + m};
  if (st.ok()) st = relink_after_delete(node, slot, column, sub_db_code, &release);
  return st;
}

Status Database::close_gap(uint64_t node, const Slot& slot, uint8_t sub_db_code) {
  sub_db_code_ = sub_db_code;
  Status st = check_open();
  if (st.ok() && !map_checked_) st = prepare_chains();
  if (st.ok()) st = check_pointer(slot.pointer);
  ColumnCells column;
  if (st.ok()) st = read_column(slot, &column);
  return st.ok() ? relink_after_delete(node, slot, column, sub_db_code, nullptr) : st;
}

// Moves the address cells of column[1..] one level up and empties the last one, top down:
// a stop between two writes leaves one member in two adjacent slots, which lookups read
// alike and the next write mends (mend_shift). The record's range is released last.
Status Database::relink_after_delete(uint64_t node, const Slot& slot, const ColumnCells& cells,
                                     uint8_t sub_db_code, const GcEntry* release) {
  if (config_.can_each) return delete_chained(node, slot, cells, sub_db_code, release, true);
  const std::vector<uint64_t>& column = cells.pointer;
  Status st;
  for (size_t i = 1; i < column.size() && st.ok(); ++i) {
    st = write_cell(column[i - 1], cells.addr[i]);
  }
  if (st.ok()) st = write_cell(column.back(), 0);
  if (st.ok() && release) st = gc_put(release->index, release->start, release->end);
  if (st.ok()) log_deletion(Deletion{0, slot.addr != 0 ? slot.pointer : 0, 0, {}});
  return st;
}

// The nodes whose start or last cell may name the slot of the record at addr: this node,
// the root, and the sub-database its key's prefix names, when a live record says it is one.
Status Database::candidate_nodes(uint64_t node, uint64_t addr, uint8_t sub_db_code,
                                 std::vector<uint64_t>* nodes) {
  nodes->assign(1, node);
  if (node != kRootNode) nodes->push_back(kRootNode);
  if (addr == 0) return Status::Ok();
  uint64_t key_size = 0;
  std::string key;
  Status st = read_key(addr, &key_size, &key);
  if (!st.ok() || key_size == kTombstone || key.size() < size_t(layout_.addr_size())) {
    return Status::Ok();  // no key to tell
  }
  uint64_t prefix = layout_.get_addr(key.data());
  if (std::find(nodes->begin(), nodes->end(), prefix) != nodes->end()) return Status::Ok();
  bool sub = false;
  st = is_sub_db_node(prefix, sub_db_code, &sub);
  if (st.ok() && sub) nodes->push_back(prefix);
  return st;
}

// Among nodes, the one whose start (or last) cell names pointer; 0 = none.
Status Database::node_naming(const std::vector<uint64_t>& nodes, uint64_t pointer, bool start,
                             uint64_t* found, uint64_t* other) {
  *found = 0;
  for (uint64_t nd : nodes) {
    uint64_t s = 0, l = 0;
    Status st = read_node(nd, &s, &l);
    if (!st.ok()) return st;
    if ((start ? s : l) == pointer) {
      *found = nd;
      *other = start ? l : s;
      return Status::Ok();
    }
  }
  return Status::Ok();
}

Status Database::write_node_cell(uint64_t node, bool start, uint64_t value) {
  char buf[8];
  layout_.put_addr(buf, value);
  const uint64_t at = node + (start ? 0 : uint64_t(layout_.addr_size()));
  return main_->write(at, buf, size_t(layout_.addr_size()));
}

// Deletion with iteration on, each write leaving a state that lookups and iteration read
// right: the record's key length is first overwritten (no lookup finds it, iteration passes
// it), its slot unlinked, then each member below moves up one level, its new slot filled
// while out of the chain and linked in the place of the old one; the last slot is emptied,
// the key length written back and the range released. Every member keeps its place in its
// chain. unlink is false when mending a move an interruption left: the column's first slot
// is then out of every chain already.
Status Database::delete_chained(uint64_t node, const Slot& slot, const ColumnCells& cells,
                                uint8_t sub_db_code, const GcEntry* release, bool unlink) {
  const std::vector<uint64_t>& column = cells.pointer;
  const std::vector<uint64_t>& addrs = cells.addr;
  std::vector<uint64_t> next = cells.next;  // the column's next links as they are written
  const uint64_t dead = column[0];
  const uint64_t span = config_.block_size * w_;
  auto in_column = [&](uint64_t p) {  // index in the column, or column.size()
    if (p < dead || (p - dead) % span != 0 || (p - dead) / span >= column.size()) {
      return column.size();
    }
    return size_t((p - dead) / span);
  };
  auto set_next = [&](uint64_t from, uint64_t old_next, uint64_t to) {
    Status st = write_next(from, to);
    if (!st.ok()) return st;
    note_next(from, old_next, to);
    size_t i = in_column(from);
    if (i < column.size()) next[i] = to;
    return st;
  };
  Status st = build_preds();
  if (!st.ok()) return st;
  const uint64_t dead_pred = unlink ? pred_of(dead) : 0;
  uint64_t dead_pred_after = dead_pred;
  if (size_t i = in_column(dead_pred); dead_pred != 0 && i >= 1 && i < column.size()) {
    dead_pred_after = column[i - 1];
  }
  const bool tomb = unlink && slot.addr != 0;
  char key_length[8];
  layout_.put_uint(key_length, slot.key_size, 8);
  std::vector<uint64_t> nodes;
  if (tomb) {
    char mark[8];
    layout_.put_uint(mark, slot.key_size | kMarked, 8);
    st = main_->write(slot.addr, mark, kLengthSize);
  }
  if (st.ok() && unlink) {
    // A last cell naming the slot passes to its predecessor, or with none, to its successor
    // (a last cell lagging behind a member an interrupted store had linked).
    const uint64_t nx = next[0];
    st = candidate_nodes(node, 0, sub_db_code, &nodes);
    uint64_t tail = 0, head = 0, other = 0;
    if (st.ok()) st = node_naming(nodes, dead, false, &tail, &other);
    if (st.ok() && tail != 0 && dead_pred != 0) st = write_node_cell(tail, false, dead_pred);
    if (st.ok() && dead_pred != 0) st = set_next(dead_pred, dead, nx);
    if (st.ok() && dead_pred == 0) st = node_naming(nodes, dead, true, &head, &other);
    if (st.ok() && dead_pred == 0 && head != 0) {
      const int a = layout_.addr_size();
      char buf[16];
      layout_.put_addr(buf, nx);
      layout_.put_addr(buf + a, other == dead ? nx : other);
      st = main_->write(head, buf, size_t(2 * a));
    }
  }
  for (size_t j = 1; j < column.size() && st.ok(); ++j) {
    const uint64_t u = column[j - 1], l = column[j], ln = next[j];
    st = write_slot(u, addrs[j], ln);
    if (!st.ok()) break;
    note_next(u, next[j - 1], ln);
    next[j - 1] = ln;
    const uint64_t p = pred_of(l);
    if (p != 0) st = set_next(p, l, u);
    bool ends = ln == 0;
    if (st.ok() && (p == 0 || ends)) st = candidate_nodes(node, addrs[j], sub_db_code, &nodes);
    uint64_t nd = 0, other = 0;
    if (st.ok() && p == 0) st = node_naming(nodes, l, true, &nd, &other);
    if (st.ok() && p == 0 && nd != 0) st = write_node_cell(nd, true, u);
    if (st.ok() && ends) st = node_naming(nodes, l, false, &nd, &other);
    if (st.ok() && ends && nd != 0) st = write_node_cell(nd, false, u);
  }
  if (st.ok()) st = write_slot(column.back(), 0, 0);
  if (st.ok()) note_next(column.back(), next.back(), 0);
  if (st.ok() && tomb) st = main_->write(slot.addr, key_length, kLengthSize);
  if (st.ok() && release) st = gc_put(release->index, release->start, release->end);
  if (!st.ok()) {
    drop_preds();
    return st;
  }
  Deletion d{0, unlink ? dead : 0, dead_pred_after, {}};
  for (size_t i = 1; i < column.size(); ++i) d.moves.push_back(Move{column[i], column[i - 1]});
  log_deletion(std::move(d));
  return Status::Ok();
}

// ---------------------------------------------------------------- chain predecessors

void Database::drop_preds() {
  preds_built_ = false;
  preds_.clear();
  preds_.shrink_to_fit();
}

// One pass over the map: for every next link, the slot that holds it. Two slots linking to
// one are noted in *conflicts, slots holding the same record as the slot one level down in
// *doubles (when given).
Status Database::scan_map(std::vector<uint64_t>* doubles, std::vector<Conflict>* conflicts,
                          std::vector<uint64_t>* ends, std::vector<Conflict>* to_empty) {
  const int a = layout_.addr_size();
  const uint64_t cells = map_size() / w_;  // a last cell without its next link has none
  const uint64_t block = config_.block_size;
  // A link may name a slot one level past the map: linked before its cell was written.
  const uint64_t reach = cells + block + 1;
  if (config_.can_each) preds_.assign(size_t(reach + 1), 0);
  std::vector<uint64_t> addrs;
  std::vector<bool> linked_on;  // the slot's next link is not 0
  if (doubles) addrs.assign(size_t(cells + 1), 0);
  if (ends) linked_on.assign(size_t(cells + 1), false);
  std::string chunk;
  for (uint64_t c = 1; c < cells;) {
    uint64_t k = std::min<uint64_t>(kScanEntries, cells - c);
    chunk.resize(size_t(k * w_));
    Status st = read_exact(*map_, c * w_, chunk.data(), chunk.size(), "映射文件");
    if (!st.ok()) {
      drop_preds();
      return st;
    }
    for (uint64_t j = 0; j < k; ++j, ++c) {
      const char* cell = chunk.data() + j * w_;
      if (doubles) addrs[size_t(c)] = layout_.get_addr(cell);
      if (!config_.can_each) continue;
      uint64_t next = layout_.get_addr(cell + a);
      if (ends) linked_on[size_t(c)] = next != 0;
      if (next == 0 || next % w_ != 0 || next / w_ > reach) continue;
      uint64_t& pred = preds_[size_t(next / w_)];
      if (pred != 0 && conflicts) conflicts->push_back(Conflict{next, pred, c * w_});
      pred = c * w_;
    }
  }
  if (doubles && map_size() % w_ >= uint64_t(a)) {  // a last slot written without its link
    char cell[8];
    Status st = read_exact(*map_, cells * w_, cell, size_t(a), "映射文件");
    if (!st.ok()) return st;
    addrs[size_t(cells)] = layout_.get_addr(cell);
  }
  for (uint64_t c = 1; doubles && c + block <= cells; ++c) {
    if (addrs[size_t(c)] != 0 && addrs[size_t(c)] == addrs[size_t(c + block)]) {
      doubles->push_back(c * w_);
    }
  }
  // Occupied slots that begin or end a chain (or belong to none), and links to empty slots.
  for (uint64_t c = 1; ends && doubles && c <= cells; ++c) {
    if (addrs[size_t(c)] != 0 && (preds_[size_t(c)] == 0 || !linked_on[size_t(c)])) {
      ends->push_back(c * w_);
    }
  }
  for (uint64_t c = 1; to_empty && doubles && c < preds_.size(); ++c) {
    if (preds_[size_t(c)] != 0 && (c > cells || addrs[size_t(c)] == 0)) {
      to_empty->push_back(Conflict{c * w_, preds_[size_t(c)], 0});
    }
  }
  preds_built_ = config_.can_each;
  return Status::Ok();
}

Status Database::build_preds() {
  if (preds_built_ || !config_.can_each) return Status::Ok();
  return scan_map(nullptr, nullptr, nullptr, nullptr);
}

// Before the first operation after opening: what an operation stopped part way left in the
// map is finished. A member in two adjacent slots is a column move under way: the rest of the column
// moves up. A slot whose next link another slot's repeats holds a record half deleted and
// already unlinked: its deletion is finished (its range stays unused).
Status Database::prepare_chains() {
  if (map_checked_) return build_preds();
  std::vector<uint64_t> doubles, ends;
  std::vector<Conflict> conflicts, to_empty;
  const bool each = config_.can_each;
  Status st = scan_map(&doubles, &conflicts, each ? &ends : nullptr, each ? &to_empty : nullptr);
  if (!st.ok()) return st;
  map_checked_ = true;
  std::vector<uint64_t> starts = doubles;
  for (const Conflict& c : conflicts) {
    bool first_bad = false, second_bad = false;
    st = tombstoned(c.first, &first_bad);
    if (st.ok()) st = tombstoned(c.second, &second_bad);
    if (!st.ok()) return st;
    if (first_bad == second_bad) continue;  // damage of another kind: left as it is
    preds_[size_t(c.next / w_)] = first_bad ? c.second : c.first;  // the marked one: below
  }
  // A record left marked by a deletion stopped before its slot was refilled: its slot begins
  // or ends a chain, or was unlinked already (no slot links to it).
  std::vector<std::pair<Slot, std::string>> marked;
  for (size_t i = 0; i < ends.size() && marked.size() < 2; ++i) {
    bool yes = false;
    Slot slot;
    std::string key;
    st = marked_record(ends[i], &yes, &slot, &key);
    if (!st.ok()) return Status::Ok();  // damage: left to the operations' own checks
    if (yes) marked.emplace_back(slot, key);
  }
  // An interruption leaves one such slot; more are damage of another kind, left as they are.
  if (starts.size() + marked.size() + to_empty.size() > 1) return Status::Ok();
  for (const Conflict& d : to_empty) {  // a store stopped before it filled the slot it linked
    st = write_next(d.first, 0);
    if (!st.ok()) return st;
    note_next(d.first, d.next, 0);
  }
  st = mend_lagging_lasts(ends);
  if (!st.ok() || starts.size() + marked.size() != 1) return st;
  for (uint64_t p : starts) {
    uint64_t addr = 0, key_size = 0;
    std::string key;
    st = read_cell(p, &addr);
    if (st.ok() && addr != 0) st = read_key(addr, &key_size, &key);
    if (!st.ok() || addr == 0) return Status::Ok();
    ColumnCells col;
    st = read_column(Slot{p, 1, 0, 0}, &col);
    if (!st.ok()) return st;
    if (config_.can_each) {
      st = delete_chained(kRootNode, Slot{p, 0, 0, 0}, col, sub_db_code_, nullptr, false);
    } else {
      st = relink_after_delete(kRootNode, Slot{p, 0, 0, 0}, col, sub_db_code_, nullptr);
    }
    if (!st.ok()) return st;
  }
  for (const auto& [slot, key] : marked) {  // the deletion is finished; the range stays unused
    uint64_t node = kRootNode;
    bool sub = false;
    if (key.size() >= size_t(layout_.addr_size())) {
      st = is_sub_db_node(layout_.get_addr(key.data()), sub_db_code_, &sub);
      if (!st.ok()) return st;
      if (sub) node = layout_.get_addr(key.data());
    }
    ColumnCells col;
    st = read_column(slot, &col);
    if (st.ok()) st = delete_chained(node, slot, col, sub_db_code_, nullptr, true);
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

// A store stopped after it filled its slot but before the last cell followed: the chain's
// last member is one past what the last cell names.
Status Database::mend_lagging_lasts(const std::vector<uint64_t>& ends) {
  for (uint64_t e : ends) {
    uint64_t next = 0, addr = 0;
    Status st = read_next(e, &next);
    if (st.ok()) st = read_cell(e, &addr);
    if (!st.ok()) return st;
    const uint64_t before = pred_of(e);
    if (next != 0 || before == 0 || addr == 0) continue;
    std::vector<uint64_t> nodes;
    st = candidate_nodes(kRootNode, addr, sub_db_code_, &nodes);
    uint64_t nd = 0, start = 0;
    if (st.ok()) st = node_naming(nodes, before, false, &nd, &start);
    if (st.ok() && nd != 0) st = write_node_cell(nd, false, e);
    if (!st.ok()) return st;
  }
  return Status::Ok();
}

// The slot's record when its key length is marked: *slot gets the real length.
Status Database::marked_record(uint64_t pointer, bool* yes, Slot* slot, std::string* key) {
  *yes = false;
  uint64_t addr = 0;
  char len[8];
  Status st = read_cell(pointer, &addr);
  if (!st.ok() || addr == 0) return st;
  st = check_record_end(addr, 0, 0);
  if (st.ok()) st = read_exact(*main_, addr, len, kLengthSize, "记录越界");
  if (!st.ok()) return st;
  const uint64_t k = layout_.get_length(len);
  if ((k & kMarked) != kMarked) return Status::Ok();
  *slot = Slot{pointer, addr, k & ~kMarked, level_of(pointer)};
  st = check_record_end(addr, slot->key_size, 0);
  if (!st.ok()) return st;
  key->resize(size_t(slot->key_size));
  st = read_exact(*main_, addr + kLengthSize, key->data(), key->size(), "记录越界");
  *yes = st.ok();
  return st;
}

Status Database::tombstoned(uint64_t pointer, bool* yes) {
  uint64_t addr = 0, key_size = 0;
  std::string key;
  Status st = read_cell(pointer, &addr);
  if (st.ok() && addr != 0) st = read_key(addr, &key_size, &key);
  *yes = st.ok() && addr != 0 && key_size == kTombstone;
  return st;
}

uint64_t Database::pred_of(uint64_t pointer) const {
  uint64_t c = pointer / w_;
  return c < preds_.size() ? preds_[size_t(c)] : 0;
}

// The next link of from changed from old_next to new_next.
void Database::note_next(uint64_t from, uint64_t old_next, uint64_t new_next) {
  if (!preds_built_) return;
  uint64_t o = old_next / w_, n = new_next / w_;
  if (old_next != 0 && o < preds_.size() && preds_[size_t(o)] == from) preds_[size_t(o)] = 0;
  if (new_next == 0) return;
  if (n > map_size() / w_ + config_.block_size + 1) {  // far past the map: damage, not kept
    drop_preds();
    return;
  }
  if (n >= preds_.size()) preds_.resize(size_t(std::max<uint64_t>(n + 1, preds_.size() * 3 / 2)), 0);
  preds_[size_t(n)] = from;
}

void Database::log_deletion(Deletion d) {
  d.generation = ++generation_;
  if (!config_.can_each) return;
  deletions_.push_back(std::move(d));
  if (deletions_.size() > kDeletionLog) deletions_.pop_front();
}

// ---------------------------------------------------------------- iteration

bool Database::replay(ChainPosition* pos) const {
  if (pos->generation == generation_) return true;
  if (pos->state == ChainPosition::kAt) {
    if (deletions_.empty() || deletions_.front().generation > pos->generation + 1) return false;
    for (const Deletion& d : deletions_) {
      if (d.generation <= pos->generation) continue;
      if (pos->pointer == d.pointer) {
        pos->pointer = d.predecessor;
        if (pos->pointer == 0) {
          pos->state = ChainPosition::kStart;
          break;
        }
        continue;
      }
      for (const Move& m : d.moves) {
        if (m.from == pos->pointer) {
          pos->pointer = m.to;
          break;
        }
      }
    }
  }
  pos->generation = generation_;
  return true;
}

Status Database::chain_step(uint64_t node, ChainPosition* pos, Slot* member, std::string* key,
                            bool* done) {
  Status st = check_open();
  if (!st.ok()) return st;
  *done = false;
  if (!replay(pos)) return Status::InvalidArgument("Orvex::each::遍历位置已失效！");
  if (pos->state == ChainPosition::kEnd) {
    *done = true;
    return Status::Ok();
  }
  uint64_t p = 0;
  if (pos->state == ChainPosition::kStart) {
    const int a = layout_.addr_size();
    char buf[8];
    size_t got = 0;
    if (node < kTagSize + 1) return corrupt("节点越界", node);
    st = main_->read(node, buf, size_t(a), &got);
    if (!st.ok()) return st;
    p = got == size_t(a) ? layout_.get_addr(buf) : 0;
  } else {
    st = read_next(pos->pointer, &p);
    if (!st.ok()) return st;
  }
  // Slots that an interrupted store linked before filling, records half deleted, and in a
  // sub-database members of other databases (a slot linked but taken by another before the
  // link was mended) are passed.
  for (;;) {
    if (p == 0) {
      pos->state = ChainPosition::kEnd;
      *done = true;
      return Status::Ok();
    }
    st = check_pointer(p);
    if (st.ok() && ++pos->steps > map_size() / w_ + 1) st = corrupt("遍历链有环", p);
    uint64_t addr = 0;
    if (st.ok()) st = read_cell(p, &addr);
    uint64_t key_size = 0;
    if (st.ok() && addr != 0) st = read_key(addr, &key_size, key);
    if (!st.ok()) return st;
    if (addr != 0 && key_size != kTombstone && belongs_to(node, *key)) {
      *member = Slot{p, addr, key_size, 0};
      pos->state = ChainPosition::kAt;
      pos->pointer = p;
      return Status::Ok();
    }
    st = read_next(p, &p);
    if (!st.ok()) return st;
  }
}

bool Database::belongs_to(uint64_t node, std::string_view key) const {
  if (node == kRootNode) return true;
  const size_t a = size_t(layout_.addr_size());
  return key.size() >= a && layout_.get_addr(key.data()) == node;
}

}  // namespace korvane::orvex
