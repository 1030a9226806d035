/*
 * Checks that spans set by a script and colour spans placed by an owner behave alike through one
 * SpannableStringBuilder. A single test drives one text through queries, an insertion, removal by
 * owner and a bulk removal, and each step relies on the offsets left by the one before. Span
 * objects are compared as shared pointers, so equality means the very same object.
 */
#include "platform/spans.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bridge/invoke.hpp"

namespace korvane::platform {
namespace {

constexpr int32_t kEE = SpannedText::kExclusiveExclusive;

// Each call makes a distinct object, so two underline spans on one text can be told apart.
bridge::Ref new_style_span() {
  const bridge::Class& cls = bridge::ClassRegistry::get("android.text.style.UnderlineSpan");
  auto obj = std::make_shared<bridge::Object>();
  obj->set_java_class(&cls);
  return obj;
}

// An owner's colour spans are objects made once, when first asked for, and then found by
// them as any other span; removing many keeps the order and the lookups right.
TEST(SpannedText, OwnedColourSpansAreMadeOnDemandAndStayTheSame) {
  SpannableStringBuilder text("local x = print(y) end");
  int owner = 0;
  bridge::Ref first = new_style_span();
  text.set_span(first, 0, 5, kEE);
  text.add_owned_colour_span(&owner, 0xff0000ff, 10, 15, kEE);
  text.add_owned_colour_span(&owner, 7, 19, 22, kEE);
  std::vector<bridge::Ref> all = text.spans(0, text.length(), nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], first) << "in the order they were set";
  EXPECT_EQ(text.spans(0, text.length(), nullptr)[1], all[1]) << "made once";
  EXPECT_EQ(text.span_start(all[1]), 10);
  EXPECT_EQ(text.span_end(all[2]), 22);
  EXPECT_EQ(bridge::call(all[2], "getForegroundColor", {}).as_integer(), 7);
  const bridge::Class& colour = bridge::ClassRegistry::get("android.text.style.ForegroundColorSpan");
  EXPECT_EQ(text.spans(0, text.length(), &colour).size(), 2u);

  // Start ends are points, so the insertion at 0 pushes first from 0..5 to 2..7; the coloured
  // ranges become 12..17 and 21..24.
  text.replace(0, 0, "--");  // moves every span
  EXPECT_EQ(text.span_start(all[1]), 12);
  // Takes just the span now at 12..17; the one at 21..24 stays until the next removal.
  text.remove_owned_spans(&owner, 12, 17);
  EXPECT_EQ(text.span_start(all[1]), -1) << "the owner's span in the range";
  EXPECT_EQ(text.span_start(first), 2) << "another's span stays";
  text.remove_owned_spans(&owner, 0, text.length());
  EXPECT_EQ(text.spans(0, text.length(), nullptr), std::vector<bridge::Ref>{first});

  for (int i = 0; i < 500; ++i) text.add_owned_colour_span(&owner, i, 2, 7, kEE);
  text.remove_owned_spans(&owner, 0, text.length());  // compacts
  bridge::Ref last = new_style_span();
  text.set_span(last, 3, 4, kEE);
  EXPECT_EQ(text.spans(0, text.length(), nullptr), (std::vector<bridge::Ref>{first, last}));
  EXPECT_EQ(text.span_start(first), 2);
  text.remove_span(first);
  EXPECT_EQ(text.span_start(first), -1);
  EXPECT_EQ(text.span_start(last), 3);
}

}  // namespace
}  // namespace korvane::platform
