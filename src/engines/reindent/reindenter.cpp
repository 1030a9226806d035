// The re-indenter reads the text in aligned blocks of 64 bytes. For each block it builds bit
// masks (bit i for byte i): line ends, blanks, quotes, braces, ASCII letters and digits, and
// the first letters of the keywords; every line, or the part of a line in the block, is then
// weighed from the masks. Quoted stretches become a removal mask (pairs of quotes found by a
// prefix parity), braces are counted from the masks, and only the words that start with a
// keyword's first letter are compared. Lines the masks cannot weigh exactly (a quote without
// partner, or a removed stretch with a letter or digit on both sides, which the removal joins
// into one word) take the plain path: copy the line without its quoted stretches, then count.
#include "engines/reindent/reindenter.hpp"

#include <array>
#include <cstring>
#include <new>
#include <stdexcept>

#if defined(__x86_64__)
#include <immintrin.h>
#define KORVANE_REINDENT_AVX2 1
#endif

namespace korvane::reindent {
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
  uint64_t initial = 0;   // d e f r t u: first letters of the keywords
};

#if defined(__x86_64__)
uint64_t bits(__m128i m, unsigned shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(m))) << shift;
}

// Bytes from lo to lo + n - 1 (ASCII): shifted so that the range starts at -128, one signed
// compare tells them; every non-ASCII byte falls outside.
__m128i in_range(__m128i v, char lo, int n) {
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + n)));
}

Block scan_full_block(const char* p) {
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
  }
  return b;
}

// The same masks, 32 bytes at a time, for processors that have AVX2.
__attribute__((target("avx2"))) uint64_t bits(__m256i m, unsigned shift) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(m))) << shift;
}

__attribute__((target("avx2"))) __m256i in_range(__m256i v, char lo, int n) {
  __m256i shifted = _mm256_add_epi8(v, _mm256_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(-128 + n)), shifted);
}

__attribute__((target("avx2"))) Block scan_full_block_avx2(const char* p) {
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
    unsigned s = 32 * k;
    b.line_end |= bits(_mm256_or_si256(nl, cr), s);
    b.blank |= bits(_mm256_or_si256(sp, tab), s);
    b.dquote |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')), s);
    b.squote |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\'')), s);
    b.open |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('{')), s);
    b.close |= bits(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('}')), s);
    b.word |= bits(word, s);
    b.initial |= bits(initial, s);
  }
  return b;
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}
#else
Block scan_full_block(const char* p) {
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
  }
  return b;
}
#endif

using BlockScanner = Block (*)(const char* p);

// The fastest scanner this processor runs.
BlockScanner best_scanner() {
#if defined(KORVANE_REINDENT_AVX2)
  if (has_avx2()) return scan_full_block_avx2;
#endif
  return scan_full_block;
}

