/*
 * Checks a key-value store through the bytes it leaves in three files: the main file with header
 * and records, ".map" with slot cells, and ".gc" with free ranges. Most tests build a fresh
 * database, change it through locate() followed by put() or erase(), then read back values, chains
 * or raw files. A lookup starts in the map column chosen by the key's hash and goes one level
 * deeper past each other key it meets, so many tests pick hashes or tiny column counts that force
 * collisions. Unbuffered databases let the files be read right after a call; buffered ones need
 * flush() or close() first.
 */
#include "engines/orvex/database.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace korvane::orvex {
namespace {

// A file that cannot be opened reads as an empty string, just like an empty file, because a closed
// stream buffer has nothing to copy.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << bytes;
}

// Builds the expected bytes of an address, little-endian whatever the host: le_addr(14) is 0e 00
// 00 00, and with a = 2 it is 0e 00.
std::string le_addr(uint64_t v, int a = 4) {
  std::string s;
  Layout(a, '<').append_addr(s, v);
  return s;
}

// Gives each test its own temporary directory, so the fixed name "db" never clashes between tests.
// The static helpers take the database as an argument and therefore also serve tests that
// construct one directly, for example over a MemEnv.
class DatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvex-test-XXXXXX";
    // mkdtemp() writes the generated name over the X's, so the template has to be a writable array
    // and not a string literal.
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/db";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // reset() leaves an empty database even when the path already holds files; tests that call
  // make() repeatedly on one path depend on that.
  std::unique_ptr<Database> make(bool can_each = false, uint64_t block = 4096, int a = 4,
                                 int64_t buffer = 0) {
    Config c;
    c.path = path_;
    c.can_each = can_each;
    c.block_size = block;
    c.addr_size = a;
    c.byte_order = '<';
    c.buffer_size = buffer;
    auto db = std::make_unique<Database>(c);
    EXPECT_TRUE(db->reset().ok());
    return db;
  }

  // Opens the files as they are. The caller has to repeat the can_each and block size used for
  // writing, since they fix the cell width and the number of columns and the 14-byte header does
  // not record them.
  std::unique_ptr<Database> reopen(bool can_each = false, uint64_t block = 4096) {
    Config c;
    c.path = path_;
    c.can_each = can_each;
    c.block_size = block;
    c.byte_order = '<';
    auto db = std::make_unique<Database>(c);
    last_ = db->init();
    return db;
  }

  // A string value is stored as an 8-byte length and then its bytes, so 20 characters make a
  // payload of 28.
  static std::string string_payload(const std::string& v) {
    std::string p;
    Layout(4, '<').append_length(p, v.size());
    return p + v;
  }

  // Stores a string value (base code 1) under key, hashed as given.
  static Status store(Database& db, const std::string& key, int64_t hash, const std::string& v,
                      uint64_t node = kRootNode) {
    // locate() finds either the key's own slot or, with addr 0, the empty cell where a new key
    // belongs. put() works from that slot, so no other change to the map may come between the two
    // calls.
    Slot s;
    Status st = db.locate(key, hash, &s);
    return st.ok() ? db.put(node, key, &s, kString, string_payload(v)) : st;
  }

  static Status store_text(Database& db, const std::string& key, const std::string& v,
                           uint64_t node = kRootNode) {
    return store(db, key, hash_text(key), v, node);
  }

  // An absent key is not an error: the status is that of locate() and *found is false. The value
  // code is read but not examined, so the key must hold a string; other payloads do not start with
  // a length.
  static Status fetch(Database& db, const std::string& key, int64_t hash, std::string* out,
                      bool* found) {
    // store() and remove() do not call begin(), so tests with two openers call it themselves
    // before writing after the other opener.
    db.begin();
    Slot s;
    Status st = db.locate(key, hash, &s);
    *found = st.ok() && s.addr != 0;
    if (!*found) return st;
    uint8_t code = 0;
    uint64_t len = 0;
    // Only this read is given an address. The length and the bytes continue from where the
    // previous read stopped, so the three calls must keep this order.
    st = db.read_code(s.addr, s.key_size, &code);
    if (st.ok()) st = db.read_counted_length(&len);
    if (st.ok()) st = db.read(size_t(len), out);
    return st;
  }

  // The marker keeps a missing key apart from a stored empty string, which the random test also
  // produces.
  static std::string get(Database& db, const std::string& key, int64_t hash) {
    std::string v;
    bool found = false;
    Status st = fetch(db, key, hash, &v, &found);
    EXPECT_TRUE(st.ok()) << st.message();
    return found ? v : "<absent>";
  }

  // For an absent key erase() receives a slot with addr 0 and has to leave the files alone.
  static Status remove(Database& db, const std::string& key, int64_t hash,
                       uint64_t node = kRootNode) {
    Slot s;
    Status st = db.locate(key, hash, &s);
    return st.ok() ? db.erase(node, s) : st;
  }

  // Walks a chain in link order, with pos carrying the progress from one step to the next. A
  // failing step is reported and ends the walk, so the keys found until then are returned.
  static std::vector<std::string> members(Database& db, uint64_t node = kRootNode) {
    std::vector<std::string> out;
    ChainPosition pos;
    for (;;) {
      Slot m;
      std::string key;
      bool done = false;
      Status st = db.chain_step(node, &pos, &m, &key, &done);
      EXPECT_TRUE(st.ok()) << st.message();
      if (!st.ok() || done) return out;
      out.push_back(key);
    }
  }

  std::string dir_, path_;
  // Outcome of init() in the latest reopen(). It is kept instead of checked there because some
  // tests expect the open to fail.
  Status last_;
};

