// Unaligned big-endian loads and stores of 64-bit words for the codec loops. Header-only;
// the compiler turns each into one move (and a byte swap on little-endian machines).
#pragma once

#include <cstdint>
#include <cstring>

namespace korvane::codec {

inline uint64_t load_be64(const void* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline void store_be64(void* p, uint64_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  std::memcpy(p, &v, sizeof v);
}

}  // namespace korvane::codec
