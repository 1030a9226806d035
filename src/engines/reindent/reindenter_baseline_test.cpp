// The re-indenter as it was before its windows followed the lines: the previous block reader,
// kept whole as the yardstick that the current one must match byte for byte, on the
// repository's scripts, the fuzz corpus and random texts.
#include "engines/reindent/reindenter.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVANE_REINDENT_AVX2 1
#endif

// The functions of the block reader are inlined into one function per processor kind, so
// that each is compiled for the instructions that kind has.
#define KORVANE_HOT __attribute__((always_inline)) inline

namespace korvane::reindent::baseline {
namespace {

constexpr unsigned kBlock = 64;

// Byte classes of the plain path.
enum : uint8_t { kOther = 0, kWord, kOpenBrace, kCloseBrace };

constexpr std::array<uint8_t, 256> make_classes() {
  std::array<uint8_t, 256> t{};
  for (int c = '0'; c <= '9'; ++c) t[c] = kWord;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kWord;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kWord;
  t['{'] = kOpenBrace;
  t['}'] = kCloseBrace;
  return t;
}

constexpr std::array<uint8_t, 256> kClass = make_classes();

bool is_word_byte(char c) { return kClass[static_cast<unsigned char>(c)] == kWord; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

// +1 for an opener keyword, -1 for a closer, 0 for any other word.
int keyword_role(const char* w, size_t n) {
  switch (n) {
    case 2: return std::memcmp(w, "do", 2) == 0 ? 1 : 0;
    case 3: return std::memcmp(w, "end", 3) == 0 ? -1 : 0;
    case 4: return std::memcmp(w, "then", 4) == 0 ? 1 : 0;
    case 5: return std::memcmp(w, "until", 5) == 0 ? -1 : 0;
    case 6:
      if (std::memcmp(w, "repeat", 6) == 0) return 1;
      return std::memcmp(w, "elseif", 6) == 0 ? -1 : 0;
    case 8: return std::memcmp(w, "function", 8) == 0 ? 1 : 0;
    default: return 0;
  }
}

// ---- the plain path ----

// Openers minus closers in s, quotes already removed.
int64_t count_balance(std::string_view s) {
  int64_t balance = 0;
  const char* p = s.data();
  const char* const end = p + s.size();
  while (p < end) {
    uint8_t k = kClass[static_cast<unsigned char>(*p)];
    if (k == kOther) {
      ++p;
    } else if (k == kOpenBrace) {
      ++balance;
      ++p;
    } else if (k == kCloseBrace) {
      --balance;
      ++p;
    } else {
      const char* w = p;
      while (p < end && kClass[static_cast<unsigned char>(*p)] == kWord) ++p;
      balance += keyword_role(w, static_cast<size_t>(p - w));
    }
  }
  return balance;
}

// Copies s without every stretch from a quote to the next one (both included), left to
// right; a quote without partner stays with the rest of the line.
void remove_quoted(std::string_view s, char quote, std::string* out) {
  out->clear();
  size_t i = 0;
  while (i < s.size()) {
    size_t open = s.find(quote, i);
    if (open == std::string_view::npos) break;
    size_t close = s.find(quote, open + 1);
    if (close == std::string_view::npos) break;
    out->append(s.data() + i, open - i);
    i = close + 1;
  }
  out->append(s.data() + i, s.size() - i);
}

struct Scratch {
  std::string double_removed;
  std::string single_removed;
};

// Openers minus closers of a line by the plain path.
int64_t plain_balance(std::string_view line, Scratch* scratch) {
  std::string_view rest = line;
  if (std::memchr(rest.data(), '"', rest.size()) != nullptr) {
    remove_quoted(rest, '"', &scratch->double_removed);
    rest = scratch->double_removed;
  }
  if (std::memchr(rest.data(), '\'', rest.size()) != nullptr) {
    remove_quoted(rest, '\'', &scratch->single_removed);
    rest = scratch->single_removed;
  }
  return count_balance(rest);
}

// ---- the block masks ----

struct Block {
  uint64_t line_end = 0;  // LF or CR
  uint64_t blank = 0;     // space or tab
  uint64_t dquote = 0;
  uint64_t squote = 0;
  uint64_t open = 0;      // '{'
  uint64_t close = 0;     // '}'
  uint64_t word = 0;      // ASCII letter or digit
  uint64_t initial = 0;   // where a keyword may start: at least its first letter is there
  uint64_t backslash = 0;
  uint64_t opener = 0;    // "--", "[[" or "[=" may start here (always on the last byte of "-" or "[")
  uint64_t rbracket = 0;  // ']'
  uint64_t lexical = 0;   // any of the bytes the lexer looks at
  // Bytes gathered for `opener`.
  uint64_t dash = 0, lbracket = 0, equals = 0;
};

// The masks derived from others once a block is read.
KORVANE_HOT void complete(Block* b) {
  constexpr uint64_t kLast = uint64_t{1} << 63;  // its next byte is in the next block
  b->opener = (b->dash & ((b->dash >> 1) | kLast)) |
              (b->lbracket & (((b->lbracket | b->equals) >> 1) | kLast));
  b->lexical = b->dquote | b->squote | b->backslash | b->opener | b->rbracket;
}

#if defined(__x86_64__)
KORVANE_HOT uint64_t bits(__m128i m, unsigned shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << shift;
}

// Bytes from lo to lo + n - 1 (ASCII): shifted so that the range starts at -128, one signed
// compare tells them; every non-ASCII byte falls outside.
KORVANE_HOT __m128i in_range(__m128i v, char lo, int n) {
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + n)));
}