TEST_F(DatabaseTest, NewDatabaseIsHeaderOnly) {
  auto db = make();
  db->close();
  // Five letters and a version byte are followed by two 4-byte slot pointers, the first and last
  // link of the root chain: 6 + 2 * 4 = 14. Both pointers are zero in an empty database.
  EXPECT_EQ(read_file(path_), std::string("Orvex\x20\0\0\0\0\0\0\0\0", 14));
  EXPECT_EQ(read_file(path_ + ".map"), "");
  EXPECT_EQ(read_file(path_ + ".gc"), "");
}

TEST_F(DatabaseTest, RecordLayoutAndSlotOfAbc) {
  auto db = make();
  ASSERT_TRUE(store_text(*db, "abc", "v").ok());
  db->close();
  std::string main = read_file(path_);
  // A record is an 8-byte key length, the key, a code byte and the payload, here 8 + 3 + 1 + (8 +
  // 1) = 21 bytes. Key and value lengths keep 8 bytes whatever the address width.
  std::string rec = std::string("\3\0\0\0\0\0\0\0abc\1\1\0\0\0\0\0\0\0v", 21);
  EXPECT_EQ(main.substr(14), rec);
  std::string map = read_file(path_ + ".map");
  ASSERT_EQ(map.size(), 9124u);  // level-0 pointer 9120, one 4-byte cell
  EXPECT_EQ(map.substr(9120), le_addr(14));
  // The bytes before the cell must be zero, because a zero address is what marks a cell as empty.
  EXPECT_EQ(map.find_first_not_of('\0'), 9120u);
}

TEST_F(DatabaseTest, IterationDoublesTheCellWidth) {
  auto db = make(true);
  Slot s;
  ASSERT_TRUE(db->locate("abc", hash_text("abc"), &s).ok());
  // With iteration on, a cell holds a link next to the record address and is 8 bytes wide. Cell
  // 2280 therefore moves from 2280 * 4 = 9120 to 2280 * 8 = 18240.
  EXPECT_EQ(s.pointer, 18240u);
}

TEST_F(DatabaseTest, CollidingKeysTakeDeeperLevels) {
  auto db = make();
  // Positive integer keys hash to themselves: 1, 4097 and 8193 share column 2.
  ASSERT_TRUE(store(*db, "1", 1, "a").ok());
  ASSERT_TRUE(store(*db, "4097", 4097, "b").ok());
  ASSERT_TRUE(store(*db, "8193", 8193, "c").ok());
  Slot s;
  uint64_t before = db->io_calls();
  db->begin();
  ASSERT_TRUE(db->locate("8193", 8193, &s).ok());
  EXPECT_LE(db->io_calls() - before, 6u) << "three cells and three keys at most";
  EXPECT_EQ(s.level, 2u);
  // Cells are counted from 1 inside a level, so hash 8193 gives 8193 % 4096 + 1 = 2, at byte 2 * 4
  // = 8. Each level adds 4096 * 4 = 16384 bytes, and the two colliding keys push this one to level
  // 2.
  EXPECT_EQ(s.pointer, 2 * 16384 + 8u);
  EXPECT_EQ(get(*db, "4097", 4097), "b");
  // Level 0 is map offsets 4..16387; level 1 starts at 16388.
  ASSERT_TRUE(store(*db, "4096", 4096, "d").ok());
  ASSERT_TRUE(db->locate("4096", 4096, &s).ok());
  EXPECT_EQ(s.pointer, 4u);
  // Hash 8192 falls in the same column as 4096. That cell is taken by another key, so the slot
  // returned is the empty one a level down.
  ASSERT_TRUE(db->locate("x", 4096 * 2, &s).ok());
  EXPECT_EQ(s.pointer, 16388u);
}

TEST_F(DatabaseTest, UnbufferedGetAtLevelZeroCostsTwoSystemCalls) {
  auto db = make();
  ASSERT_TRUE(store_text(*db, "key1", std::string(16, 'v')).ok());
  uint64_t before = db->io_calls();
  EXPECT_EQ(get(*db, "key1", hash_text("key1")), std::string(16, 'v'));
  EXPECT_EQ(db->io_calls() - before, 2u);
}

// Positive integer keys 2, 4098, 8194, ... share column 3, one level each.
TEST_F(DatabaseTest, UnbufferedGetAtAnyDepthCostsAtMostTwoSystemCalls) {
  auto db = make();
  constexpr int kLevels = 12;
  for (int l = 0; l < kLevels; ++l) {
    int64_t k = 2 + 4096 * int64_t(l);
    ASSERT_TRUE(store(*db, std::to_string(k), k, "v" + std::to_string(l)).ok());
  }
  // Past the first mapping of either file: the next read maps them again, larger.
  ASSERT_TRUE(store_text(*db, "big", std::string(3 << 20, 'b')).ok());
  // This read bears the cost of mapping the grown files, which has to happen before the counted
  // reads below.
  EXPECT_EQ(get(*db, "big", hash_text("big")).size(), size_t(3 << 20));
  // Starting at the deepest level means that no earlier read in the loop has visited a shallower
  // cell of the column for it.
  for (int l = kLevels - 1; l >= 0; --l) {
    int64_t k = 2 + 4096 * int64_t(l);
    uint64_t before = db->io_calls();
    EXPECT_EQ(get(*db, std::to_string(k), k), "v" + std::to_string(l)) << "level " << l;
    EXPECT_LE(db->io_calls() - before, 2u) << "level " << l;
  }
  // A miss is held to the same limit as a hit.
  uint64_t before = db->io_calls();
  EXPECT_EQ(get(*db, "absent", hash_text("absent")), "<absent>");
  EXPECT_LE(db->io_calls() - before, 2u);
}

