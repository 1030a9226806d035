/*
 * Feeds hand-built byte strings to the nested-item reader and compares the status, the end offset,
 * the shape and the text of the events a recording sink received. Valid input is checked event by
 * event, damaged input by its message and by the sink's silence. Where only the status or shape
 * matters, no sink is passed.
 */
#include "engines/orvex/nested.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvane::orvex::nested {
namespace {

// Takes ints, so a test can list values above 127 without a narrowing error; the cast turns each
// into one byte.
std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(char(c));
  return s;
}

// Records the sink's events as text: o/O open table/db, c close, l<kind> leaf, a/k/v place.
class Trace : public Sink {
 public:
  std::string events;
  Status open(bool db) override { return add(db ? "O" : "o"); }
  Status close() override { return add("c"); }
  Status leaf(const Leaf& l) override { return add("l" + std::to_string(int(l.kind))); }
  Status place(Place p) override {
    return add(p == Place::kArray ? "a" : p == Place::kKey ? "k" : "v");
  }

 private:
  // Returns Ok for every event, so a read that fails in these tests was stopped by the reader and
  // not by the sink.
  Status add(const std::string& e) {
    events += e;
    return Status::Ok();
  }
};

TEST(NestedTest, WidthsAndLeaves) {
  EXPECT_EQ(width(0), 1);
  EXPECT_EQ(width(255), 1);
  EXPECT_EQ(width(256), 2);
  // The largest number that fits seven bytes; one more needs the eighth.
  EXPECT_EQ(width((uint64_t(1) << 56) - 1), 7);
  EXPECT_EQ(width(uint64_t(1) << 56), 8);
  EXPECT_EQ(width(UINT64_MAX), 8);
  std::string out;
  append_integer(out, INT64_MIN);
  // The magnitude of INT64_MIN is 2^63, which a signed 64-bit integer cannot hold; it is written
  // low byte first, so the single set bit lands in the last byte.
  EXPECT_EQ(out, bytes({228, 0, 0, 0, 0, 0, 0, 0, 0x80}));
  out.clear();
  append_string(out, std::string(300, 'x'));
  // 300 is 0x012c and needs two length bytes, low byte first.
  EXPECT_EQ(out.substr(0, 3), bytes({12, 0x2c, 0x01}));
  out.clear();
  Member m{true, 1, 2, 3, "k", "n", 4};
  append_member(out, m, kArchiveMemberTag);
  EXPECT_EQ(out.size(), 1 + 8 + 9 + 9 + 1u) << "the archive form drops addr and key_size";
}

TEST(NestedTest, ReadsTheTreeInDocumentOrder) {
  // An outer table holds 10 and an empty table in its array part; after the split (52) come two
  // pairs, 'x' with 30 and an empty table with 31. The 99 lies beyond the closing 53.
  std::string data = bytes({51, 211, 10, 51, 52, 53, 52, 11, 1, 'x', 30, 51, 52, 53, 31, 53, 99});
  Trace trace;
  size_t end = 0;
  bool nothing = true;
  ASSERT_TRUE(read(data, 0, Dialect::kValue, &trace, &end, &nothing).ok());
  EXPECT_FALSE(nothing);
  EXPECT_EQ(end, data.size() - 1) << "bytes after the item are not read";
  // A place follows the item it describes, so a nested table reports its place after its own
  // close: "oca" is open, close, array.
  EXPECT_EQ(trace.events, "o" "l2a" "oca" "l0k" "l3v" "ock" "l3v" "c");
  // Starting exactly at the end of the data is a success with nothing read, not a truncation.
  ASSERT_TRUE(read(data, data.size(), Dialect::kValue, &trace, &end, &nothing).ok());
  EXPECT_TRUE(nothing);
}

