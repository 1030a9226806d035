#include "engines/orvex/checker.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "engines/orvex/compact.hpp"

namespace korvane::orvex {
namespace {

constexpr uint8_t kStreamCode = 80;
constexpr size_t kMaxFaults = 1000;
constexpr uint64_t kProgressEvery = 1 << 16;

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
bool positive_integer_text(const std::string& key, int64_t* v) {
  if (key.empty() || key.size() > 19 || key[0] == '0') return false;
  uint64_t n = 0;
  for (char ch : key) {
    if (ch < '0' || ch > '9') return false;
    n = n * 10 + uint64_t(ch - '0');
  }
  if (n > uint64_t(INT64_MAX)) return false;
  *v = int64_t(n);
  return true;
}

struct Span {
  uint64_t start, end;
  uint64_t where;  // map pointer of a record, gc offset of a free range
  bool free;
};

class Walk {
 public:
  Walk(MemEnv* env, const Config& config, CodeSet codes, Report* r, const Progress& progress)
      : env_(env), config_(config), codes_(codes), r_(r), progress_(progress),
        db_(config, env), layout_(config.addr_size, config.byte_order),
        a_(uint64_t(config.addr_size)), w_(a_ * (config.can_each ? 2 : 1)),
        native_(!layout_.big_endian() && std::endian::native == std::endian::little) {}

  Status run();

 private:
  void fault(const char* file, uint64_t off, std::string what) {
    if (r_->faults.size() < kMaxFaults) r_->faults.push_back({file, off, std::move(what)});
    ++r_->faults_total;
  }
  bool header();
  void slots();
  void slot(uint64_t c, uint64_t addr);
  void free_space();
  void overlaps();
  void chains();
  void chain(uint64_t node, const std::string* prefix);
  void count_root_members();
  // The address (or with next the link) of cell c; cells past the end of the map read 0.
  uint64_t cell(uint64_t c, bool next = false) const {
    const uint64_t off = c * w_ + (next ? a_ : 0);
    if (off + a_ > map_->size()) return 0;
    const char* p = map_->data() + off;
    if (native_) {
      uint64_t v = 0;
      std::memcpy(&v, p, a_);  // little-endian: the low bytes first
      return v;
    }
    return layout_.get_addr(p);
  }