// Reads of one opener see the other's writes at once: values rewritten in place, files grown
// past what it mapped, and files recreated shorter under it (no read may pass their end).
TEST_F(DatabaseTest, UnbufferedOpenersSeeWritesGrowthAndResets) {
  auto a = make();
  auto b = reopen();
  ASSERT_TRUE(last_.ok());
  ASSERT_TRUE(store_text(*a, "k", "one").ok());
  EXPECT_EQ(get(*b, "k", hash_text("k")), "one");
  a->begin();
  ASSERT_TRUE(store_text(*a, "k", "two").ok());
  EXPECT_EQ(get(*b, "k", hash_text("k")), "two");
  // The six hashes differ by 4096 and so share one column. The last is 7 + 5 * 4096 = 20487, at
  // level 5, behind about 2 MB of other values.
  for (int l = 0; l < 6; ++l) {
    int64_t k = 7 + 4096 * int64_t(l);
    a->begin();
    ASSERT_TRUE(store(*a, std::to_string(k), k, std::string(400000, char('a' + l))).ok());
  }
  // Compared inside EXPECT_TRUE, a mismatch does not print two strings of 400000 bytes.
  EXPECT_TRUE(get(*b, "20487", 20487) == std::string(400000, 'f')) << "level 5, 2.4 MB in";
  // The other opener still has these files open and has seen their larger size. Both lookups below
  // start at the level-0 cell for hash 7, which no longer leads to either key, even where the map
  // now ends before it.
  ASSERT_TRUE(a->reset().ok());
  a->begin();
  ASSERT_TRUE(store_text(*a, "k", "three").ok());
  EXPECT_EQ(get(*b, "k", hash_text("k")), "three");
  EXPECT_EQ(get(*b, "20487", 20487), "<absent>");
  EXPECT_EQ(get(*b, "7", 7), "<absent>");
  b->begin();
  ASSERT_TRUE(store_text(*b, "back", "from b").ok());
  EXPECT_EQ(get(*a, "back", hash_text("back")), "from b");
}

TEST_F(DatabaseTest, FreeSpaceFirstFitAndReuse) {
  auto db = make();
  // The padding makes the main file 14 + 8 + 3 + 1 + 8 + 200 = 234 bytes long, so the invented
  // ranges below, up to 125, lie inside it.
  ASSERT_TRUE(store_text(*db, "pad", std::string(200, 'p')).ok());
  ASSERT_TRUE(db->add_gc(20, 30).ok());
  ASSERT_TRUE(db->add_gc(40, 60).ok());
  ASSERT_TRUE(db->add_gc(70, 80).ok());
  // A start of 0 means that nothing fits. It cannot be confused with a real range, because address
  // 0 belongs to the header.
  uint64_t start = 0;
  // Space is cut from the front of an entry: (40,60) becomes (51,60) after 11 bytes are taken. An
  // entry used up completely stays as start == end until tidy() drops it or a release overwrites
  // it.
  ASSERT_TRUE(db->scan_gc(11, &start).ok());
  EXPECT_EQ(start, 40u) << "an entry one byte too small is passed over";
  ASSERT_TRUE(db->scan_gc(10, &start).ok());
  EXPECT_EQ(start, 20u) << "the first fit wins over a later exact fit";
  ASSERT_TRUE(db->scan_gc(10, &start).ok());
  EXPECT_EQ(start, 70u);
  ASSERT_TRUE(db->scan_gc(100, &start).ok());
  EXPECT_EQ(start, 0u);
  // Entries: (30,30) (51,60) (80,80); a release overwrites the first empty one.
  ASSERT_TRUE(db->add_gc(100, 110).ok());
  db->flush();
  EXPECT_EQ(read_file(path_ + ".gc"), le_addr(100) + le_addr(110) + le_addr(51) + le_addr(60) +
                                          le_addr(80) + le_addr(80));
  ASSERT_TRUE(db->tidy().ok());
  // Only (80,80) is empty by now and disappears; the other entries keep their order, on which
  // first fit depends.
  EXPECT_EQ(read_file(path_ + ".gc"), le_addr(100) + le_addr(110) + le_addr(51) + le_addr(60));
  ASSERT_TRUE(db->add_gc(120, 125).ok());
  EXPECT_EQ(read_file(path_ + ".gc").size(), 24u) << "appended after tidy";
}

// The free-space list against a plain model of its rules, under random use.
TEST_F(DatabaseTest, FreeSpaceMatchesModel) {
  auto db = make();
  ASSERT_TRUE(store_text(*db, "pad", std::string(5000, 'p')).ok());
  // Mirrors the list entry by entry in file order, used-up entries included, since a release
  // reuses the first of those rather than appending.
  std::vector<std::pair<uint64_t, uint64_t>> model;
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) {
    int op = int(rng() % 10);
    if (op < 5) {
      // A length of 0 is possible and adds an entry that is empty from the start. The highest end,
      // 20 + 3999 + 39 = 4058, stays inside the padded main file.
      uint64_t s = 20 + rng() % 4000, e = s + rng() % 40;
      ASSERT_TRUE(db->add_gc(s, e).ok());
      auto it = std::find_if(model.begin(), model.end(), [](auto& p) { return p.first == p.second; });
      if (it != model.end()) *it = {s, e};
      else model.push_back({s, e});
    } else if (op < 9) {
      // A request for 0 bytes is also drawn. It matches the first entry, even a used-up one, and
      // returns its start without changing it.
      uint64_t n = rng() % 45, got = 0, want = 0;
      ASSERT_TRUE(db->scan_gc(n, &got).ok());
      for (auto& p : model) {
        if (p.second >= p.first && p.second - p.first >= n) {
          want = p.first;
          p.first += n;
          break;
        }
      }
      ASSERT_EQ(got, want) << "step " << i;
    } else {
      ASSERT_TRUE(db->tidy().ok());
      model.erase(std::remove_if(model.begin(), model.end(),
                                 [](auto& p) { return p.first == p.second; }),
                  model.end());
    }
  }
  std::string bytes;
  for (auto& p : model) bytes += le_addr(p.first) + le_addr(p.second);
  EXPECT_EQ(read_file(path_ + ".gc"), bytes);
}