KORVANE_HOT Block scan_full_block(const char* p) {
  Block b;
  for (unsigned k = 0; k < 4; ++k) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    auto eq = [&](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    unsigned s = 16 * k;
    b.line_end |= bits(_mm_or_si128(eq('\n'), eq('\r')), s);
    b.blank |= bits(_mm_or_si128(eq(' '), eq('\t')), s);
    b.dquote |= bits(eq('"'), s);
    b.squote |= bits(eq('\''), s);
    b.open |= bits(eq('{'), s);
    b.close |= bits(eq('}'), s);
    __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
    b.word |= bits(_mm_or_si128(in_range(v, '0', 10), in_range(lower, 'a', 26)), s);
    b.initial |=
        bits(_mm_or_si128(_mm_or_si128(in_range(v, 'd', 3), in_range(v, 't', 2)), eq('r')), s);
    b.backslash |= bits(eq('\\'), s);
    b.dash |= bits(eq('-'), s);
    b.lbracket |= bits(eq('['), s);
    b.rbracket |= bits(eq(']'), s);
    b.equals |= bits(eq('='), s);
  }
  complete(&b);
  return b;
}

// The same masks, 32 bytes at a time, for processors that have AVX2.
KORVANE_HOT __attribute__((target("avx2"))) uint64_t bits(__m256i m, unsigned shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m))) << shift;
}

KORVANE_HOT __attribute__((target("avx2"))) __m256i in_range(__m256i v, char lo, int n) {
  __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + n)), shifted);
}

KORVANE_HOT __attribute__((target("avx2"))) Block scan_full_block_avx2(const char* p) {
  Block b;
  for (unsigned k = 0; k < 2; ++k) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
    __m256i nl = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n'));
    __m256i cr = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\r'));
    __m256i sp = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
    __m256i tab = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\t'));
    __m256i lower = _mm256_or_si256(v, _mm256_set1_epi8(0x20));
    __m256i word = _mm256_or_si256(in_range(v, '0', 10), in_range(lower, 'a', 26));
    __m256i initial = _mm256_or_si256(_mm256_or_si256(in_range(v, 'd', 3), in_range(v, 't', 2)),
                                      _mm256_cmpeq_epi8(v, _mm256_set1_epi8('r')));
    __m256i dq = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"'));
    __m256i sq = _mm256_cmpeq_epi8(v, _mm256_set1_epi8('\''));
    unsigned s = 32 * k;
    b.line_end |= bits(_mm256_or_si256(nl, cr), s);
    b.blank |= bits(_mm256_or_si256(sp, tab), s);
    b.dquote |= bits(dq, s);
    b.squote |= bits(sq, s);
    b.backslash |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\\')), s);
    b.dash |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('-')), s);
    b.lbracket |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('[')), s);
    b.rbracket |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(']')), s);
    b.equals |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('=')), s);
    b.open |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('{')), s);
    b.close |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('}')), s);
    b.word |= bits(word, s);
    b.initial |= bits(initial, s);
  }
  complete(&b);
  return b;
}

// The same masks, 64 bytes at once, for processors that have AVX-512BW.
#define KORVANE_AVX512 __attribute__((target("avx512f,avx512bw")))

KORVANE_HOT KORVANE_AVX512 uint64_t eq512(__m512i v, char c) {
  return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(c));
}

KORVANE_HOT KORVANE_AVX512 uint64_t in_range512(__m512i v, char lo, int n) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8(lo)),
                                _mm512_set1_epi8(static_cast<char>(n)));
}

