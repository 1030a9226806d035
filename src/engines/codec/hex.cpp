// Hex text:
//   dump  := pair (delim pair)*          pair := two of 0-9 A-F, high four bits first
//   frame := "<" hexdigit+ ">"           (smart forms; digits of either case when read)
// Packing first checks the whole input quickly (even length, no white space, digits only)
// and only on a miss takes the careful path that finds the error to report.
#include "engines/codec/hex.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "engines/codec/vector_kernels.hpp"

namespace korvane::codec {
namespace {

constexpr char kDigits[] = "0123456789ABCDEF";
constexpr uint8_t kSpace = 0x40;  // value-table mark for white space
constexpr uint8_t kOther = 0x80;  // value-table mark for anything else that is not a digit

struct Tables {
  std::array<std::array<char, 2>, 256> pair{};  // byte to its two digits
  std::array<uint8_t, 256> value{};             // character to 0-15, kSpace or kOther
};

constexpr Tables make_tables() {
  Tables t;
  for (int b = 0; b < 256; ++b) t.pair[b] = {kDigits[b >> 4], kDigits[b & 15]};
  for (auto& v : t.value) v = kOther;
  for (int i = 0; i < 10; ++i) t.value['0' + i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 6; ++i) {
    t.value['A' + i] = static_cast<uint8_t>(10 + i);
    t.value['a' + i] = static_cast<uint8_t>(10 + i);
  }
  for (char c : {' ', '\t', '\n', '\v', '\f', '\r'}) t.value[static_cast<uint8_t>(c)] = kSpace;
  return t;
}

constexpr Tables kTables = make_tables();

inline uint8_t value_of(char c) { return kTables.value[static_cast<uint8_t>(c)]; }
inline bool is_control(unsigned char c) { return c < 32 || c == 127; }

// Packs s (even length) into *out; false when s holds anything but hex digits, in which case
// *out holds garbage.
bool pack_pairs(std::string_view s, std::string* out) {
  size_t n = s.size() / 2;
  out->resize(n);
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  auto* o = reinterpret_cast<unsigned char*>(out->data());
  size_t i = 0;
  if (have_vector_kernels()) {
    size_t done = vector_hex_pack(p, s.size(), out->data());
    if (done < s.size() / 64 * 64) return false;  // stopped at a block with a non-digit
    i = done / 2;
  }
  unsigned seen = 0;
  for (; i < n; ++i) {
    unsigned hi = kTables.value[p[2 * i]];
    unsigned lo = kTables.value[p[2 * i + 1]];
    seen |= hi | lo;
    o[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  return (seen & 0xF0) == 0;
}

Status odd_length(std::string_view rest) {
  return Status::InvalidArgument("Length '" + std::string(rest) + "' (" +
                                 std::to_string(rest.size()) + ") length is odd");
}

}  // namespace

void hex_dump(std::string_view in, std::string_view delim, std::string* out) {
  if (in.empty()) return;
  size_t start = out->size();
  out->resize(start + 2 * in.size() + (in.size() - 1) * delim.size());
  char* o = out->data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  if (delim.empty()) {
    size_t i = have_vector_kernels() ? vector_hex_dump(p, in.size(), o) : 0;
    for (; i < in.size(); ++i) std::memcpy(o + 2 * i, kTables.pair[p[i]].data(), 2);
    return;
  }
  std::memcpy(o, kTables.pair[p[0]].data(), 2);
  o += 2;
  for (size_t i = 1; i < in.size(); ++i) {
    std::memcpy(o, delim.data(), delim.size());
    std::memcpy(o + delim.size(), kTables.pair[p[i]].data(), 2);
    o += delim.size() + 2;
  }
}

std::string hex_smart_dump(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    size_t j = i;
    while (j < in.size() && !is_control(static_cast<unsigned char>(in[j]))) ++j;
    out.append(in.substr(i, j - i));
    if (j == in.size()) break;
    size_t k = j;
    while (k < in.size() && is_control(static_cast<unsigned char>(in[k]))) ++k;
    out += '<';
    hex_dump(in.substr(j, k - j), {}, &out);
    out += '>';
    i = k;
  }
  return out;
}

Status hex_pack(std::string_view in, std::string* out) {
  if (in.size() % 2 == 0 && pack_pairs(in, out)) return Status::Ok();
  std::string rest;
  rest.reserve(in.size());
  for (char c : in) {
    if (value_of(c) != kSpace) rest += c;
  }
  if (rest.size() % 2 != 0) {
    out->clear();
    return odd_length(rest);
  }
  for (size_t i = 0; i < rest.size(); ++i) {
    if (value_of(rest[i]) > 15) {
      out->clear();
      return Status::InvalidArgument("hex.pack(), non-hex char '" + std::string(1, rest[i]) +
                                     "' at position " + std::to_string(i + 1));
    }
  }
  pack_pairs(rest, out);
  return Status::Ok();
}

Status hex_smart_pack(std::string_view in, std::string* out) {
  out->clear();
  out->reserve(in.size());
  std::string bytes;
  size_t i = 0;
  while (i < in.size()) {
    size_t lt = in.find('<', i);
    if (lt == std::string_view::npos) lt = in.size();
    out->append(in.substr(i, lt - i));
    if (lt == in.size()) break;
    size_t j = lt + 1;
    while (j < in.size() && value_of(in[j]) <= 15) ++j;
    if (j == lt + 1 || j == in.size() || in[j] != '>') {
      *out += '<';
      i = lt + 1;
      continue;
    }
    std::string_view digits = in.substr(lt + 1, j - lt - 1);
    if (digits.size() % 2 != 0) {
      out->clear();
      return odd_length(digits);
    }
    pack_pairs(digits, &bytes);
    *out += bytes;
    i = j + 1;
  }
  return Status::Ok();
}

}  // namespace korvane::codec
