// Character-wise pattern matching and the utf8 library's find and sub.
//   character := well-formed UTF-8 sequence (1-4 bytes, no overlong form, no surrogate,
//                at most U+10FFFF) | any other single byte
// A lone byte reads as the value kLoneByte + byte, so it equals only the same lone byte in a
// pattern and lies outside every range of real characters. The matcher walks the pattern the
// way the string library does (same items, same messages) but steps over whole characters.
#include "host/utf8_extension.hpp"

#include <cctype>
#include <cstring>

#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::host {
namespace {

// The first value after U+10FFFF. A stray byte 0xC3 reads as 0x1100C3.
constexpr uint32_t kLoneByte = 0x110000;
// Limits nested match calls, since each one uses C stack. The count is checked after the
// decrement, so the 200th nested call raises the error.
constexpr int kMaxDepth = 200;
constexpr char kSpecials[] = "^$*+?.([%-";

inline bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

// Size of the character at s (s < end) and its value.
int decode(const char* s, const char* end, uint32_t* value) {
  auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) {
    *value = b;
    return 1;
  }
  // The lead byte fixes the length. 0xC0 and 0xC1 could only begin overlong forms, values from
  // 0xF5 up would pass U+10FFFF, and 0x80 to 0xBF are continuation bytes, so these all stand
  // alone, as does a sequence cut off by end.
  int size = b >= 0xC2 && b <= 0xDF   ? 2
             : b >= 0xE0 && b <= 0xEF ? 3
             : b >= 0xF0 && b <= 0xF4 ? 4
                                      : 0;
  if (size == 0 || end - s < size) {
    *value = kLoneByte + b;
    return 1;
  }
  auto b1 = static_cast<unsigned char>(s[1]);
  // Narrowing the second byte is enough to exclude the remaining bad forms: after E0 and F0 the
  // overlong ones, after ED the surrogates, and after F4 everything above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b == 0xE0) lo = 0xA0;
  if (b == 0xED) hi = 0x9F;
  if (b == 0xF0) lo = 0x90;
  if (b == 0xF4) hi = 0x8F;
  bool ok = b1 >= lo && b1 <= hi;
  for (int i = 2; ok && i < size; ++i) ok = is_cont(static_cast<unsigned char>(s[i]));
  if (!ok) {
    *value = kLoneByte + b;
    return 1;
  }
  // The shift yields the payload mask of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes.
  // For C3 A9, 0xC3 & 0x1F = 3, and 3 << 6 | 0x29 = 0xE9.
  uint32_t v = b & (0x7F >> size);
  for (int i = 1; i < size; ++i) v = v << 6 | (static_cast<unsigned char>(s[i]) & 0x3F);
  *value = v;
  return size;
}

inline int char_size(const char* s, const char* end) {
  uint32_t v;
  return decode(s, end, &v);
}

// Tests c against the character after a '%'. Classes hold ASCII characters only, so é fails %a but
// passes its complement %A. The ascii test also comes first because the ctype functions are
// defined only for unsigned char values and EOF.
bool match_class(uint32_t c, uint32_t cl) {
  if (cl >= 0x80) return cl == c;
  bool ascii = c < 0x80;
  int ch = static_cast<int>(c);
  bool res;
  switch (std::tolower(static_cast<int>(cl))) {
    case 'a': res = ascii && std::isalpha(ch); break;
    case 'c': res = ascii && std::iscntrl(ch); break;
    case 'd': res = ascii && std::isdigit(ch); break;
    case 'g': res = ascii && std::isgraph(ch); break;
    case 'l': res = ascii && std::islower(ch); break;
    case 'p': res = ascii && std::ispunct(ch); break;
    case 's': res = ascii && std::isspace(ch); break;
    case 'u': res = ascii && std::isupper(ch); break;
    case 'w': res = ascii && std::isalnum(ch); break;
    case 'x': res = ascii && std::isxdigit(ch); break;
    // Not a class letter, so the '%' merely escapes it: "%." matches a dot. Returning here skips
    // the inversion for upper case.
    default: return cl == c;
  }
  if (std::isupper(static_cast<int>(cl))) res = !res;
  return res;
}

}  // namespace

