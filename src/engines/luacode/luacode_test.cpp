/*
 * Checks comment removal, the word-run helpers and the word-to-colour table. The stripping and
 * word-run cases are rows of literal inputs and expected results, with two small helpers that turn
 * an output parameter and a callback into return values that can be compared. The colour table is
 * first driven by hand through adding, replacing, growing and clearing. It is then checked on
 * random texts, where the block-wise scan must report the same runs, in the same order, as a
 * lookup for each run.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engines/luacode/comments.hpp"
#include "engines/luacode/word_runs.hpp"

namespace korvane::luacode {
namespace {

// The status check does not end the test: a failed strip is reported and the caller still gets
// out, which is then empty.
std::string stripped(std::string_view text) {
  std::string out;
  Status st = strip_comments(text, &out);
  EXPECT_TRUE(st.ok()) << st.message();
  return out;
}

// Quotes give no protection from "--". In "s = '--[[' x ']]' y" the long comment opens inside the
// first quotes and closes inside the second, so "s = '" and "' y" are joined to "s = '' y". Nor do
// long comments nest: the first "]]" ends them, which leaves " ]]y" in the row with the inner
// brackets.
TEST(StripComments, TextsAgainstResults) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"a = 1 -- note\nb = 2", "a = 1 b = 2"},
      {"x--[[c]]y", "xy"},
      {"a-b", "a-b"},
      {"abc", "abc"},
      {"", ""},
      {"-", "-"},
      {"a-", "a-"},
      {"--", ""},
      {"a--", "a"},
      {"a --", "a "},
      {"a\n--", "a\n"},
      {"a---b\nc", "ac"},
      {"a-\n-b", "a-\n-b"},
      {"s = \"--\" .. t\nu", "s = \"u"},
      {"s = '--[[' x ']]' y", "s = '' y"},
      {"x--[[ unclosed\nmore", "x"},
      {"x--[[", "x"},
      {"x--[[]", "x"},
      {"x--[[]]y", "xy"},
      {"x--[[a]b]]y", "xy"},
      {"x--[[a\n--]]y", "xy"},
      {"x--[[ [[inner]] ]]y", "x ]]y"},
      {"x--[=[ level\nstill]=] y", "xstill]=] y"},
      {"x--[ [\ny", "xy"},
      {"--[[a]]--b\nc", "c"},
      {"a--x\r\nb", "ab"},
      {"a--x\rb\nc", "ac"},
      {"名字 = \"值\" -- 注释\n下一行", "名字 = \"值\" 下一行"},
      {"😀--[[😀]]😀", "😀😀"},
      {"a--\xF0\x9F\x98\x80\nb", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(stripped(c.text), c.want) << "text: " << c.text;
}

// Bytes inside comments are checked too: in "x -- \x80" the two dashes are bytes 2 and 3 and the
// stray continuation byte is 5. A truncated sequence is named by its lead byte, not by the byte
// that breaks it. In the last row the bad byte follows the comment, so "ok " has already been
// copied when the error is found and must be dropped again.
TEST(StripComments, InvalidUtf8FailsWherePlacedAndGivesNothing) {
  struct Case {
    std::string text;
    const char* message;
  } cases[] = {
      {"ab\xFF", "invalid UTF-8 code at byte 2"},
      {"a\xC3", "invalid UTF-8 code at byte 1"},
      {"\xC3-", "invalid UTF-8 code at byte 0"},
      {"x -- \x80 in a comment\ny", "invalid UTF-8 code at byte 5"},
      {"x --[[ \xE4\xBD ]] y", "invalid UTF-8 code at byte 7"},
      {"\xC0\x80", "invalid UTF-8 code at byte 0"},  // overlong
      {"ok -- c\n\xED", "invalid UTF-8 code at byte 8"},
  };
  for (const Case& c : cases) {
    // Starts non-empty so that the check for "" below proves the call cleared it.
    std::string out = "left over";
    Status st = strip_comments(c.text, &out);
    EXPECT_EQ(st.kind(), Status::Kind::kInvalidArgument) << c.message;
    EXPECT_EQ(st.message(), c.message);
    EXPECT_EQ(out, "") << c.message;
  }
}

using Runs = std::vector<Range>;

// Scans the whole text, so neither end of the range can fall inside a run, as for_each_word
// requires.
Runs words_of(std::u16string_view text) {
  Runs out;
  for_each_word(text, 0, text.size(), [&](size_t a, size_t b) { out.push_back({a, b}); });
  return out;
}

// In u"x😀y z" the emoji fills units 1 and 2, so y is the run {3, 4}, and the space at 4 puts z at
// {5, 6}.
TEST(WordRuns, LettersAndDigitsAtUtf16Offsets) {
  struct Case {
    std::u16string text;
    Runs runs;
  } cases[] = {
      {u"", {}},
      {u"print(x1)", {{0, 5}, {6, 8}}},
      {u"a_b", {{0, 1}, {2, 3}}},
      {u"  end  ", {{2, 5}}},
      {u"名字x", {{2, 3}}},
      {u"😀local", {{2, 7}}},       // a pair of surrogates is two units
      {u"x😀y z", {{0, 1}, {3, 4}, {5, 6}}},
      {u"éa", {{1, 2}}},
  };
  for (const Case& c : cases) EXPECT_EQ(words_of(c.text), c.runs) << c.runs.size();
}

// The widening looks only at the units next to the edit. A dot written in "x.y" has a letter on
// both sides, so {1, 2} grows to {0, 3}, while the "=" in "a = b" has blanks beside it and stays
// {2, 3}.
TEST(WordRuns, TouchedRegionWidensToTheRunsBesideTheEdit) {
  struct Case {
    const char16_t* text;  // after the edit
    size_t start, count;
    Range want;
  } cases[] = {
      {u"foo bar", 4, 3, {4, 7}},   // "bar" written
      {u"foo bar", 3, 1, {0, 7}},   // the space written between two words
      {u"foobar", 3, 0, {0, 6}},    // the space between them deleted
      {u"fo bar", 2, 0, {0, 2}},    // a letter deleted at a word's end
      {u"a = b", 2, 1, {2, 3}},     // a symbol written between spaces
      {u"", 0, 0, {0, 0}},
      {u"abc", 3, 0, {0, 3}},       // deleted at the end of the text
      {u"abc", 0, 3, {0, 3}},       // the whole text written
      {u"x.y.z", 2, 1, {2, 3}},     // "y" written between dots
      {u"x.y", 1, 1, {0, 3}},       // a dot written between two words
  };
  for (const Case& c : cases) EXPECT_EQ(touched_region(c.text, c.start, c.count), c.want) << c.start;
}

TEST(WordColours, FindsRunsByTheirUnitsAndTakesTheLastColour) {
  WordColours colours;
  colours.add("print", 1);
  colours.add("end", 2);
  colours.add("end", 3);
  colours.add("a_b", 4);   // never a run
  colours.add("名字", 5);  // never a run
  colours.add("", 6);
  // Only "print" and "end" count: the second "end" replaces a colour, and the last three words are
  // refused.
  EXPECT_EQ(colours.size(), 2u);
  ASSERT_NE(colours.find(u"print"), nullptr);
  EXPECT_EQ(*colours.find(u"print"), 1);
  EXPECT_EQ(*colours.find(u"end"), 3);
  // A prefix, a longer word and another case must all miss. "printx" has six units, more than the
  // longest word stored, so it is turned away before any probe.
  EXPECT_EQ(colours.find(u"prin"), nullptr);
  EXPECT_EQ(colours.find(u"printx"), nullptr);
  EXPECT_EQ(colours.find(u"End"), nullptr);
  // These words have at most four units, so they enter both tables and make both grow several
  // times; "print" must survive the moves.
  for (int i = 0; i < 1000; ++i) colours.add("w" + std::to_string(i), i);  // grows
  EXPECT_EQ(*colours.find(u"w999"), 999);
  EXPECT_EQ(*colours.find(u"print"), 1);
  // The cleared tables keep their size, so adding "print" again tests that no old entry is left in
  // the way.
  colours.clear();
  EXPECT_EQ(colours.find(u"print"), nullptr);
  colours.add("print", 7);
  EXPECT_EQ(*colours.find(u"print"), 7);
}

// The block-wise scan against the plain one, on random texts whose runs cross the 64-unit
// blocks, over random parts of them.
TEST(WordColours, ScanFindsWhatTheRunByRunLookupFinds) {
  WordColours colours;
  const char* words[] = {"a", "ab", "end", "local", "x1", "averyveryveryverylongwordofmorethan32units", "Zz9"};
  // The 42-unit word takes the lookup for long runs; the other six fit the packed table.
  for (int i = 0; i < 7; ++i) colours.add(words[i], i);
  colours.add("abcdefghij", 8);  // never a whole run: the long piece has no break
  // The last piece has 80 units, more than a 64-unit block, so a run can cover a whole block with
  // neither a start nor an end in it.
  const char16_t pieces[][96] = {u"a", u"ab", u"end", u"local", u"x1", u" ", u"_", u"\n", u"名", u"\U0001F600",
                                 u"averyveryveryverylongwordofmorethan32units", u"Zz9", u"b", u"9", u".",
                                 u"abcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghijabcdefghij"};
  // A fixed seed gives the same texts on each run, so a failing round can be repeated.
  uint32_t seed = 19;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7fff; };
  for (int round = 0; round < 300; ++round) {
    std::u16string text;
    for (uint32_t n = next() % 120; n > 0; --n) text += pieces[next() % 16];
    // The + 1 lets the position be the end of the text and keeps the divisor above zero when the
    // text is empty.
    size_t at = next() % (text.size() + 1);
    Range part = touched_region(text, at, next() % (text.size() - at + 1));  // ends between runs
    // Even rounds scan the whole text, odd ones the widened part.
    if (round % 2 == 0) part = {0, text.size()};
    std::vector<std::array<size_t, 3>> want, got;
    // Both scans go left to right, so the lists can be compared without sorting.
    for_each_word(text, part.start, part.end, [&](size_t a, size_t b) {
      if (const int32_t* c = colours.find(std::u16string_view(text).substr(a, b - a)))
        want.push_back({a, b, static_cast<size_t>(*c)});
    });
    colours.for_each_coloured(text, part.start, part.end,
                              [&](size_t a, size_t b, int32_t c) { got.push_back({a, b, static_cast<size_t>(c)}); });
    ASSERT_EQ(got, want) << "round " << round << ", " << text.size() << " units";
  }
}

}  // namespace
}  // namespace korvane::luacode
