/*
 * Checks the re-indenter on three levels: hand-written weights of single lines, hand-written whole
 * texts, and random texts compared with a slow second implementation. That second implementation,
 * reference_reindent, asks inside_string where strings span line breaks, then rebuilds the text
 * line by line from a running depth. The random comparison repeats for the block reader variants.
 * The remaining tests drive Reindenter directly through small sinks, feeding text and then calling
 * finish, to cover cut input, narrow output windows and write failures.
 */
#include "engines/reindent/reindenter.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace korvane::reindent {
namespace {

// The weight is counted in columns: openers minus closers, times 4. For "}, {}}" that is one
// opener against three closers, so -2 * 4 = -8.
struct WeightCase {
  const char* line;
  int64_t weight;
};

// The words if, for and while weigh nothing themselves; their then or do carries the weight. So
// "elseif b then" comes to -1 + 1 = 0, and the branch leaves the depth as it was.
TEST(LineWeight, counts_whole_words_and_braces_after_removing_quotes) {
  const WeightCase cases[] = {
      {"function f()", 4},
      {"if a then b() end", 0},
      {"for i = 1, 3 do", 4},
      {"while x do end", 0},
      {"repeat", 4},
      {"until done", -4},
      {"elseif b then", 0},
      {"else", 0},
      {"end)", -4},
      {"t = {{", 8},
      {"}, {}}", -8},
      {"s = \"end\"", 0},
      {"s = 'do'", 0},
      {"local my_end = 1", -4},
      {"end_x = 1", -4},
      {"x.end", -4},
      {"endx = undo + do1 + _do_", 4},  // only the last one is a whole word
      {"\xc3\xa9" "end", -4},             // non-ASCII bytes separate words
      {"-- end", -4},                    // comments are not removed
      {"s = [[do]]", 4},                 // nor long brackets
      {"s = \"do", 4},                   // a quote without partner removes nothing
      {"s = \"a\\\"do\"", 4},            // backslashes do not escape: "a\" is the stretch
      {"'\"' do '\"'", 0},               // double quotes go first: "' do '" is removed
      {"a = \"x\" .. 'end' .. \"y\"", 0},
      {"FUNCTION End", 0},               // keywords are case-sensitive
      {"", 0},
  };
  for (const WeightCase& c : cases) EXPECT_EQ(line_weight(c.line), c.weight) << c.line;
}

struct IndentCase {
  const char* name;
  std::string in;
  std::string out;
};

// A line is written at the depth reached before it, and its own weight counts from the next line
// on. That is why a closing end stays level with the body it closes. Depth may fall below zero and
// must be earned back: after two end lines it is -8, two do lines bring it to 0, and the third do
// is the first to indent what follows.
TEST(Reindent, produces_exact_text) {
  const IndentCase cases[] = {
      {"function body", "function f()\nreturn 1\nend\nx", "function f()\n    return 1\n    end\nx"},
      {"one-line block keeps depth", "if a then b() end\nx", "if a then b() end\nx"},
      {"quoted keyword", "s = \"end\"\nx\nt = 'do'\ny", "s = \"end\"\nx\nt = 'do'\ny"},
      {"my_end lowers the depth", "local my_end\ndo\nx\n", "local my_end\ndo\nx\n"},
      {"negative depth", "end\nend\nx\ndo\ndo\ny\ndo\nz",
       "end\nend\nx\ndo\ndo\ny\ndo\n    z"},
      {"CR LF endings", "do\r\nx\r\nend\r\n", "do\r\n    x\r\n    end\r\n"},
      {"CR endings", "do\rx\rend", "do\r    x\r    end"},
      {"mixed endings", "do\n\rx\r\n\ny", "do\n\r    x\r\n\n    y"},
      {"empty and blank lines", "do\n\n \t \nx\nend\n  \n\n", "do\n\n    \n    x\n    end\n\n\n"},
      {"surrounding blanks", "  \tlocal a = 1 \t\n\tb\t=\t2", "local a = 1\nb\t=\t2"},
      {"braces", "t = {\na = {1, 2},\n}\nx", "t = {\n    a = {1, 2},\n    }\nx"},
      {"elseif and else", "if a then\nx\nelseif b then\ny\nelse\nz\nend\nw",
       "if a then\n    x\n    elseif b then\n    y\n    else\n    z\n    end\nw"},
      {"repeat until", "repeat\nx\nuntil y\nz", "repeat\n    x\n    until y\nz"},
      {"nested", "function f()\nfor i=1,2 do\ng()\nend\nend\n",
       "function f()\n    for i=1,2 do\n        g()\n        end\n    end\n"},
      {"leading line endings", "\n\r\ndo\nx", "\n\r\ndo\n    x"},
      {"empty text", "", ""},
  };
  for (const IndentCase& c : cases) {
    std::string out, again;
    ASSERT_TRUE(reindent(c.in, &out).ok()) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
    // Feeding the result back must change nothing, since old leading blanks are dropped and the
    // depth is worked out afresh from the same words.
    ASSERT_TRUE(reindent(out, &again).ok()) << c.name;
    EXPECT_EQ(again, out) << c.name << ": not idempotent";
  }
}

// Where the script's lexer reads a string: in[i] tells whether the byte before position i left
// it inside one, for every i up to text.size(). Only line starts and line endings are asked.
std::vector<bool> inside_string(const std::string& t) {
  // A small state machine over the bytes. Both comment states count as outside a string, so lines
  // within a long comment are indented like code.
  enum { kCode, kShort, kLong, kLineComment, kLongComment } st = kCode;
  auto line_end = [](char c) { return c == '\n' || c == '\r'; };
  auto long_open = [&](size_t i) -> int {  // the level of a long bracket opening at i, or -1
    if (i >= t.size() || t[i] != '[') return -1;
    size_t j = i + 1;
    while (j < t.size() && t[j] == '=') ++j;
    // The level is the number of equals signs: for "[==[" at i = 0, j stops at 3 and the result is
    // 3 - 0 - 1 = 2. A bracket without its second half, such as "[=x", gives -1.
    return j < t.size() && t[j] == '[' ? static_cast<int>(j - i - 1) : -1;
  };
  std::vector<bool> in(t.size() + 1, false);
  char quote = 0;
  size_t level = 0, i = 0;
  if (!t.empty() && t[0] == '#') st = kLineComment;
  while (i < t.size()) {
    char c = t[i];
    // Recorded before the byte is consumed, so a line ending that cuts off an unfinished string is
    // still marked as inside. Openers and closers are jumped over in one step, leaving their later
    // bytes false; none of those is a line start or a line ending.
    in[i] = st == kShort || st == kLong;
    if (st == kCode) {
      int lv = long_open(i);
      if (c == '"' || c == '\'') {
        st = kShort, quote = c, ++i;
      } else if (lv >= 0) {
        st = kLong, level = static_cast<size_t>(lv), i += level + 2;
      } else if (t.compare(i, 2, "--") == 0) {
        lv = long_open(i + 2);
        st = lv >= 0 ? kLongComment : kLineComment;
        level = lv >= 0 ? static_cast<size_t>(lv) : 0;
        // A long comment opener is two dashes, two brackets and the equals signs: "--[==[" has
        // level 2 and takes 6 bytes.
        i += lv >= 0 ? level + 4 : 2;
      } else {
        ++i;
      }
    } else if (st == kShort) {
      ++i;
      if (c == quote || line_end(c)) st = kCode;  // closed, or unfinished at the line's end
      // A backslash as the very last byte has nothing to escape; stopping here avoids reading past
      // the text, and the state stays inside the string.
      if (c != '\\' || i == t.size()) continue;
      char d = t[i];
      // Consuming the escaped byte here keeps an escaped quote from closing the string and an
      // escaped line ending from cutting it off.
      in[i++] = true;
      // CR LF or LF CR after a backslash is one line break, so both bytes are skipped. Two equal
      // bytes are two breaks, and the second one ends the string.
      if (line_end(d) && i < t.size() && line_end(t[i]) && t[i] != d) in[i++] = true;
      // The \z escape swallows all following whitespace, line endings included. The test for a
      // zero byte is needed because strchr also finds the terminator of its own list.
      if (d == 'z')
        while (i < t.size() && std::strchr(" \t\n\r\f\v", t[i]) != nullptr && t[i] != '\0')
          in[i++] = true;
    } else if (st == kLineComment) {
      // The line ending is left unconsumed; the next turn handles it as code.
      if (line_end(c)) st = kCode;
      else ++i;
    } else if (c == ']' && t.compare(i + 1, level + 1, std::string(level, '=') + "]") == 0) {
      st = kCode, i += level + 2;
    } else {
      ++i;
    }
  }
  in[t.size()] = st == kShort || st == kLong;
  return in;
}

// The rules written the slow, obvious way: the oracle for the fast reader. Without
// follow_strings, lines inside strings are re-indented like the others (the bare rules).
// *strings_met tells whether some line began or ended inside a string.
std::string reference_reindent(const std::string& text, bool follow_strings = true,
                               bool* strings_met = nullptr) {
  auto strip_quoted = [](const std::string& s, char q) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      size_t open = s.find(q, i);
      size_t close = open == std::string::npos ? open : s.find(q, open + 1);
      // A quote without a partner ends the search, and the rest of the line is kept as it stands,
      // keywords included.
      if (close == std::string::npos) break;
      out += s.substr(i, open - i);
      i = close + 1;
    }
    return out + s.substr(i);
  };
  auto weight = [&](const std::string& line) {
    std::string s = strip_quoted(strip_quoted(line, '"'), '\'');
    // An underscore is not alphanumeric, so "my_end" splits into "my" and "end" and lowers the
    // depth. The cast is needed because isalnum is undefined for negative char values.
    auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    int64_t w = 0;
    for (size_t i = 0; i < s.size();) {
      if (s[i] == '{') ++w;
      if (s[i] == '}') --w;
      if (!alnum(s[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < s.size() && alnum(s[j])) ++j;
      std::string word = s.substr(i, j - i);
      if (word == "function" || word == "then" || word == "do" || word == "repeat") ++w;
      if (word == "elseif" || word == "end" || word == "until") --w;
      i = j;
    }
    return 4 * w;
  };
  std::vector<bool> in = inside_string(text);
  if (strings_met) *strings_met = false;
  std::string out, line;
  // Kept signed and never clamped; negative depth is treated as zero just when blanks are written.
  int64_t depth = 0;
  size_t line_start = 0;
  auto flush = [&](size_t line_end) {
    // Empty lines get no indentation. This also covers the gap between CR and LF, which count as
    // two separate line endings.
    if (line.empty()) return;
    bool begins_inside = in[line_start], ends_inside = in[line_end];
    if (strings_met) *strings_met = *strings_met || begins_inside || ends_inside;
    size_t b = line.find_first_not_of(" \t");
    size_t e = line.find_last_not_of(" \t");
    std::string body = b == std::string::npos ? "" : line.substr(b, e - b + 1);
    // Leading and trailing blanks are part of the string's value here, so the line is copied
    // whole.
    if (follow_strings && begins_inside) {
      out += line;
    } else {
      out += std::string(depth > 0 ? static_cast<size_t>(depth) : 0, ' ');
      // When a string is still open at the line's end, trailing blanks belong to it and stay. The
      // npos check keeps substr from throwing on a blank line.
      out += follow_strings && ends_inside && b != std::string::npos ? line.substr(b) : body;
    }
    // Added after writing, and also for lines copied from inside a string: a "do" within a long
    // string still moves the lines after it 4 columns right.
    depth += weight(body);
    line.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\n' || c == '\r') {
      flush(i);
      out += c;
      line_start = i + 1;
    } else {
      line += c;
    }
  }
  // The last line may have no line ending, so it has to be flushed here.
  flush(text.size());
  return out;
}

