/*
 * Provides the AndroidX and Material containers scripts use: cards, toolbars, a view stub, the
 * drawer, coordinator and app bar layouts, and their params. Most of them only store what a script
 * sets; DrawerLayout has behaviour of its own. A drawer is a child whose DrawerParams gravity
 * names the left or right side, and its open flag and lock mode live in a record kept by the
 * layout. Java calls to open, close or lock find the drawer at once, then post the move to the UI
 * loop, where set_open changes the flag and calls the listeners.
 */
#include "platform/material_widgets.hpp"

#include <algorithm>
#include <cstdio>

#include "bridge/invoke.hpp"
#include "platform/color_state_list.hpp"
#include "platform/ui_loop.hpp"

namespace korvane::platform {

std::string CoordinatorParams::describe() const {
  // The behavior appears by the simple name of its Java class and is left out when none is set.
  std::string s = MarginLayoutParams::describe();
  if (behavior) s += " behavior=" + behavior->java_class()->simple_name();
  return s;
}

Ref CoordinatorLayout::generate_layout_params(const LayoutParams& p) const {
  return bridge::make<CoordinatorParams>(p);
}

// Builds on the LinearParams text, so weight and gravity come first; scrollFlags is printed even
// when 0.
std::string AppBarParams::describe() const {
  return LinearParams::describe() + " scrollFlags=" + std::to_string(scroll_flags);
}

Ref AppBarLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<AppBarParams>(p); }

// Here 0 means no gravity and is left out, unlike the frame and linear params, where -1 does.
std::string DrawerParams::describe() const {
  return MarginLayoutParams::describe() + (gravity ? " gravity=" + std::to_string(gravity) : "");
}

Ref DrawerLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<DrawerParams>(p); }

namespace {

// Gravity.getAbsoluteGravity & horizontal mask, left-to-right.
int32_t horizontal_side(int32_t g) { return g & 0x07; }

// How the drawer layout names a gravity in its messages.
std::string gravity_name(int32_t g) {
  // Both bits of a mask have to be set, and LEFT is tried first, so a value with all three low
  // bits set reads as "LEFT".
  if ((g & 0x03) == 0x03) return "LEFT";
  if ((g & 0x05) == 0x05) return "RIGHT";
  char buf[16];
  // Anything else is shown in hex without a prefix: 0x30 gives "30". Eight digits and the
  // terminator fit the buffer.
  std::snprintf(buf, sizeof buf, "%x", static_cast<uint32_t>(g));
  return buf;
}

// Gives 0 when the view has no params or params of another class, so such a child counts as
// content and not as a drawer.
int32_t drawer_gravity(const View& v) {
  auto* p = dynamic_cast<const DrawerParams*>(v.layout_params().get());
  return p ? horizontal_side(p->gravity) : 0;
}

}  // namespace

// Returns the first child on that side in child order, or null. Both gravities are reduced to a
// side first, so asking for LEFT also finds a drawer declared with START.
View* DrawerLayout::find_drawer(int32_t gravity) const {
  int32_t side = horizontal_side(gravity);
  // Without this a gravity with no horizontal part would match the content view, whose side is 0
  // as well.
  if (side == 0) return nullptr;
  for (const Ref& r : children()) {
    auto* v = static_cast<View*>(r.get());
    if (drawer_gravity(*v) == side) return v;
  }
  return nullptr;
}

// For callers that need a drawer to exist: it throws where find_drawer returns null. The message
// uses the gravity as the caller passed it.
View& DrawerLayout::drawer(int32_t gravity) const {
  if (View* v = find_drawer(gravity)) return *v;
  bridge::throw_java("java.lang.IllegalArgumentException", "No drawer view found with gravity " + gravity_name(gravity));
}

View& DrawerLayout::checked_drawer(View& v) const {
  // The sides 3 and 5 both keep a bit under this mask, while 0, the side of a content view, does
  // not.
  if ((drawer_gravity(v) & 0x03) == 0)  // neither LEFT nor RIGHT
    bridge::throw_java("java.lang.IllegalArgumentException", "View " + v.to_string() + " is not a sliding drawer");
  return v;
}

