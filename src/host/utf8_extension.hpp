// The interpreter's extended `utf8` library: `utf8.find` and `utf8.sub` count characters
// instead of bytes, and patterns match whole characters. Utf8Pattern is that matcher for C++
// callers (it borrows the text and pattern, which must outlive it; one thread at a time).
// Malformed patterns raise Lua errors on the interpreter given.
#pragma once

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::host {

// Characters are well-formed UTF-8 sequences; any other byte counts as one character of its
// own, so every text has a character count and every walk moves on.
size_t utf8_char_size(std::string_view text, size_t pos);
size_t utf8_char_count(std::string_view text, size_t end_byte);

// A Lua pattern read character by character: '.', a set, a class or a literal stands for one
// character (code point), set ranges are code-point ranges, classes (%a, %d ...) know ASCII
// only, and %b and %f take characters. '^' at its start anchors at the start of the text.
class Utf8Pattern {
 public:
  Utf8Pattern(lua_State* L, std::string_view text, std::string_view pattern);
  Utf8Pattern(const Utf8Pattern&) = delete;
  Utf8Pattern& operator=(const Utf8Pattern&) = delete;

  // True when the pattern starts with '^': it then matches only where a search starts.
  bool anchored() const { return anchored_; }

  // First match beginning at or after byte offset from (a character boundary), or only at
  // from when anchored; its byte range is [*begin, *end).
  bool find(size_t from, size_t* begin, size_t* end);

  // After a successful find: pushes its captures (position captures as 1-based character
  // positions), or the whole match when the pattern has none and whole_if_none. Returns the
  // number of values pushed.
  int push_captures(bool whole_if_none);

  struct Capture {
    const char* init;
    ptrdiff_t len;  // or kUnfinished / kPosition
  };
  static constexpr int kMaxCaptures = 32;
  static constexpr ptrdiff_t kUnfinished = -1;
  static constexpr ptrdiff_t kPosition = -2;

 private:
  const char* match(const char* s, const char* p);
  const char* match_body(const char* s, const char* p);
  uint32_t pattern_char(const char* p, int* size) const;
  const char* class_end(const char* p) const;
  bool single_match(const char* s, const char* p, const char* ep) const;
  bool match_set(uint32_t c, const char* p, const char* ec) const;
  const char* max_expand(const char* s, const char* p, const char* ep);
  const char* min_expand(const char* s, const char* p, const char* ep);
  const char* start_capture(const char* s, const char* p, ptrdiff_t what);
  const char* end_capture(const char* s, const char* p);
  const char* match_balance(const char* s, uint32_t open, uint32_t close) const;
  const char* match_back_reference(const char* s, int index) const;
  const char* previous_char(const char* s) const;
  uint32_t char_at(const char* s, int* size) const;
  void push_capture(int i);

  lua_State* L_;
  const char* text_begin_;
  const char* text_end_;
  const char* pat_begin_;
  const char* pat_end_;
  bool anchored_;
  int depth_left_ = 0;
  int level_ = 0;
  const char* match_begin_ = nullptr;
  const char* match_end_ = nullptr;
  Capture capture_[kMaxCaptures];
};

// Pushes the interpreter's utf8 library table, opening it if needed and adding find and sub.
void push_utf8_library(lua_State* L);

}  // namespace korvane::host
