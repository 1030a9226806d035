// Stopping an operation at every write: for each scenario the files keep the first k writes
// only, for every k, and are opened again. Then every member stored by an operation that had
// returned reads back and is listed once, in the order first stored; the member of the
// stopped operation is there for lookups and iteration alike or for neither; and members
// stored afterwards are found and listed. A second test kills a real process writing a
// database at random moments.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engines/orvex/database.hpp"

namespace korvane::orvex {
namespace {

const char* const kFiles[] = {"db", "db.gc", "db.map"};

// What a database holds, one entry per node: stored key -> value, and the keys in the order
// they were first stored. Sub-database records hold "<sub>".
struct Model {
  std::map<uint64_t, std::map<std::string, std::string>> values;
  std::map<uint64_t, std::vector<std::string>> order;

  void set(uint64_t node, const std::string& key, const std::string& v) {
    auto& vals = values[node];
    if (!vals.count(key)) order[node].push_back(key);
    vals[key] = v;
  }
  void del(uint64_t node, const std::string& key) {
    if (!values[node].erase(key)) return;
    auto& o = order[node];
    o.erase(std::find(o.begin(), o.end(), key));
  }
  bool operator==(const Model& m) const { return values == m.values && order == m.order; }
};

// A database of base-code strings and sub-databases, driven through the engine as the db
// module drives it, with the model of what it should hold.
class Store {
 public:
  Store(const Config& c, Env* env) : c_(c), db_(c, env) {}
  Database& db() { return db_; }
  const Config& config() const { return c_; }

  std::string stored(uint64_t node, const std::string& key) const {
    if (node == kRootNode) return key;
    std::string p(size_t(c_.addr_size), '\0');
    Layout(c_.addr_size, c_.byte_order).put_addr(p.data(), node);
    return p + key;
  }

  Status set(uint64_t node, const std::string& key, const std::string& v) {
    std::string payload;
    Layout(c_.addr_size, c_.byte_order).append_length(payload, v.size());
    return put(node, key, kString, payload + v, nullptr);
  }

  // Creates a sub-database under key; *made is its node.
  Status sub(uint64_t node, const std::string& key, uint64_t* made) {
    return put(node, key, kSubDb, std::string(2 * size_t(c_.addr_size), '\0'), made);
  }

  Status del(uint64_t node, const std::string& key) {
    std::string k = stored(node, key);
    db_.begin();
    Slot s;
    Status st = db_.locate(k, hash_text(k), &s);
    return st.ok() ? db_.erase(node, s) : st;
  }

  // The value under key, "<absent>", "<sub>", or "<error: ...>".
  std::string get(uint64_t node, const std::string& key) {
    std::string k = stored(node, key);
    db_.begin();
    Slot s;
    Status st = db_.locate(k, hash_text(k), &s);
    if (!st.ok()) return "<error: " + st.message() + ">";
    if (s.addr == 0) return "<absent>";
    uint8_t code = 0;
    uint64_t len = 0;
    std::string out;
    st = db_.read_code(s.addr, s.key_size, &code);
    if (st.ok() && code == kSubDb) return "<sub>";
    if (st.ok()) st = db_.read_counted_length(&len);
    if (st.ok()) st = db_.read(size_t(len), &out);
    return st.ok() ? out : "<error: " + st.message() + ">";
  }

  // The stored keys each lists, or a single "<error: ...>".
  std::vector<std::string> members(uint64_t node) {
    std::vector<std::string> out;
    ChainPosition pos;
    for (;;) {
      Slot m;
      std::string key;
      bool done = false;
      db_.begin();
      Status st = db_.chain_step(node, &pos, &m, &key, &done);
      if (!st.ok()) return {"<error: " + st.message() + ">"};
      if (done) return out;
      out.push_back(key);
    }
  }

  // Whether the files hold what model says, for every key in keys of every node.
  std::string differs(const Model& model, const std::map<uint64_t, std::vector<std::string>>& keys) {
    for (const auto& [node, names] : keys) {
      auto vals = model.values.count(node) ? model.values.at(node) : std::map<std::string, std::string>{};
      for (const std::string& k : names) {
        auto it = vals.find(stored(node, k));
        std::string want = it == vals.end() ? "<absent>" : it->second;
        std::string got = get(node, k);
        if (got != want) return "get " + k + ": " + got.substr(0, 40) + " instead of " + want.substr(0, 40);
      }
      if (!c_.can_each) continue;
      auto want = model.order.count(node) ? model.order.at(node) : std::vector<std::string>{};
      if (members(node) != want) return "each of node " + std::to_string(node) + " differs";
    }
    return "";
  }