// Finds the record of a view by its address and adds one on first use. The const lookups below
// search by themselves instead, so that a mere question adds no record.
DrawerLayout::DrawerState& DrawerLayout::state(const View& d) {
  for (DrawerState& s : drawers_)
    if (s.view == &d) return s;
  drawers_.push_back(DrawerState{&d});
  return drawers_.back();
}

// The one place where the open flag changes. Each listener gets the whole sequence before the next
// one is called: settling, a single slide straight to 1 or 0, opened or closed, idle.
void DrawerLayout::set_open(View& d, bool open) {
  DrawerState& s = state(d);
  // A move to the state the drawer is already in calls no listener; of two openDrawer calls in a
  // row, the second ends here.
  if (s.open == open) return;
  // Set before the listeners run, so isDrawerOpen called from inside one already gives the new
  // answer. The record is not touched after this point, as listeners may cause others to be added.
  s.open = open;
  std::vector<Ref> listeners = drawer_listeners;  // a listener may remove itself
  Value view(d.shared_from_this());
  for (const Ref& l : listeners) {
    bridge::call(l, "onDrawerStateChanged", {Value(int32_t{2})});  // STATE_SETTLING
    bridge::call(l, "onDrawerSlide", {view, Value(open ? 1.0f : 0.0f)});
    bridge::call(l, open ? "onDrawerOpened" : "onDrawerClosed", {view});
    bridge::call(l, "onDrawerStateChanged", {Value(int32_t{0})});  // STATE_IDLE
  }
}

// A view without a record counts as closed.
bool DrawerLayout::is_open(const View& d) const {
  for (const DrawerState& s : drawers_)
    if (s.view == &d) return s.open;
  return false;
}

void DrawerLayout::set_lock_mode(View& d, int32_t mode) { state(d).lock_mode = mode; }

// A view without a record has mode 0, LOCK_MODE_UNLOCKED.
int32_t DrawerLayout::lock_mode(const View& d) const {
  for (const DrawerState& s : drawers_)
    if (s.view == &d) return s.lock_mode;
  return 0;
}

namespace {

using bridge::Declare;
using Source = std::shared_ptr<LayoutParams>;
using BehaviorArg = bridge::Java<"androidx.coordinatorlayout.widget.CoordinatorLayout$Behavior">;

// Makes a null source a Java exception; used by the params constructors below that copy from other
// params.
const LayoutParams& checked(const Source& p) {
  if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
  return *p;
}

// Extends FrameLayout, so children are treated as in a frame. The setters store the value and pass
// it as text to note; change both together, or the getters and the notes will disagree.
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
  // The color is kept as a plain int, and each call wraps it in a ColorStateList.
  c.method("getCardBackgroundColor", [](CardView& self) { return bridge::make<ColorStateList>(self.card_background_color); });
});

// A second Java name for the same C++ class. Methods come from the androidx class it extends, but
// constructors are not inherited in Java and have to be declared again.
const Declare<CardView> kPlatformCardView("android.widget.CardView", [](auto& c) {
  c.extends("androidx.cardview.widget.CardView");
  view_constructors<CardView>(c);
});

const Declare<Toolbar> kToolbar("androidx.appcompat.widget.Toolbar", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<Toolbar>(c);
  // Only the text of the sequence is stored; getTitle wraps that string in a new CharSequence.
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

// Adds nothing to Toolbar but its own Java name and constructors.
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
  // The attribute set is accepted to match the signature but not read, so neither constructor lets
  // it change the visibility.
  c.constructor([](ContextArg ctx, AttributeSetArg) { return std::make_shared<ViewStubCompat>(ctx.value); });
  c.constructor([](ContextArg ctx, AttributeSetArg, int32_t) { return std::make_shared<ViewStubCompat>(ctx.value); });
});

using DrawerView = std::shared_ptr<View>;
using DrawerListener = bridge::Java<"androidx.drawerlayout.widget.DrawerLayout$DrawerListener">;

// Runs before checked_drawer in the calls that take a view, because that function needs a
// reference to a real view.
View& non_null(const DrawerView& v) {
  if (!v) bridge::throw_java("java.lang.NullPointerException", "drawer view is null");
  return *v;
}

