// Lexer of the script dialect: the tokens of Lua 5.3 (long brackets of any level, every
// escape, numerals in all their forms) plus the dialect's operators `!`, `&&`, `||`, `!=`
// and names holding bytes of multi-byte UTF-8 characters. Tokens point into the source
// text, which must outlive them; the text between two tokens (blanks and comments) is kept
// implicitly as the span between them.
#pragma once

#include <cstddef>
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

struct Token {
  int kind = kEos;
  size_t begin = 0;  // offset of the token's first byte
  size_t end = 0;    // offset after its last byte
  int line = 1;      // line of its first byte
  bool wide = false; // a name holding bytes beyond ASCII
};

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
