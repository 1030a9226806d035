#include "platform/material_widgets.hpp"

#include <cstdio>

#include "platform/color_state_list.hpp"
#include "platform/ui_loop.hpp"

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

std::string DrawerParams::describe() const {
  return MarginLayoutParams::describe() + (gravity ? " gravity=" + std::to_string(gravity) : "");
}

Ref DrawerLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<DrawerParams>(p); }

namespace {

// Gravity.getAbsoluteGravity & horizontal mask, left-to-right.
int32_t horizontal_side(int32_t g) { return g & 0x07; }

std::string gravity_name(int32_t g) {
  if ((g & 0x03) == 0x03 && horizontal_side(g) == 0x03) return "LEFT";
  if (horizontal_side(g) == 0x05) return "RIGHT";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(g));
  return buf;
}

}  // namespace

View& DrawerLayout::drawer(int32_t gravity) const {
  int32_t side = horizontal_side(gravity);
  for (const Ref& r : children()) {
    auto* v = static_cast<View*>(r.get());
    auto* p = dynamic_cast<const DrawerParams*>(v->layout_params().get());
    if (p && side != 0 && horizontal_side(p->gravity) == side) return *v;
  }
  bridge::throw_java("java.lang.IllegalArgumentException", "No drawer view found with gravity " + gravity_name(gravity));
}

void DrawerLayout::set_open(View& d, bool open) {
  for (auto& [v, o] : open_)
    if (v == &d) {
      o = open;
      return;
    }
  open_.emplace_back(&d, open);
}

bool DrawerLayout::is_open(const View& d) const {
  for (const auto& [v, o] : open_)
    if (v == &d) return o;
  return false;
}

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
  c.method("getCardBackgroundColor", [](CardView& self) { return bridge::make<ColorStateList>(self.card_background_color); });
});

const Declare<CardView> kPlatformCardView("android.widget.CardView", [](auto& c) {
  c.extends("androidx.cardview.widget.CardView");
  view_constructors<CardView>(c);
});

const Declare<Toolbar> kToolbar("androidx.appcompat.widget.Toolbar", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<Toolbar>(c);
  c.method("setTitle", [](Toolbar& self, bridge::CharSequence t) {
    self.title = t.text;
    self.note("title", quoted(t.text));
  });
  c.method("getTitle", [](Toolbar& self) { return bridge::CharSequence{self.title}; });
  c.method("setSubtitle", [](Toolbar& self, bridge::CharSequence t) {
    self.subtitle = t.text;
    self.note("subtitle", quoted(t.text));
  });
  c.method("getSubtitle", [](Toolbar& self) { return bridge::CharSequence{self.subtitle}; });
});

const Declare<Toolbar> kMaterialToolbar("com.google.android.material.appbar.MaterialToolbar", [](auto& c) {
  c.extends("androidx.appcompat.widget.Toolbar");
  view_constructors<Toolbar>(c);
});

// A stub inflated later: invisible and taking no space from construction.
class ViewStubCompat : public View {
 public:
  static constexpr const char* kJavaName = "androidx.appcompat.widget.ViewStubCompat";
  explicit ViewStubCompat(Ref ctx) : View(std::move(ctx)) { visibility = kGone; }
};

const Declare<ViewStubCompat> kViewStubCompat("androidx.appcompat.widget.ViewStubCompat", [](auto& c) {
  c.extends("android.view.View");
  c.constructor([](ContextArg ctx, AttributeSetArg) { return std::make_shared<ViewStubCompat>(ctx.value); });
  c.constructor([](ContextArg ctx, AttributeSetArg, int32_t) { return std::make_shared<ViewStubCompat>(ctx.value); });
});

using DrawerView = std::shared_ptr<View>;

View& checked_drawer(const DrawerView& v) {
  if (!v) bridge::throw_java("java.lang.NullPointerException", "drawer view is null");
  return *v;
}

// Opens or closes a drawer once the UI loop runs, as the animation ends.
void move_drawer(DrawerLayout& self, View& d, bool open) {
  auto layout = std::static_pointer_cast<DrawerLayout>(self.shared_from_this());
  auto view = std::static_pointer_cast<View>(d.shared_from_this());
  post_to_ui([layout, view, open] { layout->set_open(*view, open); });
}

const Declare<DrawerLayout> kDrawerLayout("androidx.drawerlayout.widget.DrawerLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<DrawerLayout>(c);
  c.method("openDrawer", [](DrawerLayout& self, int32_t g) { move_drawer(self, self.drawer(g), true); });
  c.method("openDrawer", [](DrawerLayout& self, DrawerView v) { move_drawer(self, checked_drawer(v), true); });
  c.method("closeDrawer", [](DrawerLayout& self, int32_t g) { move_drawer(self, self.drawer(g), false); });
  c.method("closeDrawer", [](DrawerLayout& self, DrawerView v) { move_drawer(self, checked_drawer(v), false); });
  c.method("isDrawerOpen", [](DrawerLayout& self, int32_t g) { return self.is_open(self.drawer(g)); });
  c.method("isDrawerOpen", [](DrawerLayout& self, DrawerView v) { return self.is_open(checked_drawer(v)); });
  c.method("closeDrawers", [](DrawerLayout& self) {
    for (const Ref& r : self.children()) move_drawer(self, *static_cast<View*>(r.get()), false);
  });
});

const Declare<DrawerParams> kDrawerParams(DrawerParams::kJavaName, [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](int32_t w, int32_t h, int32_t g) {
    auto p = std::make_shared<DrawerParams>(w, h);
    p->gravity = g;
    return p;
  });
  c.constructor([](Source p) { return std::make_shared<DrawerParams>(checked(p)); });
  c.field("gravity", &DrawerParams::gravity);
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
  c.method("setAnchorId", [](CoordinatorParams& self, int32_t id) { self.anchor_id = id; });
  c.method("getAnchorId", [](CoordinatorParams& self) { return self.anchor_id; });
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
