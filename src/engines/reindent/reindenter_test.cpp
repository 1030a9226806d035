#include "engines/reindent/reindenter.hpp"

#include <gtest/gtest.h>

#include <string>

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

TEST(Reindent, replaces_previous_output_content) {
  std::string out = "stale";
  ASSERT_TRUE(reindent("a\n", &out).ok());
  EXPECT_EQ(out, "a\n");
}

}  // namespace
}  // namespace korvane::reindent
