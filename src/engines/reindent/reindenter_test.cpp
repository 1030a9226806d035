#include "engines/reindent/reindenter.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

namespace korvane::reindent {
namespace {

struct WeightCase {
  const char* line;
  int64_t weight;
};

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
    ASSERT_TRUE(reindent(out, &again).ok()) << c.name;
    EXPECT_EQ(again, out) << c.name << ": not idempotent";
  }
}

// The rules written the slow, obvious way: the oracle for the fast reader.
std::string reference_reindent(const std::string& text) {
  auto strip_quoted = [](const std::string& s, char q) {
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
      size_t open = s.find(q, i);
      size_t close = open == std::string::npos ? open : s.find(q, open + 1);
      if (close == std::string::npos) break;
      out += s.substr(i, open - i);
      i = close + 1;
    }
    return out + s.substr(i);
  };
  auto weight = [&](const std::string& line) {
    std::string s = strip_quoted(strip_quoted(line, '"'), '\'');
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
  std::string out, line;
  int64_t depth = 0;
  auto flush = [&] {
    if (line.empty()) return;
    size_t b = line.find_first_not_of(" \t");
    std::string body = b == std::string::npos ? "" : line.substr(b, line.find_last_not_of(" \t") - b + 1);
    out += std::string(depth > 0 ? static_cast<size_t>(depth) : 0, ' ') + body;
    depth += weight(body);
    line.clear();
  };
  for (char c : text) {
    if (c == '\n' || c == '\r') {
      flush();
      out += c;
    } else {
      line += c;
    }
  }
  flush();
  return out;
}

TEST(Reindent, matches_the_plain_rules_on_random_text) {
  const std::vector<std::string> pieces = {
      "do", "end", "then", "function", "repeat", "until", "elseif", "else", "{", "}", "\"",
      "'", "\\", " ", " ", "\t", "\n", "\r", "\r\n", "x", "_", "my_end", "\xc3\xa9", "a1",
      "endx", "9", ".", "(", "                                ", "abcdefghijklmnopqrstuvwxyz",
      "--", "[[", "\n\n", "f\"x\"end", "end\"\"do"};
  std::mt19937 rng(20240601);
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    size_t target = rng() % 700;
    while (text.size() < target) text += pieces[rng() % pieces.size()];
    std::string out;
    ASSERT_TRUE(reindent(text, &out).ok());
    ASSERT_EQ(out, reference_reindent(text)) << "input: " << ::testing::PrintToString(text);
  }
}

TEST(Reindent, replaces_previous_output_content) {
  std::string out = "stale";
  ASSERT_TRUE(reindent("a\n", &out).ok());
  EXPECT_EQ(out, "a\n");
}

}  // namespace
}  // namespace korvane::reindent
