// UTF-8 sequences as the interpreter's utf8 library accepts them: lead bytes of up to six
// bytes, continuation bytes 10xxxxxx, no overlong forms. Pure function; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvane::luacode {

// The length of the sequence starting at s[i] (i < s.size()), or 0 when none is valid there.
inline size_t utf8_sequence(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) return 1;
  if (c < 0xC0 || c >= 0xFE) return 0;
  size_t n = c >= 0xFC ? 6 : c >= 0xF8 ? 5 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
  if (i + n > s.size()) return 0;
  unsigned long code = c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    unsigned char cc = static_cast<unsigned char>(s[i + k]);
    if ((cc & 0xC0) != 0x80) return 0;
    code = (code << 6) | (cc & 0x3F);
  }
  static constexpr unsigned long kMin[] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
  return code < kMin[n] ? 0 : n;
}

}  // namespace korvane::luacode
