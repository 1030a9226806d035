/*
 * Checks the three files of a database and collects what is wrong in a Report instead of stopping
 * at the first fault. Walk does this in passes: the map pass reads each slot's record through
 * RecordReader and leaves behind the occupied cells, the byte spans and the sub-database nodes,
 * which the later overlap and chain passes depend on. Only a bad header ends the walk early.
 * check_files runs a Walk over plain byte views; MappedFiles provides such views from disk and
 * check_database from a MemEnv.
 */
#include "engines/orvex/checker.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "engines/orvex/compact.hpp"

namespace korvane::orvex {
namespace {

constexpr uint8_t kStreamCode = 80;
// Faults kept with their text; further ones only raise the total, so a badly damaged file cannot
// fill memory with messages.
constexpr size_t kMaxFaults = 1000;
// 65536 cells between progress calls.
constexpr uint64_t kProgressEvery = 1 << 16;
// The order main, map, gc is relied on as an index by MappedFiles and load_database_files.
constexpr const char* kSuffixes[] = {"", ".map", ".gc"};

// Runs before a payload is measured. The base codes are accepted as one run up to kTable; the
// compact ones are three runs of ten (strings, integers, negatives) and a set of single codes.
bool known_code(CodeSet codes, uint8_t c) {
  if (c == kStreamCode) return true;
  if (codes == CodeSet::kBase) return c <= kTable;
  namespace k = compact;
  return c == k::kNil || (c >= k::kString && c <= k::kString + 9) || c == k::kFloat ||
         (c >= k::kInteger && c <= k::kInteger + 9) ||
         (c >= k::kNegative && c <= k::kNegative + 9) || c == k::kFalse || c == k::kTrue ||
         c == k::kFunction || c == k::kSubDb || c == k::kTable || c == k::kMemberId ||
         c == k::kMemberAddr;
}

// A positive integer key is stored as its decimal text but placed by its value.
bool positive_integer_text(std::string_view key, int64_t* v) {
  // INT64_MAX has 19 digits, so longer text cannot fit. A leading zero is refused, which excludes
  // "0" itself as well as "007".
  if (key.empty() || key.size() > 19 || key[0] == '0') return false;
  uint64_t n = 0;
  for (char ch : key) {
    if (ch < '0' || ch > '9') return false;
    // Cannot wrap: the largest 19-digit number, 9999999999999999999, is still below 2^64.
    n = n * 10 + uint64_t(ch - '0');
  }
  // Needed although the length was checked: 9223372036854775808 has 19 digits but is one too
  // large.
  if (n > uint64_t(INT64_MAX)) return false;
  *v = int64_t(n);
  return true;
}

// Appends the file offset in hexadecimal, so an offset of 90 ends the message with " @0x5a".
Status damaged(const char* what, uint64_t where) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " @0x%llx", static_cast<unsigned long long>(where));
  return Status::Corruption(std::string("Orvex::数据损坏::") + what + buf);
}

// Half-open: end is the first byte after the record or free range, so neighbours that touch do not
// overlap.
struct Span {
  uint64_t start, end;
  uint64_t where;  // map pointer of a record, gc offset of a free range
  bool free;
};

// State of a single check. It keeps references to the configuration and the progress callback, so
// both must outlive it, and it views the files without copying them.
class Walk {
 public:
  Walk(const FileViews& files, const Config& config, CodeSet codes, Report* r,
       const Progress& progress)
      : f_(files), config_(config), codes_(codes), r_(r), progress_(progress),
        layout_(config.addr_size, config.byte_order), records_(files.main, config, codes),
        a_(uint64_t(config.addr_size)), w_(a_ * (config.can_each ? 2 : 1)) {}

  void run();

 private:
  void fault(const char* file, uint64_t off, std::string what) {
    // faults_total grows even when the fault is dropped, because sound() looks at the total and
    // not at the list.
    if (r_->faults.size() < kMaxFaults) r_->faults.push_back({file, off, std::move(what)});
    ++r_->faults_total;
  }
  // The address (or with next the link) of cell c; cells past the end of the map read 0.
  uint64_t cell(uint64_t c, bool next = false) const {
    // A cell is an address, followed by a link when iteration is on. With 4-byte addresses and
    // iteration, cell 3 has its address at byte 24 and its link at 28.
    const uint64_t off = c * w_ + (next ? a_ : 0);
    // Lets callers read ahead or read the link of a shortened last cell without a check of their
    // own; 0 means an empty slot or the end of a chain.
    if (off + a_ > f_.map.size()) return 0;
    return get(f_.map.data() + off);
  }
  uint64_t get(const char* p) const { return load_uint(layout_, p, int(a_)); }
  bool header();
  void slots();
  void slot(uint64_t c, uint64_t addr);
  void free_space();
  void overlaps();
  void chains();
  void chain(uint64_t node, const std::string* prefix);
  void count_root_members();

