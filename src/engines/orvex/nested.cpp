/*
 * Writes nested items as tagged bytes and reads them back as a stream of sink calls. The append
 * functions emit a tag, then a length or value, then the payload. read runs walk once without a
 * sink to check the bytes and again to report them; walk takes tags from a Cursor, keeps a stack
 * of container states and leaves the payload of a leaf to read_leaf. Strings handed to the sink
 * are views, so the data must outlive their use.
 */
#include "engines/orvex/nested.hpp"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

namespace korvane::orvex::nested {
namespace {

// State of an open container: what its next completed item will be. The high bit marks a database
// node, so a close tag can be matched against its opener.
constexpr uint8_t kIndex = 0, kKey = 1, kValue = 2, kDbBit = 0x80;

Status corrupt(const char* what, size_t at) {
  char buf[48];
  std::snprintf(buf, sizeof buf, " @%zu", at);
  return Status::Corruption(std::string(what) + buf);
}

// Bounds-checked reader over the data. Lengths are compared with the bytes left rather than added
// to the position, so a huge length cannot overflow; this needs the position never to pass the
// end. byte() does no check, so at_end() must be asked first.
class Cursor {
 public:
  Cursor(std::string_view data, size_t pos) : d_(data), p_(pos) {}
  size_t pos() const { return p_; }
  bool at_end() const { return p_ >= d_.size(); }
  uint8_t byte() { return uint8_t(d_[p_++]); }

  bool uint(int width, uint64_t* v) {
    if (size_t(width) > d_.size() - p_) return false;
    uint64_t r = 0;
    // Width 0 consumes nothing and yields 0, so tag 10 alone is an empty string and 210 alone is
    // the integer 0.
    for (int i = 0; i < width; ++i) r |= uint64_t(uint8_t(d_[p_ + size_t(i)])) << (8 * i);
    p_ += size_t(width);
    *v = r;
    return true;
  }

  bool bytes(uint64_t n, std::string_view* out) {
    if (n > d_.size() - p_) return false;
    *out = d_.substr(p_, size_t(n));
    p_ += size_t(n);
    return true;
  }

  bool counted(int width, std::string_view* out) {
    uint64_t n = 0;
    return uint(width, &n) && bytes(n, out);
  }

