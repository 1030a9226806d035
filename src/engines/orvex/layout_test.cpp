/*
 * Pins the hash, the key text and the field bytes to literal values, so that a change to the
 * encoding shows up as a failure.
 */
#include "engines/orvex/layout.hpp"

#include <gtest/gtest.h>

namespace korvane::orvex {
namespace {

TEST(LayoutTest, HashAndColumnExamples) {
  struct Case {
    std::string text;
    int64_t hash;
    uint64_t block, column;
  } cases[] = {
      {"abc", 198887, 4096, 2280},
      {"", 0, 4096, 1},
      {std::string(31, 'x'), -2777190780319271815, 4096, 1146},
      {std::string(31, 'x'), -2777190780319271815, 1000, 186},
  };
  // For abc the low 12 bits of 198887 are 2279, which gives column 2280. The 31-letter text has a
  // negative hash and is put through both the mask and the remainder branch.
  for (auto& c : cases) {
    EXPECT_EQ(hash_text(c.text), c.hash) << c.text;
    EXPECT_EQ(column_of(c.hash, c.block), c.column) << c.text << " B=" << c.block;
  }
  EXPECT_EQ(column_of(5, 4096), 6u);
  EXPECT_EQ(column_of(4096, 4096), 1u);
}

TEST(LayoutTest, LongTextIsSampledAtMost31Positions) {
  std::string a(1000, 'a'), b = a;
  // step = 1000/32 + 1 = 32: positions 1000, 968, ..., 8 are read; 999 is not.
  b[998] = 'z';
  EXPECT_EQ(hash_text(a), hash_text(b));
  b = a;
  b[999] = 'z';
  // Index 999 is position 1000, the first one read.
  EXPECT_NE(hash_text(a), hash_text(b));
}

TEST(LayoutTest, KeyTextOfNumbers) {
  EXPECT_EQ(integer_key_text(2), "2");
  EXPECT_EQ(integer_key_text(-5), "-5");
  EXPECT_EQ(float_key_text(2.0), "2.0");
  // Exponent 15 is beyond the 14 digits kept, so %g switches to exponent form.
  EXPECT_EQ(float_key_text(1e15), "1e+15");
  EXPECT_EQ(float_key_text(-0.0), "-0.0");
  EXPECT_EQ(float_key_text(0.1), "0.1");
  EXPECT_EQ(float_key_text(1.0 / 3), "0.33333333333333");
  EXPECT_EQ(float_key_text(1e300 * 1e300), "inf");
  // printf may put a sign before nan, so float_key_text tests isnan before it formats.
  EXPECT_EQ(float_key_text(-(0.0 / 0.0)), "nan");
}

TEST(LayoutTest, FieldsInConfiguredOrderAndWidth) {
  Layout le(3, '<'), be(3, '>');
  std::string l, b;
  le.append_addr(l, 0x010203);
  be.append_addr(b, 0x010203);
  EXPECT_EQ(l, std::string("\x03\x02\x01", 3));
  EXPECT_EQ(b, std::string("\x01\x02\x03", 3));
  EXPECT_EQ(be.get_addr(b.data()), 0x010203u);
  EXPECT_EQ(le.max_address(), 0xFFFFFFu);
  EXPECT_EQ(Layout(8, '=').max_address(), UINT64_MAX);
  std::string h = Layout(4, '<').new_header();
  // The explicit length keeps the zero bytes: 5 for the tag, 1 for the version, 4 for each
  // pointer.
  EXPECT_EQ(h, std::string("Orvex\x20\0\0\0\0\0\0\0\0", 14));
  EXPECT_EQ(Layout(2, '<').header_size(), 10u);
}

}  // namespace
}  // namespace korvane::orvex