KORVANE_HOT KORVANE_AVX512 Block scan_full_block_avx512(const char* p) {
  __m512i v = _mm512_loadu_si512(p);
  __m512i lower = _mm512_or_si512(v, _mm512_set1_epi8(0x20));
  Block b;
  b.line_end = eq512(v, '\n') | eq512(v, '\r');
  b.blank = eq512(v, ' ') | eq512(v, '\t');
  b.dquote = eq512(v, '"');
  b.squote = eq512(v, '\'');
  b.open = eq512(v, '{');
  b.close = eq512(v, '}');
  b.word = in_range512(v, '0', 10) | in_range512(lower, 'a', 26);
  // Only the first two letters of a keyword: do en(d) th(en) fu(nction) re(peat) un(til)
  // el(seif); on the last byte, where the second is in the next block, the first letter.
  uint64_t d = eq512(v, 'd'), e = eq512(v, 'e'), t = eq512(v, 't'), f = eq512(v, 'f'),
           r = eq512(v, 'r'), u = eq512(v, 'u'), n = eq512(v, 'n');
  constexpr uint64_t kLast = uint64_t{1} << 63;
  b.initial = (d & (eq512(v, 'o') >> 1)) | (e & ((n | eq512(v, 'l')) >> 1)) |
              (t & (eq512(v, 'h') >> 1)) | (f & (u >> 1)) | (r & (e >> 1)) | (u & (n >> 1)) |
              ((d | e | t | f | r | u) & kLast);
  b.backslash = eq512(v, '\\');
  b.dash = eq512(v, '-');
  b.lbracket = eq512(v, '[');
  b.rbracket = eq512(v, ']');
  b.equals = eq512(v, '=');
  complete(&b);
  return b;
}

// The variants of the block reader, by the instructions they need.
enum class Variant { kBest, kPlain, kAvx2, kAvx512 };

std::atomic<int> forced_variant{0};

