#include "engines/orvex/compactor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace korvane::orvex {
namespace {

constexpr uint64_t kProgressEvery = 1 << 16;

constexpr const char* kSuffixes[] = {"", ".map", ".gc"};

uint64_t total_size(MemEnv* env, const std::string& path) {
  uint64_t n = 0;
  for (const char* s : kSuffixes) n += env->contents(path + s).size();
  return n;
}


// The new files, built in memory: records appended one after the other, each slot at the
// first free level of its column (an empty map has no gaps to fill), chains linked as the
// members arrive. Writes the same bytes as the engine's set would for the same order.
class Builder {
 public:
  Builder(Layout layout, uint64_t block, bool can_each, const FileViews& sizes_like)
      : layout_(layout), a_(uint64_t(layout.addr_size())), w_(a_ * (can_each ? 2 : 1)),
        block_(block), can_each_(can_each), main_(layout.new_header()) {
    main_.reserve(sizes_like.main.size());  // at most what the old files hold
    map_.reserve(sizes_like.map.size());
    if (block <= kDenseColumns) dense_.assign(size_t(block) + 1, 0);
  }

  // Appends the record and places it in column; returns its address and slot pointer.
  Status add(uint64_t node, uint64_t column, std::string_view key, uint8_t code,
             std::string_view payload, uint64_t* addr, uint64_t* pointer) {
    const uint64_t size = kLengthSize + key.size() + 1 + payload.size();
    if (main_.size() > layout_.max_address() - std::min(layout_.max_address(), size)) {
      return Status::InvalidArgument("Orvex::地址溢出！");
    }
    *addr = main_.size();
    layout_.append_length(main_, key.size());
    main_.append(key);
    main_.push_back(char(code));
    main_.append(payload);
    uint64_t& depth = dense_.empty() ? sparse_[column] : dense_[column];
    *pointer = (depth++ * block_ + column) * w_;
    put_map(*pointer, *addr);
    return can_each_ ? link(node, *pointer) : Status::Ok();
  }

  std::string& main() { return main_; }
  std::string& map() { return map_; }

 private:
  void put_map(uint64_t off, uint64_t v) {
    if (map_.size() < off + a_) map_.resize(off + a_, '\0');
    layout_.put_addr(map_.data() + off, v);
  }
  // The node's start and last cells live in the main file (the header, or a sub-database's
  // payload), already written when its members arrive.
  Status link(uint64_t node, uint64_t pointer) {
    if (pointer > layout_.max_address()) return Status::InvalidArgument("Orvex::地址溢出！");
    char* cells = main_.data() + node;
    const uint64_t last = load_uint(layout_, cells + a_, int(a_));
    if (last == 0) layout_.put_addr(cells, pointer);
    else put_map(last + a_, pointer);
    layout_.put_addr(cells + a_, pointer);
    return Status::Ok();
  }

  Layout layout_;
  uint64_t a_, w_, block_;
  bool can_each_;
  std::string main_, map_;
  // Levels in use per column: a table for the usual block sizes, a hash map beyond.
  static constexpr uint64_t kDenseColumns = uint64_t(1) << 24;
  std::vector<uint64_t> dense_;
  std::unordered_map<uint64_t, uint64_t> sparse_;
};

class Copier {
 public:
  Copier(const FileViews& from, const Config& config, Builder& to, CodeSet codes, uint64_t total,
         const Progress& progress)
      : from_(from), config_(config), to_(to), codes_(codes),
        layout_(config.addr_size, config.byte_order), records_(from.main, config, codes),
        a_(uint64_t(config.addr_size)), w_(a_ * (config.can_each ? 2 : 1)), total_(total),
        progress_(progress) {}

  Status copy_chains();
  Status copy_map();
  uint64_t copied() const { return copied_; }

 private:
  struct Child {
    uint64_t old_node = 0, new_node = 0;  // 0: the member is no sub-database
  };
  Status copy(uint64_t pointer, uint64_t addr, uint64_t new_node, Child* child);
  uint64_t cell(uint64_t off) const {
    return off + a_ <= from_.map.size() ? load_uint(layout_, from_.map.data() + off, int(a_)) : 0;
  }

