/*
 * Keeps the single child and the scroll offset of the scrolling frames, and declares their Java
 * classes from one template. Each scrolling method ends in scroll_to, which limits the offset to
 * what the child can move by at its current size, and the getters read the stored result.
 */
#include "platform/scroll_view.hpp"

#include <algorithm>

namespace korvane::platform {

void ScrollView::add_view(const Ref& child, int32_t index, Ref params) {
  // Tested before the base class is called, so a refused child leaves the frame as it was.
  if (child_count() > 0) bridge::throw_java("java.lang.IllegalStateException", "ScrollView can host only one direct child");
  FrameLayout::add_view(child, index, std::move(params));
}

namespace {

using bridge::Declare;

// The offset of a scroll view, kept within what its child can scroll by.
void scroll_to(ScrollView& s, int32_t x, int32_t y) {
  // Without a child both limits stay 0, so the offset returns to 0.
  int32_t max_x = 0, max_y = 0;
  if (Ref c = s.child_at(0)) {
    auto* v = static_cast<View*>(c.get());
    max_x = std::max(0, v->width() - (s.width() - s.padding(0) - s.padding(2)));
    // A child 2000 high in a frame 800 high with padding 10 above and below gives 2000 - 780 =
    // 1220. The max keeps the limit from going negative when the child is shorter, which
    // std::clamp would not allow.
    max_y = std::max(0, v->height() - (s.height() - s.padding(1) - s.padding(3)));
  }
  // The axis the frame does not scroll along is forced to 0, whatever was asked for.
  s.scroll_x = s.horizontal ? std::clamp(x, 0, max_x) : 0;
  s.scroll_y = s.horizontal ? 0 : std::clamp(y, 0, max_y);
}

template <bool Horizontal, typename D>
void scroll_members(D& c) {
  c.extends("android.widget.FrameLayout");
  c.constructor([](ContextArg ctx) { return std::make_shared<ScrollView>(ctx.value, Horizontal); });
  c.constructor([](ContextArg ctx, AttributeSetArg) { return std::make_shared<ScrollView>(ctx.value, Horizontal); });
  c.constructor([](ContextArg ctx, AttributeSetArg, int32_t style) {
    auto v = std::make_shared<ScrollView>(ctx.value, Horizontal);
    v->set_style_attr(style);
    return v;
  });
  c.method("setFillViewport", [](ScrollView& self, bool b) {
    self.fill_viewport = b;
    self.note("fillViewport", b ? "true" : "false");
  });
  c.method("isFillViewport", [](ScrollView& self) { return self.fill_viewport; });
  c.method("scrollTo", [](ScrollView& self, int32_t x, int32_t y) { scroll_to(self, x, y); });
  c.method("smoothScrollTo", [](ScrollView& self, int32_t x, int32_t y) { scroll_to(self, x, y); });
  c.method("scrollBy", [](ScrollView& self, int32_t x, int32_t y) { scroll_to(self, self.scroll_x + x, self.scroll_y + y); });
  c.method("fullScroll", [](ScrollView& self, int32_t direction) {
    bool forward = direction == 130 || direction == 66;  // FOCUS_DOWN, FOCUS_RIGHT
    // INT32_MAX is cut down to the limit by scroll_to, which also drops the other axis, so both
    // can be passed. A direction other than these two goes back to the start, and the result is
    // true even if nothing moved.
    scroll_to(self, forward ? INT32_MAX : 0, forward ? INT32_MAX : 0);
    return true;
  });
  c.method("getScrollX", [](ScrollView& self) { return self.scroll_x; });
  c.method("getScrollY", [](ScrollView& self) { return self.scroll_y; });
}

const Declare<ScrollView> kScrollView("android.widget.ScrollView", [](auto& c) { scroll_members<false>(c); });
const Declare<ScrollView> kHorizontalScrollView("android.widget.HorizontalScrollView",
                                                [](auto& c) { scroll_members<true>(c); });
const Declare<ScrollView> kNestedScrollView("androidx.core.widget.NestedScrollView",
                                            [](auto& c) { scroll_members<false>(c); });

}  // namespace
}  // namespace korvane::platform
