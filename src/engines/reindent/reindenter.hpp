// Re-indenting of script text by block depth: every line is stripped of its surrounding blanks
// and prefixed with the running depth in spaces; a line's weight (openers minus closers, times
// four) moves the depth for the lines after it. Lines that begin inside a string (a long
// bracket string, or a quoted string continued past its line) are copied as they are, and a
// line that ends inside a string keeps its trailing blanks, so no string's value changes.
// A Reindenter is used by one thread; the free functions are stateless.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engines/status.hpp"

namespace korvane::reindent {

// Spaces per open block or brace.
inline constexpr int kIndentUnit = 4;

// The weight of one line (no CR or LF inside): kIndentUnit times the number of openers
// (function, then, do, repeat, '{') minus closers (elseif, end, until, '}'), counted after
// removing the double-quoted and then the single-quoted stretches. Keywords count as whole
// words, where only ASCII letters and digits join a word.
int64_t line_weight(std::string_view line);

// Where the re-indented text goes. The reindenter writes into a window of memory that the
// sink lends it, and asks for the next window when the current one is full.
class Sink {
 public:
  virtual ~Sink() = default;
  // The bytes of the current window before used_end are output (used_end is null on the
  // first call). Lends a new window [*begin, *end) of at least need bytes.
  virtual Status next(char* used_end, size_t need, char** begin, char** end) = 0;
  // The bytes of the current window before used_end are the last of the output.
  virtual Status finish(char* used_end) = 0;
};

// A sink that collects the output in a string (replacing its content).
class StringSink : public Sink {
 public:
  explicit StringSink(std::string* out) : out_(out) {}
  Status next(char* used_end, size_t need, char** begin, char** end) override;
  Status finish(char* used_end) override;

 private:
  std::string* out_;
};

// Re-indents a text given in pieces of any size. Memory stays bounded by the longest line
// (the part of a line not yet ended is kept until its end arrives); the output goes to the
// sink as it is made. After a failure every further call gives the same status.
class Reindenter {
 public:
  explicit Reindenter(Sink* sink);
  ~Reindenter();
  Reindenter(const Reindenter&) = delete;
  Reindenter& operator=(const Reindenter&) = delete;

  Status feed(std::string_view text);
  // Ends the text: the last line (if it has no line ending) is written and the sink finished.
  Status finish();

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// Re-indents text into *out (replacing its content; text must not lie inside *out). Line
// endings (LF, CR, CR LF) are kept as they are; empty lines stay empty. Fails only when the
// result does not fit in memory.
Status reindent(std::string_view text, std::string* out);

// For tests: the block reader has variants for the instruction sets of processors. This gives
// the number of the best one this processor runs (1 plain, 2 AVX2, 3 AVX-512), and selects
// one (0: the best) for the calls that follow, in every thread.
int variants_for_tests();
void select_variant_for_tests(int variant);

}  // namespace korvane::reindent
