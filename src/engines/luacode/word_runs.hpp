// Words of a script for highlighting: maximal runs of ASCII letters and digits in UTF-16 text
// (every other unit, '_' and each non-ASCII unit included, separates words), at UTF-16
// offsets as Android's spans count them; and WordColours, the word-to-colour table a pass
// looks its runs up in. Pure functions and a plain value type; not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::luacode {

inline bool is_word_unit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct Range {
  size_t start, end;
  bool operator==(const Range&) const = default;
};

// The part of text to scan again after its units [start, start + count) were written (a
// deletion writes none): those units widened to the word runs touching them on either side.
// Every run outside it is unchanged by the edit, its neighbours included.
Range touched_region(std::u16string_view text, size_t start, size_t count);

// Calls fn(start, end) for each word run in [from, to); neither end may fall inside a run.
template <typename Fn>
void for_each_word(std::u16string_view text, size_t from, size_t to, Fn&& fn) {
  size_t i = from;
  while (i < to) {
    while (i < to && !is_word_unit(text[i])) ++i;
    size_t begin = i;
    while (i < to && is_word_unit(text[i])) ++i;
    if (i > begin) fn(begin, i);
  }
}

// ASCII words and their colours, in an open-addressed table: a lookup hashes the run's units
// in place, so scanning a large text allocates nothing.
class WordColours {
 public:
  // A word that is not a run of letters and digits could never match and is left out; a
  // word added again takes the new colour.
  void add(std::string_view word, int32_t colour);
  // The colour of the run, or nullptr.
  const int32_t* find(std::u16string_view run) const;
  size_t size() const { return count_; }
  // Forgets every word, keeping the room made for them.
  void clear();

 private:
  struct Slot {
    std::string word;  // empty: free
    int32_t colour = 0;
  };
  static uint64_t hash(std::u16string_view run);
  static uint64_t hash(std::string_view word);
  void grow();

  std::vector<Slot> slots_;  // a power of two in size, at most half full
  size_t count_ = 0;
};

}  // namespace korvane::luacode