// Opens or closes a drawer once the UI loop runs, as the animation ends.
void move_drawer(DrawerLayout& self, View& d, bool open) {
  // The posted function holds shared pointers to both objects, so they stay alive until it has run
  // even if the script drops them. Until then isDrawerOpen still gives the old answer.
  auto layout = std::static_pointer_cast<DrawerLayout>(self.shared_from_this());
  auto view = std::static_pointer_cast<View>(d.shared_from_this());
  post_to_ui([layout, view, open] { layout->set_open(*view, open); });
}

// setDrawerLockMode: a locked drawer is moved to the side it is locked to.
void lock_drawer(DrawerLayout& self, View& d, int32_t mode) {
  // The mode is stored at once, while the move waits for the UI loop. Modes 0 and 3 are only
  // stored and leave the drawer where it is.
  self.set_lock_mode(d, mode);
  if (mode == 1) move_drawer(self, d, false);  // LOCK_MODE_LOCKED_CLOSED
  if (mode == 2) move_drawer(self, d, true);   // LOCK_MODE_LOCKED_OPEN
}

// The method names and parameters have to match the calls in DrawerLayout::set_open, which looks
// the methods up by name.
const Declare<> kDrawerListener("androidx.drawerlayout.widget.DrawerLayout$DrawerListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onDrawerSlide", {"android.view.View", "float"});
  c.add_abstract("onDrawerOpened", {"android.view.View"});
  c.add_abstract("onDrawerClosed", {"android.view.View"});
  c.add_abstract("onDrawerStateChanged", {"int"});
});

const Declare<DrawerLayout> kDrawerLayout("androidx.drawerlayout.widget.DrawerLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<DrawerLayout>(c);
  // Lock modes and drawer states are separate sets that share numbers: 2 is LOCK_MODE_LOCKED_OPEN
  // as a mode and STATE_SETTLING as a state.
  const std::pair<const char*, int32_t> constants[] = {
      {"LOCK_MODE_UNLOCKED", 0}, {"LOCK_MODE_LOCKED_CLOSED", 1}, {"LOCK_MODE_LOCKED_OPEN", 2},
      {"LOCK_MODE_UNDEFINED", 3}, {"STATE_IDLE", 0}, {"STATE_DRAGGING", 1}, {"STATE_SETTLING", 2}};
  for (const auto& [name, v] : constants) c.constant(name, Value(v));
  // The drawer is looked up before anything is posted, so a missing one throws to the calling
  // script and not later in the UI loop.
  c.method("openDrawer", [](DrawerLayout& self, int32_t g) { move_drawer(self, self.drawer(g), true); });
  c.method("openDrawer", [](DrawerLayout& self, DrawerView v) { move_drawer(self, self.checked_drawer(non_null(v)), true); });
  c.method("closeDrawer", [](DrawerLayout& self, int32_t g) { move_drawer(self, self.drawer(g), false); });
  c.method("closeDrawer", [](DrawerLayout& self, DrawerView v) { move_drawer(self, self.checked_drawer(non_null(v)), false); });
  // Asking about a side without a drawer is no error: it is not open.
  c.method("isDrawerOpen", [](DrawerLayout& self, int32_t g) {
    View* d = self.find_drawer(g);
    return d != nullptr && self.is_open(*d);
  });
  c.method("isDrawerOpen", [](DrawerLayout& self, DrawerView v) { return self.is_open(self.checked_drawer(non_null(v))); });
  // Gives the same answer as isDrawerOpen, because a drawer here goes from closed to open in one
  // step and is never partly shown.
  c.method("isDrawerVisible", [](DrawerLayout& self, int32_t g) {
    View* d = self.find_drawer(g);
    return d != nullptr && self.is_open(*d);
  });
  c.method("isDrawerVisible", [](DrawerLayout& self, DrawerView v) { return self.is_open(self.checked_drawer(non_null(v))); });
  c.method("closeDrawers", [](DrawerLayout& self) {
    // Posts a close for each child, the content view included, without checking for a gravity;
    // set_open returns early for those already closed.
    for (const Ref& r : self.children()) move_drawer(self, *static_cast<View*>(r.get()), false);
  });
  c.method("setDrawerLockMode", [](DrawerLayout& self, int32_t mode) {
    // Applies the mode to the left and the right drawer, skipping a side that has none.
    for (int32_t side : {0x03, 0x05})
      if (View* d = self.find_drawer(side)) lock_drawer(self, *d, mode);
  });
  c.method("setDrawerLockMode", [](DrawerLayout& self, int32_t mode, int32_t g) {
    // A side without a drawer is ignored here, whereas openDrawer with the same gravity throws.
    if (View* d = self.find_drawer(g)) lock_drawer(self, *d, mode);
  });
  c.method("setDrawerLockMode", [](DrawerLayout& self, int32_t mode, DrawerView v) {
    lock_drawer(self, self.checked_drawer(non_null(v)), mode);
  });
  c.method("getDrawerLockMode", [](DrawerLayout& self, int32_t g) {
    View* d = self.find_drawer(g);
    // A side without a drawer reports 0, unlocked.
    return d ? self.lock_mode(*d) : int32_t{0};
  });
  c.method("getDrawerLockMode", [](DrawerLayout& self, DrawerView v) { return self.lock_mode(self.checked_drawer(non_null(v))); });
  c.method("addDrawerListener", [](DrawerLayout& self, DrawerListener l) {
    // Null is ignored, so set_open does not have to check the listeners added here.
    if (l.value) self.drawer_listeners.push_back(l.value);
  });
  c.method("removeDrawerListener", [](DrawerLayout& self, DrawerListener l) {
    // Erases every entry equal to the listener, so one added twice is gone after one call.
    std::erase(self.drawer_listeners, l.value);
  });
  // The old single-listener form: replaces the one it set before.
  c.method("setDrawerListener", [](DrawerLayout& self, DrawerListener l) {
    // Runs before the new listener is added, so setting the same one again leaves it in the list
    // once. Passing null just removes the old one.
    if (self.legacy_listener) std::erase(self.drawer_listeners, self.legacy_listener);
    self.legacy_listener = l.value;
    if (l.value) self.drawer_listeners.push_back(l.value);
  });
});

