// Lexer: the code editor's tokenizer for script text. It walks the text once and reports the
// kind and text of each token; strings, long strings and comments are single tokens (comments
// are skipped), so names inside them are never reported. The lexer borrows the text, which
// must outlive it. Not synchronised; one lexer per thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace korvane::editor {

enum class TokenKind {
  kName,      // an identifier that is not a keyword
  kDot,       // a single '.' (not '..' or '...')
  kKeyword,   // and, break, do, ... and the dialect's continue, switch, case, default, lambda
  kNumber,
  kString,    // "..." '...' [[...]] [==[...]==]
  kOperator,  // every other symbol, '..' and '...' included
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : text_(text) {}

  // The kind of the next token, or nothing at the end of the text.
  std::optional<TokenKind> advance();
  // The text of the current token (the last one advance reported).
  std::string_view text() const { return text_.substr(start_, pos_ - start_); }
  // Byte offset of the current token.
  size_t offset() const { return start_; }
  // 1-based line of the current token.
  int line() const { return line_; }

 private:
  void skip_space_and_comments();
  bool long_bracket_level(size_t at, size_t* level) const;
  void skip_long_bracket(size_t level);
  void skip_quoted(char quote);
  void skip_number();
  void bump(size_t n);

  std::string_view text_;
  size_t pos_ = 0;
  size_t start_ = 0;
  int line_ = 1;
};

// True for the characters of an identifier after its first: ASCII letters, digits, '_'.
inline bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace korvane::editor
