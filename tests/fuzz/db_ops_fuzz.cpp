// Fuzz harness: random operation sequences on a database kept in memory, checked against a
// plain model after every step. The first bytes choose the configuration (address size,
// byte order, iteration, block size, buffering); the rest are operations on the root and on
// two sub-databases: store a string (its bytes taken from the input, so values can hold
// anything, codes and pointers included), delete, reopen, and, unbuffered, an operation
// stopped after a few writes and the files opened again (they then hold the state before it
// or after it). After each step every key
// reads back its model value, and with iteration on each chain lists the model's members in
// the order they were first stored.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "engines/orvex/database.hpp"

namespace {

using korvane::Status;
using namespace korvane::orvex;

constexpr int kKeys = 14;
const char* const kKeyTexts[kKeys] = {"zz", "f", "ab", "k0", "k1", "k2", "k3",
                                      "", "x", "yy", "long-key-0123456789", "\x06", "\x01\x00",
                                      "sub"};

[[noreturn]] void fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "db_ops: %s %s\n", what, detail.c_str());
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  bool empty() const { return p_ == end_; }
  uint8_t byte() { return p_ == end_ ? 0 : *p_++; }
  // n value bytes: taken from the input where it lasts, then a fill byte.
  std::string bytes(size_t n) {
    std::string s(n, char(0x5a));
    for (size_t i = 0; i < n && p_ != end_; ++i) s[i] = char(*p_++);
    return s;
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

struct Chain {
  std::map<std::string, std::string> values;  // stored key -> value
  std::vector<std::string> order;              // stored keys, first stored first
};

class Harness {
 public:
  Harness(const Config& c) : c_(c), db_(std::make_unique<Database>(c, &env_)) {}

  bool start() {
    if (!db_->reset().ok()) fail("reset");
    for (int i = 0; i < 2; ++i) {
      std::string key = "S" + std::to_string(i);
      Slot s;
      begin();
      check(db_->locate(key, hash_text(key), &s), "locate sub");
      Status st = db_->put(kRootNode, key, &s, kSubDb, std::string(2 * size_t(c_.addr_size), '\0'));
      if (!st.ok()) return false;
      nodes_[i + 1] = s.addr + kLengthSize + key.size() + 1;
      prefixes_[i + 1] = std::string(size_t(c_.addr_size), '\0');
      Layout(c_.addr_size, c_.byte_order).put_addr(prefixes_[i + 1].data(), nodes_[i + 1]);
      chains_[0].values[key] = "<sub>";
      chains_[0].order.push_back(key);
    }
    nodes_[0] = kRootNode;
    return true;
  }

  void step(Input& in) {
    uint8_t op = in.byte();
    int n = op % 3;                       // which database
    std::string key = prefixes_[n] + kKeyTexts[(op / 3) % kKeys];
    switch ((op / (3 * kKeys)) % 6) {
      case 0:
      case 1:
      case 2: {
        uint8_t len = in.byte();
        size_t size = len < 200 ? len : size_t(len - 199) * 600;  // up to 33 KB
        set(n, key, in.bytes(size));
        break;
      }
      case 3:
      case 4: del(n, key); break;
      default:
        if (c_.buffer_size <= 0 && op % 2 == 0) stopped(in);
        else reopen();
        break;
    }
    verify();
  }

  void verify() {
    std::string why = mismatch(chains_);
    if (!why.empty()) fail(why.c_str());
  }

  // The next operation stops after a few of its writes, as a killed process would; the
  // files are opened again and hold the state before it or after it.
  void stopped(Input& in) {
    uint8_t k = in.byte(), op = in.byte();
    int n = op % 3;
    std::string key = prefixes_[n] + kKeyTexts[(op / 3) % kKeys];
    Chain before[3] = {chains_[0], chains_[1], chains_[2]};
    env_.stop_writes_after(k % 32);
    bool refused_set = false;
    if (op & 0x80) {
      del(n, key, true);
    } else {
      refused_set = !set(n, key, in.bytes(k % 50), true);
    }
    env_.stop_writes_after(-1);
    db_ = std::make_unique<Database>(c_, &env_);
    check(db_->init(), "init after a stop");
    if (!refused_set && mismatch(chains_).empty()) return;
    for (int i = 0; i < 3; ++i) chains_[i] = before[i];
  }

  std::string mismatch(const Chain (&chains)[3]) {
    for (int n = 0; n < 3; ++n) {
      for (const char* t : kKeyTexts) {
        std::string key = prefixes_[n] + t;
        auto it = chains[n].values.find(key);
        std::string want = it == chains[n].values.end() ? "<absent>" : it->second;
        std::string got = get(key);
        if (got != want) return "value of " + key + ": " + std::to_string(got.size()) + " bytes";
      }
      if (c_.can_each && members(nodes_[n]) != chains[n].order) return "iteration order";
    }
    return "";
  }

 private:
  void begin() { db_->begin(); }

  void check(const Status& st, const char* what) {
    if (!st.ok()) fail(what, st.message());
  }

  // An address the configured width cannot hold is refused before anything is written.
  static bool refused(const Status& st) { return st.message() == "Orvex::地址溢出！"; }

  // Applies the store to the model unless it was refused; a stopped one may fail.
  bool set(int n, const std::string& key, const std::string& v, bool may_stop = false) {
    begin();
    Slot s;
    check(db_->locate(key, hash_text(key), &s), "locate");
    std::string payload;
    Layout(c_.addr_size, c_.byte_order).append_length(payload, v.size());
    payload += v;
    Status st = db_->put(nodes_[n], key, &s, kString, payload);
    if (refused(st)) return false;
    if (!may_stop) check(st, "set");
    Chain& ch = chains_[n];
    if (!ch.values.count(key)) ch.order.push_back(key);
    ch.values[key] = v;
    return true;
  }

  void del(int n, const std::string& key, bool may_stop = false) {
    begin();
    Slot s;
    check(db_->locate(key, hash_text(key), &s), "locate");
    Status st = db_->erase(nodes_[n], s);
    if (!may_stop) check(st, "del");
    Chain& ch = chains_[n];
    if (ch.values.erase(key)) {
      for (size_t i = 0; i < ch.order.size(); ++i) {
        if (ch.order[i] == key) ch.order.erase(ch.order.begin() + ptrdiff_t(i));
      }
    }
  }

  void reopen() {
    check(db_->close(), "close");
    db_ = std::make_unique<Database>(c_, &env_);
    check(db_->init(), "init");
  }

  std::string get(const std::string& key) {
    begin();
    Slot s;
    check(db_->locate(key, hash_text(key), &s), "locate");
    if (s.addr == 0) return "<absent>";
    uint8_t code = 0;
    check(db_->read_code(s.addr, s.key_size, &code), "read code");
    if (code == kSubDb) return "<sub>";
    if (code != kString) fail("code of", key);
    uint64_t len = 0;
    std::string out;
    check(db_->read_counted_length(&len), "length");
    check(db_->read(size_t(len), &out), "read");
    return out;
  }

  std::vector<std::string> members(uint64_t node) {
    std::vector<std::string> out;
    ChainPosition pos;
    for (;;) {
      Slot m;
      std::string key;
      bool done = false;
      begin();
      check(db_->chain_step(node, &pos, &m, &key, &done), "each");
      if (done) return out;
      out.push_back(key);
      if (out.size() > 1000) fail("endless chain");
    }
  }

  Config c_;
  MemEnv env_;
  std::unique_ptr<Database> db_;
  uint64_t nodes_[3] = {};
  std::string prefixes_[3];
  Chain chains_[3];
};

Config config_of(Input& in) {
  static const int kAddr[] = {2, 3, 4, 8};
  static const char kOrder[] = {'<', '>', '='};
  static const uint64_t kBlock[] = {1, 2, 3, 7, 4096};
  static const int64_t kBuffer[] = {0, 0, 1, 100, 4096, 1 << 20};
  uint8_t b = in.byte();
  Config c;
  c.path = "db";
  c.addr_size = kAddr[b % 4];
  c.byte_order = kOrder[(b / 4) % 3];
  c.can_each = (b / 12) % 2 != 0;
  uint8_t d = in.byte();
  c.block_size = kBlock[d % 5];
  c.buffer_size = kBuffer[(d / 5) % 6];
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  Config c = config_of(in);
  Harness h(c);
  if (!h.start()) return 0;
  for (int steps = 0; !in.empty() && steps < 200; ++steps) h.step(in);
  return 0;
}
