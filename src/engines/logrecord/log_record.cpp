#include "engines/logrecord/log_record.hpp"

#include <cstring>

namespace korvane::logrecord {
namespace {

constexpr size_t npos = std::string_view::npos;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Cursor over the header grammar. Two digit runs with only optional blanks between them
// (day sp* hour, fraction sp* pid) behave as one run when no blank separates them: the first
// gives back digits to the second, so together they need at least two digits.
class Cursor {
 public:
  Cursor(std::string_view text, size_t pos) : s_(text), i_(pos) {}

  bool lit(char c) {
    if (i_ < s_.size() && s_[i_] == c) return ++i_, true;
    return false;
  }
  size_t spaces() {
    size_t start = i_;
    while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    return i_ - start;
  }
  size_t digits() {
    size_t start = i_;
    while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    return i_ - start;
  }
  // digits sp* digits, as two greedy runs with give-back.
  bool digit_pair() {
    size_t a = digits();
    if (a == 0) return false;
    if (spaces() > 0) return digits() > 0;
    return a >= 2;
  }
  bool letter() {
    if (i_ < s_.size() && is_letter(s_[i_])) return ++i_, true;
    return false;
  }
  size_t pos() const { return i_; }

 private:
  std::string_view s_;
  size_t i_;
};

// The header up to and including the level's "/", or npos.
size_t match_prefix(std::string_view text, size_t pos) {
  Cursor c(text, pos);
  if (!c.lit('[')) return npos;
  c.spaces();
  if (c.digits() == 0 || !c.lit('-')) return npos;
  if (!c.digit_pair() || !c.lit(':')) return npos;                    // day sp* hour
  if (c.digits() == 0 || !c.lit(':') || c.digits() == 0 || !c.lit('.')) return npos;
  if (!c.digit_pair() || !c.lit(':')) return npos;                    // fraction sp* pid
  c.spaces();
  if (c.digits() == 0) return npos;                                   // thread id
  c.spaces();
  if (!c.letter() || !c.lit('/')) return npos;
  return c.pos();
}

// The end of "tag sp* ]" for a tag starting at t. A tag runs at most to the first blank b
// after it; the greedy choice is the whole run when " *]" follows b, else the last ']'
// inside the run (the tag then being everything before it). The run's facts are kept, since
// several candidate headers can share one run.
class TagScanner {
 public:
  explicit TagScanner(std::string_view text) : s_(text) {}

  size_t end_of(size_t t) {
    if (t >= s_.size() || s_[t] == ' ') return npos;
    if (!(t >= run_begin_ && t < run_blank_)) scan_run(t);
    if (after_blanks_ok_) return after_blanks_end_;
    if (last_bracket_ != npos && last_bracket_ > t) return last_bracket_ + 1;
    return npos;
  }

 private:
  void scan_run(size_t t) {
    run_begin_ = t;
    const void* b = std::memchr(s_.data() + t, ' ', s_.size() - t);
    run_blank_ = b ? static_cast<size_t>(static_cast<const char*>(b) - s_.data()) : s_.size();
    last_bracket_ = npos;
    for (size_t i = run_blank_; i-- > t;) {
      if (s_[i] == ']') {
        last_bracket_ = i;
        break;
      }
    }
    size_t q = run_blank_;
    while (q < s_.size() && s_[q] == ' ') ++q;
    after_blanks_ok_ = q < s_.size() && s_[q] == ']';
    after_blanks_end_ = q + 1;
  }

  std::string_view s_;
  size_t run_begin_ = 1;
  size_t run_blank_ = 0;  // empty range: nothing scanned yet
  size_t last_bracket_ = npos;
  bool after_blanks_ok_ = false;
  size_t after_blanks_end_ = 0;
};

size_t match_with(std::string_view text, size_t pos, TagScanner& tags) {
  size_t t = match_prefix(text, pos);
  return t == npos ? npos : tags.end_of(t);
}

}  // namespace

size_t match_header(std::string_view text, size_t pos) {
  TagScanner tags(text);
  return match_with(text, pos, tags);
}

std::vector<Span> find_headers(std::string_view text) {
  std::vector<Span> out;
  TagScanner tags(text);
  size_t i = 0;
  while (i < text.size()) {
    const void* p = std::memchr(text.data() + i, '[', text.size() - i);
    if (p == nullptr) break;
    size_t at = static_cast<size_t>(static_cast<const char*>(p) - text.data());
    size_t end = match_with(text, at, tags);
    if (end == npos) {
      i = at + 1;
    } else {
      out.push_back({at, end});
      i = end;
    }
  }
  return out;
}

std::vector<std::string_view> split_records(std::string_view text) {
  std::vector<Span> heads = find_headers(text);
  std::vector<std::string_view> out;
  if (heads.empty()) {
    out.push_back(text);
    return out;
  }
  out.reserve(heads.size());
  for (size_t k = 0; k < heads.size(); ++k) {
    size_t end = k + 1 < heads.size() ? heads[k + 1].begin : text.size();
    out.push_back(text.substr(heads[k].begin, end - heads[k].begin));
  }
  return out;
}

void strip_banners_in_place(std::string* text) {
  static constexpr std::string_view kMark = " beginning of";
  std::string_view in(*text);
  size_t w = 0;       // bytes kept so far, compacted to the front
  size_t copied = 0;  // start of the input not yet kept
  size_t i = 0;
  while (i < in.size()) {
    const void* p = std::memchr(in.data() + i, '-', in.size() - i);
    if (p == nullptr) break;
    size_t dash = static_cast<size_t>(static_cast<const char*>(p) - in.data());
    size_t after = dash;
    while (after < in.size() && in[after] == '-') ++after;
    size_t nl = npos;
    if (in.substr(after, kMark.size()) == kMark) nl = in.find('\n', after + kMark.size());
    if (nl == npos) {
      i = after;
      continue;
    }
    std::memmove(text->data() + w, in.data() + copied, dash - copied);
    w += dash - copied;
    copied = i = nl + 1;
  }
  std::memmove(text->data() + w, in.data() + copied, in.size() - copied);
  text->resize(w + in.size() - copied);
}

std::string strip_banners(std::string_view text) {
  std::string out(text);
  strip_banners_in_place(&out);
  return out;
}

}  // namespace korvane::logrecord