 private:
  Status put(uint64_t node, const std::string& key, uint8_t code, const std::string& payload,
             uint64_t* made) {
    std::string k = stored(node, key);
    db_.begin();
    Slot s;
    Status st = db_.locate(k, hash_text(k), &s);
    if (st.ok()) st = db_.put(node, k, &s, code, payload);
    if (st.ok() && made) *made = s.addr + kLengthSize + k.size() + 1;
    return st;
  }

  Config c_;
  Database db_;
};

MemEnv copy_of(MemEnv& env) {
  MemEnv out;
  for (const char* f : kFiles) {
    std::unique_ptr<File> file;
    EXPECT_TRUE(out.open(f, OpenMode::kCreate, &file).ok());
    out.contents(f) = env.contents(f);
  }
  return out;
}

// One step of a scenario: what it does to the store and to the model.
struct Op {
  std::function<Status(Store&)> run;
  std::function<void(Model&, Store&)> apply;
};

struct Scenario {
  const char* name;
  std::vector<Op> ops;
};

class CrashTest : public ::testing::Test {
 protected:
  // The state every scenario starts from: root members r0..r7 (with B = 1 or 2 they share
  // columns, so deletions move members), a sub-database S with members s0..s3 stored between
  // them, and an empty sub-database E.
  void fill(Store& st, Model& m) {
    ASSERT_TRUE(st.sub(kRootNode, "S", &sub_).ok());
    m.set(kRootNode, "S", "<sub>");
    for (int i = 0; i < 8; ++i) {
      std::string k = "r" + std::to_string(i), v(size_t(5 + i), char('a' + i));
      ASSERT_TRUE(st.set(kRootNode, k, v).ok());
      m.set(kRootNode, k, v);
      if (i % 2 == 0) {
        std::string s = "s" + std::to_string(i / 2);
        ASSERT_TRUE(st.set(sub_, s, v + "!").ok());
        m.set(sub_, st.stored(sub_, s), v + "!");
      }
    }
    ASSERT_TRUE(st.sub(kRootNode, "E", &empty_).ok());
    m.set(kRootNode, "E", "<sub>");
  }

  // The keys to read back, by node: the root's, and those of the sub-databases whose
  // records the model holds.
  std::map<uint64_t, std::vector<std::string>> keys(const Model& m) const {
    std::map<uint64_t, std::vector<std::string>> k;
    for (const char* n : {"S", "E", "T", "n", "L1"}) k[kRootNode].push_back(n);
    for (int i = 0; i < 8; ++i) k[kRootNode].push_back("r" + std::to_string(i));
    if (live(m, "S")) {
      for (const char* n : {"s0", "s1", "s2", "s3", "x", "L2"}) k[sub_].push_back(n);
    }
    if (live(m, "E")) {
      for (const char* n : {"e", "f", "L3"}) k[empty_].push_back(n);
    }
    if (live(m, "T")) {
      for (const char* n : {"t0", "t1"}) k[made_].push_back(n);
    }
    return k;
  }
  static bool live(const Model& m, const char* key) {
    return m.values.count(kRootNode) && m.values.at(kRootNode).count(key);
  }

  Op set(uint64_t* node, std::string key, std::string v) {
    return Op{[=](Store& s) { return s.set(*node, key, v); },
              [=](Model& m, Store& s) { m.set(*node, s.stored(*node, key), v); }};
  }
  Op del(uint64_t* node, std::string key) {
    return Op{[=](Store& s) { return s.del(*node, key); },
              [=](Model& m, Store& s) { m.del(*node, s.stored(*node, key)); }};
  }