  FileViews f_;
  const Config& config_;
  CodeSet codes_;
  Report* r_;
  const Progress& progress_;
  Layout layout_;
  RecordReader records_;
  uint64_t a_, w_;
  // Number of cells including cell 0, which holds no slot. Set by slots(); the chain checks use it
  // as their bound.
  uint64_t cells_ = 0;
  std::vector<bool> occupied_, on_chain_;  // bits: they stay in the caches
  std::vector<Span> spans_;
  // A sub-database: where its start and last pointers lie in the main file, and that same address
  // as stored bytes, with which its members' keys begin.
  struct Node {
    uint64_t node;
    std::string prefix;
  };
  std::vector<Node> nodes_;
};

// Returns false when nothing further can be read sensibly. The sizes are noted first, so the
// report carries them even then.
bool Walk::header() {
  const std::string_view main = f_.main;
  r_->main_size = main.size();
  r_->map_size = f_.map.size();
  r_->gc_size = f_.gc.size();
  // One byte more than the tag, so that the version byte can be read below.
  if (main.size() < kTagSize + 1 || std::memcmp(main.data(), kTag, kTagSize) != 0) {
    fault("main", 0, "not a database file: the tag \"Orvex\" is missing");
    return false;
  }
  r_->version = uint8_t(main[kTagSize]);
  if (r_->version != kVersion) {
    fault("main", kTagSize, "version " + std::to_string(r_->version) + ", expected " +
                                std::to_string(kVersion));
    return false;
  }
  // Must precede the two root pointers, which are read without a bounds check.
  if (main.size() < layout_.header_size()) {
    fault("main", main.size(), "header cut short");
    return false;
  }
  r_->root_start = get(main.data() + kRootNode);
  r_->root_last = get(main.data() + kRootNode + a_);
  return true;
}

void Walk::slot(uint64_t c, uint64_t addr) {
  const uint64_t pointer = c * w_;
  // Columns count from 1. With a block size of 4, cells 1 to 4 are columns 1 to 4 and cell 5 is
  // column 1 again.
  const uint64_t column = (c - 1) % config_.block_size + 1;
  RecordView rec;
  Status st = records_.read(addr, &rec);
  // An unreadable record leaves no span and no node, but its cell stays marked as occupied, so a
  // chain may still pass through it.
  if (!st.ok()) {
    fault("main", addr, st.message() + " (slot at map offset " + std::to_string(pointer) + ")");
    return;
  }
  const uint64_t end = rec.payload_start + rec.payload_size;
  // The span runs from the key length to the last payload byte, since the whole record must be
  // free of overlaps.
  spans_.push_back({addr, end, pointer, false});
  r_->record_bytes += end - addr;
  int64_t v = 0;
  // The stored key does not tell whether it was text or an integer. The text "7" may stand in the
  // column of its text hash or in that of the number 7, so either is accepted.
  if (column_of(hash_text(rec.key), config_.block_size) != column &&
      !(positive_integer_text(rec.key, &v) && column_of(v, config_.block_size) == column)) {
    fault("map", pointer, "key is not in its column: lookups never find it");
  }
  if (rec.code == sub_db_code(codes_)) {
    // Encoded in the file's own byte order, so it can be compared directly with the first bytes of
    // a key.
    std::string prefix(a_, '\0');
    layout_.put_addr(prefix.data(), rec.payload_start);
    nodes_.push_back({rec.payload_start, prefix});
  }
}

