/*
 * Checks the editor's text functions on short literal inputs, several of them as tables of input
 * and expected result that one loop runs through. The loops stream the input into the failure
 * message, so a broken row can be told from its neighbours. No test opens a file: module_templates
 * only builds strings from the path it is given.
 */
#include <gtest/gtest.h>

#include "engines/editor/completion_names.hpp"
#include "engines/editor/import_scan.hpp"
#include "engines/editor/lexer.hpp"
#include "engines/editor/outline.hpp"

namespace korvane::editor {
namespace {

using Names = std::vector<std::string>;

// Each row pairs a text with its distinct names in order of first use. "a.b.c" keeps only a, while
// "a..b" keeps b too, because ".." is an operator and not a dot. In the "[=[a]]b]=]" row the inner
// "]]" has level 0 and must not end a level 1 string.
TEST(EditorLexer, ShortNamesSkipDottedStringsAndComments) {
  struct Case {
    const char* text;
    Names names;
  } cases[] = {
      {"a.b.c", {"a"}},
      {"obj:call()", {"obj", "call"}},
      {"View.OnClickListener", {"View"}},
      {"x = a..b", {"x", "a", "b"}},
      {"f(...) g = 1.5 .. h", {"f", "g", "h"}},
      {"s = 'Button' .. \"Text\\\"View\"", {"s"}},
      {"-- Button\nx = [[ Toast ]] --[==[ Snack\n]] ]==] y", {"x", "y"}},
      {"local function f(a) return nil end", {"f", "a"}},
      {"t[ [=[a]]b]=] ] = 0x1F.p+3 z", {"t", "z"}},
      {"名字 = 1", {"名字"}},
      {"s = 'unterminated\nNext", {"s", "Next"}},
  };
  for (const Case& c : cases) EXPECT_EQ(short_names(c.text), c.names) << c.text;
}

TEST(EditorLexer, KindsAndLines) {
  Lexer lx("a.b\n--c\n'd' ..");
  EXPECT_EQ(lx.advance(), TokenKind::kName);
  EXPECT_EQ(lx.advance(), TokenKind::kDot);
  EXPECT_EQ(lx.advance(), TokenKind::kName);
  EXPECT_EQ(lx.advance(), TokenKind::kString);
  EXPECT_EQ(lx.text(), "'d'");
  EXPECT_EQ(lx.line(), 3);
  EXPECT_EQ(lx.advance(), TokenKind::kOperator);
  EXPECT_EQ(lx.advance(), std::nullopt);
}

// The expected end counts characters, not bytes: the two Chinese characters and the newline before
// the second row's header are 7 bytes but 3 characters, so end is 3 + 22 = 25. Rows with an empty
// list have no match, through a ':' in the name or a '(' that is never closed.
TEST(EditorOutline, HeadersAndCharacterOffsets) {
  struct Case {
    const char* text;
    std::vector<Header> headers;
  } cases[] = {
      {"local function f(a, b)", {{"local function f(a, b)", 22}}},
      {"中文\nlocal function f(a, b)", {{"local function f(a, b)", 25}}},
      {"   function g()\nend", {{"function g()", 15}}},
      {"x.y = function(a) end", {{"x.y = function(a)", 17}}},
      {"call(function(a) end)", {{"function(a)", 16}}},
      {"myfunction(x)", {{"myfunction(x)", 13}}},
      {"function a:b() end", {}},
      {"function f(a,\n  b) function g(h(i), j) end end",
       {{"function f(a,\n  b)", 18}, {"function g(h(i), j)", 38}}},
      {"function f(", {}},
      {"function outer()\n  local function inner(x) end\nend",
       {{"function outer()", 16}, {"local function inner(x)", 42}}},
      {"functionX = function(a)", {{"functionX = function(a)", 23}}},
      {"f = function (a) function(b)", {{"f = function (a)", 16}, {"function(b)", 28}}},
  };
  for (const Case& c : cases) {
    std::vector<Header> got = structure_list(c.text);
    // Must stop the test on a mismatch, because the loop below uses got's size to index both
    // lists.
    ASSERT_EQ(got.size(), c.headers.size()) << c.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.headers[i].text) << c.text;
      EXPECT_EQ(got[i].end, c.headers[i].end) << c.text;
    }
  }
}

// Only "a.b" and "h2" fit the form; the others fail on '*', single quotes, a parenthesis, a second
// space or '_'.
TEST(EditorImports, QuotedImportsOnly) {
  EXPECT_EQ(quoted_imports("import \"a.b\" import \"android.widget.*\" import 'c' import(\"d\")"
                           " import  \"e\" import \"f_g\" import \"h2\""),
            (Names{"a.b", "h2"}));
  EXPECT_EQ(module_templates("/sdcard/p/main.lua"), (Names{"/sdcard/p/?.lua", "/sdcard/p/?.aly"}));
}

TEST(EditorCompletion, ShortClassNames) {
  auto names = completion_names({"android.widget.Button", "android.view.View$OnClickListener",
                                 "a.b_c", "a.b$", "Plain"});
  // 17 callback names plus 5 classes; "a.b$" keeps its place as an empty entry, so "Plain" stays
  // at 21.
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names[0], "onCreate");
  EXPECT_EQ(names[16], "onItemLongClick");
  EXPECT_EQ(names[17], "Button");
  EXPECT_EQ(names[18], "OnClickListener");
  EXPECT_EQ(names[19], "c");
  EXPECT_EQ(names[20], std::nullopt);
  EXPECT_EQ(names[21], "Plain");
}

}  // namespace
}  // namespace korvane::editor

#include "engines/editor/text_position.hpp"

namespace korvane::editor {
namespace {

// 中 takes three bytes and one UTF-16 unit, 😀 four bytes and two units, so y at byte 11 is
// character 1 + 1 + 2 = 4.
TEST(EditorTextIndex, BytesCharactersAndUtf16Positions) {
  std::string text = "ab\n中x😀y\n\nlast";
  TextIndex idx(text);
  struct Case {
    size_t byte;
    Position pos;
  } cases[] = {{0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {6, {1, 1}}, {7, {1, 2}},
               {11, {1, 4}}, {13, {2, 0}}, {14, {3, 0}}, {18, {3, 4}}};
  for (const Case& c : cases) {
    Position p = idx.position_of(c.byte);
    EXPECT_EQ(p.line, c.pos.line) << c.byte;
    EXPECT_EQ(p.character, c.pos.character) << c.byte;
    EXPECT_EQ(idx.byte_of(c.pos), c.byte) << c.byte;
  }
  EXPECT_EQ(idx.byte_of({0, 99}), 2u) << "past the line's end";
  EXPECT_EQ(idx.byte_of({99, 0}), text.size());
  // A newline counts as one character here: a, b, the newline, 中 and x end at byte 7.
  EXPECT_EQ(idx.advance_chars(0, 5), 7u);
  EXPECT_EQ(idx.advance_chars(3, 3), 11u);
}

}  // namespace
}  // namespace korvane::editor
