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

inline constexpr struct WordUnitTable {
  bool word[128] = {};
  constexpr WordUnitTable() {
    for (int c = '0'; c <= '9'; ++c) word[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) word[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) word[c] = true;
  }
} kWordUnits;

inline bool is_word_unit(char16_t c) { return c < 128 && kWordUnits.word[c]; }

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
  const int32_t* find(std::u16string_view run) const { return find(run, hash(run)); }
  // Calls fn(start, end, colour) for each word run in [from, to) that has a colour; neither
  // end may fall inside a run. Hashes each run while it scans it.
  template <typename Fn>
  void for_each_coloured(std::u16string_view text, size_t from, size_t to, Fn&& fn) const;
  size_t size() const { return count_; }
  // True when both hold the same words with the same colours.
  bool same_as(const WordColours& other) const;
  // Forgets every word, keeping the room made for them.
  void clear();

 private:
  struct Slot {
    std::string word;  // empty: free
    int32_t colour = 0;
  };
  static constexpr uint64_t kBasis = 14695981039346656037ull, kPrime = 1099511628211ull;
  static uint64_t hash(std::u16string_view run) {
    uint64_t h = kBasis;
    for (char16_t c : run) h = (h ^ c) * kPrime;
    return h;
  }
  static uint64_t hash(std::string_view word);
  const int32_t* find(std::u16string_view run, uint64_t h) const;
  void grow();

  static uint32_t tag_of(uint64_t h) { return static_cast<uint32_t>(h >> 32) | 1u; }
  std::vector<Slot> slots_;  // a power of two in size, at most half full
  std::vector<uint32_t> tags_;  // beside slots_: 0 for a free slot, else tag_of(its hash)
  size_t mask_ = 0;             // slots_.size() - 1
  // Which first and last units the words of each length below kFiltered have (128 bits a
  // length each): most runs that are no word of the table are turned away before they are
  // hashed.
  static constexpr size_t kFiltered = 32;
  uint64_t firsts_[kFiltered][2] = {};
  uint64_t lasts_[kFiltered][2] = {};
  bool may_hold(const char16_t* run, size_t n) const {
    if (n >= kFiltered) return true;
    char16_t a = run[0], z = run[n - 1];
    return ((firsts_[n][a >> 6] >> (a & 63)) & (lasts_[n][z >> 6] >> (z & 63)) & 1) != 0;
  }
  size_t count_ = 0;
  size_t longest_ = 0;  // runs longer than every word are not looked up
};

// Bit k set when p[k] is a word unit, for n <= 64 units; bits from n on are clear.
uint64_t word_mask(const char16_t* p, size_t n);

// Runs are found 64 units at a time from a mask of the word units, so the scan does not
// branch on every unit; only the runs short enough to be a word are hashed.
template <typename Fn>
void WordColours::for_each_coloured(std::u16string_view text, size_t from, size_t to, Fn&& fn) const {
  if (count_ == 0) return;
  const char16_t* p = text.data();
  auto emit = [&](size_t a, size_t b) {
    if (b - a > longest_ || !may_hold(p + a, b - a)) return;
    if (const int32_t* c = find(text.substr(a, b - a), hash(text.substr(a, b - a)))) fn(a, b, *c);
  };
  bool open = false;
  size_t start = 0;
  for (size_t base = from; base < to; base += 64) {
    size_t n = to - base < 64 ? to - base : 64;
    uint64_t m = word_mask(p + base, n);
    size_t k = 0;
    while (k < n) {
      if (!open) {
        uint64_t rest = m >> k;
        if (rest == 0) break;
        k += static_cast<size_t>(__builtin_ctzll(rest));
        open = true;
        start = base + k;
      }
      uint64_t gaps = ~m >> k;
      if (gaps == 0) break;  // the run goes on into the next block
      k += static_cast<size_t>(__builtin_ctzll(gaps));
      if (k > n) k = n;
      emit(start, base + k);
      open = false;
    }
  }
  if (open) emit(start, to);
}

}  // namespace korvane::luacode