// Visits the cells in file order and sets up cells_ and occupied_ for the chain checks. The cell
// count is rounded up: with 8-byte cells a map of 20 bytes has (20 + 7) / 8 = 3 cells, the last
// without its link.
void Walk::slots() {
  // The map is sparse: its last cell may end after the address, before the next link.
  cells_ = (f_.map.size() + w_ - 1) / w_;
  if (f_.map.size() % a_ != 0) fault("map", f_.map.size(), "map ends inside an address field");
  if (cells_ > 0 && cell(0) != 0) fault("map", 0, "cell 0 holds a slot");
  occupied_.assign(cells_, false);
  // A map shorter than one block uses fewer columns, so a large block size costs no memory here.
  const uint64_t columns = std::min<uint64_t>(config_.block_size, cells_);
  // Set for a column once an empty slot was seen in it. An occupied slot further down the same
  // column is then out of a lookup's reach.
  std::vector<uint8_t> gap(columns, 0);
  // An estimate of one record for every four cells; the vector still grows when there are more.
  spans_.reserve(f_.map.size() / w_ / 4);
  uint64_t col = 0;  // (c - 1) % block_size, kept without a division per cell
  constexpr uint64_t kAhead = 16;  // records fetched ahead: their places are scattered
  for (uint64_t c = 1; c < cells_; ++c, ++col) {
    if (col == config_.block_size) col = 0;
    if (progress_ && c % kProgressEvery == 0) progress_(c, cells_);
    // The address has not been checked yet, so it must lie inside the main file before a pointer
    // is made from it. Past the end of the map cell() gives 0 and nothing is fetched.
    if (const uint64_t ahead = cell(c + kAhead); ahead != 0 && ahead < f_.main.size()) {
      __builtin_prefetch(f_.main.data() + ahead);
    }
    const uint64_t addr = cell(c);
    if (addr == 0) {
      gap[col] = 1;
      continue;
    }
    occupied_[c] = true;
    ++r_->slots;
    // Levels count from 1: with a block size of 4, cell 9 is on level (9 - 1) / 4 + 1 = 3.
    r_->levels = std::max(r_->levels, (c - 1) / config_.block_size + 1);
    if (gap[col]) fault("map", c * w_, "slot below an empty slot of its column: lookups stop before it");
    slot(c, addr);
  }
}

void Walk::free_space() {
  const std::string_view gc = f_.gc;
  const uint64_t entry = 2 * a_;
  if (gc.size() % entry != 0) fault("gc", gc.size(), "free-space file ends inside an entry");
  // Whole entries only; an incomplete last one has been reported above and is not read.
  for (uint64_t off = 0; off + entry <= gc.size(); off += entry) {
    uint64_t start = get(gc.data() + off), end = get(gc.data() + off + a_);
    ++r_->free_entries;
    if (start > end) {
      fault("gc", off, "free range ends before it starts");
    } else if (start == end) {
      // An entry with equal ends covers no bytes. It is counted but is no fault.
      ++r_->empty_entries;
    } else if (start < layout_.header_size() || end > r_->main_size) {
      fault("gc", off, "free range lies outside the records of the main file");
    } else {
      r_->free_bytes += end - start;
      // Only ranges inside the main file become spans, because overlaps() indexes its bit map by
      // them without a check.
      spans_.push_back({start, end, off, true});
    }
  }
}

// Marks the bytes start..end-1; true when one of them was marked already.
bool mark(std::vector<uint64_t>& bits, uint64_t start, uint64_t end) {
  bool clash = false;
  // Goes through the range one 64-bit word at a time. For 60 to 70 the first word gets bits 60 to
  // 63 and the second bits 0 to 5.
  for (uint64_t w = start / 64; w * 64 < end; ++w) {
    const uint64_t lo = std::max(start, w * 64) - w * 64, hi = std::min(end, w * 64 + 64) - w * 64;
    // A shift by 64 is undefined, so a range that reaches the end of the word takes the full mask.
    // An empty range has lo equal to hi and yields no bits.
    const uint64_t m = (hi == 64 ? ~uint64_t(0) : (uint64_t(1) << hi) - 1) & ~((uint64_t(1) << lo) - 1);
    clash |= (bits[w] & m) != 0;
    bits[w] |= m;
  }
  return clash;
}