// Runs body once for every variant of the block reader this processor has.
template <typename F>
void for_each_variant(F&& body) {
  // A failed ASSERT inside body returns from body alone, so the remaining variants still run and
  // the final selection of 0 is still reached.
  for (int v = variants_for_tests(); v >= 1; --v) {
    select_variant_for_tests(v);
    SCOPED_TRACE("reader variant " + std::to_string(v));
    body();
  }
  select_variant_for_tests(0);
}

TEST(Reindent, matches_the_plain_rules_on_random_text) {
  for_each_variant([] {
    // Some pieces aim at words that join once quotes are removed: f"x"end becomes "fend" and
    // end""do becomes "enddo", neither of which is a keyword. Others split or combine escapes,
    // brackets and line endings, and the long ones make runs without any keyword.
    const std::vector<std::string> pieces = {
        "do", "end", "then", "function", "repeat", "until", "elseif", "else", "{", "}", "\"",
        "'", "\\", " ", " ", "\t", "\n", "\r", "\r\n", "x", "_", "my_end", "\xc3\xa9", "a1",
        "endx", "9", ".", "(", "                                ", "abcdefghijklmnopqrstuvwxyz",
        "--", "[[", "\n\n", "f\"x\"end", "end\"\"do", "[==[", "]==]", "]]", "]", "[=", "\\z",
        "\\\n", "\\\r\n", "--[[", "\f", "=", "#"};
    // Created inside the body with a fixed seed, so the variants all see the same texts and a
    // failure can be repeated.
    std::mt19937 rng(20240601);
    for (int round = 0; round < 4000; ++round) {
      std::string text;
      size_t target = rng() % 700;
      while (text.size() < target) text += pieces[rng() % pieces.size()];
      std::string out;
      ASSERT_TRUE(reindent(text, &out).ok());
      bool strings_met = false;
      std::string expected = reference_reindent(text, true, &strings_met);
      ASSERT_EQ(out, expected) << "input: " << ::testing::PrintToString(text);
      // Where no line begins or ends inside a string, the bare rules give the same text.
      if (!strings_met) {
        ASSERT_EQ(out, reference_reindent(text, false)) << ::testing::PrintToString(text);
      }
    }
  });
}

