/*
 * Checks resolve_ripple_attribute over a small table: the two ripple attributes yield their ripple
 * ids as references, and another attribute leaves the output value as it was.
 */
#include <gtest/gtest.h>

#include "platform/drawable.hpp"
#include "platform/resources.hpp"

namespace korvane::platform {
namespace {

TEST(RippleAttributes, SelectableBackgroundsResolveToRippleReferences) {
  struct Case {
    int32_t attr;
    bool resolved;
    int32_t id;
  } cases[] = {
      {0x0101030e, true, kRippleBoundedId},     // selectableItemBackground
      {0x0101045c, true, kRippleBorderlessId},  // selectableItemBackgroundBorderless
      {0x01010036, false, 7},                   // textColorPrimary: untouched
  };
  for (const Case& c : cases) {
    TypedValueObject tv;
    // Starts from a non-zero id, so the unresolved row shows that resource_id was really left
    // alone.
    tv.resource_id = 7;
    EXPECT_EQ(resolve_ripple_attribute(c.attr, tv), c.resolved) << std::hex << c.attr;
    EXPECT_EQ(tv.resource_id, c.id) << std::hex << c.attr;
    EXPECT_EQ(tv.type, c.resolved ? TypedValueObject::kTypeReference : TypedValueObject::kTypeNull);
  }
}

}  // namespace
}  // namespace korvane::platform
