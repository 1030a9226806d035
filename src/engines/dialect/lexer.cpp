/*
 * Turns source text into tokens, one per call of next(), which loops over blanks, line breaks and
 * comments and returns at the first token. The string, comment and number scanners share the
 * position p_ and the line count line_; they move p_ past what they accept, so a token is the span
 * from its saved start to p_. Literals are checked for form, but the tokens carry no decoded
 * values. Errors leave through fail() as SyntaxError, which tokenize() catches and turns into a
 * result holding the tokens read so far.
 */
#include "engines/dialect/lexer.hpp"

#include <cstdlib>
#include <cstring>

namespace korvane::dialect {
namespace {

// The order must match the reserved kinds in Tok, because reserved_kind() computes a kind from the
// place in this list.
constexpr std::string_view kReserved[] = {
    "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if",
    "in", "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while"};

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_xdigit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Bytes that continue an ASCII name: letters, digits and '_'.
struct NameBytes {
  bool table[256] = {};
  constexpr NameBytes() {
    for (int c = 0; c < 256; ++c)
      table[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
};
constexpr NameBytes kNameBytes;

bool is_ascii_name_start(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Length of the well-formed multi-byte UTF-8 character at s[p] (no overlong form, no
// surrogate, at most U+10FFFF), 0 when there is none.
size_t utf8_length(std::string_view s, size_t p) {
  // Reads past the end give 0, which lies in no accepted range, so a character cut off by the end
  // of the text counts as malformed.
  auto at = [&](size_t k) { return p + k < s.size() ? static_cast<unsigned char>(s[p + k]) : 0; };
  unsigned char b = at(0);
  size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 0;
  if (n == 0) return 0;
  unsigned char lo = 0x80, hi = 0xBF;
  // Only the second byte has a narrower range, and only after these four lead bytes: E0 80 80
  // would be an overlong form and fails because 0x80 is below 0xA0.
  if (b == 0xE0) lo = 0xA0;
  else if (b == 0xED) hi = 0x9F;
  else if (b == 0xF0) lo = 0x90;
  else if (b == 0xF4) hi = 0x8F;
  if (at(1) < lo || at(1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (at(k) < 0x80 || at(k) > 0xBF) return 0;
  return n;
}
// The end marker -1 from cur() narrows to 255 here and in the digit tests, so the end of the text
// is neither a line break nor a digit.
bool is_newline(unsigned char c) { return c == '\n' || c == '\r'; }

// The reserved words told apart by first letter, last letter and length (no two share all
// three), each slot holding the word's place in kReserved plus one.
struct ReservedTable {
  static constexpr size_t slot(char first, char last, size_t len) {
    // For "and" this is (0 * 26 + 3) * 9 + 3 = 30. Lengths must stay below 9, or slots of
    // neighbouring letter pairs would overlap.
    return (static_cast<size_t>(first - 'a') * 26 + static_cast<size_t>(last - 'a')) * 9 + len;
  }
  unsigned char table[26 * 26 * 9] = {};
  constexpr ReservedTable() {
    for (size_t i = 0; i < sizeof kReserved / sizeof kReserved[0]; ++i) {
      std::string_view w = kReserved[i];
      table[slot(w.front(), w.back(), w.size())] = static_cast<unsigned char>(i + 1);
    }
  }
};
constexpr ReservedTable kReservedTable;

int reserved_kind(std::string_view word) {
  // Keeps slot() within the table: the reserved words have 2 to 8 letters, and the next test
  // admits only lowercase ends.
  if (word.size() < 2 || word.size() > 8) return kName;
  char first = word.front(), last = word.back();
  if (first < 'a' || first > 'z' || last < 'a' || last > 'z') return kName;
  unsigned char k = kReservedTable.table[ReservedTable::slot(first, last, word.size())];
  // The full comparison is needed because other words share a slot: "add" lands on the slot of
  // "and" and must stay a name.
  if (k == 0 || kReserved[k - 1] != word) return kName;
  return kFirstReserved + k - 1;
}

// A numeral as Lua's reader collects it is valid when it converts: a decimal or hexadecimal
// integer, or a float with optional fraction and exponent.
bool valid_numeral(std::string_view s) {
  size_t i = 0;
  bool hex = s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  if (hex) i = 2;
  auto digit = [&](unsigned char c) { return hex ? is_xdigit(c) : is_digit(c); };
  size_t digits = 0;
  while (i < s.size() && digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++digits;
  }
  // Digits on both sides of the point count together, so "5." and ".5" pass while "0x" alone
  // fails.
  if (digits == 0) return false;
  if (i < s.size() && (hex ? (s[i] == 'p' || s[i] == 'P') : (s[i] == 'e' || s[i] == 'E'))) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp;
    if (exp == 0) return false;
  }
  // Anything left over makes the numeral invalid, such as the second point of "3..2".
  return i == s.size();
}

}  // namespace

// Quotes the text from `from` up to p_, so a caller that wants the offending character shown must
// step p_ past it first. The line reported is the current one, not the line where the token began.
void Lexer::fail(const std::string& msg, size_t from, bool eof) {
  std::string near = eof ? "<eof>" : std::string(s_.substr(from, p_ - from));
  throw SyntaxError{std::to_string(line_) + ": " + msg + " near '" + near + "'"};
}

void Lexer::newline() {
  int old = cur();
  ++p_;
  // Two different break characters in a row are one line break, so "\r\n" adds one line and "\n\n"
  // adds two.
  if (is_newline(cur()) && cur() != old) ++p_;
  ++line_;
}

// Counts '=' of a long bracket at p_ ('[' or ']'): the level when a second bracket of the
// same kind follows, -1 for a lone bracket, -2 - level for '[' followed by '=' only.
int Lexer::bracket_level() {
  // Looks ahead without moving p_: "[==[" gives 2, "[" before a name gives -1 and "[=x" gives -3.
  int ch = cur();
  size_t q = p_ + 1;
  int level = 0;
  while (q < s_.size() && s_[q] == '=') ++q, ++level;
  if (q < s_.size() && s_[q] == ch) return level;
  return level == 0 ? -1 : -2 - level;
}

void Lexer::long_bracket(int level, size_t from, bool comment) {
  p_ += static_cast<size_t>(level) + 2;
  for (;;) {
    int c = cur();
    if (c < 0) fail(comment ? "unfinished long comment" : "unfinished long string", from, true);
    // A bracket of another level is passed one byte at a time, since its second ']' may begin the
    // real closer: at level 1, "]]=]" closes from its second byte.
    if (c == ']' && bracket_level() == level) {
      p_ += static_cast<size_t>(level) + 2;
      return;
    }
    if (is_newline(c)) newline();
    else ++p_;
  }
}

void Lexer::escape(size_t from) {
  ++p_;  // the backslash
  int c = cur();
  switch (c) {
    case 'a': case 'b': case 'f': case 'n': case 'r': case 't': case 'v':
    case '\\': case '"': case '\'':
      ++p_;
      return;
    case '\n': case '\r':
      newline();
      return;
    case 'x':
      for (int i = 0; i < 2; ++i) {
        ++p_;
        if (!is_xdigit(cur())) {
          // Includes the wrong character in the quoted text; at the end of the text there is none
          // to include.
          if (cur() >= 0) ++p_;
          fail("hexadecimal digit expected", from);
        }
      }
      ++p_;
      return;
    case 'z':
      ++p_;
      while (cur() >= 0 && (cur() == ' ' || (cur() >= '\t' && cur() <= '\r'))) {
        // Line breaks skipped by \z must go through newline(), or later tokens would carry too
        // small a line number.
        if (is_newline(cur())) newline();
        else ++p_;
      }
      return;
    case 'u': {
      ++p_;
      if (cur() != '{') {
        if (cur() >= 0) ++p_;
        fail("missing '{'", from);
      }
      ++p_;
      if (!is_xdigit(cur())) {
        if (cur() >= 0) ++p_;
        fail("hexadecimal digit expected", from);
      }
      unsigned long value = 0;
      while (is_xdigit(cur())) {
        int d = cur();
        // Setting bit 0x20 lowers a letter, so 'B' becomes 'b' and yields 11.
        value = value * 16 + static_cast<unsigned long>(is_digit(d) ? d - '0' : (d | 0x20) - 'a' + 10);
        ++p_;
        if (value > 0x7FFFFFFFul) fail("UTF-8 value too large", from);
      }
      if (cur() != '}') {
        if (cur() >= 0) ++p_;
        fail("missing '}'", from);
      }
      ++p_;
      return;
    }
    case -1:
      return;  // reported as an unfinished string
    default: {
      if (!is_digit(c)) {
        ++p_;
        fail("invalid escape sequence", from);
      }
      int value = 0;
      // Takes at most three digits: in "\0651" the escape is 065 and the '1' is an ordinary
      // character.
      for (int i = 0; i < 3 && is_digit(cur()); ++i) {
        value = value * 10 + (cur() - '0');
        ++p_;
      }
      if (value > 255) fail("decimal escape too large", from);
      return;
    }
  }
}

void Lexer::short_string(size_t from) {
  int quote = cur();
  ++p_;
  for (;;) {
    int c = cur();
    if (c < 0) fail("unfinished string", from, true);
    // p_ still stands on the break, so the quoted text ends before it.
    if (is_newline(c)) fail("unfinished string", from);
    if (c == quote) {
      ++p_;
      return;
    }
    if (c == '\\') escape(from);
    else ++p_;
  }
}

void Lexer::numeral(size_t from) {
  const char* expo = "Ee";
  if (cur() == '0' && (peek() == 'x' || peek() == 'X')) {
    expo = "Pp";
    p_ += 2;
  }
  for (;;) {
    int c = cur();
    // The exponent test comes before the digit test because 'e' is also a hex digit. After 0x the
    // marker is 'p', so "0xe+1" reads as 0xe, '+' and 1.
    if (c >= 0 && (c == expo[0] || c == expo[1])) {
      ++p_;
      if (cur() == '+' || cur() == '-') ++p_;
    } else if (c >= 0 && (is_xdigit(c) || c == '.')) {
      ++p_;
    } else {
      break;
    }
  }
  if (!valid_numeral(s_.substr(from, p_ - from))) fail("malformed number", from);
}

Token Lexer::next() {
  for (;;) {
    int c = cur();
    size_t from = p_;
    switch (c) {
      case -1:
        return make(kEos, p_, line_);
      case '\n': case '\r':
        newline();
        continue;
      case ' ': case '\t': case '\f': case '\v':
        do ++p_;
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t'));
        continue;
      case '-':
        if (peek() != '-') return sym('-', 1, from);
        p_ += 2;
        // Only a complete opening bracket starts a long comment; "--[=x" falls through to the loop
        // that skips to the line's end.
        if (cur() == '[') {
          int level = bracket_level();
          if (level >= 0) {
            long_bracket(level, from, true);
            continue;
          }
        }
        while (cur() >= 0 && !is_newline(cur())) ++p_;
        continue;
      case '[': {
        int level = bracket_level();
        if (level >= 0) {
          // Saved first because the string may span lines and a token carries the line it starts
          // on.
          int line = line_;
          long_bracket(level, from, false);
          return make(kString, from, line);
        }
        if (level != -1) {
          // Steps over '[' and its '=' signs for the message: "[==x" has level -4, so p_ moves by
          // 3.
          p_ += static_cast<size_t>(-2 - level) + 1;
          fail("invalid long string delimiter", from);
        }
        return sym('[', 1, from);
      }
      case '=': return peek() == '=' ? sym(kEq, 2, from) : sym('=', 1, from);
      case '<':
        if (peek() == '=') return sym(kLe, 2, from);
        if (peek() == '<') return sym(kShl, 2, from);
        return sym('<', 1, from);
      case '>':
        if (peek() == '=') return sym(kGe, 2, from);
        if (peek() == '>') return sym(kShr, 2, from);
        return sym('>', 1, from);
      case '/': return peek() == '/' ? sym(kIdiv, 2, from) : sym('/', 1, from);
      case '~': return peek() == '=' ? sym(kNe, 2, from) : sym('~', 1, from);
      case ':': return peek() == ':' ? sym(kDbColon, 2, from) : sym(':', 1, from);
      case '!': return peek() == '=' ? sym(kBangEq, 2, from) : sym(kBang, 1, from);
      case '&': return peek() == '&' ? sym(kAndAnd, 2, from) : sym('&', 1, from);
      case '|': return peek() == '|' ? sym(kOrOr, 2, from) : sym('|', 1, from);
      case '"': case '\'': {
        int line = line_;
        short_string(from);
        return make(kString, from, line);
      }
      case '.':
        if (peek() == '.') return peek(2) == '.' ? sym(kDots, 3, from) : sym(kConcat, 2, from);
        if (!is_digit(peek())) return sym('.', 1, from);
        numeral(from);
        return make(kNumber, from, line_);
      default:
        if (is_digit(c)) {
          numeral(from);
          return make(kNumber, from, line_);
        }
        if (is_ascii_name_start(c) || utf8_length(s_, p_) > 0) {
          bool wide = false;
          const size_t size = s_.size();
          for (;;) {
            while (p_ < size && kNameBytes.table[static_cast<unsigned char>(s_[p_])]) ++p_;
            // An ill-formed byte gives 0 and ends the name; it then becomes a token of its own on
            // the next call.
            size_t n = p_ < size && static_cast<unsigned char>(s_[p_]) >= 0x80 ? utf8_length(s_, p_) : 0;
            if (n == 0) break;
            wide = true;
            p_ += n;
          }
          // The reserved words are all ASCII, so a wide name skips the lookup.
          Token t = make(wide ? kName : reserved_kind(s_.substr(from, p_ - from)), from, line_);
          t.wide = wide;
          return t;
        }
        return sym(c, 1, from);  // any other character is a token of its own
    }
  }
}

LexResult tokenize(std::string_view text) {
  LexResult r;
  Lexer lexer(text);
  try {
    for (;;) {
      Token t = lexer.next();
      r.tokens.push_back(t);
      if (is_dialect_token(t)) r.dialect = true;
      if (t.kind == kEos) break;
    }
  } catch (const SyntaxError& e) {
    r.ok = false;
    r.error = e.msg;
    // The message begins with the line number, and atoi stops at the colon after it.
    r.error_line = std::atoi(e.msg.c_str());
  }
  return r;
}

std::string token_display(std::string_view text, const Token& t) {
  if (t.kind == kEos) return "'<eof>'";
  // Single-byte tokens outside printable ASCII are shown by code, so byte 0xFF appears as
  // '<\255>'.
  if (t.kind < kFirstReserved && (t.kind < 32 || t.kind >= 127))
    return "'<\\" + std::to_string(t.kind) + ">'";
  return "'" + std::string(text.substr(t.begin, t.end - t.begin)) + "'";
}

}  // namespace korvane::dialect