TEST(Reindent, copies_the_lines_inside_strings_unchanged) {
  const IndentCase cases[] = {
      {"long string", "do\nx = [[\n  a  \n\tdo\n]]\n  y\n",
       "do\n    x = [[\n  a  \n\tdo\n]]\n        y\n"},  // the string's lines still weigh
      {"long string with level", "do\ns = [==[ ]] ]=]\n  b ]==] .. [=[\n c]=]\nz",
       "do\n    s = [==[ ]] ]=]\n  b ]==] .. [=[\n c]=]\n    z"},
      {"blanks ending the opening line", "do\ns = [[ \t\n  \n]]", "do\n    s = [[ \t\n  \n]]"},
      {"backslash newline", "do\ns = \"a\\\n   b\"\n  x", "do\n    s = \"a\\\n   b\"\n    x"},
      {"backslash CR LF", "do\ns = 'a\\\r\n  b'\r\n x", "do\n    s = 'a\\\r\n  b'\r\n    x"},
      {"\\z over lines", "do\ns = \"a\\z  \n\n   b\"\n x", "do\n    s = \"a\\z  \n\n   b\"\n    x"},
      {"escaped quote and backslash", "s = \"\\\" [[\"\n x\nt = '\\\\'\n y",
       "s = \"\\\" [[\"\nx\nt = '\\\\'\ny"},
      {"long comment is code", "do\n--[[\n  x\n]]\n", "do\n    --[[\n    x\n    ]]\n"},
      {"line comment hides brackets", "-- [[\n  x\n", "-- [[\nx\n"},
      {"first line skipped", "#!/bin/lua [[\n  x\n", "#!/bin/lua [[\nx\n"},
      {"unfinished string ends at the line", "s = \"abc  \n  x", "s = \"abc  \nx"},
  };
  for (const IndentCase& c : cases) {
    std::string out;
    ASSERT_TRUE(reindent(c.in, &out).ok()) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
    // Holds the oracle to the same hand-written results, so an error in reference_reindent shows
    // up here and not just as a puzzling mismatch on random text.
    EXPECT_EQ(out, reference_reindent(c.in)) << c.name << ": reference";
  }
}