// pos must be less than text.size(), because decode reads the first byte unchecked.
size_t utf8_char_size(std::string_view text, size_t pos) {
  return static_cast<size_t>(char_size(text.data() + pos, text.data() + text.size()));
}

// end_byte should be a character boundary. In "héllo", 3 gives 2 characters, as é takes bytes 1
// and 2.
size_t utf8_char_count(std::string_view text, size_t end_byte) {
  size_t n = 0;
  for (size_t pos = 0; pos < end_byte; ++n) pos += utf8_char_size(text, pos);
  return n;
}

// Keeps pointers into both texts, so they must outlive the object. A leading '^' is stepped over
// here and acts only through anchored_; elsewhere outside a set it is an ordinary character.
Utf8Pattern::Utf8Pattern(lua_State* L, std::string_view text, std::string_view pattern)
    : L_(L),
      text_begin_(text.data()),
      text_end_(text.data() + text.size()),
      pat_begin_(pattern.data()),
      pat_end_(pattern.data() + pattern.size()),
      anchored_(!pattern.empty() && pattern[0] == '^') {
  if (anchored_) ++pat_begin_;
}

uint32_t Utf8Pattern::char_at(const char* s, int* size) const {
  uint32_t v;
  *size = decode(s, text_end_, &v);
  return v;
}

uint32_t Utf8Pattern::pattern_char(const char* p, int* size) const {
  uint32_t v;
  *size = decode(p, pat_end_, &v);
  return v;
}

// The character boundary before s (s > text_begin_): a well-formed sequence ending at s, else
// the single byte before it. Walking forward from the start gives the same boundaries.
const char* Utf8Pattern::previous_char(const char* s) const {
  for (int k = 2; k <= 4 && s - text_begin_ >= k; ++k) {
    uint32_t v;
    // Decoding stops at s, so only a sequence that fills exactly k bytes counts. For E2 82 AC, k =
    // 2 starts on a continuation byte and fails, and k = 3 succeeds.
    if (decode(s - k, s, &v) == k) return s - k;
  }
  return s - 1;
}

// Returns the position just after one single-character item, where a repetition suffix may stand.
// It also checks the form of the item, so match_set and single_match can rely on a closed set.
const char* Utf8Pattern::class_end(const char* p) const {
  if (*p == '%') {
    if (++p >= pat_end_) luaL_error(L_, "malformed pattern (ends with '%%')");
    return p + char_size(p, pat_end_);
  }
  if (*p == '[') {
    ++p;
    if (p < pat_end_ && *p == '^') ++p;
    do {  // the first character of the set may be ']'
      if (p >= pat_end_) luaL_error(L_, "malformed pattern (missing ']')");
      // An escaped character is consumed with its '%', so "%]" does not close the set.
      bool escape = *p == '%';
      p += char_size(p, pat_end_);
      if (escape && p < pat_end_) p += char_size(p, pat_end_);
    } while (p >= pat_end_ || *p != ']');
    return p + 1;
  }
  return p + char_size(p, pat_end_);
}

// p at the set's '[', ec at its closing ']'.
bool Utf8Pattern::match_set(uint32_t c, const char* p, const char* ec) const {
  // The result for a hit; '^' flips it, and falling off the end returns the opposite.
  bool found = true;
  if (*++p == '^') {
    found = false;
    ++p;
  }
  while (p < ec) {
    int n = 0;
    if (*p == '%') {
      uint32_t cl = pattern_char(p + 1, &n);
      if (match_class(c, cl)) return found;
      p += 1 + n;
      continue;
    }
    uint32_t first = pattern_char(p, &n);
    // A '-' makes a range only when another character follows it inside the set: "[a-z]" is a
    // range, while "[a-]" holds 'a' and '-'. Bounds are compared as code points, so they may be
    // multibyte characters.
    if (p + n + 1 < ec && p[n] == '-') {
      int m = 0;
      uint32_t last = pattern_char(p + n + 1, &m);
      if (first <= c && c <= last) return found;
      p += n + 1 + m;
    } else {
      if (first == c) return found;
      p += n;
    }
  }
  return !found;
}

