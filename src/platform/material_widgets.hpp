// The AndroidX and Material containers the layout loader knows: CardView, CoordinatorLayout
// (its LayoutParams carry a Behavior), AppBarLayout (its LayoutParams carry scroll flags) with
// the app-bar scrolling-view behaviour; android.webkit.WebView (web_view.hpp). Used on the UI thread.
#pragma once

#include <string>

#include "platform/layout_widgets.hpp"
#include "platform/web_view.hpp"

namespace korvane::platform {

class CardView : public FrameLayout {
 public:
  static constexpr const char* kJavaName = "androidx.cardview.widget.CardView";
  using FrameLayout::FrameLayout;
  float radius = 0;
  float card_elevation = 0;
  int32_t card_background_color = -1;  // white
};

class CoordinatorParams : public MarginLayoutParams {
 public:
  static constexpr const char* kJavaName = "androidx.coordinatorlayout.widget.CoordinatorLayout$LayoutParams";
  CoordinatorParams(int32_t w, int32_t h) : MarginLayoutParams(w, h) {}
  explicit CoordinatorParams(const LayoutParams& p) : MarginLayoutParams(p) {}
  Ref behavior;
  int32_t gravity = 0;
  int32_t anchor_gravity = 0;
  int32_t anchor_id = -1;  // View.NO_ID
  std::string describe() const override;
};

class CoordinatorLayout : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "androidx.coordinatorlayout.widget.CoordinatorLayout";
  using ViewGroup::ViewGroup;
  const char* params_class() const override { return CoordinatorParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;

 protected:
  // Children stack as in a frame; one with the app bar's scrolling view behaviour sits below
  // the first AppBarLayout and takes the height left under it.
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;
};

class AppBarParams : public LinearParams {
 public:
  static constexpr const char* kJavaName = "com.google.android.material.appbar.AppBarLayout$LayoutParams";
  static constexpr int32_t kNoScroll = 0, kScroll = 1, kExitUntilCollapsed = 1 << 1,
                           kEnterAlways = 1 << 2, kEnterAlwaysCollapsed = 1 << 3, kSnap = 1 << 4,
                           kSnapMargins = 1 << 5;
  AppBarParams(int32_t w, int32_t h) : LinearParams(w, h) {}
  explicit AppBarParams(const LayoutParams& p) : LinearParams(p) {}
  int32_t scroll_flags = kScroll;
  std::string describe() const override;
};

class AppBarLayout : public LinearLayout {
 public:
  static constexpr const char* kJavaName = "com.google.android.material.appbar.AppBarLayout";
  explicit AppBarLayout(Ref context) : LinearLayout(std::move(context)) { orientation = 1; }
  const char* params_class() const override { return AppBarParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;
};

// The app bar's toolbar (androidx and Material): a title and a subtitle.
class Toolbar : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "androidx.appcompat.widget.Toolbar";
  using ViewGroup::ViewGroup;
  std::string title, subtitle;
};

class DrawerParams : public MarginLayoutParams {
 public:
  static constexpr const char* kJavaName = "androidx.drawerlayout.widget.DrawerLayout$LayoutParams";
  DrawerParams(int32_t w, int32_t h) : MarginLayoutParams(w, h) {}
  explicit DrawerParams(const LayoutParams& p) : MarginLayoutParams(p) {}
  int32_t gravity = 0;  // Gravity.NO_GRAVITY: the content, not a drawer
  std::string describe() const override;
};

// A drawer layout: children with a horizontal layout gravity are drawers, opened and closed
// by the UI loop (as the animation ends on a device).
class DrawerLayout : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "androidx.drawerlayout.widget.DrawerLayout";
  using ViewGroup::ViewGroup;
  const char* params_class() const override { return DrawerParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;
  // The drawer of gravity (LEFT/RIGHT, START/END resolved), or null.
  View* find_drawer(int32_t gravity) const;
  // The same; throws IllegalArgumentException when there is none.
  View& drawer(int32_t gravity) const;
  // v itself; throws IllegalArgumentException when v is not a drawer (no horizontal gravity).
  View& checked_drawer(View& v) const;
  // Opens or closes a drawer now, telling the drawer listeners when that changes its state.
  void set_open(View& drawer, bool open);
  bool is_open(const View& drawer) const;
  void set_lock_mode(View& drawer, int32_t mode);
  int32_t lock_mode(const View& drawer) const;
  std::vector<Ref> drawer_listeners;
  Ref legacy_listener;  // setDrawerListener's, also in drawer_listeners

 private:
  struct DrawerState {
    const View* view;
    bool open = false;
    int32_t lock_mode = 0;  // LOCK_MODE_UNLOCKED
  };
  DrawerState& state(const View& d);
  std::vector<DrawerState> drawers_;
};

}  // namespace korvane::platform