TEST_F(DatabaseTest, RewritesGrowShrinkOrKeepTheirRecord) {
  auto db = make();
  ASSERT_TRUE(store_text(*db, "k", std::string(20, 'a')).ok());  // payload 28 at 14
  Slot s;
  ASSERT_TRUE(db->locate("k", hash_text("k"), &s).ok());
  // Address of the payload, after the key length, the one-byte key and the code byte: 24. The
  // 28-byte payload thus ends at 52.
  const uint64_t body = 14 + 8 + 1 + 1;
  std::string eight = "12345678";
  // Only 8 of the 28 payload bytes are kept, so 32 to 52 is released while the record stays at 14.
  // The same slot serves all three puts because put() keeps its address up to date.
  ASSERT_TRUE(db->put(kRootNode, "k", &s, kInteger, eight).ok());  // shrink: tail released
  EXPECT_EQ(s.addr, 14u);
  EXPECT_EQ(read_file(path_ + ".gc"), le_addr(body + 8) + le_addr(body + 28));
  ASSERT_TRUE(db->put(kRootNode, "k", &s, kFloat, eight).ok());  // same size: in place
  EXPECT_EQ(read_file(path_ + ".gc").size(), 8u);
  // The new record needs 10 + 38 = 48 bytes and the only free range has 20, so it goes to the end
  // at 52. Its old place, 14 to 32, is released as a second entry.
  std::string big = string_payload(std::string(30, 'b'));
  ASSERT_TRUE(db->put(kRootNode, "k", &s, kString, big).ok());  // grow: moves to the end
  uint64_t main_end = 14 + 10 + 28;
  EXPECT_EQ(s.addr, main_end);
  EXPECT_EQ(read_file(path_ + ".gc"),
            le_addr(body + 8) + le_addr(body + 28) + le_addr(14) + le_addr(body + 8));
  EXPECT_EQ(get(*db, "k", hash_text("k")), std::string(30, 'b'));
  EXPECT_EQ(read_file(path_).size(), main_end + 10 + 38);
}

TEST_F(DatabaseTest, DeletionClosesTheGap) {
  auto db = make();
  ASSERT_TRUE(store(*db, "A", 1, "a").ok());
  ASSERT_TRUE(store(*db, "B", 4097, "b").ok());
  ASSERT_TRUE(store(*db, "C", 8193, "c").ok());
  // Each record takes 8 + 1 + 1 + 8 + 1 = 19 bytes, so they lie at 14, 33 and 52. A lookup stops
  // at the first empty cell, so a hole at level 1 would hide "C"; its address 52 must move up from
  // level 2.
  ASSERT_TRUE(remove(*db, "B", 4097).ok());
  uint64_t a0 = 0, a1 = 0, a2 = 0;
  db->read_cell(8, &a0);
  db->read_cell(16384 + 8, &a1);
  db->read_cell(32768 + 8, &a2);
  EXPECT_EQ(a0, 14u);
  EXPECT_EQ(a1, 14u + 2 * 19);
  EXPECT_EQ(a2, 0u);
  EXPECT_EQ(get(*db, "C", 8193), "c");
  EXPECT_EQ(get(*db, "B", 4097), "<absent>");
  EXPECT_EQ(read_file(path_ + ".gc"), le_addr(14 + 19) + le_addr(14 + 38));
  // The free list must not gain the same range twice, so a repeated delete has to end before any
  // release.
  ASSERT_TRUE(remove(*db, "B", 4097).ok()) << "deleting an absent key does nothing";
}

TEST_F(DatabaseTest, ChainLinksNewSlotsOnly) {
  auto db = make(true);
  ASSERT_TRUE(store_text(*db, "x", "1").ok());
  ASSERT_TRUE(store_text(*db, "y", "2").ok());
  // Writing to an existing key must not link its slot again: "x" would then point behind "y" and
  // the walk would lose its order or loop.
  ASSERT_TRUE(store_text(*db, "x", "3").ok());
  Slot x, y;
  db->locate("x", hash_text("x"), &x);
  db->locate("y", hash_text("y"), &y);
  std::string main = read_file(path_);
  // The header holds slot pointers, not record addresses, first and then last. A record can thus
  // move without touching the chain, but a slot that moves must have its links rewritten.
  EXPECT_EQ(main.substr(6, 8), le_addr(x.pointer) + le_addr(y.pointer));
  std::string map = read_file(path_ + ".map");
  EXPECT_EQ(map.substr(x.pointer + 4, 4), le_addr(y.pointer));
  EXPECT_EQ(members(*db), (std::vector<std::string>{"x", "y"}));
}