// Needs the spans of both slots() and free_space(), all of which end within the main file. It may
// reorder them, which no later pass minds.
void Walk::overlaps() {
  // A map of the main file's bytes tells at once whether anything overlaps; only then are
  // the spans sorted to name each overlap.
  std::vector<uint64_t> bits((r_->main_size + 63) / 64, 0);
  bool clash = false;
  for (const Span& s : spans_) clash |= mark(bits, s.start, s.end);
  if (!clash) return;
  // At equal starts the live record comes before the free range, which keeps the order of the
  // reports settled.
  std::sort(spans_.begin(), spans_.end(), [](const Span& x, const Span& y) {
    return x.start != y.start ? x.start < y.start : x.free < y.free;
  });
  const Span* reach = nullptr;  // the span reaching furthest so far
  for (const Span& s : spans_) {
    if (reach && s.start < reach->end) {
      if (!s.free && !reach->free) {
        // Equal starts mean that both slots hold the same address, as opposed to a record starting
        // inside another.
        fault("map", s.where, s.start == reach->start
                                  ? "two slots hold the record at " + std::to_string(s.start)
                                  : "record at " + std::to_string(s.start) + " overlaps another");
      } else if (s.free && reach->free) {
        fault("gc", s.where, "free range overlaps another free range");
      } else {
        // Exactly one of the two is free here, in either order; the fault is always placed at the
        // free-space entry.
        const Span& f = s.free ? s : *reach;
        const Span& rec = s.free ? *reach : s;
        fault("gc", f.where, "free range overlaps the live record at " + std::to_string(rec.start));
      }
    }
    // Compares with the furthest end and not with the previous span: of 10-100, 20-30 and 40-50,
    // the third overlaps the first although it does not touch the second.
    if (!reach || s.end > reach->end) reach = &s;
  }
}

// Follows one chain from the pointers at node. prefix is null for the root, whose members need not
// share a key start. A bad link ends the walk at once, since nothing after it can be found.
void Walk::chain(uint64_t node, const std::string* prefix) {
  const std::string_view main = f_.main;
  if (node + 2 * a_ > main.size()) {
    fault("main", node, "sub-database pointers lie past the end of the main file");
    return;
  }
  const uint64_t start = get(main.data() + node);
  const uint64_t last = get(main.data() + node + a_);
  uint64_t prev = 0, length = 0;
  for (uint64_t p = start; p != 0;) {
    // A bad link is reported where it is stored: in the pointers at node for the first member,
    // otherwise in the link field of the previous cell.
    const char* from = prev ? "map" : "main";
    const uint64_t at = prev ? prev + a_ : node;
    // A link is a byte offset to the start of a cell other than cell 0. With 8-byte cells 24 is
    // cell 3, while 20 falls inside a cell and is refused.
    if (p % w_ != 0 || p / w_ == 0 || p / w_ >= cells_) {
      fault(from, at, "chain link " + std::to_string(p) + " points outside the map");
      return;
    }
    const uint64_t c = p / w_;
    if (!occupied_[c]) {
      fault(from, at, "chain link " + std::to_string(p) + " points to an empty slot");
      return;
    }
    // The marks are shared by all chains, so a marked cell was met either earlier on this chain or
    // on another one. This also makes the loop end, as every step marks a new cell.
    if (on_chain_[c]) {
      fault(from, at, "chain link " + std::to_string(p) + " loops or joins another chain");
      return;
    }
    on_chain_[c] = true;
    ++length;
    RecordView rec;
    // An unreadable record is passed over, having been reported by slot(). A key shorter than the
    // prefix compares unequal and is reported.
    if (prefix && records_.read(cell(c), &rec).ok() && rec.key.substr(0, a_) != *prefix) {
      fault("map", p, "member of another database on this sub-database's chain");
    }
    prev = p;
    p = cell(c, true);
  }
  // Reached only when the links ran out properly. For an empty chain prev is still 0, so the last
  // pointer must be 0 too.
  if (last != prev) fault("main", node + a_, "last pointer does not name the end of its chain");
  if (!prefix) r_->root_members = length;
}

void Walk::chains() {
  on_chain_.assign(cells_, false);
  chain(kRootNode, nullptr);
  for (const Node& n : nodes_) chain(n.node, &n.prefix);
  // Runs after every chain has left its marks. When a chain was broken off, the slots behind the
  // break are reported here as well.
  for (uint64_t c = 1; c < cells_; ++c) {
    if (occupied_[c] && !on_chain_[c]) fault("map", c * w_, "slot on no chain: iteration never reaches it");
  }
}

