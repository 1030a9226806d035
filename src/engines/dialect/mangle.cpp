#include "engines/dialect/mangle.hpp"

namespace korvane::dialect {
namespace {

bool is_word_char(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

}  // namespace

std::string mangling_prefix(std::string_view text) {
  std::string prefix = "__u8_";
  while (text.find(prefix) != text.npos) prefix.insert(prefix.size() - 1, 1, 'x');
  return prefix;
}

void append_mangled(std::string* out, std::string_view prefix, size_t index) {
  // Digits are produced lowest first, so they fill the buffer from its end; the do loop gives
  // index 0 its one digit.
  char buf[32];
  char* end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + index % 10);
    index /= 10;
  } while (index != 0);
  out->append(prefix);
  out->append(p, static_cast<size_t>(end - p));
}

long mangled_index(std::string_view word, std::string_view prefix) {
  // At most nine digits are accepted, so the value stays below 2^31 and fits any long.
  if (word.size() <= prefix.size() || word.size() > prefix.size() + 9 ||
      word.compare(0, prefix.size(), prefix) != 0)
    return -1;
  std::string_view digits = word.substr(prefix.size());
  if (digits.size() > 1 && digits[0] == '0') return -1;  // one spelling per number
  long n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string demangle_text(std::string_view text, std::string_view prefix,
                          const std::vector<std::string>& names) {
  std::string out;
  size_t done = 0;
  for (size_t at = text.find(prefix); at != text.npos; at = text.find(prefix, at + 1)) {
    if (at > 0 && is_word_char(static_cast<unsigned char>(text[at - 1]))) continue;
    size_t end = at + prefix.size();
    while (end < text.size() && is_word_char(static_cast<unsigned char>(text[end]))) ++end;
    long k = mangled_index(text.substr(at, end - at), prefix);
    // A word without an entry stays as it is: done does not move, so the next copy includes it.
    if (k < 0 || static_cast<size_t>(k) >= names.size()) continue;
    out.append(text, done, at - done);
    out += names[static_cast<size_t>(k)];
    done = end;
  }
  // Each replacement moves done past 0, so 0 means nothing was replaced.
  if (done == 0) return std::string(text);
  out.append(text, done);
  return out;
}

}  // namespace korvane::dialect