bool Utf8Pattern::single_match(const char* s, const char* p, const char* ep) const {
  // No item matches at the end of the text, which is also what stops the loops in max_expand and
  // min_expand.
  if (s >= text_end_) return false;
  int n = 0;
  uint32_t c = char_at(s, &n);
  switch (*p) {
    case '.': return true;
    case '%': return match_class(c, pattern_char(p + 1, &n));
    case '[': return match_set(c, p, ep - 1);
    default: return pattern_char(p, &n) == c;
  }
}

const char* Utf8Pattern::match_balance(const char* s, uint32_t open, uint32_t close) const {
  int n = 0;
  if (s >= text_end_ || char_at(s, &n) != open) return nullptr;
  int depth = 1;
  for (s += n; s < text_end_; s += n) {
    uint32_t c = char_at(s, &n);
    // The closing character is tested first, so equal delimiters work: the second quote ends
    // %b\"\". On "(a(b)c)" the depth goes 1, 2, 1, 0 and the result is just after the last
    // parenthesis.
    if (c == close) {
      if (--depth == 0) return s + n;
    } else if (c == open) {
      ++depth;
    }
  }
  return nullptr;
}

const char* Utf8Pattern::match_back_reference(const char* s, int index) const {
  // index is the digit character itself: '1' becomes slot 0, and '0' becomes -1, which is rejected
  // along with captures that are still open.
  int l = index - '1';
  if (l < 0 || l >= level_ || capture_[l].len == kUnfinished) {
    luaL_error(L_, "invalid capture index %%%d", l + 1);
  }
  auto len = static_cast<size_t>(capture_[l].len);
  if (static_cast<size_t>(text_end_ - s) < len || std::memcmp(capture_[l].init, s, len) != 0) {
    return nullptr;
  }
  const char* e = s;  // the copy must end on a character boundary of the text
  while (e < s + len) e += char_size(e, text_end_);
  return e == s + len ? e : nullptr;
}

// For "a*ab" on "aaab" the run takes three characters, "ab" fails at offset 3, and after one step
// back it matches at offset 2. '+' uses this too, with s already past its one required character.
const char* Utf8Pattern::max_expand(const char* s, const char* p, const char* ep) {
  const char* e = s;
  while (single_match(e, p, ep)) e += char_size(e, text_end_);
  for (;;) {  // try the longest run first, then give back one character at a time
    if (const char* r = match(e, ep + 1)) return r;
    if (e == s) return nullptr;
    e = previous_char(e);
  }
}

// Tries the rest of the pattern before each further character, so the shortest run wins.
const char* Utf8Pattern::min_expand(const char* s, const char* p, const char* ep) {
  for (;;) {
    if (const char* r = match(s, ep + 1)) return r;
    if (!single_match(s, p, ep)) return nullptr;
    s += char_size(s, text_end_);
  }
}

const char* Utf8Pattern::start_capture(const char* s, const char* p, ptrdiff_t what) {
  if (level_ >= kMaxCaptures) luaL_error(L_, "too many captures");
  capture_[level_] = {s, what};
  ++level_;
  // The rest of the pattern is matched inside this call, so a null result means that this path
  // failed and the slot is freed for the next attempt.
  const char* r = match(s, p);
  if (r == nullptr) --level_;
  return r;
}

