/*
 * Tests check_bytecode from both sides: dumps that must pass and dumps that must be refused with
 * an exact message. Inputs come from the dump builder as Function values whose sections hold a
 * count and raw bytes apart, so a test can make the two disagree. rich_function supplies a valid
 * dump with every section filled, and most refusals change one thing in it. The last test then
 * cuts that dump at every length and alters each header byte.
 */
#include "engines/orvex/bytecode_check.hpp"

#include <gtest/gtest.h>

#include "engines/orvex/testing/dump_builder.hpp"

namespace korvane::orvex {
namespace {

using namespace testing;  // NOLINT: the dump builder

// A function with something in every section, stripped or not, and nested functions.
Function rich_function(bool with_debug) {
  Function f = main_function();
  // Three instructions, because the debug variant below gives three line entries and the two
  // counts must agree.
  f.code = Section::of(3, raw(kReturnNothing));
  // The count 7 is written by hand and must match the seven constants joined here. The strings
  // cover the empty one, a short one and one of 300 characters, whose size does not fit in a
  // single byte.
  f.constants = Section(7, k_nil() + k_bool(true) + k_float(0.5) + k_int(-7) + k_str("") +
                               k_str("short") + k_str(std::string(300, 'L')));
  Function inner;
  // Two bytes for each of the two upvalues. The braced list keeps the zero bytes, which a plain
  // string literal would end at.
  inner.upvalues = Section(2, std::string{'\1', '\0', '\0', '\0'});
  Function leaf;
  inner.nested = {leaf, leaf};
  f.nested = {inner, Function()};
  if (with_debug) {
    f.source = str("@main.lua");
    f.lines = Section::of(3, i32(1));
    // The second local has an empty name, which is allowed; a null name in the same place is
    // refused further down.
    f.locals = Section(2, str("a") + i32(0) + i32(3) + str("") + i32(1) + i32(2));
    f.upvalue_names = Section(1, str("_ENV"));
    // Two names for the two upvalues of inner. The null one must pass: unlike a local, an upvalue
    // may have no name.
    f.nested[0].upvalue_names = Section(2, str("x") + kNullString);
  }
  return f;
}

// Builds from the innermost function outwards. Depth 1 skips the loop and dumps a single function;
// depth 3 wraps it twice. The depth therefore counts functions, not the steps between them.
std::string nested_chain(int depth) {
  Function f;
  for (int i = 1; i < depth; ++i) {
    Function outer;
    outer.nested = {f};
    f = outer;
  }
  return dump(f);
}

// Folds the status into one string, so a failed comparison prints the fault itself.
std::string reason(const std::string& code) {
  Status st = check_bytecode(code);
  return st.ok() ? "ok" : st.message();
}

TEST(BytecodeCheck, AcceptsWhatTheDumperWrites) {
  struct Case {
    const char* name;
    std::string code;
  } cases[] = {
      {"least function", dump(Function())},
      {"main function with _ENV", dump(main_function())},
      {"every section, stripped", dump(rich_function(false))},
      {"every section, with debug information", dump(rich_function(true))},
      {"long string in the size_t form", dump([] {
         Function f;
         // 4096 characters, well past what a one-byte size can express.
         f.constants = Section(1, k_str(std::string(0x1000, 'x')));
         return f;
       }())},
      {"nesting just inside the bound", nested_chain(int(kMaxFunctionNesting))},
  };
  for (const Case& c : cases) EXPECT_EQ(reason(c.code), "ok") << c.name;
}

TEST(BytecodeCheck, RefusesWhatTheLoaderCannotReadSafely) {
  // Each change is applied to a fresh copy of a function that passes as it stands, so the reported
  // fault can only come from the change.
  auto with = [](auto change) {
    Function f = rich_function(true);
    change(f);
    return dump(f);
  };
  // Shared start of the messages below, except for the nesting case, which has a message of its
  // own.
  const std::string bad = "函数字节码无效::";
  struct Case {
    const char* name;
    std::string code;
    std::string message;
  } cases[] = {
      // the two faults that crash the stock loader itself
      {"null string constant",
       with([](Function& f) { f.constants = Section(2, k_nil() + "\4" + kNullString); }),
       bad + "null string constant"},
      {"null string constant in the size_t form",
       with([](Function& f) { f.constants = Section(1, "\4\xff" + raw(size_t(0))); }),
       bad + "null string constant"},
      {"upvalue names without upvalues", [] {
         // Starts from an empty function rather than the rich one: it has no upvalues, so a single
         // name is already one too many.
         Function f;
         f.upvalue_names = Section(1, kNullString);
         return dump(f);
       }(), bad + "upvalue name count is not the upvalue count"},
      {"more upvalue names than upvalues",
       with([](Function& f) { f.upvalue_names = Section(2, str("_ENV") + str("y")); }),
       bad + "upvalue name count is not the upvalue count"},
      {"fewer upvalue names than upvalues", with([](Function& f) {
         // The fault sits in a nested function with two upvalues, which shows that the check goes
         // below the main function.
         f.nested[0].upvalue_names = Section(1, str("x"));
       }), bad + "upvalue name count is not the upvalue count"},
      // counts
      {"negative code count", with([](Function& f) { f.code.count = -1; }), bad + "negative count"},
      {"negative constant count", with([](Function& f) { f.constants.count = INT32_MIN; }),
       bad + "negative count"},
      {"code count beyond the end",
       with([](Function& f) { f.code.count = 0x3fffffff; }), bad + "count beyond the end"},
      {"upvalue count beyond the end",
       with([](Function& f) { f.nested[1].upvalues.count = 1 << 30; }),
       bad + "count beyond the end"},
      {"nested count beyond the end", with([](Function& f) { f.nested_count = 1000; }),
       bad + "count beyond the end"},
      {"local count beyond the end",
       with([](Function& f) { f.locals.count = 0x7fffffff; }), bad + "count beyond the end"},
      {"string size beyond the end",
       with([](Function& f) { f.source = "\xff" + raw(size_t(1) << 62); }), bad + "truncated"},
      {"string size of all bits",
       with([](Function& f) { f.constants = Section(1, "\4\xff" + raw(~size_t(0))); }),
       bad + "truncated"},
      // constants and debug sections
      {"unknown constant tag", with([](Function& f) { f.constants = Section(1, "\x05"); }),
       bad + "unknown constant tag"},
      {"line count other than the code count",
       with([](Function& f) { f.lines = Section::of(2, i32(1)); }),
       bad + "line count is not the code count"},
      {"null local name",
       with([](Function& f) { f.locals = Section(1, kNullString + i32(0) + i32(1)); }),
       bad + "null local name"},
      // the closure and the whole
      {"closure with fewer upvalues than its function", dump(main_function(), 0),
       bad + "closure and function upvalue counts differ"},
      {"closure with more upvalues than its function", dump(Function(), 3),
       bad + "closure and function upvalue counts differ"},
      {"bytes after the dump", dump(Function()) + '\0', bad + "bytes after the dump"},
      {"nesting past the bound", nested_chain(int(kMaxFunctionNesting) + 1), "函数嵌套过深"},
      {"empty", "", bad + "not a 5.3 dump"},
      {"source text", "return 1", bad + "not a 5.3 dump"},
  };
  // The exact message is compared as well as the kind, so a dump refused for another reason than
  // the intended one fails the test.
  for (const Case& c : cases) {
    Status st = check_bytecode(c.code);
    EXPECT_EQ(st.kind(), Status::Kind::kCorruption) << c.name;
    EXPECT_EQ(st.message(), c.message) << c.name;
  }
}

TEST(BytecodeCheck, RefusesEveryTruncationAndHeaderChange) {
  const std::string good = dump(rich_function(true));
  ASSERT_EQ(reason(good), "ok");
  // Every proper prefix, from the empty string to one byte short. The full length is left out
  // because it is the dump that passes.
  for (size_t n = 0; n < good.size(); ++n) {
    EXPECT_NE(reason(good.substr(0, n)), "ok") << "cut at " << n;
  }
  // The header fixes the format and the machine's sizes, so a change to any byte of it must be
  // refused.
  const size_t header_size = header().size();
  for (size_t i = 0; i < header_size; ++i) {
    std::string code = good;
    // Flipping one bit guarantees a different byte whatever its value; code is copied afresh, so
    // just one byte is wrong at a time.
    code[i] = char(code[i] ^ 0x20);
    EXPECT_NE(reason(code), "ok") << "header byte " << i;
  }
}

}  // namespace
}  // namespace korvane::orvex
