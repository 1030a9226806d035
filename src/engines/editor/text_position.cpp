/*
 * Converts between byte offsets and line/column positions using a table of line starts built once.
 * The table finds the line, and the column is then counted by walking that line's characters, so a
 * lookup costs a binary search plus the line's length.
 */
#include "engines/editor/text_position.hpp"

#include <algorithm>

namespace korvane::editor {
namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// UTF-16 units of the character whose lead byte is c: two for four-byte sequences.
int64_t units(unsigned char c) { return c >= 0xF0 ? 2 : 1; }

}  // namespace

TextIndex::TextIndex(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  for (size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1))
    line_starts_.push_back(i + 1);
}

Position TextIndex::position_of(size_t byte) const {
  byte = std::min(byte, text_.size());
  // Finds the first line starting after byte, so the one before it holds byte. The entry 0
  // guarantees there is one.
  auto it = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte);
  size_t line = static_cast<size_t>(it - line_starts_.begin()) - 1;
  int64_t col = 0;
  for (size_t i = line_starts_[line]; i < byte; ++i) {
    auto c = static_cast<unsigned char>(text_[i]);
    if (!is_continuation(c)) col += units(c);
  }
  return {static_cast<int64_t>(line), col};
}

size_t TextIndex::byte_of(Position p) const {
  if (p.line < 0) return 0;
  if (static_cast<size_t>(p.line) >= line_starts_.size()) return text_.size();
  size_t i = line_starts_[static_cast<size_t>(p.line)];
  int64_t col = 0;
  while (i < text_.size() && text_[i] != '\n' && col < p.character) {
    // Whole characters are consumed, so a column inside a surrogate pair lands after it: column 3
    // in "中x😀y" gives y's offset.
    col += units(static_cast<unsigned char>(text_[i]));
    ++i;
    while (i < text_.size() && is_continuation(static_cast<unsigned char>(text_[i]))) ++i;
  }
  return i;
}

size_t TextIndex::advance_chars(size_t from, int64_t chars) const {
  size_t i = from;
  while (i < text_.size() && chars > 0) {
    ++i;
    while (i < text_.size() && is_continuation(static_cast<unsigned char>(text_[i]))) ++i;
    --chars;
  }
  return i;
}

}  // namespace korvane::editor