 private:
  std::string_view d_;
  size_t p_;
};

// Reads the fields in the order append_member writes them. Without has_addr, addr and key_size are
// not touched and may hold values of an earlier leaf, since walk reuses one Leaf. An error reports
// where reading stopped, not where the tag is.
Status read_member(Cursor& c, bool has_addr, Leaf* leaf) {
  Member& m = leaf->member;
  m.has_addr = has_addr;
  uint64_t level = 0;
  bool ok = c.uint(8, &m.pointer);
  if (ok && has_addr) ok = c.uint(8, &m.addr) && c.uint(8, &m.key_size);
  ok = ok && c.counted(8, &m.key) && c.counted(8, &m.name) && c.uint(1, &level);
  if (!ok) return corrupt("数据不完整", c.pos());
  m.level = uint8_t(level);
  leaf->kind = Leaf::kMember;
  return Status::Ok();
}

// Reads the leaf whose tag was just taken; *known false when tag is no leaf of the dialect.
Status read_leaf(Cursor& c, uint8_t tag, Dialect dialect, Leaf* leaf, bool* known) {
  *known = true;
  // The tag is already consumed, so errors point one byte back, at the tag itself.
  const size_t at = c.pos() - 1;
  uint64_t v = 0;
  if (tag >= kStringTag && tag <= kStringTag + 8) {
    leaf->kind = Leaf::kString;
    if (!c.counted(tag - kStringTag, &leaf->bytes)) return corrupt("长度越界", at);
  } else if (tag >= kFunctionTag && tag <= kFunctionTag + 8) {
    leaf->kind = Leaf::kFunction;
    if (!c.counted(tag - kFunctionTag, &leaf->bytes)) return corrupt("长度越界", at);
  } else if (tag >= kIntegerTag && tag <= kIntegerTag + 8) {
    if (!c.uint(tag - kIntegerTag, &v)) return corrupt("数据不完整", at);
    if (v > uint64_t(INT64_MAX)) return corrupt("整数越界", at);
    leaf->kind = Leaf::kInteger;
    leaf->integer = int64_t(v);
  } else if (tag >= kNegativeTag && tag <= kNegativeTag + 8) {
    if (!c.uint(tag - kNegativeTag, &v)) return corrupt("数据不完整", at);
    // One more than INT64_MAX is allowed here, because the magnitude of INT64_MIN is 2^63.
    if (v > uint64_t(INT64_MAX) + 1) return corrupt("整数越界", at);
    leaf->kind = Leaf::kInteger;
    // Negating in unsigned arithmetic wraps instead of overflowing, so 2^63 becomes INT64_MIN.
    leaf->integer = int64_t(0 - v);
  } else if (tag == kFloatTag) {
    if (!c.uint(8, &v)) return corrupt("数据不完整", at);
    leaf->kind = Leaf::kFloat;
    leaf->number = std::bit_cast<double>(v);
  } else if (tag == kFalseTag || tag == kTrueTag) {
    leaf->kind = Leaf::kBoolean;
    leaf->boolean = tag == kTrueTag;
  } else if (dialect == Dialect::kValue && (tag == kMemberIdTag || tag == kMemberAddrTag)) {
    return read_member(c, tag == kMemberAddrTag, leaf);
  } else if (dialect == Dialect::kArchive && tag == kArchiveMemberTag) {
    return read_member(c, false, leaf);
  } else {
    *known = false;
  }
  return Status::Ok();
}

// Skips the call when there is no sink, and makes walk return the first failing sink status.
#define NESTED_SINK(call)                 \
  do {                                    \
    if (sink) {                           \
      Status sink_st = sink->call;        \
      if (!sink_st.ok()) return sink_st;  \
    }                                     \
  } while (0)

// One pass over the item at pos; the state of every open container is one byte.
Status walk(std::string_view data, size_t pos, Dialect dialect, Sink* sink, size_t* end,
            Shape* shape) {
  std::vector<uint8_t> open;
  size_t db_open = 0;
  Cursor c(data, pos);
  Leaf leaf;
  for (;;) {
    if (c.at_end()) return corrupt("数据不完整", c.pos());
    const size_t at = c.pos();
    const uint8_t tag = c.byte();
    if (tag == kTableOpen || (tag == kDbOpen && dialect == Dialect::kArchive)) {
      const bool db = tag == kDbOpen;
      // A database node has no array part, so it starts out expecting a key.
      open.push_back(db ? uint8_t(kKey | kDbBit) : kIndex);
      db_open += db;
      if (shape) {
        shape->depth = std::max(shape->depth, open.size());
        shape->db_depth = std::max(shape->db_depth, db_open);
      }
      NESTED_SINK(open(db));
      // The container is not complete yet; its place() call follows its close.
      continue;
    }
    if (tag == kTableSplit) {
      // Only a table still in its array part may split, which rules out a second split and one
      // inside a database node.
      if (open.empty() || open.back() != kIndex) return corrupt("结构标记错位", at);
      open.back() = kKey;
      continue;
    }
    if (tag == kTableClose || (tag == kDbClose && dialect == Dialect::kArchive)) {
      const uint8_t want = tag == kDbClose ? uint8_t(kKey | kDbBit) : kKey;
      // A close is refused while a value is due, so no key is left without one. A table may also
      // close straight from its array part, with no split.
      if (open.empty() || (open.back() != want && !(tag == kTableClose && open.back() == kIndex))) {
        return corrupt("结构标记错位", at);
      }
      db_open -= (open.back() & kDbBit) != 0;
      open.pop_back();
      NESTED_SINK(close());
    } else {
      bool known = false;
      Status st = read_leaf(c, tag, dialect, &leaf, &known);
      if (!st.ok()) return st;
      if (!known) return corrupt("未知标记", at);
      NESTED_SINK(leaf(leaf));
    }
    if (open.empty()) {
      *end = c.pos();
      return Status::Ok();
    }
    // After a close this is the parent's state, as the closed container was popped. In 51 52 211 1
    // 31 53 the integer 1 is placed as key and the state moves to kValue; true is placed as value
    // and moves it back to kKey, so 53 is accepted.
    uint8_t& s = open.back();
    const uint8_t db = s & kDbBit;
    switch (s & ~kDbBit) {
      case kIndex:
        NESTED_SINK(place(Sink::Place::kArray));
        break;
      case kKey:
        NESTED_SINK(place(Sink::Place::kKey));
        s = kValue | db;
        break;
      default:
        NESTED_SINK(place(Sink::Place::kValue));
        s = kKey | db;
        break;
    }
  }
}

#undef NESTED_SINK

}  // namespace

// Gives 1 for 0 and 255, and 2 for 256. Stopping at 8 also avoids a shift by 64.
int width(uint64_t m) {
  int w = 1;
  while (w < 8 && m >= (uint64_t(1) << (8 * w))) ++w;
  return w;
}

void append_uint(std::string& out, uint64_t v, int w) {
  for (int i = 0; i < w; ++i) out.push_back(char(uint8_t(v >> (8 * i))));
}

void append_string(std::string& out, std::string_view s) {
  const int w = width(s.size());
  out.push_back(char(kStringTag + w));
  append_uint(out, s.size(), w);
  out.append(s);
}

void append_integer(std::string& out, int64_t v) {
  // The magnitude is taken in unsigned arithmetic because -INT64_MIN does not fit. So -5 is
  // written as 221 5, and 300 as 212 44 1.
  const uint64_t m = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
  const int w = width(m);
  out.push_back(char((v < 0 ? kNegativeTag : kIntegerTag) + w));
  append_uint(out, m, w);
}

void append_float(std::string& out, double v) {
  out.push_back(char(kFloatTag));
  append_uint(out, std::bit_cast<uint64_t>(v), 8);
}

void append_boolean(std::string& out, bool v) { out.push_back(char(v ? kTrueTag : kFalseTag)); }

void append_function(std::string& out, std::string_view bytecode) {
  const int w = width(bytecode.size());
  out.push_back(char(kFunctionTag + w));
  append_uint(out, bytecode.size(), w);
  out.append(bytecode);
}

void append_member(std::string& out, const Member& m, uint8_t tag) {
  out.push_back(char(tag));
  append_uint(out, m.pointer, 8);
  // The tag alone decides whether these fields are written; m.has_addr is not consulted.
  if (tag == kMemberAddrTag) {
    append_uint(out, m.addr, 8);
    append_uint(out, m.key_size, 8);
  }
  append_uint(out, m.key.size(), 8);
  out.append(m.key);
  append_uint(out, m.name.size(), 8);
  out.append(m.name);
  out.push_back(char(m.level));
}

Status read(std::string_view data, size_t pos, Dialect dialect, Sink* sink, size_t* end,
            bool* nothing, Shape* shape) {
  *nothing = pos >= data.size();
  if (*nothing) return Status::Ok();
  // The shape maxima are only raised, never reset, so pass a fresh Shape for each item. When there
  // is no item, neither end nor shape is written.
  Status st = walk(data, pos, dialect, nullptr, end, shape);
  // The same bytes have just passed the check, so a failure here comes from the sink.
  if (st.ok() && sink) st = walk(data, pos, dialect, sink, end, nullptr);
  return st;
}

}  // namespace korvane::orvex::nested