  MemEnv* env_;
  const Config& config_;
  CodeSet codes_;
  Report* r_;
  const Progress& progress_;
  Database db_;
  Layout layout_;
  uint64_t a_, w_;
  bool native_;
  const std::string* map_ = nullptr;
  uint64_t cells_ = 0;
  std::vector<uint8_t> occupied_, on_chain_;
  std::vector<Span> spans_;
  struct Node {
    uint64_t node;
    std::string prefix;
  };
  std::vector<Node> nodes_;
};

bool Walk::header() {
  const std::string& main = env_->contents(config_.path);
  r_->main_size = main.size();
  r_->map_size = env_->contents(config_.path + ".map").size();
  r_->gc_size = env_->contents(config_.path + ".gc").size();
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
  if (main.size() < layout_.header_size()) {
    fault("main", main.size(), "header cut short");
    return false;
  }
  r_->root_start = layout_.get_addr(main.data() + kRootNode);
  r_->root_last = layout_.get_addr(main.data() + kRootNode + a_);
  return true;
}

void Walk::slot(uint64_t c, uint64_t addr) {
  const uint64_t pointer = c * w_;
  const uint64_t column = (c - 1) % config_.block_size + 1;
  uint64_t key_size = 0, payload = 0;
  uint8_t code = 0;
  std::string key;
  Status st = db_.read_key(addr, &key_size, &key);
  if (st.ok()) st = db_.read_code(addr, key_size, &code);
  if (st.ok() && !known_code(codes_, code)) {
    fault("main", addr + kLengthSize + key_size, "unknown type code " + std::to_string(code));
    return;
  }
  if (st.ok()) st = measure_payload(db_, codes_, code, &payload);
  if (!st.ok()) {
    fault("main", addr, st.message() + " (slot at map offset " + std::to_string(pointer) + ")");
    return;
  }
  const uint64_t end = addr + kLengthSize + key_size + 1 + payload;
  spans_.push_back({addr, end, pointer, false});
  r_->record_bytes += end - addr;
  int64_t v = 0;
  if (column_of(hash_text(key), config_.block_size) != column &&
      !(positive_integer_text(key, &v) && column_of(v, config_.block_size) == column)) {
    fault("map", pointer, "key is not in its column: lookups never find it");
  }
  if (code == sub_db_code(codes_)) {
    std::string prefix(a_, '\0');
    uint64_t node = addr + kLengthSize + key_size + 1;
    layout_.put_addr(prefix.data(), node);
    nodes_.push_back({node, prefix});
  }
}

void Walk::slots() {
  const std::string& map = *map_;
  // The map is sparse: its last cell may end after the address, before the next link.
  cells_ = (map.size() + w_ - 1) / w_;
  if (map.size() % a_ != 0) fault("map", map.size(), "map ends inside an address field");
  if (cells_ > 0 && cell(0) != 0) fault("map", 0, "cell 0 holds a slot");
  occupied_.assign(cells_, 0);
  const uint64_t columns = std::min<uint64_t>(config_.block_size, cells_);
  std::vector<uint8_t> gap(columns, 0);
  for (uint64_t c = 1; c < cells_; ++c) {
    if (progress_ && c % kProgressEvery == 0) progress_(c, cells_);
    const uint64_t addr = cell(c);
    const uint64_t col = (c - 1) % config_.block_size;
    if (addr == 0) {
      gap[col] = 1;
      continue;
    }
    occupied_[c] = 1;
    ++r_->slots;
    r_->levels = std::max(r_->levels, (c - 1) / config_.block_size + 1);
    if (gap[col]) fault("map", c * w_, "slot below an empty slot of its column: lookups stop before it");
    slot(c, addr);
  }
}

void Walk::free_space() {
  const std::string& gc = env_->contents(config_.path + ".gc");
  const uint64_t entry = 2 * a_;
  if (gc.size() % entry != 0) fault("gc", gc.size(), "free-space file ends inside an entry");
  for (uint64_t off = 0; off + entry <= gc.size(); off += entry) {
    uint64_t start = layout_.get_addr(gc.data() + off), end = layout_.get_addr(gc.data() + off + a_);
    ++r_->free_entries;
    if (start > end) {
      fault("gc", off, "free range ends before it starts");
    } else if (start == end) {
      ++r_->empty_entries;
    } else if (start < layout_.header_size() || end > r_->main_size) {
      fault("gc", off, "free range lies outside the records of the main file");
    } else {
      r_->free_bytes += end - start;
      spans_.push_back({start, end, off, true});
    }
  }
}

void Walk::overlaps() {
  std::sort(spans_.begin(), spans_.end(), [](const Span& x, const Span& y) {
    return x.start != y.start ? x.start < y.start : x.free < y.free;
  });
  const Span* reach = nullptr;  // the span reaching furthest so far
  for (const Span& s : spans_) {
    if (reach && s.start < reach->end) {
      if (!s.free && !reach->free) {
        fault("map", s.where, s.start == reach->start
                                  ? "two slots hold the record at " + std::to_string(s.start)
                                  : "record at " + std::to_string(s.start) + " overlaps another");
      } else if (s.free && reach->free) {
        fault("gc", s.where, "free range overlaps another free range");
      } else {
        const Span& f = s.free ? s : *reach;
        const Span& rec = s.free ? *reach : s;
        fault("gc", f.where, "free range overlaps the live record at " + std::to_string(rec.start));
      }
    }
    if (!reach || s.end > reach->end) reach = &s;
  }
}

void Walk::chain(uint64_t node, const std::string* prefix) {
  const std::string& main = env_->contents(config_.path);
  if (node + 2 * a_ > main.size()) {
    fault("main", node, "sub-database pointers lie past the end of the main file");
    return;
  }
  const uint64_t start = layout_.get_addr(main.data() + node);
  const uint64_t last = layout_.get_addr(main.data() + node + a_);
  uint64_t prev = 0, length = 0;
  for (uint64_t p = start; p != 0;) {
    const char* from = prev ? "map" : "main";
    const uint64_t at = prev ? prev + a_ : node;
    if (p % w_ != 0 || p / w_ == 0 || p / w_ >= cells_) {
      fault(from, at, "chain link " + std::to_string(p) + " points outside the map");
      return;
    }
    const uint64_t c = p / w_;
    if (!occupied_[c]) {
      fault(from, at, "chain link " + std::to_string(p) + " points to an empty slot");
      return;
    }
    if (on_chain_[c]) {
      fault(from, at, "chain link " + std::to_string(p) + " loops or joins another chain");
      return;
    }
    on_chain_[c] = 1;
    ++length;
    if (prefix) {
      uint64_t key_size = 0;
      std::string key;
      const uint64_t addr = cell(c);
      if (db_.read_key(addr, &key_size, &key).ok() && key.compare(0, a_, *prefix) != 0) {
        fault("map", p, "member of another database on this sub-database's chain");
      }
    }
    prev = p;
    p = cell(c, true);
  }
  if (last != prev) fault("main", node + a_, "last pointer does not name the end of its chain");
  if (!prefix) r_->root_members = length;
}

void Walk::chains() {
  on_chain_.assign(cells_, 0);
  chain(kRootNode, nullptr);
  for (const Node& n : nodes_) chain(n.node, &n.prefix);
  for (uint64_t c = 1; c < cells_; ++c) {
    if (occupied_[c] && !on_chain_[c]) fault("map", c * w_, "slot on no chain: iteration never reaches it");
  }
}

void Walk::count_root_members() {
  std::unordered_set<std::string> prefixes;
  for (const Node& n : nodes_) prefixes.insert(n.prefix);
  for (uint64_t c = 1; c < cells_; ++c) {
    if (!occupied_[c]) continue;
    uint64_t key_size = 0;
    std::string key;
    if (!db_.read_key(cell(c), &key_size, &key).ok()) continue;
    if (prefixes.empty() || key.size() < a_ || !prefixes.count(key.substr(0, a_))) ++r_->root_members;
  }
}

Status Walk::run() {
  for (const char* suffix : {"", ".map", ".gc"}) {
    if (!env_->exists(config_.path + suffix)) {
      return Status::IoError("cannot read " + config_.path + suffix);
    }
  }
  if (!header()) return Status::Ok();
  Status st = db_.init();
  if (!st.ok()) {
    fault("main", 0, st.message());
    return Status::Ok();
  }
  map_ = &env_->contents(config_.path + ".map");
  slots();
  free_space();
  overlaps();
  if (config_.can_each) {
    chains();
  } else {
    if (r_->root_start != 0 || r_->root_last != 0) {
      fault("main", kRootNode, "iteration pointers set: was the database created with can_each?");
    }
    count_root_members();
  }
  r_->sub_databases = nodes_.size();
  if (progress_) progress_(cells_, cells_);
  return db_.close();
}

}  // namespace

uint8_t sub_db_code(CodeSet codes) {
  return codes == CodeSet::kBase ? uint8_t(kSubDb) : uint8_t(compact::kSubDb);
}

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

Status load_database_files(const std::string& path, MemEnv* env) {
  for (const char* suffix : {"", ".map", ".gc"}) {
    const std::string name = path + suffix;
    std::unique_ptr<File> f;
    Status st = env->open(name, OpenMode::kCreate, &f);
    if (!st.ok()) return st;
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
      if (fd >= 0) ::close(fd);
      return Status::IoError("cannot open " + name + ": " + std::strerror(errno));
    }
    std::string& bytes = env->contents(name);
    bytes.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    const int err = errno;
    ::close(fd);
    if (done != bytes.size()) return Status::IoError("cannot read " + name + ": " + std::strerror(err));
  }
  return Status::Ok();
}

Status check_database(MemEnv* env, const Config& config, CodeSet codes, Report* report,
                      const Progress& progress) {
  Status st = Database::check_config(config);
  if (!st.ok()) return st;
  *report = Report();
  Walk walk(env, config, codes, report, progress);
  return walk.run();
}

}  // namespace korvane::orvex
