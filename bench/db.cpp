// Orvex against SQLite and LMDB from C++: N keys "key<i>" with 16-byte values; set of new
// keys, get and has in random order, set of the same size, del, and a walk over all members.
// Prints ops/s side by side, the system calls of an unbuffered get of a present key, and the
// time to delete every member at three sizes (it grows with the count, not its square).
#include <lmdb.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engines/orvex/database.hpp"

using korvane::Status;
using namespace korvane::orvex;

namespace {

// Key count, replaced by the first argument in main before keys and shuffled are filled. Both hold
// exactly N entries, so an index must stay below N.
int N = 100000;
// Scratch directory; main removes it with everything in it at the end.
std::string dir = "/tmp/korvane-bench-db";
std::vector<std::string> keys;
// Indices into keys in a random order that is the same in each run, shared by all the engines.
std::vector<size_t> shuffled;

// Runs body once and divides ops by the wall-clock seconds. The body isn't counted, so ops must
// match the operations it really does: 100000 in 0.5 s gives 200000.
double rate(const std::function<void()>& body, int ops) {
  auto t0 = std::chrono::steady_clock::now();
  body();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return ops / s;
}

void check(const Status& st) {
  if (!st.ok()) {
    std::fprintf(stderr, "orvex: %s\n", st.message().c_str());
    std::exit(1);
  }
}

// The decimal digits of i overwrite as many fill characters, so the length stays 16: value(42,
// 'a') is "42" followed by fourteen 'a'. A different fill gives a new value of the same size.
std::string value(size_t i, char fill) {
  std::string v(16, fill);
  v.replace(0, std::min<size_t>(16, std::to_string(i).size()), std::to_string(i));
  return v;
}

// Puts the length, written by Layout, in front of the bytes. Readers must take it back with
// read_counted_length before they read the value itself.
std::string payload(const std::string& v) {
  std::string p;
  Layout(4, '=').append_length(p, v.size());
  return p + v;
}

// Operations per second; print writes them in this order, which must match the header line in
// main.
struct Row {
  const char* name;
  double set_new, get, has, set_same, del, each;
};

void print(const Row& r) {
  std::printf("%-26s %10.0f %10.0f %10.0f %10.0f %10.0f %10.0f\n", r.name, r.set_new, r.get,
              r.has, r.set_same, r.del, r.each);
}

// Measures one Orvex configuration on a fresh database. The phases depend on each other: get, has
// and set_same need the keys stored by set_new, and del empties the database, so the walk loads a
// second one. Either output pointer may be null, which skips that count.
Row orvex(const char* name, int64_t buffer, double* calls_per_get, double* calls_level0,
          uint64_t block_size = 4096) {
  Row r{name, 0, 0, 0, 0, 0, 0};
  // The pattern covers only names starting with "o", so the SQLite and LMDB files in the same
  // directory are left alone.
  std::system(("rm -rf " + dir + "/o*").c_str());
  Config c;
  c.path = dir + "/orvex";
  c.buffer_size = buffer;
  c.block_size = block_size;
  Database db(c);
  check(db.reset());
  r.set_new = rate([&] {
    for (int i = 0; i < N; ++i) {
      db.begin();
      Slot s;
      // put and erase work on the slot that locate has just filled, so the lookup is part of the
      // timed cost.
      check(db.locate(keys[size_t(i)], hash_text(keys[size_t(i)]), &s));
      check(db.put(kRootNode, keys[size_t(i)], &s, kString, payload(value(size_t(i), 'a'))));
    }
  }, N);
  // Taken after the inserts, so the difference below covers only the gets.
  uint64_t calls0 = db.io_calls();
  std::string out;
  std::string_view view;
  r.get = rate([&] {
    for (size_t i : shuffled) {
      db.begin();
      Slot s;
      uint8_t code;
      uint64_t len;
      check(db.locate(keys[i], hash_text(keys[i]), &s));
      // The order matters: only this call is given an address. The length and value reads take
      // none and carry on from the read before them.
      check(db.read_code(s.addr, s.key_size, &code));
      check(db.read_counted_length(&len));
      check(db.read_view(size_t(len), &view));  // in place, as the peers hand values out
      if (view.size() != 16) std::exit(2);
    }
  }, N);
  // Average per get: a difference of 200000 calls over 100000 keys would give 2.00.
  if (calls_per_get) *calls_per_get = double(db.io_calls() - calls0) / N;
  r.has = rate([&] {
    for (size_t i : shuffled) {
      db.begin();
      Slot s;
      check(db.locate(keys[i], hash_text(keys[i]), &s));
      // An ok status doesn't prove the key exists; a slot with a zero addr counts as absent and
      // ends the run.
      if (!s.addr) std::exit(2);
    }
  }, N);
  r.set_same = rate([&] {
    for (size_t i : shuffled) {
      db.begin();
      Slot s;
      check(db.locate(keys[i], hash_text(keys[i]), &s));
      // Fill 'b' instead of 'a' changes the bytes but not the size, so this is an overwrite of
      // equal length.
      check(db.put(kRootNode, keys[i], &s, kString, payload(value(i, 'b'))));
    }
  }, N);
  r.del = rate([&] {
    for (size_t i : shuffled) {
      db.begin();
      Slot s;
      check(db.locate(keys[i], hash_text(keys[i]), &s));
      check(db.erase(kRootNode, s));
    }
  }, N);
  check(db.close());
  // A key at level 0 of a fresh database.
  if (calls_level0) {
    // The database is reset so that key1 is its only key.
    check(db.reset());
    Slot s;
    check(db.locate("key1", hash_text("key1"), &s));
    check(db.put(kRootNode, "key1", &s, kString, payload(value(1, 'a'))));
    // Read after the put, so the store isn't counted, only the lookup and the three reads that
    // follow.
    uint64_t before = db.io_calls();
    db.begin();
    uint8_t code;
    uint64_t len;
    check(db.locate("key1", hash_text("key1"), &s));
    check(db.read_code(s.addr, s.key_size, &code));
    check(db.read_counted_length(&len));
    check(db.read(size_t(len), &out));
    *calls_level0 = double(db.io_calls() - before);
    check(db.close());
  }
  // Iteration needs can_each.
  std::system(("rm -rf " + dir + "/o*").c_str());
  // The same Config is reused, so the walk runs with the buffer and block sizes of the phases
  // above.
  c.can_each = true;
  Database it(c);
  check(it.reset());
  // Loading happens outside rate, so only the walk counts towards the each column.
  for (int i = 0; i < N; ++i) {
    Slot s;
    check(it.locate(keys[size_t(i)], hash_text(keys[size_t(i)]), &s));
    check(it.put(kRootNode, keys[size_t(i)], &s, kString, payload(value(size_t(i), 'a'))));
  }
  r.each = rate([&] {
    // Carries the position from one chain_step to the next, so it must live outside the loop.
    ChainPosition pos;
    std::string key;
    int n = 0;
    for (;;) {
      Slot m;
      bool done = false;
      it.begin();
      check(it.chain_step(kRootNode, &pos, &m, &key, &done));
      // Checked before m is used, since the final step reports the end instead of a member.
      if (done) break;
      uint8_t code;
      uint64_t len;
      check(it.read_code(m.addr, m.key_size, &code));
      check(it.read_counted_length(&len));
      check(it.read(size_t(len), &out));
      ++n;
    }
    // A walk that misses or repeats members would give a meaningless rate, so a wrong count ends
    // the program.
    if (n != N) std::exit(3);
  }, N);
  check(it.close());
  return r;
}

// Seconds to delete n members in random order, after storing them.
double delete_all(int n, bool can_each, int64_t buffer, uint64_t block_size) {
  // n must not exceed N, because the first n entries of keys are stored. Loading, shuffling and
  // closing are left out of the returned time.
  std::system(("rm -rf " + dir + "/o*").c_str());
  Config c;
  c.path = dir + "/orvex";
  c.buffer_size = buffer;
  c.can_each = can_each;
  c.block_size = block_size;
  Database db(c);
  check(db.reset());
  for (int i = 0; i < n; ++i) {
    db.begin();
    Slot s;
    check(db.locate(keys[size_t(i)], hash_text(keys[size_t(i)]), &s));
    check(db.put(kRootNode, keys[size_t(i)], &s, kString, payload(value(size_t(i), 'a'))));
  }
  // shuffled can't be used here: it has indices up to N - 1, while only the first n keys are
  // stored. This order has its own fixed seed, so each configuration deletes in the same order.
  std::vector<size_t> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = size_t(i);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  auto t0 = std::chrono::steady_clock::now();
  for (size_t i : order) {
    db.begin();
    Slot s;
    check(db.locate(keys[i], hash_text(keys[i]), &s));
    check(db.erase(kRootNode, s));
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  check(db.close());
  return secs;
}

// Prints one line per configuration and one column per size. If the time grows in step with the
// count, the microseconds per delete stay about level; if it grew with the square, they would
// double from one column to the next.
void print_deletes() {
  std::printf("\ndeleting every member in random order: seconds (microseconds per delete); a\n"
              "delete moves the cells below it in its column, N / B levels deep\n");
  std::printf("%-26s", "members");
  // Integer division: 100000 gives 25000, 50000 and 100000. An N below 4 makes the first size 0,
  // which the division below guards against.
  const int sizes[] = {N / 4, N / 2, N};
  for (int n : sizes) std::printf(" %18d", n);
  std::printf("\n");
  struct Kind {
    const char* name;
    bool can_each;
    int64_t buffer;
    uint64_t block_size;
  } kinds[] = {{"unbuffered", false, 0, 4096},
               {"unbuffered, can_each", true, 0, 4096},
               {"buffer 4 MiB, can_each", true, 4 << 20, 4096},
               {"unbuffered, can_each, B 2^17", true, 0, 131072}};
  for (const Kind& k : kinds) {
    std::printf("%-26s", k.name);
    for (int n : sizes) {
      double s = delete_all(n, k.can_each, k.buffer, k.block_size);
      // For example, 0.5 s for 25000 deletes prints as 20.0 microseconds each.
      std::printf(" %9.2f (%6.1f)", s, n ? s * 1e6 / n : 0.0);
      // A cell can take long to measure, so each one is shown as soon as it is known.
      std::fflush(stdout);
    }
    std::printf("\n");
  }
}

// Runs setup SQL whose rows don't matter; an error prints SQLite's message and ends the program.
void sq(sqlite3* db, const char* sql) {
  char* err = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", err);
    std::exit(1);
  }
}

Row sqlite() {
  Row r{"SQLite (journal off)", 0, 0, 0, 0, 0, 0};
  std::string path = dir + "/sqlite.db";
  // A file left from an earlier run would make CREATE TABLE fail.
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // No transaction is opened anywhere, so each write commits by itself. These settings take the
  // rollback journal and the disk syncs out of that cost.
  sq(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  sq(db, "CREATE TABLE kv (k TEXT PRIMARY KEY, v BLOB)");
  sqlite3_stmt *ins, *sel, *has, *upd, *del, *all;
  sqlite3_prepare_v2(db, "INSERT INTO kv VALUES (?, ?)", -1, &ins, nullptr);
  sqlite3_prepare_v2(db, "SELECT v FROM kv WHERE k = ?", -1, &sel, nullptr);
  sqlite3_prepare_v2(db, "SELECT 1 FROM kv WHERE k = ?", -1, &has, nullptr);
  sqlite3_prepare_v2(db, "UPDATE kv SET v = ? WHERE k = ?", -1, &upd, nullptr);
  sqlite3_prepare_v2(db, "DELETE FROM kv WHERE k = ?", -1, &del, nullptr);
  sqlite3_prepare_v2(db, "SELECT k, v FROM kv ORDER BY rowid", -1, &all, nullptr);
  // Steps through all rows, then resets the statement, which must happen before new values can be
  // bound to it.
  auto step = [](sqlite3_stmt* s) {
    while (sqlite3_step(s) == SQLITE_ROW) {
    }
    sqlite3_reset(s);
  };
  r.set_new = rate([&] {
    for (int i = 0; i < N; ++i) {
      std::string v = value(size_t(i), 'a');
      sqlite3_bind_text(ins, 1, keys[size_t(i)].data(), int(keys[size_t(i)].size()), SQLITE_STATIC);
      // v dies at the end of each pass, so SQLite is told to copy it. The keys outlive the
      // statements and stay unchanged, so SQLITE_STATIC avoids a copy for them.
      sqlite3_bind_blob(ins, 2, v.data(), int(v.size()), SQLITE_TRANSIENT);
      step(ins);
    }
  }, N);
  r.get = rate([&] {
    for (size_t i : shuffled) {
      sqlite3_bind_text(sel, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
      if (sqlite3_step(sel) != SQLITE_ROW) std::exit(4);
      // The blob pointer is valid only until the statement is stepped or reset, so it is fetched
      // before the reset.
      volatile const void* b = sqlite3_column_blob(sel, 0);
      (void)b;
      sqlite3_reset(sel);
    }
  }, N);
  r.has = rate([&] {
    for (size_t i : shuffled) {
      sqlite3_bind_text(has, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
      step(has);
    }
  }, N);
  r.set_same = rate([&] {
    for (size_t i : shuffled) {
      std::string v = value(i, 'b');
      // Parameter 1 is the value and 2 the key, the reverse of the INSERT, following the order in
      // the UPDATE text.
      sqlite3_bind_blob(upd, 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(upd, 2, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
      step(upd);
    }
  }, N);
  // Must run before the deletes, while the table still has its rows.
  r.each = rate([&] { step(all); }, N);
  r.del = rate([&] {
    for (size_t i : shuffled) {
      sqlite3_bind_text(del, 1, keys[i].data(), int(keys[i].size()), SQLITE_STATIC);
      step(del);
    }
  }, N);
  // sqlite3_close refuses to close a connection that still has unfinalized statements.
  for (auto* s : {ins, sel, has, upd, del, all}) sqlite3_finalize(s);
  sqlite3_close(db);
  return r;
}

// Ends the program on any nonzero LMDB code, including "not found"; what names the failed call.
void lm(int rc, const char* what) {
  if (rc != 0) {
    std::fprintf(stderr, "lmdb %s: %s\n", what, mdb_strerror(rc));
    std::exit(1);
  }
}

Row lmdb() {
  Row r{"LMDB (no sync)", 0, 0, 0, 0, 0, 0};
  std::string path = dir + "/lmdb";
  // LMDB keeps its files in a directory that must exist before mdb_env_open.
  std::system(("rm -rf " + path + " && mkdir -p " + path).c_str());
  MDB_env* env;
  lm(mdb_env_create(&env), "create");
  // The map size is the upper limit of the database, here 1 GiB; a write that needs more fails
  // with a "map full" error.
  mdb_env_set_mapsize(env, size_t(1) << 30);
  lm(mdb_env_open(env, path.c_str(), MDB_NOSYNC, 0644), "open");
  MDB_dbi dbi;
  MDB_txn* txn;
  lm(mdb_txn_begin(env, nullptr, 0, &txn), "txn");
  lm(mdb_dbi_open(txn, nullptr, 0, &dbi), "dbi");
  // The handle can be used by later transactions only once the one that opened it has committed.
  lm(mdb_txn_commit(txn), "commit");
  // A null v means delete, anything else means store.
  auto write = [&](size_t i, const std::string* v) {  // one transaction per operation
    MDB_txn* t;
    lm(mdb_txn_begin(env, nullptr, 0, &t), "txn");
    MDB_val k{keys[i].size(), const_cast<char*>(keys[i].data())};
    if (v) {
      MDB_val d{v->size(), const_cast<char*>(v->data())};
      lm(mdb_put(t, dbi, &k, &d, 0), "put");
    } else {
      lm(mdb_del(t, dbi, &k, nullptr), "del");
    }
    lm(mdb_txn_commit(t), "commit");
  };
  // An absent key ends the program through lm, so this may run only while all keys are stored.
  // Aborting is enough to end a read-only transaction, as it has nothing to commit.
  auto read = [&](size_t i) {
    MDB_txn* t;
    lm(mdb_txn_begin(env, nullptr, MDB_RDONLY, &t), "txn");
    MDB_val k{keys[i].size(), const_cast<char*>(keys[i].data())}, d;
    lm(mdb_get(t, dbi, &k, &d), "get");
    mdb_txn_abort(t);
  };
  r.set_new = rate([&] {
    for (int i = 0; i < N; ++i) {
      std::string v = value(size_t(i), 'a');
      write(size_t(i), &v);
    }
  }, N);
  r.get = rate([&] { for (size_t i : shuffled) read(i); }, N);
  // The same lookup as get: mdb_get finds the key and hands back a pointer to the value in one
  // step.
  r.has = rate([&] { for (size_t i : shuffled) read(i); }, N);
  r.set_same = rate([&] {
    for (size_t i : shuffled) {
      std::string v = value(i, 'b');
      write(i, &v);
    }
  }, N);
  r.each = rate([&] {
    MDB_txn* t;
    MDB_cursor* cur;
    lm(mdb_txn_begin(env, nullptr, MDB_RDONLY, &t), "txn");
    lm(mdb_cursor_open(t, dbi, &cur), "cursor");
    MDB_val k, d;
    // On a new cursor MDB_NEXT starts at the first key. The order is by key bytes, so "key10"
    // comes before "key2"; any nonzero code ends the walk.
    while (mdb_cursor_get(cur, &k, &d, MDB_NEXT) == 0) {
    }
    mdb_cursor_close(cur);
    mdb_txn_abort(t);
  }, N);
  // Last, because every other phase needs the keys in place.
  r.del = rate([&] { for (size_t i : shuffled) write(i, nullptr); }, N);
  mdb_env_close(env);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) N = std::atoi(argv[1]);
  std::system(("mkdir -p " + dir).c_str());
  for (int i = 0; i < N; ++i) keys.push_back("key" + std::to_string(i));
  for (int i = 0; i < N; ++i) shuffled.push_back(size_t(i));
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
  std::printf("C++, N = %d keys \"key<i>\", 16-byte values, ops/s (reads in random order)\n", N);
  std::printf("%-26s %10s %10s %10s %10s %10s %10s\n", "", "set new", "get", "has",
              "set same", "del", "each");
  double per_get = 0, level0 = 0;
  // Only this run is asked for system call counts; the others pass null.
  print(orvex("Orvex unbuffered", 0, &per_get, &level0));
  print(orvex("Orvex buffer_size 4 MiB", 4 << 20, nullptr, nullptr));
  print(orvex("Orvex 4 MiB, B = 131072", 4 << 20, nullptr, nullptr, 131072));
  print(sqlite());
  print(lmdb());
  std::printf("system calls per unbuffered get of a present key: %.0f for a key at level 0, "
              "%.2f on average over the %d keys (a stat of the main file and the map; reads go\n"
              "through their mappings)\n", level0, per_get, N);
  print_deletes();
  std::system(("rm -rf " + dir).c_str());
  return 0;
}
