// Positions in an editor's text: byte offsets, character (code point) offsets and the
// protocol positions of desktop editors (0-based line, UTF-16 unit in the line). Built once
// per text version; borrows the text, which must outlive it. Not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace korvane::editor {

struct Position {
  int64_t line = 0;
  int64_t character = 0;  // UTF-16 code units from the line's start
};

class TextIndex {
 public:
  explicit TextIndex(std::string_view text);

  Position position_of(size_t byte) const;
  // The byte offset of a position; past the line's end clamps to it, past the text to its end.
  size_t byte_of(Position p) const;
  // The byte offset after chars code points, counted from byte offset from (chars >= 0).
  size_t advance_chars(size_t from, int64_t chars) const;

 private:
  std::string_view text_;
  std::vector<size_t> line_starts_;
};

}  // namespace korvane::editor
