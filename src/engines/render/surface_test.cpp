#include "engines/render/surface.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace korvane::render {
namespace {

TextSize measure(const std::string& text, float size, int32_t width = -1, int32_t max_lines = -1,
                 bool ellipsize = false, bool single_line = false) {
  TextStyle style;
  style.size_px = size;
  TextLayout how{width, max_lines, ellipsize, single_line};
  return measure_text(text, style, how);
}

TEST(RenderText, RealMetricsOfLinesWrappingAndLimits) {
  TextSize one = measure("longer", 20);
  EXPECT_GT(one.width, 20);
  EXPECT_EQ(one.lines, 1);
  // The widest line sets the width; each line adds a line's height.
  TextSize two = measure("ab\nlonger", 20);
  EXPECT_EQ(two.width, one.width);
  EXPECT_EQ(two.lines, 2);
  EXPECT_GE(two.height, 2 * one.height - 1);
  // Twice the size, about twice the width.
  EXPECT_NEAR(measure("longer", 40).width, 2 * one.width, 2);
  // Narrow i is narrower than wide W in a proportional font.
  EXPECT_LT(measure("iiii", 20).width, measure("WWWW", 20).width);
  // Chinese text is found in a fallback font: each character about one em wide.
  TextSize cjk = measure("\xe4\xbd\xa0\xe5\xa5\xbd", 20);
  EXPECT_GE(cjk.width, 36);
  EXPECT_LE(cjk.width, 44);

  std::string para = "the quick brown fox jumps over the lazy dog again and again";
  TextSize wrapped = measure(para, 20, 200);
  EXPECT_GT(wrapped.lines, 2);
  EXPECT_LE(wrapped.width, 200);
  TextSize capped = measure(para, 20, 200, 2);
  EXPECT_EQ(capped.lines, 2);
  EXPECT_LT(capped.height, wrapped.height);
  TextSize ellipsized = measure(para, 20, 200, 2, true);
  EXPECT_EQ(ellipsized.lines, 2);
  // One line: newlines become spaces, the text runs on (or is cut with an ellipsis).
  EXPECT_EQ(measure("ab\nlonger", 20, -1, -1, false, true).lines, 1);
  TextSize cut = measure(para, 20, 150, -1, true, true);
  EXPECT_EQ(cut.lines, 1);
  EXPECT_LE(cut.width, 150);
}

// measure_text's shortcut for plain ASCII gives what pango's full layout gives: many texts
// (kerning pairs, ligature candidates, spaces at either end, digits and signs only, random
// printable ASCII, words that wrap, words wider than a line, and texts the shortcut leaves to
// the layout) in several faces, sizes and boxes.
TEST(RenderText, MeasuringShortcutMatchesPangosLayout) {
  std::vector<std::string> texts = {
      "a", " ", "  ", "row 1.2", "AV", "To", "Ty", "WAVE", "LT", "ffi", "fl", "office", "ffl waffle",
      " lead", "trail ", "  both  ", "1234567890", "3.14", "...", "+-*/", "(x)", "[1]", "{}", "'quoted'",
      "\"dq\"", "a,b;c:d", "L'Avion", "Yes.", "P.A.", "r.", "y,", "~!@#$%^&*_=|<>?", "`",
      "Hello, world", "Save", "OK", "The quick brown fox jumps over the lazy dog",
      "caf\xc3\xa9", "\xe4\xbd\xa0\xe5\xa5\xbd", "two\nlines", "tab\there", ""};
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int i = 0; i < 400; ++i) {
    std::string t;
    for (uint32_t n = next() % 24 + 1; n > 0; --n) t += static_cast<char>(0x20 + next() % 95);
    texts.push_back(t);
  }
  // Words that wrap: letters, digits, numbers with points and commas, one or more spaces.
  const char* words[] = {"row", "1.1", "12,5", "Wave", "to", "AVATAR", "ffi", "x", "0", "lazy", "Typography",
                         "10.25", "abcdefghijklmnop", "WWWWWWWW", "Internationalization"};
  for (int i = 0; i < 1000; ++i) {
    std::string t = words[next() % 15];
    for (uint32_t n = next() % 7; n > 0; --n) t += std::string(next() % 4 == 0 ? 2 : 1, ' ') + words[next() % 15];
    if (next() % 5 == 0) t += " ";
    texts.push_back(t);
  }
  struct Face {
    const char* family;
    float size;
    bool bold, italic;
  };
  const Face faces[] = {{"sans-serif", 14, false, false}, {"sans-serif", 42, false, false},
                        {"sans-serif", 13.5f, true, false}, {"sans-serif", 20, false, true},
                        {"serif", 16, false, false}, {"monospace", 12, false, false}};
  int checked = 0;
  for (const Face& f : faces) {
    TextStyle style;
    style.family = f.family;
    style.size_px = f.size;
    style.bold = f.bold;
    style.italic = f.italic;
    for (const std::string& t : texts) {
      TextLayout free_line, one_line, boxed;
      one_line.single_line = true;
      TextSize natural = measure_text_with_layout(t, style, free_line);
      boxed.width = std::max(1, natural.width);  // just wide enough, then a px too narrow
      TextLayout narrow = boxed;
      narrow.width = std::max(1, natural.width - 1);
      TextLayout cut = narrow;
      cut.single_line = cut.ellipsize = true;
      TextLayout half = boxed, part = boxed, two_lines = boxed;
      half.width = std::max(1, natural.width / 2);
      part.width = std::max(1, static_cast<int32_t>(natural.width * (next() % 90 + 5) / 100));  // 5% to 95%
      two_lines.width = part.width;
      two_lines.max_lines = 2;
      two_lines.ellipsize = true;
      for (const TextLayout& how : {free_line, one_line, boxed, narrow, cut, half, part, two_lines}) {
        TextSize want = measure_text_with_layout(t, style, how), got = measure_text(t, style, how);
        std::string where = std::string(f.family) + " " + std::to_string(f.size) + (f.bold ? " bold" : "") +
                            (f.italic ? " italic" : "") + " width " + std::to_string(how.width) + ": '" + t + "'";
        EXPECT_EQ(got.width, want.width) << where;
        EXPECT_EQ(got.height, want.height) << where;
        EXPECT_EQ(got.lines, want.lines) << where;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 30000);
}

struct TempDir {
  std::filesystem::path path = std::filesystem::temp_directory_path() /
                               ("korvane_render_" + std::to_string(::getpid()));
  TempDir() { std::filesystem::create_directories(path); }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

TEST(RenderSurface, ShapesAndImagesLandOnThePixelsAsked) {
  Surface s(40, 20);
  s.fill_rect({0, 0, 40, 20}, 0xFFFFFFFFu);
  s.fill_rect({10, 0, 20, 10}, 0xFFFF0000u);
  Surface::Shape stroked;
  stroked.fill = 0xFF0000FFu;
  stroked.stroke_width = 2;
  stroked.stroke = 0xFF00FF00u;
  s.shape({20, 0, 40, 20}, stroked);
  uint32_t img[4] = {0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u};
  s.image(img, 2, 2, {0, 10, 10, 20});
  std::vector<uint32_t> px = s.pixels();
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y * 40 + x)]; };
  EXPECT_EQ(at(15, 5), 0xFFFF0000u);
  EXPECT_EQ(at(15, 15), 0xFFFFFFFFu);
  EXPECT_EQ(at(30, 10), 0xFF0000FFu);  // fill inside
  EXPECT_EQ(at(20, 10), 0xFF00FF00u);  // the stroke ends at the bounds
  EXPECT_EQ(at(39, 10), 0xFF00FF00u);
  EXPECT_EQ(at(1, 11), 0xFF000000u);   // the 2x2 image scaled by 5
  EXPECT_EQ(at(8, 11), 0xFFFFFFFFu);
}