  FileViews from_;
  const Config& config_;
  Builder& to_;
  CodeSet codes_;
  Layout layout_;
  RecordReader records_;
  uint64_t a_, w_, total_, copied_ = 0;
  const Progress& progress_;
  std::string zeros_, stored_;
};

// Copies the member at pointer into the node new_node of the new files. Root keys keep
// their old column (a positive integer key is placed by its value, any other by its text);
// members of sub-databases get the new node's prefix and the column of the new stored key.
Status Copier::copy(uint64_t pointer, uint64_t addr, uint64_t new_node, Child* child) {
  RecordView rec;
  Status st = records_.read(addr, &rec);
  if (!st.ok()) return st;
  const bool sub = rec.code == sub_db_code(codes_);
  zeros_.assign(2 * a_, '\0');  // a sub-database's chain is rebuilt as it is copied
  const std::string_view payload =
      sub ? std::string_view(zeros_) : from_.main.substr(rec.payload_start, rec.payload_size);
  const uint64_t block = config_.block_size;
  uint64_t column = 0, new_addr = 0, new_pointer = 0;
  std::string_view key = rec.key;
  if (new_node == kRootNode) {
    column = (pointer / w_ - 1) % block + 1;
  } else {
    stored_.assign(a_, '\0');
    layout_.put_addr(stored_.data(), new_node);
    stored_.append(rec.key.substr(a_));
    key = stored_;
    column = column_of(hash_text(key), block);
  }
  st = to_.add(new_node, column, key, rec.code, payload, &new_addr, &new_pointer);
  if (!st.ok()) return st;
  if (sub) *child = {rec.payload_start, new_addr + kLengthSize + key.size() + 1};
  if (++copied_ % kProgressEvery == 0 && progress_) progress_(copied_, total_);
  return Status::Ok();
}

// With iteration on: every chain walked in order, sub-databases depth first. The source
// passed the checker, so its chains end and stay inside the map.
Status Copier::copy_chains() {
  struct Frame {
    uint64_t old_node, new_node, next;  // next: the pointer to copy next, 0 at the end
  };
  auto first = [&](uint64_t node) { return load_uint(layout_, from_.main.data() + node, int(a_)); };
  std::vector<Frame> stack{{kRootNode, kRootNode, first(kRootNode)}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == 0) {
      stack.pop_back();
      continue;
    }
    const uint64_t p = top.next;
    top.next = cell(p + a_);
    Child child;
    Status st = copy(p, cell(p), top.new_node, &child);
    if (!st.ok()) return st;
    if (child.old_node) stack.push_back({child.old_node, child.new_node, first(child.old_node)});
  }
  return Status::Ok();
}

// Without iteration: the map in slot order; a member belongs to the sub-database whose node
// its key's first addr_size bytes name (the only thing that tells members apart).
Status Copier::copy_map() {
  struct Member {
    uint64_t pointer, addr;
  };
  std::vector<Member> members;
  std::unordered_map<uint64_t, std::vector<size_t>> by_node;
  std::unordered_map<uint64_t, bool> sub_nodes;
  RecordView rec;
  for (uint64_t p = w_; p + a_ <= from_.map.size(); p += w_) {
    const uint64_t addr = cell(p);
    if (addr == 0) continue;
    Status st = records_.read(addr, &rec);
    if (!st.ok()) return st;
    if (rec.code == sub_db_code(codes_)) sub_nodes[rec.payload_start] = true;
    members.push_back({p, addr});
  }
  for (size_t i = 0; i < members.size(); ++i) {
    Status st = records_.read(members[i].addr, &rec);
    if (!st.ok()) return st;
    uint64_t owner = kRootNode;
    if (!sub_nodes.empty() && rec.key.size() >= a_) {
      const uint64_t node = layout_.get_addr(rec.key.data());
      if (sub_nodes.count(node)) owner = node;
    }
    by_node[owner].push_back(i);
  }
  std::vector<std::pair<uint64_t, uint64_t>> queue{{kRootNode, kRootNode}};
  for (size_t q = 0; q < queue.size(); ++q) {
    auto [old_node, new_node] = queue[q];
    for (size_t i : by_node[old_node]) {
      Child child;
      Status st = copy(members[i].pointer, members[i].addr, new_node, &child);
      if (!st.ok()) return st;
      if (child.old_node) queue.emplace_back(child.old_node, child.new_node);
    }
  }
  return Status::Ok();
}