// Deleting pulls deeper slots of the column up, which changes the pointers the chain is made of.
// The predecessor's link and the header's first and last pointers must follow, while the order of
// insertion stays as it was.
TEST_F(DatabaseTest, DeletionKeepsTheChainWhole) {
  auto db = make(true);
  ASSERT_TRUE(store(*db, "A", 1, "a").ok());
  ASSERT_TRUE(store(*db, "D", 7, "d").ok());
  ASSERT_TRUE(store(*db, "B", 4097, "b").ok());
  ASSERT_TRUE(store(*db, "C", 8193, "c").ok());
  ASSERT_TRUE(remove(*db, "B", 4097).ok());
  EXPECT_EQ(members(*db), (std::vector<std::string>{"A", "D", "C"}));
  // A key stored again after deletion counts as new: it takes the free cell at level 2 and goes to
  // the end of the chain.
  ASSERT_TRUE(store(*db, "B", 4097, "b").ok());
  EXPECT_EQ(members(*db), (std::vector<std::string>{"A", "D", "C", "B"}));
  ASSERT_TRUE(remove(*db, "A", 1).ok());  // C and B move up; A was the start
  EXPECT_EQ(members(*db), (std::vector<std::string>{"D", "C", "B"}));
  ASSERT_TRUE(remove(*db, "B", 4097).ok());  // B was the last
  EXPECT_EQ(members(*db), (std::vector<std::string>{"D", "C"}));
  ASSERT_TRUE(store_text(*db, "E", "e").ok());
  EXPECT_EQ(members(*db), (std::vector<std::string>{"D", "C", "E"}));
  for (const char* k : {"D", "C"}) ASSERT_TRUE(remove(*db, k, k[0] == 'D' ? 7 : 8193).ok());
  ASSERT_TRUE(remove(*db, "E", hash_text("E")).ok());
  EXPECT_EQ(members(*db), std::vector<std::string>{});
  // With the last member gone both header pointers return to zero, as in a new database.
  EXPECT_EQ(read_file(path_).substr(6, 8), std::string(8, '\0'));
}

TEST_F(DatabaseTest, RunningIterationFollowsDeletions) {
  // Three columns for 30 keys give a depth of at least ten levels, so nearly every deletion moves
  // slots that the walk has yet to reach.
  auto db = make(true, 3);
  // Holds the keys still to be visited, in order; its front must be what the next step returns.
  std::vector<std::string> remaining;
  for (int i = 0; i < 30; ++i) {
    remaining.push_back("k" + std::to_string(i));
    ASSERT_TRUE(store_text(*db, remaining.back(), "v").ok());
  }
  ChainPosition pos;
  for (int i = 0;; ++i) {
    Slot m;
    std::string key;
    bool done = false;
    ASSERT_TRUE(db->chain_step(kRootNode, &pos, &m, &key, &done).ok());
    if (done) break;
    ASSERT_FALSE(remaining.empty());
    ASSERT_EQ(key, remaining.front()) << "step " << i;
    remaining.erase(remaining.begin());
    if (i % 2 == 0) {  // the current one
      // Removes the member that pos has just delivered. The next step must still find its
      // successor, even if that one's slot has moved.
      ASSERT_TRUE(remove(*db, key, hash_text(key)).ok());
    }
    // At step 1, "k1" has just been visited and the list starts with "k2", so index 2 removes "k4"
    // before the walk gets there.
    if (i % 5 == 1 && remaining.size() > 2) {  // one further on
      ASSERT_TRUE(remove(*db, remaining[2], hash_text(remaining[2])).ok());
      remaining.erase(remaining.begin() + 2);
    }
    if (i == 7) {  // created while iterating
      ASSERT_TRUE(store_text(*db, "late", "v").ok());
      remaining.push_back("late");
    }
  }
  EXPECT_TRUE(remaining.empty());
}

TEST_F(DatabaseTest, SubDatabaseChainsSurviveMovesInSharedColumns) {
  // Root and sub-database share one map, and two columns make their slots alternate within a
  // column. Removing a root key therefore moves slots of the other chain too.
  auto db = make(true, 2);
  Slot s;
  ASSERT_TRUE(db->locate("sub", hash_text("sub"), &s).ok());
  // The payload of a sub-database is its own pair of first and last slot pointers, zero while it
  // has no members.
  ASSERT_TRUE(db->put(kRootNode, "sub", &s, kSubDb, std::string(8, '\0')).ok());
  // A node is named by the address of that pointer pair, just after the record's code byte. Member
  // keys carry this address as a prefix, which keeps "r1" of the sub-database apart from "r1" of
  // the root.
  const uint64_t node = s.addr + 8 + 3 + 1;
  const std::string prefix = le_addr(node);
  for (int i = 0; i < 12; ++i) {
    std::string k = "r" + std::to_string(i);
    ASSERT_TRUE(store_text(*db, k, "v").ok());
    ASSERT_TRUE(store_text(*db, prefix + k, "w", node).ok());
  }
  for (int i = 0; i < 12; i += 3) ASSERT_TRUE(remove(*db, "r" + std::to_string(i), hash_text("r" + std::to_string(i))).ok());
  std::vector<std::string> root, sub;
  // The deletions take r0, r3, r6 and r9 from the root only, so the sub-database must still list
  // all twelve members in order.
  for (int i = 0; i < 12; ++i) {
    if (i % 3) root.push_back("r" + std::to_string(i));
    sub.push_back(prefix + "r" + std::to_string(i));
  }
  root.insert(root.begin(), "sub");
  EXPECT_EQ(members(*db), root);
  EXPECT_EQ(members(*db, node), sub);
}

