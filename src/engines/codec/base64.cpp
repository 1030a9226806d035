// Base64, URL-safe alphabet:
//   encoding := group* last?      group := 4 chars for 3 bytes (6 bits each, high bits first)
//   last     := 3 chars "=" (2 bytes) | 2 chars "==" (1 byte)
// The hot loops take 6 input bytes (encode) or 8 input characters (decode) per step through
// lookup tables; a group that holds a missing character falls back to the group rule.
// Missing (taken as padding in places 3 and 4): '=' and any character outside both alphabets.
#include "engines/codec/base64.hpp"

#include <array>
#include <cstdint>
#include <cstring>

#include "engines/codec/bytes.hpp"
#include "engines/codec/vector_kernels.hpp"

namespace korvane::codec {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr uint8_t kNoValue = 0xFF;
constexpr uint32_t kBad = 0x80000000u;  // set in a decode table entry for a missing character

struct Tables {
  std::array<std::array<char, 2>, 4096> pair{};        // 12 bits to two characters
  std::array<uint8_t, 256> value{};                    // character to 6-bit value
  std::array<std::array<uint32_t, 256>, 4> shifted{};  // value placed at character i of a group
};

constexpr Tables make_tables() {
  Tables t;
  for (int i = 0; i < 4096; ++i) t.pair[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  for (auto& v : t.value) v = kNoValue;
  for (int i = 0; i < 64; ++i) {
    t.value[static_cast<uint8_t>(kAlphabet[i])] = static_cast<uint8_t>(i);
  }
  for (int pos = 0; pos < 4; ++pos) {
    for (int c = 0; c < 256; ++c) {
      uint8_t v = t.value[c];
      t.shifted[pos][c] = v == kNoValue ? kBad : static_cast<uint32_t>(v) << (18 - 6 * pos);
    }
  }
  return t;
}

constexpr Tables kTables = make_tables();

inline uint32_t group_bits(const unsigned char* s) {
  return kTables.shifted[0][s[0]] | kTables.shifted[1][s[1]] | kTables.shifted[2][s[2]] |
         kTables.shifted[3][s[3]];
}

inline void put_pair(char* out, uint32_t bits12) {
  std::memcpy(out, kTables.pair[bits12].data(), 2);
}

Status missing_at(std::string_view in, size_t pos) {
  if (pos >= in.size()) {
    return Status::InvalidArgument("base64.decode(), incomplete group at position " +
                                   std::to_string(pos));
  }
  return Status::InvalidArgument("base64.decode(), non-base64 char '" + std::string(1, in[pos]) +
                                 "' at position " + std::to_string(pos + 1));
}

// '+' and '/' belong to the standard alphabet: text written in it would decode to other
// bytes if they were taken as missing like padding, so they are refused in every place.
inline bool is_standard_only(char c) { return c == '+' || c == '/'; }

// Decodes the (possibly short) group at in[pos..pos+4) by the group rule; returns the number
// of bytes written, or -1 when its first or second character is missing or it holds a
// character of the standard alphabet only.
int decode_group(std::string_view in, size_t pos, char* out, size_t* bad) {
  uint8_t v[4];
  for (int i = 0; i < 4; ++i) {
    v[i] = pos + i < in.size() ? kTables.value[static_cast<uint8_t>(in[pos + i])] : kNoValue;
  }
  for (size_t i = 0; i < 4; ++i) {
    bool past_end = pos + i >= in.size();
    if ((i < 2 && v[i] == kNoValue) || (!past_end && is_standard_only(in[pos + i]))) {
      *bad = pos + i;
      return -1;
    }
  }
  int n = 0;
  out[n++] = static_cast<char>(v[0] << 2 | v[1] >> 4);
  if (v[2] != kNoValue) out[n++] = static_cast<char>((v[1] & 15) << 4 | v[2] >> 2);
  if (v[3] != kNoValue) {
    uint8_t y = v[2] == kNoValue ? 0 : v[2];
    out[n++] = static_cast<char>((y & 3) << 6 | v[3]);
  }
  return n;
}

}  // namespace

void base64_encode(std::string_view in, char* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  size_t n = in.size();
  if (have_vector_kernels()) {
    size_t done = vector_base64_encode(p, n, out);
    p += done;
    n -= done;
    out += done / 3 * 4;
  }
  while (n >= 8) {  // 6 bytes per step; the 8-byte load reads 2 bytes ahead
    uint64_t v = load_be64(p);
    put_pair(out, static_cast<uint32_t>(v >> 52) & 0xFFF);
    put_pair(out + 2, static_cast<uint32_t>(v >> 40) & 0xFFF);
    put_pair(out + 4, static_cast<uint32_t>(v >> 28) & 0xFFF);
    put_pair(out + 6, static_cast<uint32_t>(v >> 16) & 0xFFF);
    p += 6;
    n -= 6;
    out += 8;
  }
  while (n >= 3) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
    put_pair(out, v >> 12);
    put_pair(out + 2, v & 0xFFF);
    p += 3;
    n -= 3;
    out += 4;
  }
  if (n > 0) {
    uint32_t v = static_cast<uint32_t>(p[0]) << 16;
    if (n == 2) v |= static_cast<uint32_t>(p[1]) << 8;
    out[0] = kAlphabet[v >> 18];
    out[1] = kAlphabet[(v >> 12) & 63];
    out[2] = n == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out[3] = '=';
  }
}

std::string base64_encode(std::string_view in) {
  std::string out(base64_encoded_size(in.size()), '\0');
  base64_encode(in, out.data());
  return out;
}

Status base64_decode(std::string_view in, std::string* out) {
  out->resize((in.size() + 3) / 4 * 3);
  const auto* s = reinterpret_cast<const unsigned char*>(in.data());
  char* o = out->data();
  size_t pos = 0;
  const bool wide = have_vector_kernels();
  while (pos < in.size()) {
    if (wide) {
      size_t done = vector_base64_decode(s + pos, in.size() - pos, o);
      pos += done;
      o += done / 4 * 3;
    }
    // Two full groups at a time while at least 12 characters remain, so the 8-byte store
    // stays inside the output (which holds 3 bytes for every started group of 4).
    while (in.size() - pos >= 12) {
      uint32_t a = group_bits(s + pos);
      uint32_t b = group_bits(s + pos + 4);
      if ((a | b) & kBad) break;
      store_be64(o, (static_cast<uint64_t>(a) << 24 | b) << 16);
      pos += 8;
      o += 6;
    }
    if (pos >= in.size()) break;
    size_t bad = 0;
    int n = decode_group(in, pos, o, &bad);
    if (n < 0) {
      out->clear();
      return missing_at(in, bad);
    }
    o += n;
    pos += 4;
  }
  out->resize(static_cast<size_t>(o - out->data()));
  return Status::Ok();
}

}  // namespace korvane::codec
