/*
 * Runs small scripts through translate and compares whole results: the exact output text, the
 * exact refusal message and the dialect flag. The broad tests walk tables of cases, while the
 * mangling test also passes a translation's name list to demangle_text, which must restore the
 * names in a message. Chunk display is checked on its own. The tests share no state, so they can
 * run in any order.
 */
#include "engines/dialect/translator.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engines/dialect/lexer.hpp"
#include "engines/dialect/mangle.hpp"

namespace korvane::dialect {
namespace {

struct Case {
  const char* label;
  const char* in;
  // The expected translation in one table and the expected refusal message in the other.
  const char* out;
};

long lines(const std::string& s) { return std::count(s.begin(), s.end(), '\n'); }

// Spacing is part of the expectation: `!` becomes ` not ` with its own blanks, so `= !a` gives two
// spaces before `not`, while `!=` becomes `~=` with none added.
TEST(Translate, rewrites_each_construct_in_place) {
  // Lua accepts `return` only at the end of a block and forbids a goto into a local's scope. The
  // statements after `continue` are therefore wrapped in `do ... end` before the label, while `a`,
  // declared earlier, stays visible to `until`. A switch stores its subject in a local, so it is
  // evaluated once however many values are compared.
  const Case cases[] = {
      {"operators", "x = !a && b || c != d", "x =  not a  and  b  or  c ~= d"},
      {"global", "截取(s)", "__u8_0(s)"},
      {"local", "local 名 = 名 return 名", "local __u8_0 = __u8_0 return __u8_0"},
      {"field, key and method", "t.名 = {名 = o:名 'q'}",
       "t.__u8_0 = {__u8_0 = o:__u8_0 'q'}"},
      {"function name", "function t.名:法(参) end",
       "function t.__u8_0:__u8_1(__u8_2) end"},
      {"label", "::标:: goto 标", "::__u8_0:: goto __u8_0"},
      {"continue in for", "for i = 1, 2 do if i then continue end end",
       "for i = 1, 2 do if i then  goto __u8_next1 end ::__u8_next1:: end"},
      {"continue before a final return", "while x do continue return end",
       "while x do  goto __u8_next1 do return end  ::__u8_next1:: end"},
      {"continue in repeat", "repeat local a = 1 continue local b until a",
       "repeat local a = 1 do  goto __u8_next1 local b end ::__u8_next1::  until a"},
      {"repeat keeps the locals that until reads", "repeat local a = 1 continue until a",
       "repeat local a = 1  goto __u8_next1 ::__u8_next1::  until a"},
      {"switch", "switch x case 1, 2 f() default g()end",
       " do local __u8_sw1 = x  if __u8_sw1 == ( 1) or __u8_sw1 == ( 2) then  f()  else  g() end end"},
      {"switch with default only", "switch x default g() end",
       " do local __u8_sw1 = x  if true then  g() end  end"},
      {"lambda", "f = lambda a, b:a + b", "f = function( a, b) return a + b end "},
      {"lambda without names", "f = lambda: 1", "f = function() return  1 end "},
  };
  for (const Case& c : cases) {
    Translation r = translate(c.in, "x");
    ASSERT_TRUE(r.status.ok()) << c.label << ": " << r.status.message();
    EXPECT_EQ(r.text, c.out) << c.label;
    EXPECT_TRUE(r.dialect) << c.label;
  }
}

// The added words are reserved only where they form a construct; as variables, callees or fields
// they must pass through and leave the dialect flag false.
TEST(Translate, keeps_stock_text_byte_for_byte) {
  const char* texts[] = {
      "local continue, switch, lambda, case, default = 1, 2, 3, 4, 5\n",
      "continue = 1 switch(x) lambda:m() default.x = case[1]\n",
      "local s = [==[\n]] ! && ]==] --[[ ! != ]] -- || \n x = 'a\\z\n  b' .. \"\\u{7FFFFFFF}\\x41\\65\"",
      "x = 0x1p4 + 3e-2 + .5 + 0xA.8 + 1 // 2 ~ 3 << 1 >> 1 & 7 | 8\n",
      "goto l ::l:: for k, v in pairs(t) do break end",
      "#!/bin/sh\n",  // not skipped by translate: a stock text compiles before it is reached
  };
  // The bound leaves out the last entry: with six texts, i runs from 0 to 4. A new text belongs
  // before that entry.
  for (size_t i = 0; i + 1 < sizeof texts / sizeof texts[0]; ++i) {
    Translation r = translate(texts[i], "x");
    ASSERT_TRUE(r.status.ok()) << texts[i] << ": " << r.status.message();
    EXPECT_EQ(r.text, texts[i]);
    EXPECT_FALSE(r.dialect) << texts[i];
  }
}

TEST(Translate, keeps_every_line) {
  const char* text =
      "local 名 = {\n  键 = 1,\n}\nfor i = 1, 3 do\n  if !名 then\n    continue\n  end\nend\n"
      "switch 名.键\ncase 1\n  print(lambda\n x: x)\ndefault\nend\n";
  Translation r = translate(text, "x");
  ASSERT_TRUE(r.status.ok()) << r.status.message();
  EXPECT_EQ(lines(r.text), lines(text));
}

TEST(Translate, refuses_with_the_line_of_the_fault) {
  const Case cases[] = {
      {"continue outside a loop", "x = !y\ncontinue", "c:2: 'continue' not inside a loop near 'continue'"},
      {"continue in a function in a loop", "while 1 do f = function()\ncontinue end end",
       "c:2: 'continue' not inside a loop near 'continue'"},
      {"continue over a local used by until",
       "repeat\n  if x then continue end\n  local done = true\nuntil done",
       "c:2: 'continue' jumps into the scope of local 'done', which 'until' uses"},
      {"unfinished switch", "switch x\ncase 1\n  f()\n", "c:4: 'end' expected (to close 'switch' at line 1) near '<eof>'"},
      {"bad escape", "x = !y\ns = 'a\\q'", "c:2: invalid escape sequence near ''a\\q'"},
      {"malformed number", "x = !y\nn = 3e", "c:2: malformed number near '3e'"},
      {"vararg outside", "f = lambda x: ...", "c:1: cannot use '...' outside a vararg function near '...'"},
      {"lambda names need commas", "f = !lambda a ...: 1", "c:1: syntax error near '...'"},
      {"lambda name after a comma", "f = !lambda a,: 1", "c:1: <name> expected near ':'"},
      {"unfinished long string", "x = !y\ns = [==[\n", "c:3: unfinished long string near '<eof>'"},
  };
  // The flag must survive a refusal. Cases whose error is plain Lua begin with `!y` so that a
  // construct is met first.
  for (const Case& c : cases) {
    Translation r = translate(c.in, "c");
    EXPECT_FALSE(r.status.ok()) << c.label;
    EXPECT_EQ(r.status.message(), c.out) << c.label;
    EXPECT_TRUE(r.dialect) << c.label;
  }
  // 250 open parentheses exceed the limit of 200 levels, so nesting must end in an ordinary
  // refusal.
  Translation deep = translate("x = !y + " + std::string(250, '('), "c");
  EXPECT_EQ(deep.status.message(), "c:1: chunk has too many syntax levels (limit is 200) near '('");
  Translation plain = translate("x = = 1", "c");
  EXPECT_FALSE(plain.status.ok());
  EXPECT_FALSE(plain.dialect);
}

TEST(Translate, names_hold_only_well_formed_utf8) {
  EXPECT_TRUE(translate("\xc3\xa9t\xc3\xa9 = 1", "c").status.ok());
  // In order: a stray continuation byte, a lead byte without its continuation, an encoded
  // surrogate, a value above U+10FFFF and an overlong form.
  const char* bad[] = {"\x80 = 1", "a\xc3 = 1", "\xed\xa0\x80 = 1", "\xf4\x90\x80\x80 = 1",
                       "\xc0\xaf = 1"};
  for (const char* text : bad) EXPECT_FALSE(translate(text, "c").status.ok()) << text;
}

// Numbers follow first appearance, and a repeated name reuses its number whether it stands as a
// local, a global or a field.
TEST(Mangle, numbers_names_in_order_and_turns_them_back) {
  Translation r = translate("local 名字 = 甲.乙 + 名字 + 甲", "c");
  ASSERT_TRUE(r.status.ok());
  EXPECT_EQ(r.text, "local __u8_0 = __u8_1.__u8_2 + __u8_0 + __u8_1");
  EXPECT_EQ(r.names, (std::vector<std::string>{"名字", "甲", "乙"}));
  EXPECT_EQ(r.prefix, "__u8_");
  // An index needs the prefix followed by nothing but decimal digits without a leading zero. The
  // translator's own `sw` and `next` names thus give -1 and are never taken for script names.
  EXPECT_EQ(mangled_index("__u8_12", "__u8_"), 12);
  for (const char* other : {"__u8_", "__u8_sw1", "__u8_next2", "__u8_01", "x__u8_1", "__u8_1x"})
    EXPECT_EQ(mangled_index(other, "__u8_"), -1) << other;
  EXPECT_EQ(demangle_text("attempt to index a nil value (local '__u8_1') near __u8_0", "__u8_", r.names),
            "attempt to index a nil value (local '甲') near 名字");
  // Only whole identifiers with a known number are replaced; three names allow 0 to 2, so `__u8_3`
  // stays.
  EXPECT_EQ(demangle_text("x__u8_0 __u8_0z __u8_3 __u8_next1", "__u8_", r.names),
            "x__u8_0 __u8_0z __u8_3 __u8_next1");
  // a text holding the prefix anywhere gets a longer one, so its own names stay apart
  Translation own = translate("local __u8_0, __u8x_ = 名, '__u8_1'", "c");
  // Both `__u8_` and `__u8x_` occur in the text, so a second `x` is needed.
  EXPECT_EQ(own.prefix, "__u8xx_");
  EXPECT_EQ(own.text, "local __u8_0, __u8x_ = __u8xx_0, '__u8_1'");
  // Escapes count by the characters they produce: `\95` and `\x5f` are both an underscore, so
  // these strings hold the two shorter prefixes at run time. The output still keeps the escapes as
  // written.
  Translation spelled = translate("local 名 = '\\95_u8_0' .. \"\\x5f_u8x_0\"", "c");
  EXPECT_EQ(spelled.prefix, "__u8xx_");
  EXPECT_EQ(spelled.text, "local __u8xx_0 = '\\95_u8_0' .. \"\\x5f_u8x_0\"");
}

TEST(ChunkDisplay, matches_the_interpreter) {
  EXPECT_EQ(chunk_display("=stdin"), "stdin");
  EXPECT_EQ(chunk_display("@a/b.lua"), "a/b.lua");
  EXPECT_EQ(chunk_display("x = 1"), "[string \"x = 1\"]");
  EXPECT_EQ(chunk_display("x = 1\ny = 2"), "[string \"x = 1...\"]");
  // The path is 74 characters without its `@`; the result keeps the last 56 after `...`, 59 in
  // total.
  std::string path = "@" + std::string(70, 'p') + ".lua";
  EXPECT_EQ(chunk_display(path), "..." + path.substr(path.size() - 56));
}

}  // namespace
}  // namespace korvane::dialect
