#include "engines/luacode/comments.hpp"

#include <cstdint>
#include <cstring>

#include "engines/luacode/utf8_sequence.hpp"

namespace korvane::luacode {
namespace {

// Where the comment opened by the "--" at i ends (one past its last byte).
size_t comment_end(std::string_view text, size_t i) {
  size_t body = i + 2;
  if (text.compare(body, 2, "[[") == 0) {
    size_t close = text.find("]]", body + 2);
    return close == std::string_view::npos ? text.size() : close + 2;
  }
  size_t lf = text.find('\n', body);
  return lf == std::string_view::npos ? text.size() : lf + 1;
}

// Checks that the bytes of [from, to) are valid UTF-8; the offset of the first bad
// sequence, or npos.
size_t first_invalid(std::string_view text, size_t from, size_t to) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (size_t i = from; i < to;) {
    if (uint64_t w; i + 8 <= to && (std::memcpy(&w, text.data() + i, 8), (w & kHighBits) == 0)) {
      i += 8;  // eight ASCII bytes
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = utf8_sequence(text, i);
    if (n == 0 || i + n > to) return i;
    i += n;
  }
  return std::string_view::npos;
}

}  // namespace

// The bytes '-', '[', ']' and LF never occur inside a multi-byte sequence, so scanning bytes
// for them walks the same characters as scanning code points; every byte is still checked
// once, whether it is copied or falls inside a comment.
Status strip_comments(std::string_view text, std::string* out) {
  out->clear();
  out->reserve(text.size());
  size_t copied = 0;  // text[copied, i) waits to be copied
  size_t i = 0;
  while (true) {
    const void* dash = i < text.size() ? std::memchr(text.data() + i, '-', text.size() - i) : nullptr;
    size_t at = dash ? static_cast<size_t>(static_cast<const char*>(dash) - text.data()) : text.size();
    if (at + 1 >= text.size() || text[at + 1] != '-') {
      i = at + 1;  // a single '-' is copied like any other character
      if (at < text.size()) continue;
      break;
    }
    size_t end = comment_end(text, at);
    if (size_t bad = first_invalid(text, copied, end); bad != std::string_view::npos) {
      out->clear();
      return Status::InvalidArgument("invalid UTF-8 code at byte " + std::to_string(bad));
    }
    out->append(text.data() + copied, at - copied);
    copied = i = end;
  }
  if (size_t bad = first_invalid(text, copied, text.size()); bad != std::string_view::npos) {
    out->clear();
    return Status::InvalidArgument("invalid UTF-8 code at byte " + std::to_string(bad));
  }
  out->append(text.data() + copied, text.size() - copied);
  return Status::Ok();
}

}  // namespace korvane::luacode