Variant best_variant() {
  static const Variant best = [] {
    bool bits = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                __builtin_cpu_supports("bmi2");
    if (bits && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512f"))
      return Variant::kAvx512;
    if (bits && __builtin_cpu_supports("avx2")) return Variant::kAvx2;
    return Variant::kPlain;
  }();
  Variant forced = static_cast<Variant>(forced_variant.load(std::memory_order_relaxed));
  if (forced != Variant::kBest && forced <= best) return forced;
  return best;
}
#else
KORVANE_HOT Block scan_full_block(const char* p) {
  Block b;
  for (unsigned i = 0; i < kBlock; ++i) {
    char c = p[i];
    uint64_t bit = uint64_t{1} << i;
    if (c == '\n' || c == '\r') b.line_end |= bit;
    if (is_blank(c)) b.blank |= bit;
    if (c == '"') b.dquote |= bit;
    if (c == '\'') b.squote |= bit;
    if (c == '{') b.open |= bit;
    if (c == '}') b.close |= bit;
    if (is_word_byte(c)) b.word |= bit;
    if (c == 'd' || c == 'e' || c == 'f' || c == 'r' || c == 't' || c == 'u') b.initial |= bit;
    if (c == '\\') b.backslash |= bit;
    if (c == '-') b.dash |= bit;
    if (c == '[') b.lbracket |= bit;
    if (c == ']') b.rbracket |= bit;
    if (c == '=') b.equals |= bit;
  }
  complete(&b);
  return b;
}
#endif

// Bit i of the result is the parity of the set bits 0..i of x.
KORVANE_HOT uint64_t prefix_parity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

KORVANE_HOT int64_t count_bits(uint64_t x) { return std::popcount(x); }

KORVANE_HOT uint64_t low_bits(unsigned n) { return n >= kBlock ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
KORVANE_HOT uint64_t all_if(bool b) { return b ? ~uint64_t{0} : 0; }

// The keywords as little-endian numbers of their bytes, by length, with their roles.
struct KeywordSlot {
  uint64_t first = 0, second = ~uint64_t{0};
  int first_role = 0, second_role = 0;
};

constexpr uint64_t packed(const char* kw) {
  uint64_t v = 0;
  for (unsigned i = 0; kw[i] != '\0'; ++i)
    v |= static_cast<uint64_t>(static_cast<unsigned char>(kw[i])) << (8 * i);
  return v;
}

constexpr std::array<KeywordSlot, 9> make_slots() {
  std::array<KeywordSlot, 9> t{};
  t[2] = {packed("do"), ~uint64_t{0}, 1, 0};
  t[3] = {packed("end"), ~uint64_t{0}, -1, 0};
  t[4] = {packed("then"), ~uint64_t{0}, 1, 0};
  t[5] = {packed("until"), ~uint64_t{0}, -1, 0};
  t[6] = {packed("repeat"), packed("elseif"), 1, -1};
  t[8] = {packed("function"), ~uint64_t{0}, 1, 0};
  return t;
}

constexpr std::array<KeywordSlot, 9> kSlots = make_slots();

// The role of the word of n (2 to 8) letters and digits at q.
KORVANE_HOT int role_of(const char* q, size_t n, const char* end) {
  uint64_t v = 0;
  if (end - q >= 8) {
    std::memcpy(&v, q, 8);
  } else {
    std::memcpy(&v, q, static_cast<size_t>(end - q));
  }
  unsigned drop = static_cast<unsigned>(64 - 8 * n);
  v = v << drop >> drop;  // the word's n bytes only
  const KeywordSlot& slot = kSlots[n];
  return v == slot.first ? slot.first_role : v == slot.second ? slot.second_role : 0;
}

// The role of the word starting at q, measured on the bytes themselves.
int role_at(const char* q, const char* end) {
  const char* e = q;
  while (e < end && is_word_byte(*e) && e - q <= 8) ++e;
  size_t n = static_cast<size_t>(e - q);
  return n >= 2 && n <= 8 ? role_of(q, n, end) : 0;
}

// Roles of the words starting at the set bits of starts; word is the block's kept word mask.
KORVANE_HOT int64_t count_words(uint64_t starts, uint64_t word, const char* base, const char* end) {
  int64_t balance = 0;
  for (; starts != 0; starts &= starts - 1) {
    unsigned i = static_cast<unsigned>(std::countr_zero(starts));
    size_t n = static_cast<size_t>(std::countr_zero(~(word >> i)));  // 64 - i when all set
    if (i + n >= kBlock) {
      balance += role_at(base + i, end);  // the word may go on in the next block
    } else if (n >= 2 && n <= 8) {
      balance += role_of(base + i, n, end);
    }
  }
  return balance;
}

// The line being read, carried from one block to the next.
struct Line {
  const char* start = nullptr;   // null: between lines
  const char* first = nullptr;   // the first byte that is not a blank, once seen
  int64_t balance = 0;
  uint64_t in_double = 0;        // all ones while inside a double-quoted stretch
  uint64_t in_single = 0;
  uint64_t word = 0;             // 1: the byte before the block was kept and a letter or digit
  uint64_t removed = 0;          // 1: the byte before the block was removed
  bool word_before_run = false;  // some removed stretch follows a letter or digit
  bool word_after_run = false;   // some letter or digit follows a removed stretch

  bool exact() const {
    return in_double == 0 && in_single == 0 && !(word_before_run && word_after_run);
  }
};

// Weighs the bytes of the line at the set bits of seg, a run of bits from `from` on.
KORVANE_HOT void weigh(const Block& b, uint64_t seg, unsigned from, const char* base, const char* end,
           Line* line) {
  if (line->first == nullptr && (~b.blank & seg) != 0)
    line->first = base + std::countr_zero(~b.blank & seg);
  uint64_t dq = b.dquote & seg;
  uint64_t sq = b.squote & seg;
  uint64_t removed = 0;
  if ((dq | sq | line->in_double | line->in_single) != 0) {
    uint64_t inside_double = prefix_parity(dq) ^ line->in_double;
    uint64_t by_double = (inside_double | dq) & seg;
    sq &= ~by_double;
    uint64_t inside_single = prefix_parity(sq) ^ line->in_single;
    removed = (by_double | inside_single | sq) & seg;
    unsigned last = 63 - static_cast<unsigned>(std::countl_zero(seg));  // seg is not 0
    line->in_double = all_if(inside_double >> last & 1);
    line->in_single = all_if(inside_single >> last & 1);
  }
  uint64_t keep = seg & ~removed;
  uint64_t word = b.word & keep;
  uint64_t carry_word = from == 0 ? line->word : 0;
  uint64_t word_prev = (word << 1) | carry_word;
  uint64_t carry_removed = from == 0 ? line->removed : 0;
  if ((removed | carry_removed) != 0) {
    uint64_t removed_prev = (removed << 1) | carry_removed;
    line->word_before_run |= (removed & ~removed_prev & word_prev) != 0;
    line->word_after_run |= (word & removed_prev) != 0;
  }
  line->word = word >> 63;
  line->removed = removed >> 63;
  line->balance += count_bits(b.open & keep) - count_bits(b.close & keep) +
                   count_words(word & ~word_prev & b.initial, word, base, end);
}

bool is_line_end(char c) { return c == '\n' || c == '\r'; }

// What the script's own lexer would be reading: code, a string, or a comment.
enum class Mode : uint8_t {
  kCode,
  kShort,            // inside a quoted string
  kEscape,           // a backslash ended the line inside a quoted string
  kEscapedNewline,   // the string goes on after that line ending (CR LF counts as one)
  kSkip,             // after \z: white space up to the string's next character is skipped
  kLong,             // inside a long bracket string
  kLongComment,
  kLineComment,
};

bool in_string(Mode m) {
  return m != Mode::kCode && m != Mode::kLongComment && m != Mode::kLineComment;
}

// Follows strings and comments through the text. It is shown the masks of each part of a line
// (and every line ending), looks at the bytes that may change its mode, and reads the bytes
// after them where a token goes on.
// Every token that matters ends before the line does, except a backslash-newline inside a
// string, which is settled by the line endings themselves.
class Lexer {
 public:
  Mode mode() const { return mode_; }

  // A new span of text; lookahead stops at its end.
  void start_span(const char* begin, const char* end) {
    resume_ = begin;
    end_ = end;
  }
  // The text starts with a "#" line, which the interpreter skips.
  void skip_first_line() { mode_ = Mode::kLineComment; }

  // The bytes at the set bits of seg, a part of one line, in the block at base.
  KORVANE_HOT void part(const Block& b, uint64_t seg, const char* base) {
    for (;;) {
      ptrdiff_t from = resume_ - base;  // the bytes before are read already
      uint64_t live = from <= 0 ? seg
                      : from >= static_cast<ptrdiff_t>(kBlock)
                          ? 0
                          : seg & ~low_bits(static_cast<unsigned>(from));
      uint64_t next = 0;
      switch (mode_) {
        case Mode::kCode:
        case Mode::kShort: {
          uint64_t own = quote_ == '"' ? b.dquote : b.squote;
          uint64_t other = quote_ == '"' ? b.squote : b.dquote;
          if (mode_ == Mode::kCode && (b.dquote & live) != 0) {  // the quote that may come
            own = b.dquote;
            other = b.squote;
          } else if (mode_ == Mode::kCode) {
            own = b.squote;
            other = b.dquote;
          }
          if (((b.backslash | b.opener | other) & live) == 0) {
            // Quotes of one kind only: each one opens or closes the string.
            if (std::popcount(own & live) & 1) {
              quote_ = own == b.dquote ? '"' : '\'';
              mode_ = mode_ == Mode::kCode ? Mode::kShort : Mode::kCode;
            }
            return;
          }
          next = (mode_ == Mode::kCode ? b.dquote | b.squote | b.opener : own | b.backslash) & live;
          break;
        }
        case Mode::kLong:
        case Mode::kLongComment:
          next = b.rbracket & live;
          break;
        default:
          return;  // a line comment runs to the line's end; the other modes are settled at once
      }
      if (next == 0) return;
      const char* p = base + std::countr_zero(next);
      resume_ = p + 1;
      at(p);
    }
  }

  // A line begins at p.
  void line_start(const char* p) {
    if (mode_ == Mode::kEscapedNewline) {
      mode_ = Mode::kShort;
    } else if (mode_ == Mode::kSkip) {
      skip_spaces(p);
    }
  }

  // The n line-ending bytes at p.
  void line_ends(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      switch (mode_) {
        case Mode::kShort:  // an unfinished string: the compiler refuses it
        case Mode::kLineComment:
          mode_ = Mode::kCode;
          break;
        case Mode::kEscape:
          mode_ = Mode::kEscapedNewline;
          newline_ = p[i];
          break;
        case Mode::kEscapedNewline:  // CR LF or LF CR is one line ending; a second is not
          mode_ = p[i] != newline_ ? Mode::kShort : Mode::kCode;
          break;
        default:
          return;  // nothing more changes
      }
    }
  }

 private:
  void at(const char* p) {
    char c = *p;
    switch (mode_) {
      case Mode::kCode:
        if (c == '"' || c == '\'') {
          mode_ = Mode::kShort;
          quote_ = c;
        } else if (c == '[') {
          open_long(p, Mode::kLong);
        } else if (c == '-' && end_ - p >= 2 && p[1] == '-') {
          resume_ = p + 2;
          mode_ = Mode::kLineComment;
          if (end_ - p >= 3 && p[2] == '[') open_long(p + 2, Mode::kLongComment);
        }
        break;
      case Mode::kShort:
        if (c == quote_) {
          mode_ = Mode::kCode;
        } else if (c == '\\') {
          escape(p + 1);
        }
        break;
      case Mode::kLong:
      case Mode::kLongComment:
        if (c == ']' && closes_long(p)) {
          mode_ = Mode::kCode;
          resume_ = p + 2 + level_;
        }
        break;
      default:
        break;  // a line comment runs to the line's end; the other modes are settled at once
    }
  }

  // '[' at p: a long bracket opens when '=' * level and '[' follow.
  void open_long(const char* p, Mode mode) {
    const char* q = p + 1;
    while (q < end_ && *q == '=') ++q;
    if (q == end_ || *q != '[') return;
    mode_ = mode;
    level_ = static_cast<size_t>(q - p - 1);
    resume_ = q + 1;
  }

  // ']' at p: the long bracket of the current level closes when '=' * level and ']' follow.
  bool closes_long(const char* p) const {
    if (static_cast<size_t>(end_ - p) < level_ + 2) return false;
    for (size_t i = 1; i <= level_; ++i)
      if (p[i] != '=') return false;
    return p[level_ + 1] == ']';
  }

  // The byte after a backslash in a quoted string is at q.
  void escape(const char* q) {
    if (q == end_ || is_line_end(*q)) {
      mode_ = Mode::kEscape;
    } else if (*q == 'z') {
      skip_spaces(q + 1);
    } else {
      resume_ = q + 1;  // an escaped quote or backslash does not count
    }
  }

  // Skips the white space of a \z from q; the string goes on at the first other byte.
  void skip_spaces(const char* q) {
    while (q < end_ && (*q == ' ' || *q == '\t' || *q == '\f' || *q == '\v')) ++q;
    mode_ = q == end_ || is_line_end(*q) ? Mode::kSkip : Mode::kShort;
    resume_ = q;
  }

  Mode mode_ = Mode::kCode;
  char quote_ = 0;
  char newline_ = 0;
  size_t level_ = 0;
  const char* resume_ = nullptr;  // the bytes before it are read already
  const char* end_ = nullptr;
};

// Thrown by Output when the sink fails; caught where the reindenter's calls return.
struct SinkFailed {
  Status status;
};

// Writes into the windows a sink lends.
class Output {
 public:
  static constexpr size_t kSlack = 64;
  // The most asked of the sink at once: longer runs go in pieces.
  static constexpr size_t kPiece = size_t{1} << 20;

  explicit Output(Sink* sink) : sink_(sink) {}

  // Room for n bytes and kSlack more, which short copies may overwrite.
  KORVANE_HOT char* room(size_t n) {
    if (static_cast<size_t>(end_ - cur_) < n + kSlack) refill(n + kSlack);
    return cur_;
  }
  KORVANE_HOT void spaces(size_t n) {
    if (n > kSlack) return long_spaces(n);
    std::memcpy(room(n), kSpaces, kSlack);  // a fixed size: a few stores, no call
    cur_ += n;
  }
  // The n bytes at p; p + kSlack bytes may be read when p + kSlack <= limit.
  KORVANE_HOT void bytes(const char* p, size_t n, const char* limit) {
    if (n <= kSlack && limit - p >= static_cast<ptrdiff_t>(kSlack)) {
      std::memcpy(room(n), p, kSlack);
      cur_ += n;
      return;
    }
    while (n > 0) {
      size_t k = n < kPiece ? n : kPiece;
      std::memcpy(room(k), p, k);
      cur_ += k;
      p += k;
      n -= k;
    }
  }
  void finish() { check(sink_->finish(cur_)); }

 private:
  void long_spaces(size_t n) {
    while (n > 0) {
      size_t k = n < kPiece ? n : kPiece;
      std::memset(room(k), ' ', k);
      cur_ += k;
      n -= k;
    }
  }
  void refill(size_t need) { check(sink_->next(cur_, need, &cur_, &end_)); }
  static void check(Status st) {
    if (!st.ok()) throw SinkFailed{std::move(st)};
  }

  static constexpr char kSpaces[kSlack + 1] =
      "                                                                ";
  Sink* sink_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
};

}  // namespace