// A sink that takes at most `window` bytes at a time, to show the writes in pieces.
class SmallWindowSink : public Sink {
 public:
  explicit SmallWindowSink(size_t window) : window_(window) {}
  // Bytes up to used_end are saved before the buffer is refilled, because assign overwrites them
  // and may move the memory. A null used_end means there is nothing to save. A need above the
  // window wins: window 1 with need 8 lends 8 bytes.
  Status next(char* used_end, size_t need, char** begin, char** end) override {
    if (used_end != nullptr) out.append(buf_.data(), static_cast<size_t>(used_end - buf_.data()));
    buf_.assign(need > window_ ? need : window_, '\0');
    *begin = buf_.data();
    *end = buf_.data() + buf_.size();
    return Status::Ok();
  }
  // Collects what was written to the last window, which no further call to next would pick up.
  Status finish(char* used_end) override {
    if (used_end != nullptr) out.append(buf_.data(), static_cast<size_t>(used_end - buf_.data()));
    return Status::Ok();
  }
  std::string out;

 private:
  size_t window_;
  // The memory lent out by next; its pointers hold until the following call.
  std::string buf_;
};

TEST(Reindent, gives_the_same_text_when_fed_in_pieces) {
  const std::vector<std::string> pieces = {"do", "end", "{", "\"", "'", "\\", " ", "\n", "\r",
                                           "x", "[[", "]]", "\\z", "--", "[=["};
  std::mt19937 rng(7);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    size_t target = rng() % 2000;
    while (text.size() < target) text += pieces[rng() % pieces.size()];
    std::string whole;
    ASSERT_TRUE(reindent(text, &whole).ok());
    // Windows run from 1 to 200 bytes, so output is split at many different places.
    SmallWindowSink sink(1 + rng() % 200);
    Reindenter r(&sink);
    for (size_t i = 0; i < text.size();) {
      // Pieces are 0 to 89 bytes long, so empty feeds occur, and cuts can fall inside a keyword,
      // an escape, a long bracket or a CR LF pair. The last piece may ask for more than is left;
      // substr shortens it and i then passes the end.
      size_t n = rng() % 90;
      ASSERT_TRUE(r.feed(std::string_view(text).substr(i, n)).ok());
      i += n;
    }
    ASSERT_TRUE(r.finish().ok());
    ASSERT_EQ(sink.out, whole) << ::testing::PrintToString(text);
  }
}