Status write_file(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Status::IoError("cannot create " + path + ": " + std::strerror(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bool ok = done == bytes.size() && ::fsync(fd) == 0;
  const int err = errno;
  ok = ::close(fd) == 0 && ok;
  return ok ? Status::Ok() : Status::IoError("cannot write " + path + ": " + std::strerror(err));
}

void sync_dir_of(const std::string& path) {
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

}  // namespace

Status compact_into(const FileViews& old_files, const Config& config, CodeSet codes,
                    MemEnv* new_env, const std::string& new_path, CompactResult* result,
                    const Progress& progress) {
  Report report;
  Status st = check_files(old_files, config, codes, &report);
  if (!st.ok()) return st;
  if (!report.sound()) {
    return Status::Corruption(std::to_string(report.faults_total) +
                              " faults in the database; `korvane db check` lists them");
  }
  Builder to(Layout(config.addr_size, config.byte_order), config.block_size, config.can_each,
             old_files);
  Copier copier(old_files, config, to, codes, report.slots, progress);
  st = config.can_each ? copier.copy_chains() : copier.copy_map();
  if (st.ok() && copier.copied() != report.slots) {
    st = Status::Corruption(std::to_string(report.slots - copier.copied()) +
                            " members are on no chain; nothing was changed");
  }
  for (const char* suffix : kSuffixes) {
    std::unique_ptr<File> f;
    if (st.ok()) st = new_env->open(new_path + suffix, OpenMode::kCreate, &f);
  }
  if (!st.ok()) return st;
  new_env->contents(new_path).swap(to.main());
  new_env->contents(new_path + ".map").swap(to.map());
  if (progress) progress(report.slots, report.slots);
  result->members = report.slots;
  result->root_members = report.root_members;
  result->sub_databases = report.sub_databases;
  result->old_bytes = old_files.main.size() + old_files.map.size() + old_files.gc.size();
  result->new_bytes = total_size(new_env, new_path);
  return Status::Ok();
}

Status compact_database(const Config& config, CodeSet codes, CompactResult* result,
                        const Progress& progress) {
  MappedFiles old_files;
  MemEnv new_env;
  Status st = old_files.open(config.path);
  const std::string temp = config.path + ".compact";
  if (st.ok()) st = compact_into(old_files.views(), config, codes, &new_env, temp, result, progress);
  if (!st.ok()) return st;
  bool written[3] = {};
  for (int i = 0; i < 3; ++i) {
    if (st.ok()) st = write_file(temp + kSuffixes[i], new_env.contents(temp + kSuffixes[i]));
    written[i] = st.ok();
  }
  // What goes into place must pass the checker: the bytes just written in full and synced.
  Report report;
  Config temp_config = config;
  temp_config.path = temp;
  if (st.ok()) st = check_database(&new_env, temp_config, codes, &report);
  if (st.ok() && (!report.sound() || report.slots != result->members ||
                  report.root_members != result->root_members ||
                  report.sub_databases != result->sub_databases)) {
    st = Status::Corruption("the compacted copy does not pass the check; nothing was changed");
  }
  if (!st.ok()) {
    for (int i = 0; i < 3; ++i) {
      if (written[i]) std::remove((temp + kSuffixes[i]).c_str());
    }
    return st;
  }
  // The old files stay reachable under FILE.orig* (hard links, no copy) until all three new
  // ones are in place: a failed rename puts back the ones already replaced, and a crash in
  // between leaves both sets on disk, where the next compact finds them and stops.
  const std::string backup = config.path + ".orig";
  auto drop = [&](const std::string& base, int upto) {
    for (int i = 0; i < upto; ++i) std::remove((base + kSuffixes[i]).c_str());
  };
  for (int i = 0; i < 3; ++i) {
    if (::link((config.path + kSuffixes[i]).c_str(), (backup + kSuffixes[i]).c_str()) != 0) {
      const int err = errno;
      drop(backup, i);
      drop(temp, 3);
      return Status::IoError(err == EEXIST
          ? backup + kSuffixes[i] + " exists: an earlier compact was interrupted; its old files are " +
            backup + "*, its new ones " + temp + "*; put them back or remove them first"
          : "cannot keep " + config.path + kSuffixes[i] + " as " + backup + kSuffixes[i] + ": " + std::strerror(err));
    }
  }
  sync_dir_of(config.path);
  for (int i = 0; i < 3; ++i) {
    if (std::rename((temp + kSuffixes[i]).c_str(), (config.path + kSuffixes[i]).c_str()) != 0) {
      const int err = errno;
      for (int j = 0; j < i; ++j) std::rename((backup + kSuffixes[j]).c_str(), (config.path + kSuffixes[j]).c_str());
      drop(backup, 3);
      drop(temp, 3);
      return Status::IoError("cannot replace " + config.path + kSuffixes[i] + ": " + std::strerror(err) +
                             "; the old files are back in place");
    }
  }
  sync_dir_of(config.path);
  drop(backup, 3);
  sync_dir_of(config.path);
  return Status::Ok();
}

}  // namespace korvane::orvex