class BaselineImpl {
 public:
  explicit BaselineImpl(Sink* sink) : out_(sink) {}

  Status feed(std::string_view text) {
    return guarded([&] {
      if (text.empty()) return;
      if (!started_) {
        started_ = true;
        if (text[0] == '#') lexer_.skip_first_line();
      }
      if (!pending_.empty()) {
        size_t first = first_line_end(text);
        if (first == std::string_view::npos) {
          pending_.append(text);
          return;
        }
        pending_.append(text.data(), first + 1);
        run(pending_.data(), pending_.data() + pending_.size(), false);
        pending_.clear();
        text.remove_prefix(first + 1);
      }
      size_t last = text.size();
      while (last > 0 && !is_line_end(text[last - 1])) --last;
      if (last > 0) run(text.data(), text.data() + last, false);
      pending_.assign(text.data() + last, text.size() - last);
    });
  }

  Status finish() {
    return guarded([&] {
      run(pending_.data(), pending_.data() + pending_.size(), true);
      pending_.clear();
      out_.finish();
    });
  }

 private:
  template <typename F>
  Status guarded(F&& f) {
    if (!status_.ok()) return status_;
    try {
      f();
    } catch (SinkFailed& e) {
      status_ = std::move(e.status);
    } catch (const std::bad_alloc&) {
      status_ = Status::InvalidArgument("not enough memory");
    } catch (const std::length_error&) {
      status_ = Status::InvalidArgument("not enough memory");
    }
    return status_;
  }

