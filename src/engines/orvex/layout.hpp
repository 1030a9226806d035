// Layout: the field encodings of the three database files for one configuration (address
// size and byte order), the key text rule, the key hash and the column arithmetic.
// A value type; cheap to copy and safe to share between threads.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace korvane::orvex {

inline constexpr char kTag[] = "Orvex";
inline constexpr uint8_t kVersion = 32;
inline constexpr size_t kTagSize = 5;
inline constexpr size_t kLengthSize = 8;  // key lengths, counted bytes, integers, doubles

class Layout {
 public:
  // addr_size in 1..8; byte_order one of '<', '>', '='. Layout::valid() tells.
  Layout(int addr_size, char byte_order);
  static bool valid(int addr_size, char byte_order);

  int addr_size() const { return a_; }
  bool big_endian() const { return big_; }
  uint64_t header_size() const { return kTagSize + 1 + 2 * uint64_t(a_); }
  uint64_t max_address() const;  // largest value an address field holds

  // Fixed-width unsigned fields in the configured byte order.
  void put_uint(char* dst, uint64_t v, int width) const;
  uint64_t get_uint(const char* src, int width) const {
    // The widths every lookup reads (addresses of 4 or 8 bytes, 8-byte lengths) in one load.
    if (width == 8 || width == 4) {
      uint64_t v;
      if (width == 8) {
        std::memcpy(&v, src, 8);
      } else {
        uint32_t w;
        std::memcpy(&w, src, 4);
        if (big_ != (std::endian::native == std::endian::big)) w = __builtin_bswap32(w);
        return w;
      }
      if (big_ != (std::endian::native == std::endian::big)) v = __builtin_bswap64(v);
      return v;
    }
    return get_uint_bytes(src, width);
  }

  void put_addr(char* dst, uint64_t v) const { put_uint(dst, v, a_); }
  uint64_t get_addr(const char* src) const { return get_uint(src, a_); }
  void append_addr(std::string& out, uint64_t v) const;
  void append_length(std::string& out, uint64_t v) const;
  void append_i64(std::string& out, int64_t v) const;
  void append_f64(std::string& out, double v) const;
  uint64_t get_length(const char* src) const { return get_uint(src, 8); }
  int64_t get_i64(const char* src) const { return int64_t(get_uint(src, 8)); }
  double get_f64(const char* src) const;

  // The main file's header: tag, version, start and last pointer 0.
  std::string new_header() const;

 private:
  uint64_t get_uint_bytes(const char* src, int width) const;

  int a_;
  bool big_;
};

// Key text of a number: decimal for integers; 14 significant digits for floats, with ".0"
// added when the text has only digits and a minus sign. NaN is written "nan".
std::string integer_key_text(int64_t v);
std::string float_key_text(double v);

// The key hash of a text, read as a signed 64-bit integer.
int64_t hash_text(std::string_view text);

// Column 1..block_size of a hash (floored modulo).
uint64_t column_of(int64_t hash, uint64_t block_size);

}  // namespace korvane::orvex