// A moved member whose key starts with bytes that read as the address of a code byte 6
// inside another member's value: that value is not a sub-database and keeps its bytes.
TEST_F(DatabaseTest, DeletionLeavesValuesThatLookLikeNodesAlone) {
  Config c;
  c.path = path_;
  // With two-byte addresses the whole key "ab" is as long as a node prefix, which makes the
  // mistaken reading possible.
  c.addr_size = 2;
  c.can_each = true;
  c.block_size = 1;
  c.byte_order = '<';
  Database db(c);
  ASSERT_TRUE(db.reset().ok());
  // Header 10 bytes, "zz" record 20 bytes: f's string bytes start at 30 + 8 + 1 + 1 + 8.
  // "ab" read as a little-endian address is 0x6261; at 0x6260 f holds a code byte 6
  // followed by the pointer of f's own slot (level 1, cell 2 of width 4).
  std::string f(26000, 'f');
  // The string bytes start at 48 in the main file, so this index lands on address 0x6260, just
  // before the address that "ab" spells.
  const size_t at = 0x6260 - 48;
  f[at] = 6;
  f[at + 1] = 8;
  f[at + 2] = 0;
  ASSERT_TRUE(store_text(db, "zz", "x").ok());
  ASSERT_TRUE(store_text(db, "f", f).ok());
  ASSERT_TRUE(store_text(db, "ab", "y").ok());
  // Frees the first cell of the only column, so "f" and "ab" both move up one level and their
  // links are rewritten.
  ASSERT_TRUE(remove(db, "zz", hash_text("zz")).ok());
  std::string now = get(db, "f", hash_text("f"));
  ASSERT_EQ(now.size(), f.size());
  // Reports the index of the first difference instead of printing 26000 bytes.
  EXPECT_EQ(std::mismatch(f.begin(), f.end(), now.begin()).first - f.begin(), ptrdiff_t(f.size()))
      << "first changed byte of f";
  EXPECT_EQ(get(db, "ab", hash_text("ab")), "y");
  EXPECT_EQ(members(db), (std::vector<std::string>{"f", "ab"}));
}

// Random operations on a root and a sub-database with tiny columns, checked against a model;
// the same sequence buffered (with a buffer smaller than the files) gives the same bytes.
TEST_F(DatabaseTest, RandomOperationsMatchModel) {
  // Buffered, lookups keep deep columns in memory: 1200 bytes hold a part of them.
  for (int64_t buffer : {0, 100, 1200, 3 * 4096, 1 << 20}) {
    auto db = make(true, 5, 4, buffer);
    Slot s;
    ASSERT_TRUE(db->locate("sub", hash_text("sub"), &s).ok());
    ASSERT_TRUE(db->put(kRootNode, "sub", &s, kSubDb, std::string(8, '\0')).ok());
    const uint64_t node = s.addr + 12;
    const std::string prefix = le_addr(node);
    std::map<std::string, std::string> model[2];
    // The insertion order of each chain, root first. Overwriting a key leaves its place unchanged,
    // while deleting and storing it again puts it at the end.
    std::vector<std::string> order[2];
    order[0].push_back("sub");
    model[0]["sub"] = "";
    // The same seed in every pass gives the same operations, without which the files of different
    // buffer sizes could not be compared.
    std::mt19937 rng(11);
    for (int i = 0; i < 4000; ++i) {
      int n = int(rng() % 2);
      std::string key = (n ? prefix : "") + "k" + std::to_string(rng() % 40);
      uint64_t nd = n ? node : kRootNode;
      if (rng() % 3 == 0) {
        ASSERT_TRUE(remove(*db, key, hash_text(key), nd).ok());
        if (model[n].erase(key)) order[n].erase(std::find(order[n].begin(), order[n].end(), key));
      } else {
        std::string v(rng() % 40, char('a' + rng() % 26));
        ASSERT_TRUE(store_text(*db, key, v, nd).ok()) << i;
        if (!model[n].count(key)) order[n].push_back(key);
        model[n][key] = v;
      }
      // Checks every 97th step and the last, for present and absent keys alike, since a full
      // comparison at each of the 4000 steps would be slow.
      if (i % 97 == 0 || i == 3999) {
        for (int m = 0; m < 2; ++m) {
          EXPECT_EQ(members(*db, m ? node : kRootNode), order[m]) << "step " << i;
          for (int k = 0; k < 40; ++k) {
            std::string key2 = (m ? prefix : "") + "k" + std::to_string(k);
            auto it = model[m].find(key2);
            EXPECT_EQ(get(*db, key2, hash_text(key2)), it == model[m].end() ? "<absent>" : it->second);
          }
        }
      }
    }
    // Closing writes out whatever is still buffered, so the three files are complete when read.
    db->close();
    // Keeps the files of the first pass, the unbuffered one, as the reference for the buffered
    // passes; the loop must therefore start with 0.
    static std::string bytes[1];
    std::string now = read_file(path_) + "|" + read_file(path_ + ".map") + "|" + read_file(path_ + ".gc");
    if (buffer == 0) bytes[0] = now;
    else EXPECT_EQ(now, bytes[0]) << "buffer " << buffer;
  }
}