TEST(Reindent, writes_deep_indentation_in_bounded_pieces) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += "do\n";
  SmallWindowSink sink(4096);
  Reindenter r(&sink);
  ASSERT_TRUE(r.feed(text).ok());
  ASSERT_TRUE(r.finish().ok());
  // Line k, counted from 0, gets 4 * k blanks, so the total is the 9000 input bytes plus 4 * (0 +
  // 1 + ... + 2999) = 17994000 blanks.
  EXPECT_EQ(sink.out.size(), text.size() + size_t{4} * 2999 * 3000 / 2);
  // The last line alone has 11996 blanks, far more than the 4096-byte window; the 3 accounts for
  // "do" and its line ending.
  EXPECT_EQ(sink.out.substr(sink.out.size() - 4 * 2999 - 3), std::string(4 * 2999, ' ') + "do\n");
}

// A sink whose every write fails, like a full disk.
class FailingSink : public Sink {
 public:
  // Leaves begin and end unset, so a caller has to look at the status before using them.
  Status next(char*, size_t, char**, char**) override { return Status::IoError("disk full"); }
  Status finish(char*) override { return Status::IoError("disk full"); }
};

TEST(Reindent, stops_at_the_first_failure_of_the_sink) {
  FailingSink sink;
  Reindenter r(&sink);
  // The error must surface from feed itself, not wait for finish, and later calls must keep
  // reporting it.
  EXPECT_EQ(r.feed("do\nx\n").message(), "disk full");
  EXPECT_EQ(r.feed("y\n").message(), "disk full");
  EXPECT_EQ(r.finish().message(), "disk full");
}

TEST(Reindent, replaces_previous_output_content) {
  // Longer than the expected result, so both appending to the old content and overwriting just its
  // start would be noticed.
  std::string out = "stale";
  ASSERT_TRUE(reindent("a\n", &out).ok());
  EXPECT_EQ(out, "a\n");
}

}  // namespace
}  // namespace korvane::reindent
