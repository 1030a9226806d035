/*
 * Encodes integers and doubles as fixed-width fields in one byte order, decodes them again, and
 * maps key text to a hash column. The append functions all end in put_uint, and get_uint_bytes
 * undoes it for widths the inline reader does not load in one step. hash_text takes text, so a
 * number needs its key text first; column_of then reduces the hash.
 */
#include "engines/orvex/layout.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace korvane::orvex {

Layout::Layout(int addr_size, char byte_order)
    : a_(addr_size),
      big_(byte_order == '>' || (byte_order == '=' && std::endian::native == std::endian::big)) {}

bool Layout::valid(int addr_size, char byte_order) {
  return addr_size >= 1 && addr_size <= 8 &&
         (byte_order == '<' || byte_order == '>' || byte_order == '=');
}

uint64_t Layout::max_address() const {
  // Shifting a 64-bit value by 64 is undefined, so width 8 is answered apart; width 3 gives
  // 0xFFFFFF.
  return a_ >= 8 ? UINT64_MAX : (uint64_t(1) << (8 * a_)) - 1;
}

void Layout::put_uint(char* dst, uint64_t v, int width) const {
  for (int i = 0; i < width; ++i) {
    char byte = char(uint8_t(v >> (8 * i)));
    dst[big_ ? width - 1 - i : i] = byte;
  }
}

uint64_t Layout::get_uint_bytes(const char* src, int width) const {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) {
    uint8_t byte = uint8_t(src[big_ ? width - 1 - i : i]);
    v |= uint64_t(byte) << (8 * i);
  }
  return v;
}

void Layout::append_addr(std::string& out, uint64_t v) const {
  char buf[8];
  put_uint(buf, v, a_);
  out.append(buf, a_);
}

void Layout::append_length(std::string& out, uint64_t v) const {
  char buf[8];
  put_uint(buf, v, 8);
  out.append(buf, 8);
}

void Layout::append_i64(std::string& out, int64_t v) const { append_length(out, uint64_t(v)); }

void Layout::append_f64(std::string& out, double v) const {
  append_length(out, std::bit_cast<uint64_t>(v));
}

double Layout::get_f64(const char* src) const { return std::bit_cast<double>(get_uint(src, 8)); }

std::string Layout::new_header() const {
  std::string h(kTag, kTagSize);
  h.push_back(char(kVersion));
  append_addr(h, 0);
  append_addr(h, 0);
  return h;
}

std::string integer_key_text(int64_t v) { return std::to_string(v); }

std::string float_key_text(double v) {
  if (std::isnan(v)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  // The text 2 gains .0, while 1e+15 and inf stop the span at a letter and stay as they are.
  if (buf[std::strspn(buf, "-0123456789")] == '\0') std::strcat(buf, ".0");
  return buf;
}

int64_t hash_text(std::string_view text) {
  uint64_t l = text.size();
  uint64_t h = l;
  uint64_t step = (l >> 5) + 1;
  // Stopping once i is below step keeps the unsigned i from wrapping; empty text skips the loop
  // and hashes to 0.
  for (uint64_t i = l; i >= step; i -= step) {
    uint8_t byte = uint8_t(text[i - 1]);
    h ^= (h << 5) + byte + (h >> 2);
  }
  return int64_t(h);
}

uint64_t column_of(int64_t hash, uint64_t block_size) {
  // For a power of two the floored modulo is the low bits, whatever the sign.
  if ((block_size & (block_size - 1)) == 0) return (uint64_t(hash) & (block_size - 1)) + 1;
  int64_t b = int64_t(block_size);
  int64_t r = hash % b;
  // The remainder takes the sign of hash: -815 for block size 1000 becomes 185, hence column 186.
  if (r < 0) r += b;
  return uint64_t(r) + 1;
}

}  // namespace korvane::orvex