const char* Utf8Pattern::end_capture(const char* s, const char* p) {
  // Finds the innermost capture still open. In "((a)b)" the second ')' passes over the closed slot
  // 1 and ends slot 0.
  int l = level_ - 1;
  while (l >= 0 && capture_[l].len != kUnfinished) --l;
  if (l < 0) luaL_error(L_, "invalid pattern capture");
  capture_[l].len = s - capture_[l].init;
  const char* r = match(s, p);
  // Reopened, so that backtracking can close it at another position.
  if (r == nullptr) capture_[l].len = kUnfinished;
  return r;
}

const char* Utf8Pattern::match(const char* s, const char* p) {
  if (--depth_left_ == 0) luaL_error(L_, "pattern too complex");
  const char* r = match_body(s, p);
  ++depth_left_;
  return r;
}

const char* Utf8Pattern::match_body(const char* s, const char* p) {
  // Plain items advance s and p in this loop without recursion; only captures and repetitions call
  // match again and use up depth.
  while (p != pat_end_) {
    switch (*p) {
      case '(':
        if (p + 1 < pat_end_ && p[1] == ')') return start_capture(s, p + 2, kPosition);
        return start_capture(s, p + 1, kUnfinished);
      case ')':
        return end_capture(s, p + 1);
      case '$':
        // '$' is an anchor only as the last pattern character; elsewhere it falls through and
        // matches itself.
        if (p + 1 == pat_end_) return s == text_end_ ? s : nullptr;
        break;
      case '%':
        if (p + 1 >= pat_end_) break;  // class_end reports the pattern ending with '%'
        if (p[1] == 'b') {
          int n = 0, m = 0;
          const char* a = p + 2;
          // Both delimiters must be present: "%b(" is refused because nothing follows the first
          // one.
          if (a >= pat_end_ || a + char_size(a, pat_end_) >= pat_end_) {
            luaL_error(L_, "malformed pattern (missing arguments to '%%b')");
          }
          uint32_t open = pattern_char(a, &n);
          uint32_t close = pattern_char(a + n, &m);
          s = match_balance(s, open, close);
          if (s == nullptr) return nullptr;
          p = a + n + m;
          continue;
        }
        if (p[1] == 'f') {
          p += 2;
          if (p >= pat_end_ || *p != '[') luaL_error(L_, "missing '[' after '%%f' in pattern");
          const char* ep = class_end(p);
          int n = 0;
          // A frontier matches between a character outside the set and one inside it, and consumes
          // nothing. The value 0 stands for both edges of the text, so "%f[%w]" matches before
          // "hi" and "%f[%W]" after it.
          uint32_t prev = 0, cur = 0;
          if (s > text_begin_) decode(previous_char(s), s, &prev);
          if (s < text_end_) cur = char_at(s, &n);
          if (match_set(prev, p, ep - 1) || !match_set(cur, p, ep - 1)) return nullptr;
          p = ep;
          continue;
        }
        if (p[1] >= '0' && p[1] <= '9') {
          s = match_back_reference(s, p[1]);
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;
      default:
        break;
    }
    // A single-character item, perhaps with a repetition suffix.
    const char* ep = class_end(p);
    char suffix = ep < pat_end_ ? *ep : '\0';
    if (!single_match(s, p, ep)) {
      // These suffixes allow zero repetitions, so the item is skipped; '+' or no suffix makes the
      // match fail.
      if (suffix == '*' || suffix == '?' || suffix == '-') {
        p = ep + 1;
        continue;
      }
      return nullptr;
    }
    const char* next = s + char_size(s, text_end_);
    switch (suffix) {
      case '?':
        // Tries with the character taken first, then goes on without it.
        if (const char* r = match(next, ep + 1)) return r;
        p = ep + 1;
        continue;
      case '+': return max_expand(next, p, ep);
      case '*': return max_expand(s, p, ep);
      case '-': return min_expand(s, p, ep);
      default:
        s = next;
        p = ep;
        continue;
    }
  }
  return s;
}

// from must be a character boundary, and begin and end are written only on success. The end of the
// text is tried as well, so an empty match there is found.
bool Utf8Pattern::find(size_t from, size_t* begin, size_t* end) {
  const char* s = text_begin_ + from;
  for (;;) {
    // Each start position begins with no captures and full depth, whatever the failed attempt
    // before it left behind.
    level_ = 0;
    depth_left_ = kMaxDepth;
    if (const char* e = match(s, pat_begin_)) {
      match_begin_ = s;
      match_end_ = e;
      *begin = static_cast<size_t>(s - text_begin_);
      *end = static_cast<size_t>(e - text_begin_);
      return true;
    }
    if (anchored_ || s >= text_end_) return false;
    s += char_size(s, text_end_);
  }
}

void Utf8Pattern::push_capture(int i) {
  // Only index 0 is valid without a capture, and it stands for the whole match.
  if (i >= level_) {
    if (i != 0) luaL_error(L_, "invalid capture index %%%d", i + 1);
    lua_pushlstring(L_, match_begin_, static_cast<size_t>(match_end_ - match_begin_));
    return;
  }
  ptrdiff_t len = capture_[i].len;
  if (len == kUnfinished) luaL_error(L_, "unfinished capture");
  if (len == kPosition) {
    std::string_view text(text_begin_, static_cast<size_t>(text_end_ - text_begin_));
    size_t at = static_cast<size_t>(capture_[i].init - text_begin_);
    // Position captures are 1-based character indexes: "()" just after a leading é gives 2,
    // although the byte offset is 2 and the count 1.
    lua_pushinteger(L_, static_cast<lua_Integer>(utf8_char_count(text, at) + 1));
    return;
  }
  lua_pushlstring(L_, capture_[i].init, static_cast<size_t>(len));
}

int Utf8Pattern::push_captures(bool whole_if_none) {
  int n = level_ == 0 && whole_if_none ? 1 : level_;
  luaL_checkstack(L_, n, "too many captures");
  for (int i = 0; i < n; ++i) push_capture(i);
  return n;
}

namespace {

// A relative position (negative counts from the end) made absolute for a length.
lua_Integer absolute(lua_Integer pos, size_t len) {
  if (pos >= 0) return pos;
  // For length 5, -1 gives 5, -5 gives 1 and -6 gives 0. Negating as unsigned avoids overflow for
  // the smallest integer.
  if (0u - static_cast<size_t>(pos) > len) return 0;
  return static_cast<lua_Integer>(len) + pos + 1;
}

// Byte offset reached after skipping count characters from byte offset pos.
size_t skip_chars(std::string_view s, size_t pos, size_t count) {
  for (; count > 0 && pos < s.size(); --count) pos += utf8_char_size(s, pos);
  return pos;
}

bool has_specials(std::string_view p) {
  for (char c : p) {
    // strchr also finds the terminating zero, so a zero byte in the pattern must be excluded
    // first.
    if (c != '\0' && std::strchr(kSpecials, c) != nullptr) return true;
  }
  return false;
}

// Plain search for needle at character boundaries from byte offset pos (a boundary, chars
// characters in). On success *pos is the match's offset and *chars its character index.
bool find_plain(std::string_view s, std::string_view needle, size_t* pos, size_t* chars) {
  size_t at = *pos, n = *chars;
  for (;;) {
    size_t hit = s.find(needle, at);
    if (hit == std::string_view::npos) return false;
    // The byte search may hit inside a character, so at walks up to the hit by whole characters.
    // Searching for the lone byte A9 in é hits offset 1, at steps from 0 to 2, and the hit is
    // rejected.
    while (at < hit) {
      at += utf8_char_size(s, at);
      ++n;
    }
    if (at == hit) {
      size_t e = hit;  // the match must also end on a boundary
      while (e < hit + needle.size()) e += utf8_char_size(s, e);
      if (e == hit + needle.size()) {
        *pos = hit;
        *chars = n;
        return true;
      }
      at += needle.empty() ? 0 : utf8_char_size(s, at);
      n += needle.empty() ? 0 : 1;
    }
    if (at >= s.size()) return false;
  }
}

// utf8.find(s, pattern [, init [, plain]]): like string.find, in characters.
int utf8x_find(lua_State* L) {
  std::string_view s = luax::check_view(L, 1);
  std::string_view p = luax::check_view(L, 2);
  size_t len = utf8_char_count(s, s.size());
  lua_Integer init = absolute(luaL_optinteger(L, 3, 1), len);
  if (init < 1) init = 1;
  // One past the last character is still a valid start, where an empty pattern matches.
  if (init > static_cast<lua_Integer>(len) + 1) {
    lua_pushnil(L);
    return 1;
  }
  size_t chars = static_cast<size_t>(init - 1);
  size_t from = skip_chars(s, 0, chars);
  if (lua_toboolean(L, 4) || !has_specials(p)) {
    if (!find_plain(s, p, &from, &chars)) {
      lua_pushnil(L);
      return 1;
    }
    lua_pushinteger(L, static_cast<lua_Integer>(chars + 1));
    // The end is inclusive: "l" in "héllo" is found with chars = 2 and gives 3, 3. An empty needle
    // gives an end one below its start.
    lua_pushinteger(L, static_cast<lua_Integer>(chars + utf8_char_count(p, p.size())));
    return 2;
  }
  Utf8Pattern pattern(L, s, p);
  size_t b = 0, e = 0;
  if (!pattern.find(from, &b, &e)) {
    lua_pushnil(L);
    return 1;
  }
  // chars covers the text before from, so only the part between from and the match is counted.
  size_t start = chars + utf8_char_count(s.substr(from), b - from);
  lua_pushinteger(L, static_cast<lua_Integer>(start + 1));
  lua_pushinteger(L, static_cast<lua_Integer>(start + utf8_char_count(s.substr(b), e - b)));
  return 2 + pattern.push_captures(false);
}

// utf8.sub(s, i [, j]): like string.sub, in characters.
int utf8x_sub(lua_State* L) {
  std::string_view s = luax::check_view(L, 1);
  size_t len = utf8_char_count(s, s.size());
  lua_Integer i = absolute(luaL_checkinteger(L, 2), len);
  lua_Integer j = absolute(luaL_optinteger(L, 3, -1), len);
  if (i < 1) i = 1;
  if (j > static_cast<lua_Integer>(len)) j = static_cast<lua_Integer>(len);
  // Must come before the casts below, since j - i + 1 could be negative and would turn into a huge
  // count.
  if (i > j) {
    lua_pushliteral(L, "");
    return 1;
  }
  // For "héllo", 2, -2 the bounds are 2 and 4; b is byte 1 and e is byte 5, which gives "éll".
  size_t b = skip_chars(s, 0, static_cast<size_t>(i - 1));
  size_t e = skip_chars(s, b, static_cast<size_t>(j - i + 1));
  luax::push(L, s.substr(b, e - b));
  return 1;
}

const luaL_Reg kUtf8Extension[] = {
    {"find", utf8x_find},
    {"sub", utf8x_sub},
    {nullptr, nullptr},
};

void install_utf8_extension(lua_State* L) {
  push_utf8_library(L);
  lua_pop(L, 1);
}

}  // namespace

// Leaves the utf8 table on the stack. The functions go into the loaded table itself, so code that
// already holds it sees find and sub too, and a repeated call merely sets them again.
void push_utf8_library(lua_State* L) {
  luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
  if (lua_getfield(L, -1, "utf8") != LUA_TTABLE) {
    // The failed lookup must be popped, as luaL_requiref pushes the module in its place. Its last
    // argument 0 means that no global is set.
    lua_pop(L, 1);
    luaL_requiref(L, "utf8", luaopen_utf8, 0);
  }
  lua_remove(L, -2);
  luaL_setfuncs(L, kUtf8Extension, 0);
}

}  // namespace korvane::host

KORVANE_EXTENSION(korvane::host::install_utf8_extension);
