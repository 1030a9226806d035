/*
 * Finds word units in bulk, widens an edited range to whole runs, and keeps the words and their
 * colours in two hash tables. Each accepted word goes into the main table, and one of up to eight
 * units also into a table of packed keys; a lookup picks the table by the run's length. Both
 * tables probe linearly and grow before they fill up, so a free slot always ends a probe. Words
 * are never removed singly, so no probe chain is cut.
 */
#include "engines/luacode/word_runs.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace korvane::luacode {

namespace {

#if defined(__SSE2__)
// 16-bit lanes all ones where the unit is an ASCII letter or digit.
__m128i word_lanes(__m128i v) {
  // The subtraction wraps, so '0' to '9' become 0 to 9, while units below '0' and those from
  // 0x8030 up turn negative. Two signed compares then test the range.
  const __m128i digit = _mm_sub_epi16(v, _mm_set1_epi16('0'));
  // Setting bit 0x20 folds upper case onto lower: 'A' (0x41) becomes 0x61 and gives 0. The
  // neighbours stay out: '@' gives -1 and '[' gives 26.
  const __m128i letter = _mm_sub_epi16(_mm_or_si128(v, _mm_set1_epi16(0x20)), _mm_set1_epi16('a'));
  const __m128i minus_one = _mm_set1_epi16(-1);
  __m128i d = _mm_and_si128(_mm_cmpgt_epi16(digit, minus_one), _mm_cmplt_epi16(digit, _mm_set1_epi16(10)));
  __m128i l = _mm_and_si128(_mm_cmpgt_epi16(letter, minus_one), _mm_cmplt_epi16(letter, _mm_set1_epi16(26)));
  return _mm_or_si128(d, l);
}
#endif

}  // namespace

uint64_t word_mask(const char16_t* p, size_t n) {
  uint64_t m = 0;
  size_t k = 0;
#if defined(__SSE2__)
  for (; k + 16 <= n; k += 16) {
    __m128i a = word_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)));
    __m128i b = word_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 8)));
    // Packing with signed saturation turns each lane of ones into one 0xFF byte, a's eight first,
    // so bit j stands for unit k + j.
    auto bits = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(a, b)));
    m |= static_cast<uint64_t>(bits) << k;
  }
#endif
  // Takes the units left over after the blocks of 16, or all of them in a build without SSE2.
  for (; k < n; ++k) m |= static_cast<uint64_t>(is_word_unit(p[k])) << k;
  return m;
}

Range touched_region(std::u16string_view text, size_t start, size_t count) {
  // Both ends are clamped to the text, so a deletion at its very end gives an empty range there,
  // which can still widen to the left.
  size_t from = start < text.size() ? start : text.size();
  size_t to = start + count < text.size() ? start + count : text.size();
  while (from > 0 && is_word_unit(text[from - 1])) --from;
  while (to < text.size() && is_word_unit(text[to])) ++to;
  return {from, to};
}

// FNV-1a over the units; a run's units are ASCII, so a word hashes as its bytes would.
uint64_t WordColours::hash(std::u16string_view run) {
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : run) h = (h ^ c) * 1099511628211ull;
  return h;
}

void WordColours::add(std::string_view word, int32_t colour) {
  if (word.empty()) return;
  for (char c : word)
    if (!is_word_unit(static_cast<unsigned char>(c))) return;
  // Only ASCII is left here, so each byte becomes one unit and lengths in bytes and units agree.
  std::u16string units(word.begin(), word.end());
  if (units.size() <= kShort) {
    uint64_t lo, hi;
    pack(units.data(), units.size(), &lo, &hi);
    add_short(lo, hi, units.size(), colour);
  }
  // Must come before the probe, since growing changes mask_. With 64 slots, 32 words fit and the
  // next add doubles the table; the first add creates it.
  if ((count_ + 1) * 2 > slots_.size()) grow();
  uint64_t h = hash(units);
  for (size_t i = h & mask_;; i = (i + 1) & mask_) {
    Slot& s = slots_[i];
    // tag_of sets the lowest bit, so a used slot never has tag 0.
    if (tags_[i] == 0) {
      tags_[i] = tag_of(h);
      s.word = word;
      s.colour = colour;
      ++count_;
      if (word.size() > longest_) longest_ = word.size();
      return;
    }
    if (s.word == word) {
      s.colour = colour;
      return;
    }
  }
}