// Two keys of one column whose tags in the column cache are equal: the record decides.
TEST_F(DatabaseTest, BufferedLookupsTellKeysWithEqualTagsApart) {
  // Has to compute the tag exactly as the column cache does, otherwise the pair found below would
  // not collide there. The lowest bit is forced to 1, which leaves 31 bits that can differ.
  auto tag = [](const std::string& k) {
    return uint32_t((uint64_t(hash_text(k)) * 0x9E3779B97F4A7C15ull) >> 32) | 1;
  };
  std::map<uint32_t, std::string> seen;
  std::string first, second;
  // Tries numbered keys until one repeats an earlier tag. If the tags spread evenly over 31 bits,
  // that takes some tens of thousands of keys, not billions.
  for (int i = 0; second.empty(); ++i) {
    std::string k = "t" + std::to_string(i);
    auto [it, fresh] = seen.emplace(tag(k), k);
    if (!fresh) first = it->second, second = k;
  }
  auto db = make(false, 1, 4, 1 << 20);  // one column: every key in it
  // The order puts first at level 1 and second at level 3, so every lookup of second passes a cell
  // with the same tag and has to reject it.
  for (const std::string& k : {std::string("a"), first, std::string("b"), second}) {
    ASSERT_TRUE(store_text(*db, k, "v" + k).ok());
  }
  for (int round = 0; round < 2; ++round) {  // the second with every tag known
    EXPECT_EQ(get(*db, first, hash_text(first)), "v" + first);
    EXPECT_EQ(get(*db, second, hash_text(second)), "v" + second);
    EXPECT_EQ(get(*db, "b", hash_text("b")), "vb");
    Slot s;
    ASSERT_TRUE(db->locate(second, hash_text(second), &s).ok());
    EXPECT_EQ(s.level, 3u);
  }
  // Moves "b" and second up a level, so what the cache holds for this column must change with the
  // map.
  ASSERT_TRUE(remove(*db, first, hash_text(first)).ok());
  EXPECT_EQ(get(*db, first, hash_text(first)), "<absent>");
  EXPECT_EQ(get(*db, second, hash_text(second)), "v" + second);
}

TEST_F(DatabaseTest, BufferedWritesReachTheFileOnFlush) {
  auto db = make(false, 4096, 4, 1 << 20);
  ASSERT_TRUE(store_text(*db, "k", "v").ok());
  // Only the header written by reset() is there; the 19-byte record is still in the buffer.
  EXPECT_EQ(read_file(path_).size(), 14u);
  ASSERT_TRUE(db->flush().ok());
  EXPECT_EQ(read_file(path_).size(), 14u + 19);
  EXPECT_EQ(get(*db, "k", hash_text("k")), "v");
}

TEST_F(DatabaseTest, HeaderChecks) {
  // The cases are a signature cut short, one wrong letter, all zeros, another version byte, and a
  // good signature and version without the pointers. A version error is reported only when the
  // five letters match.
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {"Orve", "Orvex::数据格式错误！"},
      {"Orvez\x20" + std::string(8, '\0'), "Orvex::数据格式错误！"},
      {std::string(14, '\0'), "Orvex::数据格式错误！"},
      {"Orvex\x1f" + std::string(8, '\0'), "Orvex::数据库版本不兼容！"},
      {"Orvex\x20\0\0", "Orvex::数据格式错误！"},
  };
  for (const Case& c : cases) {
    // Restores all three files before each case, so that the main file is the only thing wrong.
    make()->close();
    write_file(path_, c.bytes);
    reopen();
    EXPECT_EQ(last_.message(), c.message) << c.bytes.size();
    EXPECT_EQ(read_file(path_), c.bytes) << "a failed open changes nothing";
  }
  make()->close();
  ::unlink((path_ + ".gc").c_str());
  reopen();
  EXPECT_FALSE(last_.ok()) << "a missing companion file fails the open";
}

// Damage to one file: every operation either works or fails with an Orvex error, and a
// failed operation leaves the three files as they were.
TEST_F(DatabaseTest, DamagedFilesFailCleanly) {
  // Leaves chains, deep columns and free ranges to damage: 40 keys in four columns, with every
  // fourth one removed again.
  auto fill = [&] {
    auto db = make(true, 4);
    for (int i = 0; i < 40; ++i) store_text(*db, "key" + std::to_string(i), std::string(i, 'x'));
    for (int i = 0; i < 40; i += 4) remove(*db, "key" + std::to_string(i), hash_text("key" + std::to_string(i)));
  };
  std::mt19937 rng(5);
  const char* suffixes[] = {"", ".map", ".gc"};
  for (int round = 0; round < 60; ++round) {
    fill();
    std::string target = path_ + suffixes[round % 3];
    std::string bytes = read_file(target);
    // The file changes every round and the kind of damage every three, so 12 rounds cover each
    // pairing and 60 rounds cover it five times. Round 4 zeroes the map, for example.
    int kind = (round / 3) % 4;
    if (kind == 0) bytes.resize(rng() % (bytes.size() + 1));
    else if (kind == 1) std::fill(bytes.begin() + (target == path_ ? 14 : 0), bytes.end(), '\0');
    else {
      for (char& c : bytes) {
        if (rng() % 8 == 0) c = char(rng());
      }
    }
    // Replaces the scattered damage with one random byte repeated over the whole file.
    if (kind == 3) bytes = std::string(bytes.size(), char(rng()));
    write_file(target, bytes);
    auto db = reopen(true, 4);
    if (!last_.ok()) {
      EXPECT_EQ(last_.message().rfind("Orvex::", 0), 0u) << last_.message();
      continue;
    }
    for (int op = 0; op < 60; ++op) {
      // Numbers up to 49 include keys that were never stored, so misses are tried on damaged files
      // as well.
      std::string key = "key" + std::to_string(rng() % 50);
      std::string before = read_file(path_) + read_file(path_ + ".map") + read_file(path_ + ".gc");
      std::string v;
      bool found;
      Status st;
      if (op % 4 == 0) {
        st = store_text(*db, key, std::string(rng() % 60, 'n'));
      } else if (op % 4 == 1) {
        st = remove(*db, key, hash_text(key));
      } else if (op % 4 == 2) {
        st = fetch(*db, key, hash_text(key), &v, &found);
      } else {  // a walk of the chain
        ChainPosition pos;
        bool done = false;
        // A damaged chain may be very long, so the walk is cut off after 1000 steps, which counts
        // as success.
        for (int n = 0; st.ok() && !done && n < 1000; ++n) {
          Slot m;
          st = db->chain_step(kRootNode, &pos, &m, &v, &done);
        }
      }
      if (!st.ok()) {
        EXPECT_EQ(st.message().rfind("Orvex::", 0), 0u) << st.message();
        std::string after = read_file(path_) + read_file(path_ + ".map") + read_file(path_ + ".gc");
        EXPECT_EQ(after, before) << "round " << round << " op " << op << ": " << st.message();
      }
    }
  }
}