const Declare<DrawerParams> kDrawerParams(DrawerParams::kJavaName, [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.template constructor<int32_t, int32_t>();
  // The third argument is the gravity that makes the child a drawer; with the two-argument form it
  // has to be set through the field.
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

// Behavior, gravities and anchor id are stored and handed back unchanged; nothing in these methods
// moves a view.
const Declare<CoordinatorParams> kCoordinatorParams(CoordinatorParams::kJavaName, [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](Source p) { return std::make_shared<CoordinatorParams>(checked(p)); });
  // Null is accepted and clears the behavior; describe checks for that.
  c.method("setBehavior", [](CoordinatorParams& self, BehaviorArg b) { self.behavior = b.value; });
  c.method("getBehavior", [](CoordinatorParams& self) { return BehaviorArg{self.behavior}; });
  c.field("gravity", &CoordinatorParams::gravity);
  c.field("anchorGravity", &CoordinatorParams::anchor_gravity);
  c.method("setAnchorId", [](CoordinatorParams& self, int32_t id) { self.anchor_id = id; });
  c.method("getAnchorId", [](CoordinatorParams& self) { return self.anchor_id; });
});

// Declared without a C++ class because it carries no state of its own; it serves as the Java type
// that setBehavior takes.
const Declare<> kBehavior("androidx.coordinatorlayout.widget.CoordinatorLayout$Behavior", [](auto& c) {
  c.template constructor<>();
});

const Declare<> kScrollingViewBehavior("com.google.android.material.appbar.AppBarLayout$ScrollingViewBehavior",
                                       [](auto& c) {
  // Makes it a Behavior, so scripts can pass it to setBehavior.
  c.extends("androidx.coordinatorlayout.widget.CoordinatorLayout$Behavior");
  c.template constructor<>();
});

// Extends LinearLayout, so orientation, gravity and weight sum are set through the methods
// declared there.
const Declare<AppBarLayout> kAppBarLayout("com.google.android.material.appbar.AppBarLayout", [](auto& c) {
  c.extends("android.widget.LinearLayout");
  view_constructors<AppBarLayout>(c);
});

// Extends the linear params, which gives scripts the weight and gravity fields along with the
// scroll flags.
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
  // Replaces the whole set of flags and does not check it, so a script that wants several has to
  // combine them in one call.
  c.method("setScrollFlags", [](AppBarParams& self, int32_t f) { self.scroll_flags = f; });
  c.method("getScrollFlags", [](AppBarParams& self) { return self.scroll_flags; });
});

}  // namespace
}  // namespace korvane::platform
