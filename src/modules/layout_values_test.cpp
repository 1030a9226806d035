/*
 * Checks the converter against a made-up screen of 720 by 1280 and fixed metrics, so the expected
 * pixels can be worked out by hand. The cases cover the constant tables, colours, dimensions and
 * fractions, and flag combinations, including texts that must give nothing or an error.
 */
#include "modules/layout_values.hpp"

#include <gtest/gtest.h>

namespace korvane::modules {
namespace {

class LayoutValuesTest : public ::testing::Test {
 protected:
  // Density and scaled density differ so that a mix-up of dp and sp shows: 10dp is 20 and 10sp is
  // 40. The inch case uses xdpi, -1.5 * 320 = -480.
  static std::shared_ptr<platform::DisplayMetrics> metrics() {
    auto m = std::make_shared<platform::DisplayMetrics>();
    m->density = 2.0f;
    m->scaled_density = 4.0f;
    m->xdpi = 320.0f;
    return m;
  }
  // Seven different values, so a flag stored under the wrong name is noticed; exitUntilCollapsed
  // is at index 4 and must read 2.
  static constexpr int64_t kFlags[7] = {4, 1, 0, 16, 2, 8, 32};
  LayoutValues values_{720, 1280, metrics(), kFlags};
};

TEST_F(LayoutValuesTest, ConstantTableHas118Names) {
  EXPECT_EQ(values_.constants().size(), 118u);
  EXPECT_EQ(values_.constants().at("flagForceAscii"), 0x80000000LL) << "positive, not a negative int";
  EXPECT_EQ(values_.constants().at("fill"), -1);
  EXPECT_EQ(values_.constants().at("exitUntilCollapsed"), 2) << "scroll flags from the platform";
  EXPECT_EQ(LayoutValues::rules().at("layout_alignWithParentIfMissing"), 0);
  EXPECT_EQ(LayoutValues::rules().size(), 23u);
  EXPECT_EQ(LayoutValues::scale_types().at("centerInside"), 7);
}

// The lengths matter most: up to six digits get full alpha, seven and eight bring their own, nine
// are refused.
TEST_F(LayoutValuesTest, Colours) {
  struct Case {
    const char* text;
    std::optional<int64_t> expected;
  } cases[] = {
      {"#fff", -16773121},          {"#ff0000", -65536},       {"#1", 1 - 0x1000000},
      {"#80ff0000", -2130771968},   {"#7fffffff", 2147483647}, {"#0000000", 0},
      {"#123456789", std::nullopt}, {"#", std::nullopt},       {"#ggg", std::nullopt},
      {"fff", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutValues::check_color(c.text), c.expected) << c.text;
}

TEST_F(LayoutValuesTest, DimensionsAndFractionsUseTheMetricsGiven) {
  struct Case {
    const char* text;
    Converted::Kind kind;
    double real;
  } cases[] = {
      {"10dp", Converted::Kind::kReal, 20.0},
      {"10sp", Converted::Kind::kReal, 40.0},
      {"-1.5in", Converted::Kind::kReal, -480.0},
      {"1mm", Converted::Kind::kReal, 1.0f * 320.0f * (1.0f / 25.4f)},
      {"50%w", Converted::Kind::kReal, 360.0},
      {"25%h", Converted::Kind::kReal, 320.0},
      {"10xy", Converted::Kind::kNothing, 0},
      {"10%q", Converted::Kind::kNothing, 0},
      {"1.2.3dp", Converted::Kind::kError, 0},
      {"..%w", Converted::Kind::kError, 0},
  };
  for (const Case& c : cases) {
    Converted got = values_.check_number(c.text);
    EXPECT_EQ(got.kind, c.kind) << c.text;
    if (c.kind == Converted::Kind::kReal) {
      // Compared exactly. The converter calculates in float, so the expected millimetre value is a
      // float expression too; in double its last bits could differ.
      EXPECT_EQ(got.real, c.real) << c.text;
    }
  }
  EXPECT_EQ(values_.check_number("1.2.3dp").error, "invalid number \"1.2.3\" in \"1.2.3dp\"");
  auto d = values_.check_type("12sp");
  ASSERT_TRUE(d && d->unit && d->number);
  EXPECT_EQ(*d->unit, 2);
  EXPECT_EQ(*d->number, 12.0);
  d = values_.check_type("1..2sp");
  ASSERT_TRUE(d && d->unit);
  EXPECT_FALSE(d->number) << "either part may be nothing";
}

// An empty segment is refused in front or in the middle but not after a final bar.
TEST_F(LayoutValuesTest, FlagCombinations) {
  EXPECT_EQ(values_.check_int("top|left"), 51);
  EXPECT_EQ(values_.check_int("top|"), 48) << "a final bar adds no segment";
  EXPECT_EQ(values_.check_int(""), 0) << "no segments";
  EXPECT_EQ(values_.check_int("|top"), std::nullopt);
  EXPECT_EQ(values_.check_int("top||left"), std::nullopt);
  EXPECT_EQ(values_.check_int("top|nope"), std::nullopt);
  EXPECT_EQ(values_.check_number("center").integer, 17);
  EXPECT_EQ(values_.check_number("true").kind, Converted::Kind::kBoolean);
  EXPECT_TRUE(values_.check_number("x").nothing());
}

}  // namespace
}  // namespace korvane::modules
