// Lexer of the script dialect: the tokens of Lua 5.3 (long brackets of any level, every
// escape, numerals in all their forms) plus the dialect's operators `!`, `&&`, `||`, `!=`
// and names holding well-formed multi-byte UTF-8 characters. Tokens point into the source
// text, which must outlive them and the lexer; the text between two tokens (blanks and
// comments) is the span between them. A Lexer is a small value: copy it to look ahead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvane::dialect {

enum Tok : int {
  // single-character tokens use their character code
  kFirstReserved = 257,
  kAnd = kFirstReserved, kBreak, kDo, kElse, kElseif, kEnd, kFalse, kFor, kFunction, kGoto,
  kIf, kIn, kLocal, kNil, kNot, kOr, kRepeat, kReturn, kThen, kTrue, kUntil, kWhile,
  // multi-character symbols
  kIdiv, kConcat, kDots, kEq, kGe, kLe, kNe, kShl, kShr, kDbColon,
  // the dialect's operators
  kBang, kAndAnd, kOrOr, kBangEq,
  // others
  kEos, kNumber, kName, kString,
};

// Offsets are 32-bit: the translator takes texts below 4 GiB.
struct Token {
  int32_t kind = kEos;
  uint32_t begin = 0;  // offset of the token's first byte
  uint32_t end = 0;    // offset after its last byte
  int32_t line = 1;    // line of its first byte
  bool wide = false;   // a name holding bytes beyond ASCII
};

// A lexical or syntax error: "LINE: message near 'token'".
struct SyntaxError {
  std::string msg;
};

class Lexer {
 public:
  explicit Lexer(std::string_view text) : s_(text) {}
  // The next token (kEos at the end, again and again). Throws SyntaxError.
  Token next();

 private:
  int cur() const { return p_ < s_.size() ? static_cast<unsigned char>(s_[p_]) : -1; }
  int peek(size_t k = 1) const {
    return p_ + k < s_.size() ? static_cast<unsigned char>(s_[p_ + k]) : -1;
  }
  [[noreturn]] void fail(const std::string& msg, size_t from, bool eof = false);
  void newline();
  int bracket_level();
  void long_bracket(int level, size_t from, bool comment);
  void escape(size_t from);
  void short_string(size_t from);
  void numeral(size_t from);
  Token make(int kind, size_t from, int line) const {
    return Token{kind, static_cast<uint32_t>(from), static_cast<uint32_t>(p_), line, false};
  }
  Token sym(int kind, size_t len, size_t from) {
    p_ += len;
    return make(kind, from, line_);
  }

  std::string_view s_;
  size_t p_ = 0;
  int line_ = 1;
};

// Whether a token is one of the dialect's own (an operator or a name beyond ASCII).
inline bool is_dialect_token(const Token& t) {
  return t.wide || t.kind == kBang || t.kind == kAndAnd || t.kind == kOrOr || t.kind == kBangEq;
}

struct LexResult {
  std::vector<Token> tokens;  // ends with kEos on success
  bool ok = true;
  std::string error;          // "LINE: message near 'token'" without the chunk name
  int error_line = 0;
  bool dialect = false;       // a dialect operator or a non-ASCII name was seen
};

// Splits text into tokens; stops at the first lexical error.
LexResult tokenize(std::string_view text);

// The text Lua shows for a token in "near ..." (quoted), e.g. "'end'" or "'<eof>'".
std::string token_display(std::string_view text, const Token& t);

}  // namespace korvane::dialect