void Walk::count_root_members() {
  // The views point into the strings of nodes_, which must not change while this set is in use.
  std::unordered_set<std::string_view> prefixes;
  for (const Node& n : nodes_) prefixes.insert(n.prefix);
  for (uint64_t c = 1; c < cells_; ++c) {
    RecordView rec;
    if (!occupied_[c] || !records_.read(cell(c), &rec).ok()) continue;
    // Without chains, only the key tells a sub-database's member from the root's. A key too short
    // to hold an address belongs to the root.
    if (prefixes.empty() || rec.key.size() < a_ || !prefixes.count(rec.key.substr(0, a_))) {
      ++r_->root_members;
    }
  }
}

// The order matters: slots() fills what the other passes read, and free_space() has to add its
// ranges before overlaps() looks for clashes.
void Walk::run() {
  if (!header()) return;
  slots();
  free_space();
  overlaps();
  if (config_.can_each) {
    chains();
  } else {
    // Without iteration no chain is kept, so pointers that are set suggest that the caller passed
    // the wrong configuration, in which case the cell width is wrong too.
    if (r_->root_start != 0 || r_->root_last != 0) {
      fault("main", kRootNode, "iteration pointers set: was the database created with can_each?");
    }
    count_root_members();
  }
  r_->sub_databases = nodes_.size();
  if (progress_) progress_(cells_, cells_);
}

}  // namespace

uint8_t sub_db_code(CodeSet codes) {
  return codes == CodeSet::kBase ? uint8_t(kSubDb) : uint8_t(compact::kSubDb);
}

// The size includes the length field in front of a stream's bytes. For a stream, *size is left
// alone when the length cannot be read.
Status measure_payload(Database& db, CodeSet codes, uint8_t code, uint64_t* size) {
  if (code == kStreamCode) {
    uint64_t n = 0;
    Status st = db.read_counted_length(&n);
    if (st.ok()) *size = kLengthSize + n;
    return st;
  }
  return codes == CodeSet::kBase ? db.base_payload_size(code, size)
                                 : compact::payload_size(db, code, size);
}

// ---------------------------------------------------------------- records

RecordReader::RecordReader(std::string_view main, const Config& config, CodeSet codes)
    : main_(main), config_(config), codes_(codes), layout_(config.addr_size, config.byte_order) {}

RecordReader::~RecordReader() = default;

Status RecordReader::read(uint64_t addr, RecordView* out) {
  const uint64_t size = main_.size();
  // The order of the tests keeps size - addr from wrapping below zero. What remains must hold at
  // least a key length and a code byte.
  if (addr < layout_.header_size() || addr > size || size - addr < kLengthSize + 1) {
    return damaged("记录越界", addr);
  }
  const uint64_t key_size = load_uint(layout_, main_.data() + addr, kLengthSize);
  // key_size comes from the file and may be huge, so it is compared with the room left; adding it
  // to addr first could wrap around.
  if (key_size > size - addr - kLengthSize - 1) return damaged("记录越界", addr);
  out->key = main_.substr(addr + kLengthSize, key_size);
  const uint64_t at = addr + kLengthSize + key_size;
  out->code = uint8_t(main_[at]);
  out->payload_start = at + 1;
  // Zero when the code is the last byte of the file, which is enough for a code without payload.
  const uint64_t left = size - out->payload_start;
  if (!known_code(codes_, out->code)) {
    return Status::Corruption("unknown type code " + std::to_string(out->code));
  }
  // Streams have the same form under both code sets and are measured below, without the engine.
  if (codes_ == CodeSet::kCompact && out->code != kStreamCode) {
    return measure_compact(addr, key_size, &out->payload_size);
  }
  uint64_t fixed = 0;
  switch (out->code) {
    case kString:
    case kFunction:
    case kTable:
    case kStreamCode: {
      if (left < kLengthSize) return damaged("长度越界", out->payload_start);
      const uint64_t n = load_uint(layout_, main_.data() + out->payload_start, kLengthSize);
      // Written as a subtraction for the same reason as the key size; left was found to be at
      // least kLengthSize just before.
      if (n > left - kLengthSize) return damaged("长度越界", out->payload_start);
      out->payload_size = kLengthSize + n;
      return Status::Ok();
    }
    case kSubDb: fixed = 2 * uint64_t(layout_.addr_size()); break;
    case kInteger:
    case kFloat: fixed = 8; break;
    case kBoolean: fixed = 1; break;
    // The remaining base codes carry no payload.
    default: fixed = 0; break;
  }
  if (fixed > left) return damaged("长度越界", out->payload_start);
  out->payload_size = fixed;
  return Status::Ok();
}