  std::vector<Scenario> scenarios() {
    uint64_t* root = &root_;
    uint64_t* sub = &sub_;
    uint64_t* empty = &empty_;
    uint64_t* made = &made_;
    Op create{[=](Store& s) { return s.sub(kRootNode, "T", made); },
              [=](Model& m, Store&) { m.set(kRootNode, "T", "<sub>"); }};
    return {
        {"set new", {set(root, "n", "new")}},
        {"set new in sub", {set(sub, "x", "new")}},
        {"set first of empty sub", {set(empty, "e", "new")}},
        {"set second of a sub", {set(empty, "e", "new"), set(empty, "f", "new")}},
        {"update in place", {set(root, "r2", "CCCCCCC")}},
        {"update shrinks", {set(root, "r3", "D")}},
        {"update moves", {set(root, "r4", std::string(300, 'E'))}},
        {"delete first", {del(root, "S")}},
        {"delete middle", {del(root, "r3")}},
        {"delete last", {del(root, "E")}},
        {"delete low in column", {del(root, "r6")}},
        {"delete in sub", {del(sub, "s1")}},
        {"delete first of sub", {del(sub, "s0")}},
        {"update moves in sub", {set(sub, "s2", std::string(100, 'M'))}},
        {"delete twice", {del(root, "r0"), del(root, "r7")}},
        {"delete last of sub", {del(sub, "s3")}},
        {"sub-database create", {create, set(made, "t0", "a"), set(made, "t1", "b")}},
    };
  }

  // Runs the scenario stopped after every write; returns the number of write points.
  int run(const Config& c, const Scenario& sc, int* failures) {
    // Unstopped: the models after each step and the writes each step makes.
    MemEnv env;
    Store st(c, &env);
    Model before;
    EXPECT_TRUE(st.db().reset().ok());
    fill(st, before);
    std::vector<Model> models = {before};
    std::vector<uint64_t> marks = {env.writes()};
    for (const Op& op : sc.ops) {
      EXPECT_TRUE(op.run(st).ok()) << sc.name;
      models.push_back(models.back());
      op.apply(models.back(), st);
      marks.push_back(env.writes());
    }
    const uint64_t total = marks.back() - marks[0];
    for (uint64_t k = 0; k <= total; ++k) {
      MemEnv e;
      Store s(c, &e);
      Model m;
      EXPECT_TRUE(s.db().reset().ok());
      fill(s, m);
      e.stop_writes_after(int64_t(k));
      for (const Op& op : sc.ops) {
        if (!op.run(s).ok()) break;
      }
      size_t done = 0;  // steps that returned
      while (done + 1 < marks.size() && marks[done + 1] - marks[0] <= k) ++done;
      std::string why = check_reopened(c, e, models, done);
      if (!why.empty()) {
        ++*failures;
        ADD_FAILURE() << sc.name << ", a=" << c.addr_size << " B=" << c.block_size << " '"
                      << c.byte_order << "' each=" << c.can_each << ", stopped after write "
                      << k << " of " << total << ": " << why;
      }
    }
    return int(total + 1);
  }

  // Opens the bytes written so far and checks them against the models of the step that
  // returned last and of the one stopped; then stores, deletes and stores again.
  std::string check_reopened(const Config& c, MemEnv& stopped, const std::vector<Model>& models,
                             size_t done) {
    MemEnv env = copy_of(stopped);
    Store s(c, &env);
    Status st = s.db().init();
    if (!st.ok()) return "open: " + st.message();
    const Model* now = nullptr;
    std::string why;
    for (size_t j = done; j < std::min(done + 2, models.size()) && !now; ++j) {
      why = s.differs(models[j], keys(models[j]));
      if (why.empty()) now = &models[j];
    }
    if (!now) return why;
    Model m = *now;
    struct Later {
      uint64_t node;
      const char* key;
      bool del;
    } later[] = {{kRootNode, "L1", false}, {sub_, "L2", false}, {empty_, "L3", false},
                 {kRootNode, "r1", true},  {sub_, "s0", true},  {kRootNode, "r5", true},
                 {kRootNode, "L1", true},  {kRootNode, "L1", false}, {empty_, "L3", true},
                 {empty_, "L3", false},    {empty_, "e", false},      {empty_, "L3", true}};
    for (const Later& l : later) {
      if ((l.node == sub_ && !live(m, "S")) || (l.node == empty_ && !live(m, "E"))) continue;
      st = l.del ? s.del(l.node, l.key) : s.set(l.node, l.key, "later");
      if (!st.ok()) return std::string("later ") + l.key + ": " + st.message();
      if (l.del) m.del(l.node, s.stored(l.node, l.key));
      else m.set(l.node, s.stored(l.node, l.key), "later");
      why = s.differs(m, keys(m));
      if (!why.empty()) return std::string("after later ") + l.key + ": " + why;
    }
    return "";
  }

