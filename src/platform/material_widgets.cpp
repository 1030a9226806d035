#include "platform/material_widgets.hpp"

namespace korvane::platform {

std::string CoordinatorParams::describe() const {
  std::string s = MarginLayoutParams::describe();
  if (behavior) s += " behavior=" + behavior->java_class()->simple_name();
  return s;
}

Ref CoordinatorLayout::generate_layout_params(const LayoutParams& p) const {
  return bridge::make<CoordinatorParams>(p);
}

std::string AppBarParams::describe() const {
  return LinearParams::describe() + " scrollFlags=" + std::to_string(scroll_flags);
}

Ref AppBarLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<AppBarParams>(p); }

namespace {

using bridge::Declare;
using Source = std::shared_ptr<LayoutParams>;
using BehaviorArg = bridge::Java<"androidx.coordinatorlayout.widget.CoordinatorLayout$Behavior">;

const LayoutParams& checked(const Source& p) {
  if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
  return *p;
}

const Declare<CardView> kCardView("androidx.cardview.widget.CardView", [](auto& c) {
  c.extends("android.widget.FrameLayout");
  view_constructors<CardView>(c);
  c.method("setRadius", [](CardView& self, float r) {
    self.radius = r;
    self.note("radius", float_text(r));
  });
  c.method("getRadius", [](CardView& self) { return self.radius; });
  c.method("setCardElevation", [](CardView& self, float e) {
    self.card_elevation = e;
    self.note("cardElevation", float_text(e));
  });
  c.method("getCardElevation", [](CardView& self) { return self.card_elevation; });
  c.method("setCardBackgroundColor", [](CardView& self, int32_t color) {
    self.card_background_color = color;
    self.note("cardBackgroundColor", int_text(color, true));
  });
});

const Declare<CoordinatorLayout> kCoordinatorLayout("androidx.coordinatorlayout.widget.CoordinatorLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<CoordinatorLayout>(c);
});

const Declare<CoordinatorParams> kCoordinatorParams(CoordinatorParams::kJavaName, [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](Source p) { return std::make_shared<CoordinatorParams>(checked(p)); });
  c.method("setBehavior", [](CoordinatorParams& self, BehaviorArg b) { self.behavior = b.value; });
  c.method("getBehavior", [](CoordinatorParams& self) { return BehaviorArg{self.behavior}; });
  c.field("gravity", &CoordinatorParams::gravity);
  c.field("anchorGravity", &CoordinatorParams::anchor_gravity);
});

const Declare<> kBehavior("androidx.coordinatorlayout.widget.CoordinatorLayout$Behavior", [](auto& c) {
  c.template constructor<>();
});

const Declare<> kScrollingViewBehavior("com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior",
                                       [](auto& c) {
  c.extends("androidx.coordinatorlayout.widget.CoordinatorLayout$Behavior");
  c.template constructor<>();
});

const Declare<AppBarLayout> kAppBarLayout("com.google.android.material.appbar.AppBarLayout", [](auto& c) {
  c.extends("android.widget.LinearLayout");
  view_constructors<AppBarLayout>(c);
});

const Declare<AppBarParams> kAppBarParams(AppBarParams::kJavaName, [](auto& c) {
  c.extends("android.widget.LinearLayout$LayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](Source p) { return std::make_shared<AppBarParams>(checked(p)); });
  c.constant("SCROLL_FLAG_NO_SCROLL", Value(AppBarParams::kNoScroll));
  c.constant("SCROLL_FLAG_SCROLL", Value(AppBarParams::kScroll));
  c.constant("SCROLL_FLAG_EXIT_UNTIL_COLLAPSED", Value(AppBarParams::kExitUntilCollapsed));
  c.constant("SCROLL_FLAG_ENTER_ALWAYS", Value(AppBarParams::kEnterAlways));
  c.constant("SCROLL_FLAG_ENTER_ALWAYS_COLLAPSED", Value(AppBarParams::kEnterAlwaysCollapsed));
  c.constant("SCROLL_FLAG_SNAP", Value(AppBarParams::kSnap));
  c.constant("SCROLL_FLAG_SNAP_MARGINS", Value(AppBarParams::kSnapMargins));
  c.method("setScrollFlags", [](AppBarParams& self, int32_t f) { self.scroll_flags = f; });
  c.method("getScrollFlags", [](AppBarParams& self) { return self.scroll_flags; });
});

}  // namespace
}  // namespace korvane::platform