Status RecordReader::measure_compact(uint64_t addr, uint64_t key_size, uint64_t* size) {
  // The engine is set up at the first compact record and reused afterwards, so the main file is
  // copied once and not for each record.
  if (!db_) {
    env_ = std::make_unique<MemEnv>();
    Config c = config_;
    c.path = "main";
    // The engine is given all three files, but only the main one gets content: records are read by
    // address, without the map.
    for (const char* s : kSuffixes) {
      std::unique_ptr<File> f;
      Status st = env_->open(c.path + s, OpenMode::kCreate, &f);
      if (!st.ok()) return st;
    }
    env_->contents(c.path).assign(main_.data(), main_.size());
    db_ = std::make_unique<Database>(c, env_.get());
    Status st = db_->init();
    if (!st.ok()) return st;
  }
  uint8_t code = 0;
  // Has to come before payload_size, which measures from the cursor that read_code leaves behind
  // the code byte.
  Status st = db_->read_code(addr, key_size, &code);
  return st.ok() ? compact::payload_size(*db_, code, size) : st;
}

// ---------------------------------------------------------------- files

MappedFiles::~MappedFiles() {
  for (int i = 0; i < 3; ++i) {
    // A null entry is an empty file or one never opened; neither has a mapping to release.
    if (data_[i]) ::munmap(data_[i], size_[i]);
  }
}

// When a later file fails, the mappings already made stay in data_ and are released by the
// destructor.
Status MappedFiles::open(const std::string& path) {
  for (int i = 0; i < 3; ++i) {
    const std::string name = path + kSuffixes[i];
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      // Saved before close, which may overwrite errno.
      const int err = errno;
      if (fd >= 0) ::close(fd);
      return Status::IoError("cannot open " + name + ": " + std::strerror(err));
    }
    size_[i] = size_t(info.st_size);
    // mmap refuses a length of zero, so an empty file keeps a null pointer and is shown as an
    // empty view.
    if (size_[i] > 0) {
      void* p = ::mmap(nullptr, size_[i], PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
      if (p == MAP_FAILED) {
        const int err = errno;
        ::close(fd);
        size_[i] = 0;
        return Status::IoError("cannot read " + name + ": " + std::strerror(err));
      }
      // The mapping remains valid after the descriptor is closed below.
      data_[i] = p;
    }
    ::close(fd);
  }
  return Status::Ok();
}

// The views point into the mappings and must not be used after this object is destroyed.
FileViews MappedFiles::views() const {
  auto v = [&](int i) {
    return data_[i] ? std::string_view(static_cast<const char*>(data_[i]), size_[i])
                    : std::string_view();
  };
  return {v(0), v(1), v(2)};
}

Status load_database_files(const std::string& path, MemEnv* env) {
  MappedFiles files;
  Status st = files.open(path);
  if (!st.ok()) return st;
  const FileViews v = files.views();
  const std::string_view parts[3] = {v.main, v.map, v.gc};
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<File> f;
    st = env->open(path + kSuffixes[i], OpenMode::kCreate, &f);
    if (!st.ok()) return st;
    // Copies the bytes, because the mappings go away when this function returns.
    env->contents(path + kSuffixes[i]).assign(parts[i].data(), parts[i].size());
  }
  return Status::Ok();
}

Status check_files(const FileViews& files, const Config& config, CodeSet codes, Report* report,
                   const Progress& progress) {
  // Comes first because the walk divides by the block size and the cell width. On an error the
  // caller's report is left untouched.
  Status st = Database::check_config(config);
  if (!st.ok()) return st;
  *report = Report();
  Walk walk(files, config, codes, report, progress);
  walk.run();
  return Status::Ok();
}

Status check_database(MemEnv* env, const Config& config, CodeSet codes, Report* report,
                      const Progress& progress) {
  // All three names are looked for before any content is taken, so a missing file is an error and
  // not a fault in the report.
  for (const char* suffix : kSuffixes) {
    if (!env->exists(config.path + suffix)) {
      return Status::IoError("cannot read " + config.path + suffix);
    }
  }
  FileViews v{env->contents(config.path), env->contents(config.path + ".map"),
              env->contents(config.path + ".gc")};
  return check_files(v, config, codes, report, progress);
}

}  // namespace korvane::orvex
