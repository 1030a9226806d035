#include "engines/dialect/mangle.hpp"

namespace korvane::dialect {
namespace {

bool is_word_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string mangle_name(std::string_view name) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(kMangledPrefix);
  out.reserve(out.size() + 2 * name.size());
  for (unsigned char c : name) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out;
}

bool demangle_name(std::string_view mangled, std::string* name) {
  if (mangled.substr(0, kMangledPrefix.size()) != kMangledPrefix) return false;
  std::string_view hex = mangled.substr(kMangledPrefix.size());
  if (hex.empty() || hex.size() % 2 != 0) return false;
  std::string out;
  out.reserve(hex.size() / 2);
  bool wide = false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = hex_value(hex[i]), lo = hex_value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    unsigned char c = static_cast<unsigned char>(hi * 16 + lo);
    if (c >= 0x80) wide = true;
    out += static_cast<char>(c);
  }
  if (!wide) return false;
  *name = std::move(out);
  return true;
}

bool has_mangled_name(std::string_view text) { return text.find(kMangledPrefix) != text.npos; }

std::string demangle_text(std::string_view text) {
  std::string out;
  size_t done = 0;
  for (size_t at = text.find(kMangledPrefix); at != text.npos;
       at = text.find(kMangledPrefix, at + 1)) {
    if (at > 0 && is_word_char(static_cast<unsigned char>(text[at - 1]))) continue;
    size_t end = at + kMangledPrefix.size();
    while (end < text.size() && is_word_char(static_cast<unsigned char>(text[end]))) ++end;
    std::string name;
    if (!demangle_name(text.substr(at, end - at), &name)) continue;
    out.append(text, done, at - done);
    out += name;
    done = end;
  }
  if (done == 0) return std::string(text);
  out.append(text, done);
  return out;
}

}  // namespace korvane::dialect