// The columns of a surface that hold any pixel other than white.
std::pair<int, int> inked_columns(const Surface& s) {
  std::vector<uint32_t> px = s.pixels();
  int first = s.width(), last = -1;
  for (int y = 0; y < s.height(); ++y)
    for (int x = 0; x < s.width(); ++x)
      if (px[static_cast<size_t>(y * s.width() + x)] != 0xFFFFFFFFu) first = std::min(first, x), last = std::max(last, x);
  return {first, last};
}

TEST(RenderSurface, HorizontalGravityPlacesEveryKindOfLine) {
  // Wrapped, cut and single lines alike: left, centred and right in a 200px box.
  const struct {
    const char* name;
    bool single_line, ellipsize;
  } kinds[] = {{"wrapped", false, false}, {"single line", true, false}, {"single line cut", true, true}};
  const struct {
    int32_t gravity;
    int lo, hi;  // where the ink of "Hi" starts
  } places[] = {{0x03, 0, 4}, {0x01, 85, 100}, {0x05, 170, 200}};
  TextStyle style;
  style.size_px = 20;
  for (const auto& k : kinds)
    for (const auto& p : places) {
      Surface s(200, 30);
      s.fill_rect({0, 0, 200, 30}, 0xFFFFFFFFu);
      TextLayout how;
      how.single_line = k.single_line;
      how.ellipsize = k.ellipsize;
      s.text("Hi", style, how, {0, 0, 200, 30}, p.gravity | 0x10, 0xFF000000u);
      int first = inked_columns(s).first;
      EXPECT_GE(first, p.lo) << k.name << ", gravity " << p.gravity;
      EXPECT_LE(first, p.hi) << k.name << ", gravity " << p.gravity;
    }
}

TEST(RenderSurface, PngsWrittenAndCompared) {
  TempDir dir;
  Surface a(30, 30), b(30, 30), small(10, 10);
  for (Surface* s : {&a, &b}) s->fill_rect({0, 0, 30, 30}, 0xFF336699u);
  TextStyle style;
  TextLayout how;
  for (Surface* s : {&a, &b}) s->text("Hi", style, how, {0, 0, 30, 30}, 0x11, 0xFFFFFFFFu);
  ASSERT_TRUE(a.write_png(dir.file("a.png")).ok());
  ASSERT_TRUE(b.write_png(dir.file("b.png")).ok());
  int64_t n = -1;
  ASSERT_TRUE(compare_png(dir.file("a.png"), dir.file("b.png"), &n).ok());
  EXPECT_EQ(n, 0);  // the same drawing gives the same pixels, text included
  b.fill_rect({0, 0, 3, 2}, 0xFF000000u);
  ASSERT_TRUE(b.write_png(dir.file("b.png")).ok());
  ASSERT_TRUE(compare_png(dir.file("a.png"), dir.file("b.png"), &n).ok());
  EXPECT_EQ(n, 6);
  ASSERT_TRUE(small.write_png(dir.file("small.png")).ok());
  ASSERT_TRUE(compare_png(dir.file("a.png"), dir.file("small.png"), &n).ok());
  EXPECT_EQ(n, 900);
  EXPECT_FALSE(compare_png(dir.file("a.png"), dir.file("missing.png"), &n).ok());
  EXPECT_FALSE(a.write_png(dir.file("no/such/dir.png")).ok());
}

}  // namespace
}  // namespace korvane::render