  static size_t first_line_end(std::string_view text) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    size_t n = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text.data()) : text.size();
    const void* cr = std::memchr(text.data(), '\r', n);
    if (cr) return static_cast<size_t>(static_cast<const char*>(cr) - text.data());
    return lf ? n : std::string_view::npos;
  }

  // Reads the span [begin, end), which ends after a line ending unless it is the last.
  void run(const char* begin, const char* end, bool last) {
    end_ = end;
    lexer_.start_span(begin, end);
#if defined(KORVANE_REINDENT_AVX2)
    switch (best_variant()) {
      case Variant::kAvx512:
        read_blocks_avx512(begin, end);
        break;
      case Variant::kAvx2:
        read_blocks_avx2(begin, end);
        break;
      default:
        read_blocks(begin, end);
        break;
    }
#else
    read_blocks(begin, end);
#endif
    if (last && line_.start != nullptr) end_line(end);
  }

// The same loop twice, so that each copy is compiled for its processor kind.
#if defined(KORVANE_REINDENT_AVX2)
  __attribute__((target("avx512f,avx512bw,avx2,popcnt,bmi,bmi2"))) void read_blocks_avx512(
      const char* begin, const char* end) {
    const char* base = begin;
    for (; end - base >= static_cast<ptrdiff_t>(kBlock); base += kBlock)
      read_block(scan_full_block_avx512(base), base, kBlock);
    if (base < end) {
      char buf[kBlock] = {};
      std::memcpy(buf, base, static_cast<size_t>(end - base));
      read_block(scan_full_block_avx512(buf), base, static_cast<unsigned>(end - base));
    }
  }

  __attribute__((target("avx2,popcnt,bmi,bmi2"))) void read_blocks_avx2(const char* begin,
                                                                         const char* end) {
    const char* base = begin;
    for (; end - base >= static_cast<ptrdiff_t>(kBlock); base += kBlock)
      read_block(scan_full_block_avx2(base), base, kBlock);
    if (base < end) {  // the last bytes, followed by zero bytes
      char buf[kBlock] = {};
      std::memcpy(buf, base, static_cast<size_t>(end - base));
      read_block(scan_full_block_avx2(buf), base, static_cast<unsigned>(end - base));
    }
  }