TEST_F(DatabaseTest, IterationStopsOnACycle) {
  auto db = make(true);
  ASSERT_TRUE(store_text(*db, "x", "1").ok());
  ASSERT_TRUE(store_text(*db, "y", "2").ok());
  Slot y;
  db->locate("y", hash_text("y"), &y);
  db->close();
  std::string map = read_file(path_ + ".map");
  // The link follows the 4-byte record address in the cell, hence the offset of 4.
  map.replace(y.pointer + 4, 4, le_addr(y.pointer));  // y links to itself
  write_file(path_ + ".map", map);
  db = reopen(true);
  ChainPosition pos;
  Status st;
  // The bound only keeps the test from hanging. The walk must fail long before it, and never
  // report done, since a chain that loops has no end.
  for (int i = 0; i < 100000 && st.ok(); ++i) {
    Slot m;
    std::string key;
    bool done = false;
    st = db->chain_step(kRootNode, &pos, &m, &key, &done);
    ASSERT_FALSE(done);
  }
  EXPECT_EQ(st.message().rfind("Orvex::数据损坏::遍历链有环", 0), 0u) << st.message();
}

TEST_F(DatabaseTest, AddressOverflowIsRefusedBeforeWriting) {
  // Addresses of two bytes reach 65535. With a 10-byte header and records of 1019 or 1020 bytes,
  // 64 records fill 65280 bytes and one more would not fit.
  auto db = make(false, 4096, 2);
  Status st;
  int i = 0;
  while (st.ok()) st = store_text(*db, "k" + std::to_string(i++), std::string(1000, 'z'));
  EXPECT_EQ(st.message(), "Orvex::地址溢出！");
  db->close();
  EXPECT_LE(read_file(path_).size(), 65535u);
}

// Two openers of one path, unbuffered: what one of them remembers of the free-space list
// and of the chains is dropped when the other writes, so both follow the file's rules.
TEST_F(DatabaseTest, OpenersSeeEachOthersFreeSpaceAndChains) {
  // Both databases get the same in-memory data and change counter for a path, which is how one
  // notices the writes of the other. The files point back to the environment, so it is declared
  // first and destroyed last.
  MemEnv env;
  Config c;
  c.path = "m";
  c.byte_order = '<';
  Database a(c, &env), b(c, &env);
  ASSERT_TRUE(a.reset().ok());
  ASSERT_TRUE(b.init().ok());
  ASSERT_TRUE(store_text(a, "pad", std::string(200, 'p')).ok());
  ASSERT_TRUE(a.add_gc(20, 30).ok());
  ASSERT_TRUE(a.add_gc(40, 60).ok());
  uint64_t start = 0;
  b.begin();
  ASSERT_TRUE(b.scan_gc(10, &start).ok());  // entry 0 becomes empty
  a.begin();
  ASSERT_TRUE(a.add_gc(100, 110).ok());
  EXPECT_EQ(env.contents("m.gc"), le_addr(100) + le_addr(110) + le_addr(40) + le_addr(60))
      << "the release takes the entry the other opener emptied";

  c.path = "n";
  c.can_each = true;
  Database x(c, &env), y(c, &env);
  ASSERT_TRUE(x.reset().ok());
  ASSERT_TRUE(y.init().ok());
  for (const char* k : {"a", "b"}) ASSERT_TRUE(store_text(x, k, "v").ok());
  x.begin();
  ASSERT_TRUE(remove(x, "a", hash_text("a")).ok());  // x now knows the chains' links
  y.begin();
  for (const char* k : {"c", "d"}) ASSERT_TRUE(store_text(y, k, "v").ok());
  x.begin();
  // "b" must now link to "d". Working from the links remembered before "c" and "d" were added
  // would miss that "b" comes before "c".
  ASSERT_TRUE(remove(x, "c", hash_text("c")).ok());  // linked by y after b
  EXPECT_EQ(members(x), (std::vector<std::string>{"b", "d"}));
  EXPECT_EQ(members(y), (std::vector<std::string>{"b", "d"}));
}

TEST_F(DatabaseTest, FailedWritesReportIoErrors) {
  MemEnv env;
  Config c;
  c.path = "m";
  Database db(c, &env);
  ASSERT_TRUE(db.reset().ok());
  // The countdown fires once and then rests at zero, so a later write of the first store fails and
  // the second store meets no injected error. The database must remain usable after the failure
  // without being reopened.
  env.fail_write_after(2);
  Status st = store_text(db, "k", "v");
  EXPECT_EQ(st.kind(), Status::Kind::kIoError);
  EXPECT_TRUE(store_text(db, "k", "v").ok());
  EXPECT_EQ(get(db, "k", hash_text("k")), "v");
}

}  // namespace
}  // namespace korvane::orvex
