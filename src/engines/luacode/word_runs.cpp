#include "engines/luacode/word_runs.hpp"

namespace korvane::luacode {

Range touched_region(std::u16string_view text, size_t start, size_t count) {
  size_t from = start < text.size() ? start : text.size();
  size_t to = start + count < text.size() ? start + count : text.size();
  while (from > 0 && is_word_unit(text[from - 1])) --from;
  while (to < text.size() && is_word_unit(text[to])) ++to;
  return {from, to};
}

// FNV-1a over the units; a run's units are ASCII, so it hashes as the word's bytes do.
uint64_t WordColours::hash(std::u16string_view run) {
  uint64_t h = 14695981039346656037ull;
  for (char16_t c : run) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

uint64_t WordColours::hash(std::string_view word) {
  uint64_t h = 14695981039346656037ull;
  for (char c : word) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

void WordColours::add(std::string_view word, int32_t colour) {
  if (word.empty()) return;
  for (char c : word)
    if (!is_word_unit(static_cast<unsigned char>(c))) return;
  if ((count_ + 1) * 2 > slots_.size()) grow();
  size_t mask = slots_.size() - 1;
  for (size_t i = hash(word) & mask;; i = (i + 1) & mask) {
    Slot& s = slots_[i];
    if (s.word.empty()) {
      s.word = word;
      s.colour = colour;
      ++count_;
      return;
    }
    if (s.word == word) {
      s.colour = colour;
      return;
    }
  }
}

const int32_t* WordColours::find(std::u16string_view run) const {
  if (count_ == 0 || run.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  for (size_t i = hash(run) & mask;; i = (i + 1) & mask) {
    const Slot& s = slots_[i];
    if (s.word.empty()) return nullptr;
    if (s.word.size() != run.size()) continue;
    size_t k = 0;
    while (k < run.size() && static_cast<char16_t>(static_cast<unsigned char>(s.word[k])) == run[k]) ++k;
    if (k == run.size()) return &s.colour;
  }
}

void WordColours::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, Slot());
  count_ = 0;
  for (Slot& s : old)
    if (!s.word.empty()) add(s.word, s.colour);
}

void WordColours::clear() {
  if (count_ == 0) return;
  for (Slot& s : slots_) s.word.clear();
  count_ = 0;
}

}  // namespace korvane::luacode