#endif

  void read_blocks(const char* begin, const char* end) {
    const char* base = begin;
    for (; end - base >= static_cast<ptrdiff_t>(kBlock); base += kBlock)
      read_block(scan_full_block(base), base, kBlock);
    if (base < end) {
      char buf[kBlock] = {};
      std::memcpy(buf, base, static_cast<size_t>(end - base));
      read_block(scan_full_block(buf), base, static_cast<unsigned>(end - base));
    }
  }

  KORVANE_HOT void read_block(const Block& b, const char* base, unsigned n) {
    uint64_t line_end = b.line_end & low_bits(n);
    unsigned pos = 0;
    while (pos < n) {
      if (line_.start == nullptr) {
        unsigned run = static_cast<unsigned>(std::countr_zero(~(line_end >> pos)));
        if (pos + run > n) run = n - pos;
        out_.bytes(base + pos, run, end_);  // the line endings, as they are
        lexer_.line_ends(base + pos, run);
        pos += run;
        if (pos >= n) return;
        uint64_t ahead = line_end & ~low_bits(pos);
        if (ahead != 0 && lexer_.mode() == Mode::kCode) {
          unsigned stop = static_cast<unsigned>(std::countr_zero(ahead));
          uint64_t seg = low_bits(stop) & ~low_bits(pos);
          if (((b.dquote | b.squote | b.lexical) & seg) == 0) {
            simple_line(b, seg, base);
            pos = stop;
            continue;
          }
        }
        line_ = Line();
        line_.start = base + pos;
        verbatim_ = in_string(lexer_.mode());
        lexer_.line_start(line_.start);
      }
      uint64_t ahead = line_end & ~low_bits(pos);
      unsigned stop = ahead != 0 ? static_cast<unsigned>(std::countr_zero(ahead)) : n;
      if (stop > pos) {
        uint64_t seg = low_bits(stop) & ~low_bits(pos);
        weigh(b, seg, pos, base, end_, &line_);
        if ((b.lexical & seg) != 0) lexer_.part(b, seg, base);
      }
      if (ahead == 0) return;  // the line goes on in the next block
      end_line(base + stop);
      pos = stop;
    }
  }

  // A line that ends in this block and holds no quote and nothing the lexer looks at: its
  // weight and its text come from the masks alone.
  KORVANE_HOT void simple_line(const Block& b, uint64_t seg, const char* base) {
    if (depth_ > 0) out_.spaces(static_cast<size_t>(depth_));
    uint64_t text = ~b.blank & seg;
    if (text == 0) return;  // blanks only
    unsigned first = static_cast<unsigned>(std::countr_zero(text));
    unsigned last = 63 - static_cast<unsigned>(std::countl_zero(text));
    out_.bytes(base + first, last + 1 - first, end_);
    uint64_t word = b.word & seg;
    uint64_t starts = word & ~(word << 1);  // the byte before the line is a line ending
    depth_ += kIndentUnit * (count_bits(b.open & seg) - count_bits(b.close & seg) +
                             count_words(starts & b.initial, word, base, end_));
  }

  KORVANE_HOT void end_line(const char* e) {
    const char* start = line_.start;
    const char* first = line_.first;
    line_.start = nullptr;
    if (verbatim_) {
      out_.bytes(start, static_cast<size_t>(e - start), end_);  // inside a string: as it is
    } else if (depth_ > 0) {
      out_.spaces(static_cast<size_t>(depth_));
    }
    if (first == nullptr) return;  // blanks only
    const char* text_end = e;
    while (is_blank(text_end[-1])) --text_end;
    std::string_view text(first, static_cast<size_t>(text_end - first));
    if (!verbatim_) {
      // A string that goes on past the line keeps the blanks at its end.
      const char* emit_end = in_string(lexer_.mode()) ? e : text_end;
      out_.bytes(first, static_cast<size_t>(emit_end - first), end_);
    }
    depth_ += kIndentUnit * (line_.exact() ? line_.balance : plain_balance(text, &scratch_));
  }

  Output out_;
  Lexer lexer_;
  Line line_;
  bool verbatim_ = false;  // the current line began inside a string
  Scratch scratch_;
  int64_t depth_ = 0;
  const char* end_ = nullptr;  // of the current span
  std::string pending_;        // the start of a line whose end has not come yet
  bool started_ = false;
  Status status_;
};

