#include "engines/editor/lexer.hpp"

#include <array>
#include <cstring>

namespace korvane::editor {
namespace {

constexpr std::array<std::string_view, 27> kKeywords = {
    "and",   "break", "do",     "else", "elseif", "end",   "false",  "for",     "function",
    "goto",  "if",    "in",     "local", "nil",   "not",   "or",     "repeat",  "return",
    "then",  "true",  "until",  "while", "continue", "switch", "case", "default", "lambda"};

bool is_keyword(std::string_view word) {
  for (std::string_view k : kKeywords)
    if (k == word) return true;
  return false;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return is_name_char(c) && !is_digit(c); }

}  // namespace

void Lexer::bump(size_t n) {
  for (size_t end = std::min(pos_ + n, text_.size()); pos_ < end; ++pos_)
    if (text_[pos_] == '\n') ++line_;
}

// At a '[' at, true when a long bracket opens there ("[", "=" * level, "[").
bool Lexer::long_bracket_level(size_t at, size_t* level) const {
  if (at >= text_.size() || text_[at] != '[') return false;
  size_t i = at + 1;
  while (i < text_.size() && text_[i] == '=') ++i;
  if (i >= text_.size() || text_[i] != '[') return false;
  *level = i - at - 1;
  return true;
}

// From the opening bracket to just after its closing one, or the end of the text.
void Lexer::skip_long_bracket(size_t level) {
  bump(level + 2);
  while (pos_ < text_.size()) {
    size_t close = text_.find(']', pos_);
    if (close == std::string_view::npos) {
      bump(text_.size() - pos_);
      return;
    }
    size_t i = close + 1;
    while (i < text_.size() && text_[i] == '=') ++i;
    if (i < text_.size() && text_[i] == ']' && i - close - 1 == level) {
      bump(i + 1 - pos_);
      return;
    }
    bump(close + 1 - pos_);
  }
}

// A quoted string up to its closing quote, an unescaped line end or the end of the text.
void Lexer::skip_quoted(char quote) {
  bump(1);
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == quote) {
      bump(1);
      return;
    }
    if (c == '\n') return;
    bump(c == '\\' ? 2 : 1);
  }
}

void Lexer::skip_number() {
  bool hex = text_.compare(pos_, 2, "0x") == 0 || text_.compare(pos_, 2, "0X") == 0;
  if (hex) bump(2);
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    bool exponent = hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
    if (exponent && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '+' || text_[pos_ + 1] == '-')) {
      bump(2);
    } else if (is_name_char(c) || (c == '.' && text_.compare(pos_, 2, "..") != 0)) {
      bump(1);
    } else {
      return;
    }
  }
}

void Lexer::skip_space_and_comments() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      bump(1);
    } else if (c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '-') {
      size_t level = 0;
      if (long_bracket_level(pos_ + 2, &level)) {
        bump(2);
        skip_long_bracket(level);
      } else {
        size_t eol = text_.find('\n', pos_);
        bump((eol == std::string_view::npos ? text_.size() : eol) - pos_);
      }
    } else if (c == '#' && pos_ == 0 && text_.size() > 1 && text_[1] == '!') {
      size_t eol = text_.find('\n');
      bump((eol == std::string_view::npos ? text_.size() : eol) - pos_);
    } else {
      return;
    }
  }
}

std::optional<TokenKind> Lexer::advance() {
  skip_space_and_comments();
  start_ = pos_;
  if (pos_ >= text_.size()) return std::nullopt;
  char c = text_[pos_];
  if (is_name_start(c) || static_cast<unsigned char>(c) >= 0x80) {
    // Bytes above ASCII are taken into names, as the editor shows non-ASCII identifiers.
    while (pos_ < text_.size() &&
           (is_name_char(text_[pos_]) || static_cast<unsigned char>(text_[pos_]) >= 0x80))
      ++pos_;
    return is_keyword(text()) ? TokenKind::kKeyword : TokenKind::kName;
  }
  if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) {
    skip_number();
    return TokenKind::kNumber;
  }
  if (c == '"' || c == '\'') {
    skip_quoted(c);
    return TokenKind::kString;
  }
  size_t level = 0;
  if (long_bracket_level(pos_, &level)) {
    skip_long_bracket(level);
    return TokenKind::kString;
  }
  if (c == '.') {
    size_t n = text_.compare(pos_, 3, "...") == 0 ? 3 : text_.compare(pos_, 2, "..") == 0 ? 2 : 1;
    bump(n);
    return n == 1 ? TokenKind::kDot : TokenKind::kOperator;
  }
  static constexpr std::string_view kTwo[] = {"==", "~=", "<=", ">=", "//", "::", "<<", ">>",
                                              "!=", "&&", "||"};
  for (std::string_view op : kTwo)
    if (text_.compare(pos_, 2, op) == 0) {
      bump(2);
      return TokenKind::kOperator;
    }
  bump(1);
  return TokenKind::kOperator;
}

}  // namespace korvane::editor