// Bit i of the result is the parity of the set bits 0..i of x.
uint64_t prefix_parity(uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Set bits of x; the masks hold few braces, and this needs no processor extension.
int64_t count_bits(uint64_t x) {
  int64_t n = 0;
  for (; x != 0; x &= x - 1) ++n;
  return n;
}

uint64_t low_bits(unsigned n) { return n >= kBlock ? ~uint64_t{0} : (uint64_t{1} << n) - 1; }
uint64_t all_if(bool b) { return b ? ~uint64_t{0} : 0; }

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
int role_of(const char* q, size_t n, const char* end) {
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
int64_t count_words(uint64_t starts, uint64_t word, const char* base, const char* end) {
  int64_t balance = 0;
  for (; starts != 0; starts &= starts - 1) {
    unsigned i = static_cast<unsigned>(__builtin_ctzll(starts));
    size_t n = static_cast<size_t>(__builtin_ctzll(~(word >> i)));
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
void weigh(const Block& b, uint64_t seg, unsigned from, const char* base, const char* end,
           Line* line) {
  if (line->first == nullptr && (~b.blank & seg) != 0)
    line->first = base + __builtin_ctzll(~b.blank & seg);
  uint64_t dq = b.dquote & seg;
  uint64_t sq = b.squote & seg;
  uint64_t removed = 0;
  if ((dq | sq | line->in_double | line->in_single) != 0) {
    uint64_t inside_double = prefix_parity(dq) ^ line->in_double;
    uint64_t by_double = (inside_double | dq) & seg;
    sq &= ~by_double;
    uint64_t inside_single = prefix_parity(sq) ^ line->in_single;
    removed = (by_double | inside_single | sq) & seg;
    unsigned last = 63 - static_cast<unsigned>(__builtin_clzll(seg));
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

// Appends to a string through a raw pointer; the string's size is fixed up by finish().
class Output {
 public:
  static constexpr size_t kSlack = 64;

  // Takes over the string's whole capacity (at least expected bytes), so that a string
  // reused from an earlier call is not filled again.
  Output(std::string* s, size_t expected) : s_(s) {
    s_->resize(s_->capacity() > expected ? s_->capacity() : expected);
  }
  // Room for n bytes and kSlack more, which short copies may overwrite.
  char* room(size_t n) {
    if (s_->size() - len_ < n + kSlack)
      s_->resize(len_ + n + kSlack > 2 * s_->size() ? len_ + n + kSlack : 2 * s_->size());
    return s_->data() + len_;
  }
  void spaces(size_t n) {
    char* d = room(n);
    if (n <= kSlack) {
      std::memcpy(d, kSpaces, kSlack);  // a fixed size: a few stores, no call
    } else {
      std::memset(d, ' ', n);
    }
    len_ += n;
  }
  // The n bytes at p; p + kSlack bytes may be read when p + kSlack <= limit.
  void bytes(const char* p, size_t n, const char* limit) {
    char* d = room(n);
    if (n <= kSlack && limit - p >= static_cast<ptrdiff_t>(kSlack)) {
      std::memcpy(d, p, kSlack);
    } else {
      std::memcpy(d, p, n);
    }
    len_ += n;
  }
  void finish() { s_->resize(len_); }

 private:
  static constexpr char kSpaces[kSlack + 1] =
      "                                                                ";
  std::string* s_;
  size_t len_ = 0;
};

class Reindenter {
 public:
  Reindenter(std::string_view text, std::string* out)
      : begin_(text.data()), end_(text.data() + text.size()),
        out_(out, text.size() + text.size() / 4 + kBlock) {}

  void run() {
    BlockScanner scan = best_scanner();
    const char* base = begin_;
    for (; end_ - base >= static_cast<ptrdiff_t>(kBlock); base += kBlock)
      read_block(scan(base), base, kBlock);
    if (base < end_) {  // the last bytes, followed by zero bytes
      char buf[kBlock] = {};
      std::memcpy(buf, base, static_cast<size_t>(end_ - base));
      read_block(scan(buf), base, static_cast<unsigned>(end_ - base));
    }
    if (line_.start != nullptr) end_line(end_);
    out_.finish();
  }

 private:
  void read_block(const Block& b, const char* base, unsigned n) {
    uint64_t line_end = b.line_end & low_bits(n);
    unsigned pos = 0;
    while (pos < n) {
      if (line_.start == nullptr) {
        unsigned run = static_cast<unsigned>(__builtin_ctzll(~(line_end >> pos)));
        if (pos + run > n) run = n - pos;
        out_.bytes(base + pos, run, end_);  // the line endings, as they are
        pos += run;
        if (pos >= n) return;
        line_ = Line();
        line_.start = base + pos;
      }
      uint64_t ahead = line_end & ~low_bits(pos);
      unsigned stop = ahead != 0 ? static_cast<unsigned>(__builtin_ctzll(ahead)) : n;
      if (stop > pos) weigh(b, low_bits(stop) & ~low_bits(pos), pos, base, end_, &line_);
      if (ahead == 0) return;  // the line goes on in the next block
      end_line(base + stop);
      pos = stop;
    }
  }

  void end_line(const char* e) {
    if (depth_ > 0) out_.spaces(static_cast<size_t>(depth_));
    const char* first = line_.first;
    line_.start = nullptr;
    if (first == nullptr) return;  // blanks only
    while (is_blank(e[-1])) --e;
    std::string_view text(first, static_cast<size_t>(e - first));
    out_.bytes(text.data(), text.size(), end_);
    depth_ += kIndentUnit * (line_.exact() ? line_.balance : plain_balance(text, &scratch_));
  }

  const char* begin_;
  const char* end_;
  Output out_;
  Line line_;
  Scratch scratch_;
  int64_t depth_ = 0;
};

}  // namespace

int64_t line_weight(std::string_view line) {
  Scratch scratch;
  return kIndentUnit * plain_balance(line, &scratch);
}

Status reindent(std::string_view text, std::string* out) {
  try {
    Reindenter(text, out).run();
    return Status::Ok();
  } catch (const std::bad_alloc&) {
    out->clear();
    return Status::InvalidArgument("not enough memory");
  } catch (const std::length_error&) {
    out->clear();
    return Status::InvalidArgument("not enough memory");
  }
}

}  // namespace korvane::reindent
