// Percent-encoding of the REST client's query values: every byte that is not an ASCII letter
// or digit becomes "%" and two uppercase hexadecimal digits (a space "%20", each byte of a
// multi-byte character one escape).
#pragma once

#include <string>
#include <string_view>

namespace korvane::modules {

inline std::string percent_encode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (unsigned char c : text) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace korvane::modules
