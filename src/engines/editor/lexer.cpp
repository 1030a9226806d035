/*
 * Splits script text into tokens in one forward pass. Each advance first skips blanks and
 * comments, marks the token's start, then picks a branch by the first character and moves the
 * position past the token; text() is the span between the two. The helpers that may cross a line
 * end move through bump, which keeps the line count right, while branches that cannot meet one add
 * to the position directly. Unclosed strings and comments end at a line end or the end of the
 * text, so the scan always finishes.
 */
#include "engines/editor/lexer.hpp"

#include <algorithm>
#include <initializer_list>

namespace korvane::editor {
namespace {

// Keywords by first letter (the dialect's continue, switch, case, default and lambda too).
bool is_keyword(std::string_view w) {
  // The bounds are those of the keywords themselves, from "do" to "continue" and "function" with 8
  // letters; they also keep w[0] valid for an empty word.
  if (w.size() < 2 || w.size() > 8) return false;
  auto any = [w](std::initializer_list<std::string_view> ks) {
    for (std::string_view k : ks)
      if (k == w) return true;
    return false;
  };
  switch (w[0]) {
    case 'a': return w == "and";
    case 'b': return w == "break";
    case 'c': return any({"case", "continue"});
    case 'd': return any({"do", "default"});
    case 'e': return any({"else", "elseif", "end"});
    case 'f': return any({"false", "for", "function"});
    case 'g': return w == "goto";
    case 'i': return any({"if", "in"});
    case 'l': return any({"local", "lambda"});
    case 'n': return any({"nil", "not"});
    case 'o': return w == "or";
    case 'r': return any({"repeat", "return"});
    case 's': return w == "switch";
    case 't': return any({"then", "true"});
    case 'u': return w == "until";
    case 'w': return w == "while";
    default: return false;
  }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_name_start(char c) { return is_name_char(c) && !is_digit(c); }

}  // namespace

void Lexer::bump(size_t n) {
  // Clamped to the text's end, so a caller may ask for more than is left, as skip_quoted does for
  // a backslash that is the last character.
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
  // The opening bracket is two '[' and level times '=', so "[==[" is 4 characters at level 2.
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
    // Steps past this one ']' only, since the next one may begin the real closer: at level 0,
    // "]=]]" fails at the first ']' and closes at the second.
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
    // The line end is left unread, so skip_space_and_comments counts it and the next line is lexed
    // normally.
    if (c == '\n') return;
    // A backslash takes the next character with it, so an escaped quote does not close the string
    // and an escaped line end does not stop it.
    bump(c == '\\' ? 2 : 1);
  }
}

void Lexer::skip_number() {
  bool hex = text_[pos_] == '0' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X');
  if (hex) bump(2);
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    bool exponent = hex ? (c == 'p' || c == 'P') : (c == 'e' || c == 'E');
    if (exponent && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '+' || text_[pos_ + 1] == '-')) {
      // The sign belongs to the number only right after an exponent letter: "1e+5" is one token,
      // "1+5" is three. In hex the letter is p, because e is a digit there.
      bump(2);
    } else if (is_name_char(c) || (c == '.' && (pos_ + 1 >= text_.size() || text_[pos_ + 1] != '.'))) {
      // A dot is taken unless another follows, so "1..x" stops after 1 and leaves ".." as an
      // operator. Letters are taken freely, without checking that the number is well formed.
      bump(1);
    } else {
      return;
    }
  }
}

void Lexer::skip_space_and_comments() {
  while (pos_ < text_.size()) {
    char c = text_[pos_];
    if (c == '\n') {
      ++line_;
      ++pos_;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++pos_;
    } else if (c == '-' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '-') {
      size_t level = 0;
      // Only a full long bracket right after "--" opens a block comment; "--[x" runs to the end of
      // its line.
      if (long_bracket_level(pos_ + 2, &level)) {
        bump(2);
        skip_long_bracket(level);
      } else {
        size_t eol = text_.find('\n', pos_);
        pos_ = eol == std::string_view::npos ? text_.size() : eol;  // no line end inside
      }
    } else if (c == '#' && pos_ == 0 && text_.size() > 1 && text_[1] == '!') {
      // A first line starting with "#!" is skipped like a comment; elsewhere '#' is an operator.
      size_t eol = text_.find('\n');
      bump((eol == std::string_view::npos ? text_.size() : eol) - pos_);
    } else {
      return;
    }
  }
}

std::optional<TokenKind> Lexer::advance() {
  skip_space_and_comments();
  // Set after the skipping, so at the end of the text text() is empty.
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
  // Must come before the dot branch, or ".5" would split into a dot and a number.
  if (is_digit(c) || (c == '.' && pos_ + 1 < text_.size() && is_digit(text_[pos_ + 1]))) {
    skip_number();
    return TokenKind::kNumber;
  }
  if (c == '"' || c == '\'') {
    skip_quoted(c);
    return TokenKind::kString;
  }
  size_t level = 0;
  // A '[' that opens no long bracket, as in "t[1]", falls through to the single-character operator
  // below.
  if (long_bracket_level(pos_, &level)) {
    skip_long_bracket(level);
    return TokenKind::kString;
  }
  char next = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
  if (c == '.') {
    // Takes the longest run up to three dots; only a lone dot is kDot, which short_names relies on
    // to tell a field from a concatenated name.
    size_t n = next != '.' ? 1 : pos_ + 2 < text_.size() && text_[pos_ + 2] == '.' ? 3 : 2;
    pos_ += n;
    return n == 1 ? TokenKind::kDot : TokenKind::kOperator;
  }
  // Two-character operators: == ~= <= >= != // :: << >> && ||
  bool two = (next == '=' && (c == '=' || c == '~' || c == '<' || c == '>' || c == '!')) ||
             (next == c && (c == '/' || c == ':' || c == '<' || c == '>' || c == '&' || c == '|'));
  if (two) {
    pos_ += 2;
    return TokenKind::kOperator;
  }
  bump(1);
  return TokenKind::kOperator;
}

}  // namespace korvane::editor
