/*
 * Turns values into a code byte plus payload and back, choosing the smallest width for string
 * lengths and integer magnitudes and adding that width to a base code. The encoders replace the
 * contents of the caller's buffer, while the readers start at the database cursor just after the
 * code byte and advance it. Field order is an agreement between encoder, reader and size
 * calculation, so a layout change must be made in all three. Steps are chained through a Status,
 * so the first failure stops the later ones.
 */
#include "engines/orvex/compact.hpp"

namespace korvane::orvex::compact {
namespace {

Status damaged(const char* what, uint64_t at) {
  return Status::Corruption(std::string("Orvex::数据损坏::") + what + " @" + std::to_string(at));
}

// Width must be at most 8, the size of the scratch buffer.
void put_uint(const Layout& layout, std::string* out, uint64_t v, int width) {
  char buf[8];
  layout.put_uint(buf, v, width);
  out->append(buf, size_t(width));
}

// Width b of codes base+0 .. base+9; 9 has no meaning and is damage.
Status width_of(uint8_t code, uint8_t base, uint64_t at, int* b) {
  *b = code - base;
  return *b <= 8 ? Status::Ok() : damaged("宽度无效", at);
}

// Moves the cursor over n bytes that must lie inside the main file.
Status skip(Database& db, uint64_t n) {
  // Testing the cursor first keeps the subtraction from wrapping, and comparing n with the
  // remaining bytes avoids a sum that a huge damaged length could overflow.
  if (db.tell() > db.main_size() || n > db.main_size() - db.tell()) {
    return damaged("长度越界", db.tell());
  }
  db.seek(db.tell() + n);
  return Status::Ok();
}

Status skip_counted(Database& db, uint64_t* n) {
  Status st = db.read_counted_length(n);
  return st.ok() ? skip(db, *n) : st;
}

}  // namespace

void encode_string(const Layout& layout, std::string_view s, uint8_t* code, std::string* out) {
  const int b = nested::width(s.size());
  *code = uint8_t(kString + b);
  out->clear();
  out->reserve(size_t(b) + s.size());
  put_uint(layout, out, s.size(), b);
  out->append(s);
}

void encode_integer(const Layout& layout, int64_t v, uint8_t* code, std::string* out) {
  // Negating after the cast to unsigned keeps the smallest int64_t well defined: its magnitude is
  // 2^63. For example, -300 gives m = 300, two bytes and code 222.
  const uint64_t m = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
  const int b = nested::width(m);
  *code = uint8_t((v < 0 ? kNegative : kInteger) + b);
  out->clear();
  put_uint(layout, out, m, b);
}

void encode_float(const Layout& layout, double v, uint8_t* code, std::string* out) {
  *code = kFloat;
  out->clear();
  layout.append_f64(*out, v);
}

void encode_counted(const Layout& layout, std::string_view bytes, std::string* out) {
  out->clear();
  out->reserve(kLengthSize + bytes.size());
  layout.append_length(*out, bytes.size());
  out->append(bytes);
}

Status encode_member(const Layout& layout, const nested::Member& m, std::string* out) {
  // Checked before the buffer is cleared, so a failed call leaves the caller's output as it was.
  if (m.pointer > layout.max_address() || (m.has_addr && m.addr > layout.max_address())) {
    return Status::InvalidArgument("Orvex::地址溢出！");
  }
  out->clear();
  layout.append_addr(*out, m.pointer);
  if (m.has_addr) {
    layout.append_addr(*out, m.addr);
    layout.append_length(*out, m.key_size);
  }
  layout.append_length(*out, m.key.size());
  out->append(m.key);
  layout.append_length(*out, m.name.size());
  out->append(m.name);
  out->push_back(char(m.level));
  return Status::Ok();
}

Status payload_size(Database& db, uint8_t code, uint64_t* size) {
  const uint64_t at = db.tell();
  const uint64_t a = uint64_t(db.layout().addr_size());
  uint64_t fixed = 0;
  int b = 0;
  Status st;
  if (code >= kString && code <= kString + 9) {
    uint64_t n = 0;
    st = width_of(code, kString, at, &b);
    if (st.ok()) st = db.read_uint(b, &n);
    if (st.ok()) st = skip(db, n);
    if (st.ok()) *size = uint64_t(b) + n;
    return st;
  }
  // Only the width is needed here, so the magnitude is not read and the cursor stays put.
  if ((code >= kInteger && code <= kInteger + 9) || (code >= kNegative && code <= kNegative + 9)) {
    st = width_of(code, code >= kNegative ? kNegative : kInteger, at, &b);
    fixed = uint64_t(b);
  } else if (code == kFloat) {
    fixed = 8;
  } else if (code == kFunction || code == kTable) {
    uint64_t n = 0;
    st = skip_counted(db, &n);
    if (st.ok()) *size = kLengthSize + n;
    return st;
  } else if (code == kSubDb) {
    fixed = 2 * a;
  } else if (code == kMemberId || code == kMemberAddr) {
    // With 4-byte addresses, a member address has a head of 4 + 4 + 8 = 16 bytes; a 3-byte key and
    // 5-byte name make the total 16 + 8 + 3 + 8 + 5 + 1 = 41.
    uint64_t head = code == kMemberAddr ? 2 * a + kLengthSize : a, key = 0, name = 0;
    st = skip(db, head);
    if (st.ok()) st = skip_counted(db, &key);
    if (st.ok()) st = skip_counted(db, &name);
    if (st.ok()) st = skip(db, 1);
    if (st.ok()) *size = head + kLengthSize + key + kLengthSize + name + 1;
    return st;
  }
  if (!st.ok()) return st;
  // Nil and the booleans also arrive here, with fixed still 0.
  if (at > db.main_size() || fixed > db.main_size() - at) return damaged("长度越界", at);
  *size = fixed;
  return Status::Ok();
}

Status read_string(Database& db, uint8_t code, std::string* out) {
  int b = 0;
  uint64_t n = 0;
  Status st = width_of(code, kString, db.tell(), &b);
  if (st.ok()) st = db.read_uint(b, &n);
  // A damaged length is rejected before it is used as a read size.
  if (st.ok() && (db.tell() > db.main_size() || n > db.main_size() - db.tell())) {
    st = damaged("长度越界", db.tell());
  }
  if (st.ok()) st = db.read(size_t(n), out);
  return st;
}

Status read_integer(Database& db, uint8_t code, int64_t* out) {
  // The negative codes lie above the positive ones, so one comparison separates them.
  const bool negative = code >= kNegative;
  int b = 0;
  uint64_t m = 0;
  Status st = width_of(code, negative ? kNegative : kInteger, db.tell(), &b);
  if (st.ok()) st = db.read_uint(b, &m);
  if (st.ok()) *out = negative ? int64_t(0 - m) : int64_t(m);
  return st;
}

Status read_counted(Database& db, std::string* out) {
  uint64_t n = 0;
  Status st = db.read_counted_length(&n);
  return st.ok() ? db.read(size_t(n), out) : st;
}

Status read_member(Database& db, bool has_addr, nested::Member* m, std::string* storage) {
  std::string key, name;
  uint64_t level = 0;
  m->has_addr = has_addr;
  Status st = db.read_address(&m->pointer);
  if (st.ok() && has_addr) st = db.read_address(&m->addr);
  if (st.ok() && has_addr) st = db.read_length(&m->key_size);
  if (st.ok()) st = read_counted(db, &key);
  if (st.ok()) st = read_counted(db, &name);
  if (st.ok()) st = db.read_uint(1, &level);
  if (!st.ok()) return st;
  *storage = key + name;
  // The views are taken only once the joined string is in its final place; changing or destroying
  // storage afterwards invalidates them.
  m->key = std::string_view(*storage).substr(0, key.size());
  m->name = std::string_view(*storage).substr(key.size());
  m->level = uint8_t(level);
  return Status::Ok();
}

}  // namespace korvane::orvex::compact