const int32_t* WordColours::find(std::u16string_view run) const {
  // An empty table stops here, before find_long could index tags_ that may not exist yet.
  if (count_ == 0 || run.empty() || run.size() > longest_) return nullptr;
  if (run.size() > kShort) return find_long(run);
  uint64_t lo, hi;
  pack(run.data(), run.size(), &lo, &hi);
  return find_short(lo, hi, run.size());
}

const int32_t* WordColours::find_long(std::u16string_view run) const {
  uint64_t h = hash(run);
  uint32_t tag = tag_of(h);
  for (size_t i = h & mask_;; i = (i + 1) & mask_) {
    if (tags_[i] == 0) return nullptr;
    if (tags_[i] != tag) continue;
    const Slot& s = slots_[i];
    if (s.word.size() != run.size()) continue;
    // Different words can share a tag and a length, so the units decide.
    size_t k = 0;
    while (k < run.size() && static_cast<char16_t>(static_cast<unsigned char>(s.word[k])) == run[k]) ++k;
    if (k == run.size()) return &s.colour;
  }
}

void WordColours::grow() {
  std::vector<Slot> old = std::move(slots_);
  std::vector<uint32_t> old_tags = std::move(tags_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
  tags_.assign(slots_.size(), 0);
  mask_ = slots_.size() - 1;
  count_ = 0;
  longest_ = 0;
  for (size_t i = 0; i < old.size(); ++i)
    if (old_tags[i] != 0) add(old[i].word, old[i].colour);
}

// Needs n <= 8, or the shift would reach 64. "print" puts p, r, i, n into lo from the lowest bits
// up and t (0x74) into hi. The scan in the header loads units straight from memory and relies on
// this same layout.
void WordColours::pack(const char16_t* run, size_t n, uint64_t* lo, uint64_t* hi) {
  *lo = *hi = 0;
  for (size_t i = 0; i < n && i < 4; ++i) *lo |= static_cast<uint64_t>(run[i]) << (16 * i);
  for (size_t i = 4; i < n; ++i) *hi |= static_cast<uint64_t>(run[i]) << (16 * (i - 4));
}

void WordColours::add_short(uint64_t lo, uint64_t hi, size_t n, int32_t colour) {
  // With 256 slots, 32 entries fit and the next call doubles the table. The entries are put back
  // by recursion, which cannot grow again because they fill only a sixteenth of the new one.
  if ((short_count_ + 1) * 8 > shorts_.size()) {
    std::vector<Short> old = std::move(shorts_);
    shorts_.assign(old.empty() ? 256 : old.size() * 2, Short());
    short_tags_.assign(shorts_.size(), 0);
    short_mask_ = shorts_.size() - 1;
    short_count_ = 0;
    for (const Short& s : old)
      if (s.len != 0) add_short(s.lo, s.hi, s.len, s.colour);
  }
  uint64_t h = short_hash(lo, hi);
  for (size_t i = h & short_mask_;; i = (i + 1) & short_mask_) {
    Short& s = shorts_[i];
    if (s.len == 0) {
      s = {lo, hi, static_cast<uint32_t>(n), colour};
      short_tags_[i] = short_tag(h);
      ++short_count_;
      return;
    }
    if (s.lo == lo && s.hi == hi && s.len == n) {
      s.colour = colour;
      return;
    }
  }
}

// Looks words up instead of comparing slots, since the same words may lie in other places or in a
// table of another size. With equal counts and no word held twice, one direction is enough.
bool WordColours::same_as(const WordColours& other) const {
  if (count_ != other.count_) return false;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (tags_[i] == 0) continue;
    const std::string& w = slots_[i].word;
    std::u16string units(w.begin(), w.end());
    const int32_t* c = other.find(units);
    if (c == nullptr || *c != slots_[i].colour) return false;
  }
  return true;
}

// Tags and lengths must be reset together: find_short stops at a zero tag, while add_short takes a
// zero length as free. The masks stay valid because the sizes do not change.
void WordColours::clear() {
  if (count_ == 0) return;
  for (Slot& s : slots_) s.word.clear();
  std::fill(tags_.begin(), tags_.end(), 0u);
  std::fill(shorts_.begin(), shorts_.end(), Short());
  std::fill(short_tags_.begin(), short_tags_.end(), uint8_t{0});
  count_ = 0;
  short_count_ = 0;
  longest_ = 0;
}

}  // namespace korvane::luacode
