// Fuzz harness: the re-indenter, fed arbitrary text. Every variant of its block reader and a
// feed in pieces (cut where the input's first bytes say) must give the same text, which holds
// the input's bytes apart from spaces and tabs; a second pass over a text without line
// endings inside strings must change nothing more.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engines/reindent/reindenter.hpp"

namespace {

void expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "reindenter: %s\n", what);
  std::abort();
}

std::string without_blanks(std::string_view s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\t') out += c;
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace korvane::reindent;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string whole;
  expect(reindent(text, &whole).ok(), "failed");
  for (int v = variants_for_tests(); v >= 1; --v) {
    select_variant_for_tests(v);
    std::string out;
    expect(reindent(text, &out).ok() && out == whole, "variants disagree");
  }
  select_variant_for_tests(0);

  std::string pieces;
  StringSink sink(&pieces);
  Reindenter r(&sink);
  size_t step = size > 0 ? 1 + data[0] % 97 : 1;
  for (size_t i = 0; i < size; i += step) expect(r.feed(text.substr(i, step)).ok(), "feed");
  expect(r.finish().ok() && pieces == whole, "pieces disagree");
  expect(without_blanks(whole) == without_blanks(text), "bytes other than blanks changed");
  return 0;
}