Status reindent(std::string_view text, std::string* out) {
  out->reserve(text.size() + text.size() / 4 + kBlock);
  StringSink sink(out);
  BaselineImpl r(&sink);
  Status st = r.feed(text);
  if (st.ok()) st = r.finish();
  if (!st.ok()) out->clear();
  return st;
}

}  // namespace korvane::reindent::baseline

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace korvane::reindent {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The current reader, in every variant this processor runs, whole and fed in pieces, gives
// the baseline's text for input.
void expect_same_as_baseline(const std::string& input, const std::string& what) {
  std::string expected;
  ASSERT_TRUE(baseline::reindent(input, &expected).ok()) << what;
  for (int v = variants_for_tests(); v >= 1; --v) {
    select_variant_for_tests(v);
    std::string out;
    ASSERT_TRUE(reindent(input, &out).ok()) << what;
    ASSERT_EQ(out, expected) << what << " (reader variant " << v << ")";
  }
  select_variant_for_tests(0);
  for (size_t piece : {size_t{1}, size_t{13}, size_t{100}}) {
    std::string out;
    StringSink sink(&out);
    Reindenter r(&sink);
    for (size_t i = 0; i < input.size(); i += piece)
      ASSERT_TRUE(r.feed(std::string_view(input).substr(i, piece)).ok());
    ASSERT_TRUE(r.finish().ok());
    ASSERT_EQ(out, expected) << what << " (fed in pieces of " << piece << ")";
  }
}

TEST(ReindentBaseline, matches_on_the_repository_scripts_and_the_fuzz_corpus) {
  const fs::path root = KORVANE_SOURCE_DIR;
  std::vector<fs::path> files;
  for (const char* sub : {"tests", "share", "bench"}) {
    for (const auto& e : fs::recursive_directory_iterator(root / sub)) {
      if (!e.is_regular_file()) continue;
      bool corpus = e.path().parent_path() == root / "tests/fuzz/corpus/reindent";
      if (corpus || e.path().extension() == ".lua") files.push_back(e.path());
    }
  }
  std::sort(files.begin(), files.end());
  ASSERT_GT(files.size(), 100u);
  for (const fs::path& p : files) {
    std::string text = read_all(p);
    expect_same_as_baseline(text, p.string());
    // The same text indented deeper, and closed more than it opens.
    expect_same_as_baseline("{{{{{{\n" + text, p.string() + " at depth 24");
    expect_same_as_baseline("}}}}}}\n" + text, p.string() + " below depth 0");
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(ReindentBaseline, matches_on_random_token_texts) {
  const std::vector<std::string> tokens = {
      "do", "end", "then", "function", "repeat", "until", "elseif", "else", "if", "return",
      "local", "x", "my_end", "end_x", "a1", "_do", "done", "unpack", "require", "{", "}",
      "(", ")", "[", "]", "=", "==", ".", ",", "\"", "'", "\"str\"", "'str'", "\"a'b\"",
      "'a\"b'", "\"end\"", "'do'", "\"\\\"\"", "\"\\\\\"", "\\", "\\z", "\\\n", "\\\r\n", "--",
      "-- end do", "--[[", "--[==[", "[[", "]]", "[=[", "]=]", "[==[", "]==]", " ", "  ",
      "\t", "\n", "\n", "\n", "\r", "\r\n", "\n\n", " \n", "\t\r\n", "\xff", "\xc3\xa9",
      "\x80", "\xe4\xb8\xad", "#", "\f", "\v", "\0",
      "abcdefghijklmnopqrstuvwxyz0123456789", "                                        "};
  std::mt19937 rng(20261225);
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    size_t target = rng() % 900;
    while (text.size() < target) text += tokens[rng() % tokens.size()];
    expect_same_as_baseline(text, ::testing::PrintToString(text));
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace korvane::reindent
