/*
 * Checks the arithmetic of measure specs with fixed numbers: child_measure_spec row by row through
 * a table, then resolve_size under each of the three modes.
 */
#include <gtest/gtest.h>

#include "platform/layout_pass.hpp"
#include "platform/view_group.hpp"

namespace korvane::platform {
namespace {

using MS = MeasureSpec;

TEST(LayoutPass, ChildMeasureSpecFollowsAndroidsTable) {
  constexpr int32_t kMatch = LayoutParams::kMatchParent, kWrap = LayoutParams::kWrapContent;
  struct Case {
    int32_t parent_mode, parent_size, padding, child;
    int32_t mode, size;
  } cases[] = {
      {MS::kExactly, 500, 20, 100, MS::kExactly, 100},      // a fixed size wins
      {MS::kExactly, 500, 20, kMatch, MS::kExactly, 480},   // match: the room left
      {MS::kExactly, 500, 20, kWrap, MS::kAtMost, 480},     // wrap: at most the room
      {MS::kAtMost, 500, 20, kMatch, MS::kAtMost, 480},
      {MS::kAtMost, 500, 20, kWrap, MS::kAtMost, 480},
      {MS::kAtMost, 10, 20, kMatch, MS::kAtMost, 0},        // padding beyond the size: 0
      {MS::kUnspecified, 0, 20, kMatch, MS::kUnspecified, 0},
      {MS::kUnspecified, 0, 20, 70, MS::kExactly, 70},
  };
  for (const Case& c : cases) {
    // Packs size and mode into one int, as a parent would pass them down, and takes the result
    // apart again below.
    int32_t spec = child_measure_spec(MS::make(c.parent_size, c.parent_mode), c.padding, c.child);
    // EXPECT lets the loop go on after a failure, so the message names the row by its parent size
    // and child dimension.
    EXPECT_EQ(MS::mode(spec), c.mode) << c.parent_size << " " << c.child;
    EXPECT_EQ(MS::size(spec), c.size) << c.parent_size << " " << c.child;
  }
}

// At most 200 cuts 300 to 200 but leaves 100; exactly 200 overrides 100; unspecified ignores its
// size of 0.
TEST(LayoutPass, ResolveSize) {
  EXPECT_EQ(resolve_size(300, MS::make(200, MS::kAtMost)), 200);
  EXPECT_EQ(resolve_size(100, MS::make(200, MS::kAtMost)), 100);
  EXPECT_EQ(resolve_size(100, MS::make(200, MS::kExactly)), 200);
  EXPECT_EQ(resolve_size(100, MS::make(0, MS::kUnspecified)), 100);
}

}  // namespace
}  // namespace korvane::platform
