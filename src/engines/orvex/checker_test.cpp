/*
 * Tests the checker, and the compactor with the checker's help, on a small database that build()
 * writes through the engine. The damage cases edit the file bytes in a MemEnv and look for the
 * expected fault, so they depend on the fixed layout chosen in config(). Positions inside the
 * files are found with the engine before the bytes are changed. The compactor tests compare a
 * compacted copy with its source and, on disk, check that a refused compact leaves the files as
 * they were.
 */
#include "engines/orvex/checker.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "engines/orvex/compactor.hpp"

namespace korvane::orvex {
namespace {

constexpr char kPath[] = "db";

// The fixed byte offsets in the cases below rest on these values. Addresses take 4 bytes, so a
// cell has 4 bytes without iteration and 8 with it, and the root's start and last pointers lie at
// bytes 6 and 10 of the main file. A block of 4 columns makes collisions certain.
Config config(bool can_each, uint64_t block = 4) {
  Config c;
  c.path = kPath;
  c.can_each = can_each;
  c.block_size = block;
  c.addr_size = 4;
  c.byte_order = '<';
  return c;
}

Status put(Database& db, uint64_t node, const std::string& key, uint8_t code,
           const std::string& payload, Slot* out = nullptr) {
  // locate fills the slot that put then writes to, so the two calls belong together. The caller
  // can take the slot through out to learn where the record was stored.
  Slot slot;
  Status st = db.locate(key, hash_text(key), &slot);
  if (st.ok()) st = db.put(node, key, &slot, code, payload);
  if (out) *out = slot;
  return st;
}

// The payload form of a string: its length field, then its bytes.
std::string counted(const Layout& l, const std::string& s) {
  std::string out;
  l.append_length(out, s.size());
  return out + s;
}

// The stored key of a sub-database member: the address of the sub-database's pointers, then the
// member's own key.
std::string prefixed(const Layout& l, uint64_t node, const std::string& key) {
  std::string p;
  l.append_addr(p, node);
  return p + key;
}

// A small database with collisions (block size 4), deletions, integer keys and a
// sub-database of three members.
void build(MemEnv* env, bool can_each) {
  Database db(config(can_each), env);
  ASSERT_TRUE(db.reset().ok());
  const Layout& l = db.layout();
  for (int i = 0; i < 20; ++i) {
    // The values are 0 to 19 bytes long, so the records erased below leave free ranges of
    // different sizes.
    ASSERT_TRUE(put(db, kRootNode, "key" + std::to_string(i), kString,
                    counted(l, std::string(size_t(i), 'v')))
                    .ok());
  }
  // Erases key0, key3 and so on up to key18, seven in all, which leaves 13.
  for (int i = 0; i < 20; i += 3) {
    Slot slot;
    std::string key = "key" + std::to_string(i);
    ASSERT_TRUE(db.locate(key, hash_text(key), &slot).ok());
    ASSERT_TRUE(db.erase(kRootNode, slot).ok());
  }
  Slot sub;
  // Eight zero bytes are two empty 4-byte pointers, start and last: a sub-database without
  // members.
  ASSERT_TRUE(put(db, kRootNode, "sub", kSubDb, std::string(8, '\0'), &sub).ok());
  // The node is the first payload byte: it follows the length field, the three letters of "sub"
  // and the code byte.
  const uint64_t node = sub.addr + kLengthSize + 3 + 1;
  for (const char* k : {"a", "b", "c"}) {
    ASSERT_TRUE(put(db, node, prefixed(l, node, k), kBoolean, "\1").ok());
  }
  std::string eight;
  l.append_i64(eight, 42);
  Slot slot;
  // Passes 7 itself as the hash in place of the text's hash, so the checker has to accept a key
  // placed by its value.
  ASSERT_TRUE(db.locate("7", 7, &slot).ok());  // the integer key 7
  ASSERT_TRUE(db.put(kRootNode, "7", &slot, kInteger, eight).ok());
  ASSERT_TRUE(db.close().ok());
}

// The expectation covers only the call itself; faults are left in the report for the caller to
// judge.
Report check(MemEnv* env, bool can_each) {
  Report r;
  EXPECT_TRUE(check_database(env, config(can_each), CodeSet::kBase, &r).ok());
  return r;
}

std::string faults_text(const Report& r) {
  std::string s;
  for (const Fault& f : r.faults) s += f.file + "@" + std::to_string(f.offset) + ": " + f.what + "\n";
  return s;
}

// Offsets into the fixture found through the engine.
struct Probe {
  uint64_t addr = 0, pointer = 0;
};
// Opens the database with the engine, so a damage case must call it while the files are still
// whole.
Probe find(MemEnv* env, bool can_each, const std::string& key, int64_t hash) {
  Database db(config(can_each), env);
  EXPECT_TRUE(db.init().ok());
  Slot s;
  EXPECT_TRUE(db.locate(key, hash, &s).ok());
  return {s.addr, s.pointer};
}

void put_u32(std::string& f, uint64_t off, uint64_t v) {
  std::string b;
  Layout(4, '<').append_addr(b, v);
  // Writing past the end fills the space between with zeros, which read as empty slots in a map.
  if (f.size() < off + 4) f.resize(off + 4, '\0');
  f.replace(off, 4, b);
}

TEST(CheckerTest, SoundDatabasesHaveNoFaults) {
  for (bool each : {false, true}) {
    MemEnv env;
    build(&env, each);
    Report r = check(&env, each);
    EXPECT_TRUE(r.sound()) << faults_text(r);
    // The 13 keys left, "sub", its three members and the integer key 7: 18 slots.
    EXPECT_EQ(r.slots, 13u + 1 + 3 + 1) << each;
    EXPECT_EQ(r.sub_databases, 1u);
    // The same without the three members, 15. With iteration the number comes from the root chain,
    // without it from the key prefixes, and both must agree.
    EXPECT_EQ(r.root_members, 15u) << each;
    EXPECT_GT(r.free_bytes, 0u);
    // 18 slots in 4 columns cannot fit on a single level.
    EXPECT_GT(r.levels, 1u);
  }
}

TEST(CheckerTest, EveryKindOfDamageIsReportedWithItsPlace) {
  struct Case {
    const char* name;
    bool each;
    std::function<void(MemEnv*, std::string& main, std::string& map, std::string& gc)> damage;
    const char* file;
    const char* what;
  };
  // Survives the deletions in build(), as 5 is not a multiple of 3.
  const std::string key = "key5";
  auto rec = [&](MemEnv* env, bool each) { return find(env, each, key, hash_text(key)); };
  const Case cases[] = {
      {"tag", false, [](MemEnv*, std::string& m, std::string&, std::string&) { m[0] = 'X'; },
       "main", "tag"},
      {"version", false, [](MemEnv*, std::string& m, std::string&, std::string&) { m[5] = 31; },
       "main", "version 31"},
      {"header cut", false,
       [](MemEnv*, std::string& m, std::string&, std::string&) { m.resize(10); }, "main",
       "header cut short"},
      {"slot past the main file", false,
       [&](MemEnv* e, std::string& m, std::string& map, std::string&) {
         // The argument that looks up the record is evaluated before the write, so the engine
         // still sees an undamaged map.
         put_u32(map, rec(e, false).pointer, m.size() + 100);
       },
       "main", "记录越界"},
      {"key length too long", false,
       [&](MemEnv* e, std::string& m, std::string&, std::string&) {
         // Overwrites the low half of the 8-byte key length; the record's start stays valid while
         // its key runs past the file.
         put_u32(m, rec(e, false).addr, 0x7fffffff);
       },
       "main", "记录越界"},
      {"unknown code", false,
       [&](MemEnv* e, std::string& m, std::string&, std::string&) {
         // The code byte follows the 8-byte length and the key.
         m[rec(e, false).addr + 8 + key.size()] = char(99);
       },
       "main", "unknown type code 99"},
      {"string length past the end", false,
       [&](MemEnv* e, std::string& m, std::string&, std::string&) {
         // One byte further than the code lies the value's own length, so here the key is sound
         // and the payload is not.
         put_u32(m, rec(e, false).addr + 8 + key.size() + 1, 0x7fffffff);
       },
       "main", "长度越界"},
      {"key in another column", false,
       [&](MemEnv* e, std::string&, std::string& map, std::string&) {
         const uint64_t p = rec(e, false).pointer;
         // A level takes 16 bytes and column 1 lies at 4 modulo 16. It has to move up, because 4
         // bytes below it is the previous level, or cell 0 when p is 4.
         const uint64_t other = p % 16 == 4 ? p + 4 : p - 4;  // the next column, same level
         std::string a = map.substr(p, 4), b = map.substr(other, 4);
         // Exchanging the two addresses puts key5 under its neighbour's column without touching
         // the main file.
         map.replace(p, 4, b);
         map.replace(other, 4, a);
       },
       "map", "not in its column"},
      {"gap in a column", false,
       [&](MemEnv*, std::string&, std::string& map, std::string&) { put_u32(map, 4, 0); },
       "map", "below an empty slot"},
      {"map cut inside an address", false,
       [](MemEnv*, std::string&, std::string& map, std::string&) { map.push_back('\0'); }, "map",
       "inside an address field"},
      {"free range reversed", false,
       [](MemEnv*, std::string&, std::string&, std::string& gc) {
         // Rewrites the first entry as 90 to 80.
         put_u32(gc, 0, 90);
         put_u32(gc, 4, 80);
       },
       "gc", "ends before it starts"},
      {"free range past the main file", false,
       [](MemEnv*, std::string& m, std::string&, std::string& gc) {
         // Changes only the end of the first entry, to one byte more than the file has.
         put_u32(gc, 4, m.size() + 1);
       },
       "gc", "outside"},
      {"free range over a live record", false,
       [&](MemEnv* e, std::string&, std::string&, std::string& gc) {
         const uint64_t a = rec(e, false).addr;
         // Adds a new entry and leaves the existing ones alone; it claims the first four bytes of
         // the record of key5.
         gc.append(8, '\0');
         put_u32(gc, gc.size() - 8, a);
         put_u32(gc, gc.size() - 4, a + 4);
       },
       "gc", "overlaps the live record"},
      {"free-space file cut", false,
       [](MemEnv*, std::string&, std::string&, std::string& gc) { gc.resize(gc.size() - 3); },
       "gc", "ends inside an entry"},
      {"two slots, one record", false,
       [&](MemEnv* e, std::string&, std::string& map, std::string&) {
         Probe p = rec(e, false);
         uint64_t empty = map.size();  // a new deepest level of the same column
         // The offset is at or past the old end, so the map grows and no existing slot is
         // overwritten.
         put_u32(map, empty + (p.pointer - 4) % 16, p.addr);
       },
       "map", "two slots hold the record"},
      {"iteration pointers without can_each", false,
       [](MemEnv*, std::string& m, std::string&, std::string&) { put_u32(m, 6, 8); }, "main",
       "can_each"},
      {"chain into an empty slot", true,
       [](MemEnv*, std::string& m, std::string& map, std::string&) {
         // Eight bytes past the map's size is outside the last cell, whether or not that cell has
         // its link.
         put_u32(m, 6, map.size() + 8);
       },
       "main", "outside the map"},
      {"chain loop", true,
       [&](MemEnv* e, std::string&, std::string& map, std::string&) {
         Probe p = rec(e, true);
         // With iteration the link follows the 4-byte address in the cell. It now names its own
         // cell, which the walk has already marked when it gets there again.
         put_u32(map, p.pointer + 4, p.pointer);
       },
       "map", "loops"},
      {"last pointer wrong", true,
       [](MemEnv*, std::string& m, std::string&, std::string&) { put_u32(m, 10, 8); }, "main",
       "last pointer"},
      {"slot left off its chain", true,
       [&](MemEnv* e, std::string& m, std::string& map, std::string&) {
         // the root chain starts at its second member: the first is on no chain
         const uint64_t first = Layout(4, '<').get_addr(m.data() + 6);
         // Copies the first member's link into the root's start pointer, so the rest of the chain
         // stays intact and just that member is skipped.
         put_u32(m, 6, Layout(4, '<').get_addr(map.data() + first + 4));
         (void)e;
       },
       "map", "on no chain"},
  };
  for (const Case& c : cases) {
    // A new database for each case, so that no damage carries over to the next.
    MemEnv env;
    build(&env, c.each);
    c.damage(&env, env.contents(kPath), env.contents(std::string(kPath) + ".map"),
             env.contents(std::string(kPath) + ".gc"));
    Report r = check(&env, c.each);
    bool found = false;
    // The expected fault has only to be among those reported. One change often causes several: a
    // looped chain, for instance, also leaves slots that are on no chain.
    for (const Fault& f : r.faults) found |= f.file == c.file && f.what.find(c.what) != std::string::npos;
    EXPECT_TRUE(found) << c.name << ":\n" << faults_text(r);
  }
}

// The environment is empty, so the files are missing altogether; this must be an error and not a
// report with faults.
TEST(CheckerTest, MissingCompanionIsAnError) {
  MemEnv env;
  Report r;
  EXPECT_FALSE(check_database(&env, config(false), CodeSet::kBase, &r).ok());
}

// ---------------------------------------------------------------- compaction

std::vector<std::string> chain_keys(MemEnv* env, const Config& c, uint64_t node) {
  Database db(c, env);
  EXPECT_TRUE(db.init().ok());
  std::vector<std::string> keys;
  // Carries the place in the chain from one step to the next; a fresh one begins at the first
  // member. A failing step ends the loop as well, which gives a shorter list.
  ChainPosition pos;
  Slot m;
  std::string key;
  bool done = false;
  while (db.chain_step(node, &pos, &m, &key, &done).ok() && !done) keys.push_back(key);
  return keys;
}

TEST(CompactorTest, CompactedCopyHoldsTheSameMembersInTheSameOrder) {
  // Both modes are needed, as the order of members can only be compared where chains exist.
  for (bool each : {true, false}) {
    MemEnv old_env, new_env;
    build(&old_env, each);
    CompactResult result;
    FileViews old{old_env.contents(kPath), old_env.contents(std::string(kPath) + ".map"),
                  old_env.contents(std::string(kPath) + ".gc")};
    Status st = compact_into(old, config(each), CodeSet::kBase, &new_env, "new", &result);
    ASSERT_TRUE(st.ok()) << st.message();
    Config nc = config(each);
    nc.path = "new";
    // The report on the source serves as the yardstick: the copy must have as many slots and as
    // many record bytes.
    Report before = check(&old_env, each), after;
    ASSERT_TRUE(check_database(&new_env, nc, CodeSet::kBase, &after).ok());
    EXPECT_TRUE(after.sound()) << faults_text(after);
    EXPECT_EQ(after.slots, before.slots);
    EXPECT_EQ(after.sub_databases, 1u);
    EXPECT_EQ(after.free_entries, 0u);
    EXPECT_EQ(after.record_bytes, before.record_bytes);
    // With no free ranges, the main file is its header and the records with nothing between them.
    EXPECT_EQ(after.main_size, Layout(4, '<').header_size() + after.record_bytes);
    EXPECT_LT(result.new_bytes, result.old_bytes);
    Database db(nc, &new_env);
    ASSERT_TRUE(db.init().ok());
    for (int i = 1; i < 20; ++i) {
      std::string key = "key" + std::to_string(i);
      Slot s;
      ASSERT_TRUE(db.locate(key, hash_text(key), &s).ok());
      // An address of 0 means that the key was not found. Keys with a multiple of 3 were erased
      // and must not come back.
      EXPECT_EQ(s.addr != 0, i % 3 != 0) << key;
    }
    Slot seven, sub;
    ASSERT_TRUE(db.locate("7", 7, &seven).ok());
    EXPECT_NE(seven.addr, 0u) << "an integer key keeps its column";
    ASSERT_TRUE(db.locate("sub", hash_text("sub"), &sub).ok());
    // Taken from the new file, since the sub-database's record may have moved. Its members' keys
    // must then begin with the new address, or the lookups below fail.
    const uint64_t node = sub.addr + kLengthSize + 3 + 1;
    for (const char* k : {"a", "b", "c"}) {
      Slot s;
      std::string stored = prefixed(db.layout(), node, k);
      ASSERT_TRUE(db.locate(stored, hash_text(stored), &s).ok());
      EXPECT_NE(s.addr, 0u) << k << " of the sub-database, each=" << each;
    }
    if (each) {
      // The keys of the root's members can be compared as they are. Those of the sub-database
      // begin with an address that may differ, so they are examined apart.
      EXPECT_EQ(chain_keys(&new_env, nc, kRootNode), chain_keys(&old_env, config(each), kRootNode));
      std::vector<std::string> members = chain_keys(&new_env, nc, node);
      ASSERT_EQ(members.size(), 3u);
      // Skips the 4-byte address. "c" was put last and must still be last on the chain.
      EXPECT_EQ(members[2].substr(4), "c");
    }
  }
}

TEST(CompactorTest, DamagedDatabaseIsRefusedOnDiskAndLeftAsItWas) {
  char tmpl[] = "/tmp/orvex-compact-XXXXXX";
  // mkdtemp replaces the X characters in tmpl itself, which is why that is a writable array.
  const std::string dir = mkdtemp(tmpl);
  MemEnv env;
  build(&env, true);
  // Byte 5 is the version, behind the five letters of the tag; a wrong one makes the checker
  // refuse the header.
  env.contents(kPath)[5] = 31;
  Config c = config(true);
  c.path = dir + "/db";
  for (const char* s : {"", ".map", ".gc"}) {
    std::ofstream(c.path + s, std::ios::binary) << env.contents(std::string(kPath) + s);
  }
  CompactResult r;
  Status st = compact_database(c, CodeSet::kBase, &r);
  EXPECT_FALSE(st.ok());
  // The message must mention faults, which shows that the refusal came from the check and not from
  // a failure to read the files.
  EXPECT_NE(st.message().find("faults"), std::string::npos) << st.message();
  std::stringstream main;
  main << std::ifstream(c.path, std::ios::binary).rdbuf();
  EXPECT_EQ(main.str(), env.contents(kPath));
  // No unfinished copy may remain beside the refused database.
  EXPECT_FALSE(std::ifstream(c.path + ".compact").good());
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The old files of an interrupted compact (FILE.orig*) are never overwritten: a second compact
// stops, changes nothing and names them; a finished compact leaves no copy behind.
TEST(CompactorTest, LeftoversOfAnInterruptedCompactStopTheNextOne) {
  char tmpl[] = "/tmp/orvex-compact-XXXXXX";
  const std::string dir = mkdtemp(tmpl);
  MemEnv env;
  build(&env, true);
  Config c = config(true);
  c.path = dir + "/db";
  auto read = [](const std::string& p) {
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    return s.str();
  };
  for (const char* s : {"", ".map", ".gc"}) {
    std::ofstream(c.path + s, std::ios::binary) << env.contents(std::string(kPath) + s);
  }
  // Only the map's leftover is planted, so the compact can begin setting the old files aside
  // before it meets a name already in use, and has to undo what it did.
  std::ofstream(c.path + ".orig.map", std::ios::binary) << "kept";
  CompactResult r;
  Status st = compact_database(c, CodeSet::kBase, &r);
  EXPECT_FALSE(st.ok());
  EXPECT_NE(st.message().find("an earlier compact was interrupted"), std::string::npos) << st.message();
  for (const char* s : {"", ".map", ".gc"})
    EXPECT_EQ(read(c.path + s), env.contents(std::string(kPath) + s)) << "unchanged: db" << s;
  // The leftover may be the only good copy of the earlier data, so its content must be the same
  // afterwards.
  EXPECT_EQ(read(c.path + ".orig.map"), "kept");
  EXPECT_FALSE(std::ifstream(c.path + ".orig").good()) << "its own links are taken back";
  EXPECT_FALSE(std::ifstream(c.path + ".compact").good());
  // Removing the leftover is all it takes: the same call on the same files now succeeds.
  std::remove((c.path + ".orig.map").c_str());
  ASSERT_TRUE(compact_database(c, CodeSet::kBase, &r).ok());
  // After a success neither the old files nor the working copies remain under their temporary
  // names.
  for (const char* s : {".orig", ".orig.map", ".orig.gc", ".compact", ".compact.map", ".compact.gc"})
    EXPECT_FALSE(std::ifstream(c.path + s).good()) << "left behind: db" << s;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
}  // namespace korvane::orvex
