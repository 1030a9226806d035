#include "engines/editor/outline.hpp"

#include "engines/editor/lexer.hpp"

namespace korvane::editor {
namespace {

constexpr std::string_view kFunction = "function";

bool is_word_char(char c) { return is_name_char(c) || c == '.'; }

// For each '(' the index of its matching ')', or npos when it has none.
std::vector<size_t> match_parens(std::string_view text) {
  std::vector<size_t> match(text.size(), std::string_view::npos);
  std::vector<size_t> open;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') {
      open.push_back(i);
    } else if (text[i] == ')' && !open.empty()) {
      match[open.back()] = i;
      open.pop_back();
    }
  }
  return match;
}

// The leftmost start of a header whose "function" is at at, no earlier than floor: back over
// spaces, at most one '=', spaces, then a word.
size_t header_start(std::string_view text, size_t at, size_t floor) {
  size_t i = at;
  while (i > floor && text[i - 1] == ' ') --i;
  if (i > floor && text[i - 1] == '=') {
    --i;
    while (i > floor && text[i - 1] == ' ') --i;
  }
  while (i > floor && is_word_char(text[i - 1])) --i;
  return i;
}

// The index of the ')' ending a header whose "function" is at at, or npos.
size_t header_end(std::string_view text, size_t at, const std::vector<size_t>& match) {
  size_t i = at + kFunction.size();
  while (i < text.size() && text[i] == ' ') ++i;
  while (i < text.size() && is_word_char(text[i])) ++i;
  if (i >= text.size() || text[i] != '(') return std::string_view::npos;
  return match[i];
}

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::vector<Header> structure_list(std::string_view text) {
  std::vector<Header> out;
  if (text.find(kFunction) == std::string_view::npos) return out;
  std::vector<size_t> match = match_parens(text);
  size_t floor = 0;      // the end of the last match
  size_t counted = 0;    // bytes counted into chars so far
  int64_t chars = 0;
  for (size_t at = text.find(kFunction); at != std::string_view::npos; at = text.find(kFunction, at + 1)) {
    size_t close = header_end(text, at, match);
    if (close == std::string_view::npos) continue;
    size_t start = header_start(text, at, floor);
    while (start < close && text[start] == ' ') ++start;
    for (; counted <= close; ++counted) chars += is_continuation(text[counted]) ? 0 : 1;
    out.push_back({std::string(text.substr(start, close + 1 - start)), chars});
    floor = close + 1;
    at = close;  // the next "function" begins after this header
  }
  return out;
}

}  // namespace korvane::editor
