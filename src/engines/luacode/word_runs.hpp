// Words of a script for highlighting: maximal runs of ASCII letters and digits in UTF-16 text
// (every other unit, '_' and each non-ASCII unit included, separates words), at UTF-16
// offsets as Android's spans count them; and WordColours, the word-to-colour table a pass
// looks its runs up in. Pure functions and a plain value type; not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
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

// Calls fn(start, end) for each word run in [from, to), unit by unit (the plain definition;
// WordColours scans faster); neither end may fall inside a run.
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

// ASCII words and their colours, in open-addressed tables: a run is looked up where it lies
// in the text, so scanning a large text allocates nothing.
class WordColours {
 public:
  // A word that is not a run of letters and digits could never match and is left out; a
  // word added again takes the new colour.
  void add(std::string_view word, int32_t colour);
  // The colour of the run, or nullptr.
  const int32_t* find(std::u16string_view run) const;
  // Calls fn(start, end, colour) for each word run in [from, to) that has a colour; neither
  // end may fall inside a run.
  template <typename Fn>
  void for_each_coloured(std::u16string_view text, size_t from, size_t to, Fn&& fn) const;
  size_t size() const { return count_; }
  // True when both hold the same words with the same colours.
  bool same_as(const WordColours& other) const;
  // Forgets every word, keeping the room made for them.
  void clear();

 private:
  // Every word, hashed with FNV-1a over its units, in an open-addressed table at most half
  // full; tags beside the slots turn most misses away without touching a word.
  struct Slot {
    std::string word;  // empty: free
    int32_t colour = 0;
  };
  static uint64_t hash(std::u16string_view run);
  const int32_t* find_long(std::u16string_view run) const;
  void grow();
  static uint32_t tag_of(uint64_t h) { return static_cast<uint32_t>(h >> 32) | 1u; }

  // The words of up to kShort units again, packed 16 bits a unit (units 0-3 in lo, 4-7 in
  // hi, the rest zero) in a table at most an eighth full: most words of a script are looked
  // up with one multiplication and one compare, without a loop over their units.
  static constexpr size_t kShort = 8;
  struct Short {
    uint64_t lo = 0, hi = 0;
    uint32_t len = 0;  // 0: free
    int32_t colour = 0;
  };
  static uint64_t short_hash(uint64_t lo, uint64_t hi) {
    uint64_t h = (lo ^ (hi * 0x9e3779b97f4a7c15ull)) * 0xff51afd7ed558ccdull;
    return h ^ (h >> 31);
  }
  static void pack(const char16_t* run, size_t n, uint64_t* lo, uint64_t* hi);
  void add_short(uint64_t lo, uint64_t hi, size_t n, int32_t colour);
  static uint8_t short_tag(uint64_t h) { return static_cast<uint8_t>(h >> 56) | 1u; }
  // The probe reads the byte tags (small enough to stay in the first-level cache) and
  // touches a word's slot only when its tag matches, so most misses never load a slot.
  const int32_t* find_short(uint64_t lo, uint64_t hi, size_t n) const {
    if (shorts_.empty()) return nullptr;
    uint64_t h = short_hash(lo, hi);
    uint8_t tag = short_tag(h);
    for (size_t i = h & short_mask_;; i = (i + 1) & short_mask_) {
      uint8_t t = short_tags_[i];
      if (t == tag) {
        const Short& s = shorts_[i];
        if ((s.lo == lo) & (s.hi == hi) & (s.len == n)) return &s.colour;
      }
      if (t == 0) return nullptr;
    }
  }

  std::vector<Slot> slots_;     // a power of two in size
  std::vector<uint32_t> tags_;  // beside slots_: 0 for a free slot, else tag_of(its hash)
  size_t mask_ = 0;             // slots_.size() - 1
  size_t count_ = 0;
  size_t longest_ = 0;          // runs longer than every word are not looked up
  std::vector<Short> shorts_;   // a power of two in size
  std::vector<uint8_t> short_tags_;  // beside shorts_: 0 for a free slot, else short_tag(its hash)
  size_t short_mask_ = 0;
  size_t short_count_ = 0;
};

// Bit k set when p[k] is a word unit, for n <= 64 units; bits from n on are clear.
uint64_t word_mask(const char16_t* p, size_t n);

// Runs are found 64 units at a time from masks of the word units: the units that start a run
// and the units that end one, taken lowest first. The scan branches per block and per run
// found, never per unit.
template <typename Fn>
void WordColours::for_each_coloured(std::u16string_view text, size_t from, size_t to, Fn&& fn) const {
  if (count_ == 0) return;
  const char16_t* p = text.data();
  auto emit = [&](size_t a, size_t b) {
    size_t n = b - a;
    if (n > longest_) return;
    const int32_t* c = nullptr;
    if (n > kShort) {
      c = find_long(text.substr(a, n));
    } else {
      static constexpr uint64_t kLow[kShort + 1] = {0, 0xffff, 0xffffffff, 0xffffffffffff, ~0ull,
                                                    ~0ull, ~0ull, ~0ull, ~0ull};
      static constexpr uint64_t kHigh[kShort + 1] = {0, 0, 0, 0, 0, 0xffff, 0xffffffff, 0xffffffffffff, ~0ull};
      uint64_t lo, hi;
      if (a + kShort <= text.size()) {  // read the 8 units from a, keep the run's
        std::memcpy(&lo, p + a, 8);
        std::memcpy(&hi, p + a + 4, 8);
        lo &= kLow[n], hi &= kHigh[n];
      } else {
        pack(p + a, n, &lo, &hi);
      }
      c = find_short(lo, hi, n);
    }
    if (c) fn(a, b, *c);
  };
  auto mask_at = [&](size_t base) { return base < to ? word_mask(p + base, to - base < 64 ? to - base : 64) : 0; };
  bool open = false;  // a run started in an earlier block goes on
  size_t start = 0;
  uint64_t m = mask_at(from);
  for (size_t base = from; base < to; base += 64) {
    uint64_t next = mask_at(base + 64);
    uint64_t starts = m & ~(m << 1) & ~uint64_t{open};
    uint64_t ends = m & ~((m >> 1) | (next << 63));  // the last unit of each run
    while (ends) {
      if (!open) {
        start = base + static_cast<size_t>(__builtin_ctzll(starts));
        starts &= starts - 1;
      }
      size_t end = base + static_cast<size_t>(__builtin_ctzll(ends)) + 1;
      ends &= ends - 1;
      emit(start, end);
      open = false;
    }
    if (starts) {
      start = base + static_cast<size_t>(__builtin_ctzll(starts));
      open = true;
    }
    m = next;
  }
}

}  // namespace korvane::luacode
