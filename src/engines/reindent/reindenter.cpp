#include "engines/reindent/reindenter.hpp"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

namespace korvane::reindent {
namespace {

// Byte classes for the word scan.
enum : uint8_t { kOther = 0, kWord, kOpenBrace, kCloseBrace };

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = kWord;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kWord;
  t['{'] = kOpenBrace;
  t['}'] = kCloseBrace;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = make_classes();

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// +1 for an opener keyword, -1 for a closer, 0 for any other word.
int keyword_role(const char* w, size_t n) {
  switch (n) {
    case 2: return std::memcmp(w, "do", 2) == 0 ? 1 : 0;
    case 3: return std::memcmp(w, "end", 3) == 0 ? -1 : 0;
    case 4: return std::memcmp(w, "then", 4) == 0 ? 1 : 0;
    case 5: return std::memcmp(w, "until", 5) == 0 ? -1 : 0;
    case 6:
      if (std::memcmp(w, "repeat", 6) == 0) return 1;
      return std::memcmp(w, "elseif", 6) == 0 ? -1 : 0;
    case 8: return std::memcmp(w, "function", 8) == 0 ? 1 : 0;
    default: return 0;
  }
}

// Openers minus closers in s, quotes already removed.
int64_t count_balance(std::string_view s) {
  int64_t balance = 0;
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    uint8_t k = kClass[static_cast<unsigned char>(*p)];
    if (k == kOther) {
      ++p;
    } else if (k == kOpenBrace) {
      ++balance;
      ++p;
    } else if (k == kCloseBrace) {
      --balance;
      ++p;
    } else {
      const char* w = p;
      while (p < end && kClass[static_cast<unsigned char>(*p)] == kWord) ++p;
      balance += keyword_role(w, static_cast<size_t>(p - w));
    }
  }
  return balance;
}

// Copies s without every stretch from a quote to the next one (both included), left to
// right; a quote without a partner stays with the rest of the line.
void remove_quoted(std::string_view s, char quote, std::string* out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find(quote, i);
    if (open == std::string_view::npos) break;
    size_t close = s.find(quote, open + 1);
    if (close == std::string_view::npos) break;
    out->append(s.data() + i, open - i);
    i = close + 1;
  }
  out->append(s.data() + i, s.size() - i);
}

// The weight of line, using the two scratch strings for the quote removal.
int64_t weight_with(std::string_view line, std::string* dq, std::string* sq) {
  std::string_view rest = line;
  if (std::memchr(rest.data(), '"', rest.size()) != nullptr) {
    remove_quoted(rest, '"', dq);
    rest = *dq;
  }
  if (std::memchr(rest.data(), '\'', rest.size()) != nullptr) {
    remove_quoted(rest, '\'', sq);
    rest = *sq;
  }
  return kIndentUnit * count_balance(rest);
}

// Length of the line starting at p: up to the next CR or LF, or to end.
size_t line_length(const char* p, const char* end) {
  size_t n = static_cast<size_t>(end - p);
  const void* lf = std::memchr(p, '\n', n);
  if (lf != nullptr) n = static_cast<size_t>(static_cast<const char*>(lf) - p);
  const void* cr = std::memchr(p, '\r', n);
  if (cr != nullptr) n = static_cast<size_t>(static_cast<const char*>(cr) - p);
  return n;
}

std::string_view trim_blanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && is_blank(s[b])) ++b;
  while (e > b && is_blank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

}  // namespace

int64_t line_weight(std::string_view line) {
  std::string dq, sq;
  return weight_with(line, &dq, &sq);
}

Status reindent(std::string_view text, std::string* out) {
  try {
    out->clear();
    out->reserve(text.size() + text.size() / 4);
    std::string dq, sq;
    int64_t depth = 0;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      const char* sep = p;
      while (p < end && is_line_end(*p)) ++p;
      out->append(sep, static_cast<size_t>(p - sep));
      if (p == end) break;
      size_t n = line_length(p, end);
      std::string_view line = trim_blanks(std::string_view(p, n));
      p += n;
      if (depth > 0) out->append(static_cast<size_t>(depth), ' ');
      if (line.empty()) continue;
      out->append(line.data(), line.size());
      depth += weight_with(line, &dq, &sq);
    }
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    out->clear();
    return Status::InvalidArgument("not enough memory");
  } catch (const std::length_error&) {
    out->clear();
    return Status::InvalidArgument("not enough memory");
  }
}

}  // namespace korvane::reindent