TEST(NestedTest, DialectsDifferInTheirItems) {
  Shape shape;
  size_t end = 0;
  bool nothing = false;
  std::string archive = bytes({61, 11, 1, 's', 61, 63, 11, 1, 't', 51, 52, 53, 63});
  EXPECT_TRUE(read(archive, 0, Dialect::kArchive, nullptr, &end, &nothing, &shape).ok());
  // The outer 61 holds another 61 and a table, each one level down, so both depths are 2.
  EXPECT_EQ(shape.db_depth, 2u);
  EXPECT_EQ(shape.depth, 2u);
  EXPECT_FALSE(read(archive, 0, Dialect::kValue, nullptr, &end, &nothing).ok());
  std::string member = bytes({70});
  member += std::string(8, '\0') + std::string(8, '\0') + std::string(8, '\0') + '\0';
  EXPECT_TRUE(read(member, 0, Dialect::kValue, nullptr, &end, &nothing).ok());
  EXPECT_FALSE(read(member, 0, Dialect::kArchive, nullptr, &end, &nothing).ok());
}

TEST(NestedTest, DamagedDataFailsBeforeTheSinkSeesAnything) {
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  };
  // The length field is UINT64_MAX, so a check that added it to the offset would wrap around and
  // pass.
  std::string huge = bytes({51, 18}) + std::string(8, '\xff');
  // Each entry breaks one rule. The last integer case has magnitude 2^63 + 1, one past what
  // INT64_MIN allows.
  std::vector<Case> cases = {
    {"truncated table", bytes({51, 211, 1}), "数据不完整"},
    {"truncated leaf", bytes({51, 212, 1}), "数据不完整"},
    {"close without open", bytes({53}), "结构标记错位"},
    {"split twice", bytes({51, 52, 52, 53}), "结构标记错位"},
    {"key without value", bytes({51, 52, 211, 1, 53}), "结构标记错位"},
    {"db close for a table", bytes({51, 52, 63}), "未知标记"},
    {"unknown tag", bytes({51, 1, 53}), "未知标记"},
    {"width nine", bytes({51, 19, 53}), "未知标记"},
    {"huge length", huge, "长度越界"},
    {"huge function", bytes({48}) + std::string(8, '\x7f'), "长度越界"},
    {"integer too large", bytes({218}) + std::string(8, '\xff'), "整数越界"},
    {"negative too large", bytes({228, 1, 0, 0, 0, 0, 0, 0, 0x80}), "整数越界"},
    {"member truncated", bytes({71, 0, 0}), "数据不完整"},
  };
  for (const Case& c : cases) {
    Trace trace;
    size_t end = 0;
    bool nothing = false;
    Status st = read(c.data, 0, Dialect::kValue, &trace, &end, &nothing);
    EXPECT_FALSE(st.ok()) << c.name;
    EXPECT_NE(st.message().find(c.message), std::string::npos) << c.name << ": " << st.message();
    // The truncated table begins with a valid open, yet not even "o" may be recorded: the whole
    // item is checked before the first event.
    EXPECT_EQ(trace.events, "") << c.name;
  }
}

TEST(NestedTest, DeepNestingNeedsNoRecursion) {
  // One stack frame for each of five million levels would overflow an ordinary stack.
  const size_t depth = 5000000;
  std::string data(depth, char(kTableOpen));
  Shape shape;
  size_t end = 0;
  bool nothing = false;
  EXPECT_FALSE(read(data, 0, Dialect::kValue, nullptr, &end, &nothing, &shape).ok());
  // The first pair completes an empty innermost table; each later pair closes the table around it,
  // whose array part holds the one just closed.
  for (size_t i = 0; i < depth; ++i) data += bytes({kTableSplit, kTableClose});
  Trace trace;
  ASSERT_TRUE(read(data, 0, Dialect::kValue, nullptr, &end, &nothing, &shape).ok());
  EXPECT_EQ(end, data.size());
  EXPECT_EQ(shape.depth, depth);
}

}  // namespace
}  // namespace korvane::orvex::nested