  uint64_t root_ = kRootNode, sub_ = 0, empty_ = 0, made_ = 0;
};

TEST_F(CrashTest, EveryWritePointOfEveryScenario) {
  struct Shape {
    int addr;
    uint64_t block;
    char order;
    bool each;
  } shapes[] = {{4, 4096, '<', true}, {2, 1, '<', true}, {4, 2, '>', true},
                {3, 3, '=', true},    {4, 1, '<', false}, {2, 2, '>', false}};
  int points = 0, failures = 0, runs = 0;
  for (const Shape& sh : shapes) {
    Config c;
    c.path = "db";
    c.addr_size = sh.addr;
    c.block_size = sh.block;
    c.byte_order = sh.order;
    c.can_each = sh.each;
    for (const Scenario& sc : scenarios()) {
      points += run(c, sc, &failures);
      ++runs;
    }
  }
  std::printf("crash points: %d scenario runs, %d write points, %d failures\n", runs, points,
              failures);
  EXPECT_EQ(failures, 0);
}


// A child process stores and deletes members of a database on disk and reports each
// operation that returned; it is killed at a random moment, and the parent opens what it
// left: the state after the operations that returned, or after the one under way too.
TEST(KilledProcessTest, DatabaseStaysWholeAfterSigkill) {
  char tmpl[] = "/tmp/orvex-kill-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  Config c;
  c.path = dir + "/db";
  c.can_each = true;
  c.block_size = 7;
  c.byte_order = '<';
  struct Step {
    bool del;
    std::string key, value;
  };
  std::mt19937 rng(2024);
  int checked = 0, killed_mid_run = 0;
  for (int round = 0; round < 24; ++round) {
    std::vector<Step> steps;
    for (int i = 0; i < 4000; ++i) {
      std::string key = "k" + std::to_string(rng() % 60);
      size_t len = rng() % 8 == 0 ? 200 + rng() % 200 : rng() % 40;
      steps.push_back(Step{rng() % 3 == 0, key, std::string(len, char('a' + rng() % 26))});
    }
    {
      Store st(c, posix_env());
      ASSERT_TRUE(st.db().reset().ok());
    }
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      Store st(c, posix_env());
      if (!st.db().init().ok()) ::_exit(2);
      for (uint32_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        Status r = s.del ? st.del(kRootNode, s.key) : st.set(kRootNode, s.key, s.value);
        if (!r.ok()) ::_exit(3);
        if (::write(fds[1], &i, sizeof i) != sizeof i) ::_exit(4);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 40000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    size_t done = 0;
    uint32_t i = 0;
    while (::read(fds[0], &i, sizeof i) == sizeof i) done = size_t(i) + 1;
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;

    Model before;
    for (size_t j = 0; j < done; ++j) {
      if (steps[j].del) before.del(kRootNode, steps[j].key);
      else before.set(kRootNode, steps[j].key, steps[j].value);
    }
    Model after = before;
    if (done < steps.size()) {
      if (steps[done].del) after.del(kRootNode, steps[done].key);
      else after.set(kRootNode, steps[done].key, steps[done].value);
    }
    std::map<uint64_t, std::vector<std::string>> keys;
    for (int k = 0; k < 60; ++k) keys[kRootNode].push_back("k" + std::to_string(k));
    keys[kRootNode].push_back("later");
    Store st(c, posix_env());
    ASSERT_TRUE(st.db().init().ok()) << "round " << round;
    std::string why_before = st.differs(before, keys);
    std::string why_after = why_before.empty() ? "" : st.differs(after, keys);
    ASSERT_TRUE(why_before.empty() || why_after.empty())
        << "round " << round << " after " << done << " steps: " << why_before << " / " << why_after;
    Model m = why_before.empty() ? before : after;
    for (const std::string& k : {std::string("later"), std::string("k7"), std::string("k8")}) {
      ASSERT_TRUE(st.set(kRootNode, k, "z").ok());
      m.set(kRootNode, k, "z");
      std::string gone = "k" + std::to_string(rng() % 60);
      ASSERT_TRUE(st.del(kRootNode, gone).ok());
      m.del(kRootNode, gone);
    }
    EXPECT_EQ(st.differs(m, keys), "") << "round " << round << ", stored afterwards";
    killed_mid_run += done < steps.size();
    ++checked;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  EXPECT_EQ(checked, 24);
  EXPECT_GT(killed_mid_run, 12) << "most kills land while the child is writing";
}

}  // namespace
}  // namespace korvane::orvex
