/*
 * Checks two pure calculations of the resources code against fixed inputs: turning a dimension
 * into pixels, and finding a resource id by name.
 */
#include <gtest/gtest.h>

#include "platform/resources.hpp"

namespace korvane::platform {
namespace {

// Rounds to float first, so the expected product starts from the same float as the input.
float f(double v) { return static_cast<float>(v); }

// EXPECT_EQ compares floats exactly, so the expected values repeat the order of the
// multiplications. With these metrics 10 dip is 10 * 3 = 30 and 1.5 inches is 1.5 * 480 = 720.
TEST(TypedValue, ApplyDimensionUsesThePlatformFormulasInFloat) {
  DisplayMetrics m;
  m.density = 3.0f;
  m.scaled_density = 2.5f;
  m.xdpi = 480.0f;
  struct Case {
    int32_t unit;
    float value;
    float expected;
  } cases[] = {
      {TypedValue::kComplexUnitPx, 7.5f, 7.5f},
      {TypedValue::kComplexUnitDip, 10.0f, 30.0f},
      {TypedValue::kComplexUnitSp, 10.0f, 25.0f},
      {TypedValue::kComplexUnitPt, 72.0f, 72.0f * 480.0f * (1.0f / 72)},
      {TypedValue::kComplexUnitIn, 1.5f, 720.0f},
      {TypedValue::kComplexUnitMm, 1.0f, 1.0f * 480.0f * (1.0f / 25.4f)},
      {TypedValue::kComplexUnitDip, f(10.1), f(10.1) * 3.0f},
      {42, 5.0f, 0.0f},  // unknown unit
  };
  for (const Case& c : cases)
    EXPECT_EQ(TypedValue::apply_dimension(c.unit, c.value, m), c.expected) << "unit " << c.unit;
}

// Type and package may stand in the name or come as arguments. A name that cannot be resolved
// gives 0.
TEST(Resources, GetIdentifierResolvesPackageTypeAndEntry) {
  Resources r;
  EXPECT_EQ(r.get_identifier("android:attr/textColorPrimary", "", ""), 0x01010036);
  EXPECT_EQ(r.get_identifier("attr/textColorPrimary", "", "android"), 0x01010036);
  EXPECT_EQ(r.get_identifier("textColorPrimary", "attr", "android"), 0x01010036);
  EXPECT_EQ(r.get_identifier("android:layout/simple_list_item_1", "", ""), 0x01090003);
  EXPECT_EQ(r.get_identifier("textColorPrimary", "", ""), 0) << "no default type or package";
  EXPECT_EQ(r.get_identifier("android:attr/noSuchAttribute", "", ""), 0);
  EXPECT_EQ(r.get_identifier("nosuch:attr/x", "", ""), 0);
}

}  // namespace
}  // namespace korvane::platform
