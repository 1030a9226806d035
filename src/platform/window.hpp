// The activity's window and the screen: android.view.Window with its attributes
// (WindowManager.LayoutParams) and decor view, window insets handed to the decor view's
// listener, the configuration's orientation following the screen size, the activity theme
// (its colours, applied styles, styled attributes) and the support action bar.
// One window per activity, made on first use; used on the UI thread.
#pragma once

#include <string>

#include "platform/content.hpp"
#include "platform/layout_widgets.hpp"

namespace korvane::platform {

class WindowParams : public LayoutParams {
 public:
  static constexpr const char* kJavaName = "android.view.WindowManager$LayoutParams";
  WindowParams() : LayoutParams(kMatchParent, kMatchParent) {}
  int32_t flags = 0;
  int32_t layout_in_display_cutout_mode = 0;
  int32_t soft_input_mode = 0;
  int32_t gravity = 0;
  int32_t x = 0, y = 0;
  float dim_amount = 1;
  float screen_brightness = -1;
};

// What the window shows around its content: the status bar at the top (24 dp) and, below it,
// the action bar (56 dp) with the activity's title. The content frame starts under both.
struct WindowChrome {
  int32_t status_bar_height = 0;  // px; 0: no status bar
  bool content_under_status_bar = false;  // the content is laid out from the top of the screen
  int32_t status_bar_color = 0;
  int32_t action_bar_height = 0;  // px; 0: no action bar
  int32_t action_bar_color = 0;
  float title_size = 0;  // px
  std::string title;
  // Where the content frame starts, from the top of the window.
  int32_t content_top() const {
    if (action_bar_height > 0) return status_bar_height + action_bar_height;
    return content_under_status_bar ? 0 : status_bar_height;
  }
};

class Window;

// The window's root view: holds the content view first, then views added to it. The content
// view is laid out in the content frame (below the bars, its getTop() counted from the frame's
// top as in Android's content frame); views added later cover the whole window.
class DecorView : public FrameLayout {
 public:
  static constexpr const char* kJavaName = "com.android.internal.policy.DecorView";
  using FrameLayout::FrameLayout;
  // The bars as the window shows them now (none for a decor view without a window).
  WindowChrome chrome() const;
  // The content view's place: the top of the content frame as of the last layout.
  bool is_content(const View& v) const { return content_ != nullptr && content_ == &v; }
  int32_t content_top() const { return content_top_; }

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;

 private:
  friend class Window;
  Window* window_ = nullptr;       // the window that owns this decor view, cleared when it goes
  const View* content_ = nullptr;  // the content view while it is a child
  int32_t content_top_ = 0;
};

class Window : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.internal.policy.PhoneWindow";
  explicit Window(Ref context);
  ~Window() override;
  const std::shared_ptr<DecorView>& decor() const { return decor_; }
  const std::shared_ptr<WindowParams>& attributes() const { return attributes_; }
  // Makes view the decor view's first child in place of the one before.
  void set_content(const Ref& view);
  int32_t status_bar_color;
  int32_t navigation_bar_color = -16777216;
  bool edge_to_edge = false;  // Material's EdgeToEdgeUtils: the content goes under the status bar
  bool no_title = false;      // requestFeature(FEATURE_NO_TITLE): no action bar
  // The bars the window shows now: from its flags, the decor view's system UI flags, the
  // activity's action bar and title, and whether the activity is the page host.
  WindowChrome chrome() const;

 private:
  Ref context_;
  std::shared_ptr<DecorView> decor_;
  std::shared_ptr<WindowParams> attributes_;
  Ref content_;
};

// True for the page host's activity (TesselActivity): its theme has no action bar, the page
// host draws its own app bar.
bool is_page_host(const Activity& a);

// The activity's window (made on first use).
std::shared_ptr<Window> window_of(Activity& a);

// Insets as a test hands them to the window: system bars and stable insets alike.
class WindowInsets : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.WindowInsets";
  WindowInsets(int32_t l, int32_t t, int32_t r, int32_t b) : l_(l), t_(t), r_(r), b_(b) {}
  int32_t left() const { return l_; }
  int32_t top() const { return t_; }
  int32_t right() const { return r_; }
  int32_t bottom() const { return b_; }

 private:
  int32_t l_, t_, r_, b_;
};

// Calls the apply-insets listener of the activity's decor view; false when there is none.
bool apply_window_insets(Activity& a, int32_t l, int32_t t, int32_t r, int32_t b);

// The screen changes size at run time: display, metrics, configuration; the window is laid
// out again at the next pass.
void resize_screen(int32_t width, int32_t height);

// Lays the activity's window out at the screen size (headless.layout and the UI loop).
void layout_activity(Activity& a);

// Theme colours by attribute id (platform and Material attributes); false when the theme
// has none for attr.
bool theme_color(int32_t attr, int32_t* color);
// The theme's status-bar colour (opaque, never 0).
int32_t theme_status_bar_color();

// A new android.content.res.Configuration of the screen as it is now.
Ref current_configuration();

// Activity and Context members of this family (declared with android.app.Activity and
// android.content.Context).
void declare_activity_window_members(bridge::ClassDecl<Activity>& c);
void declare_context_theme_members(bridge::ClassDecl<Context>& c);

}  // namespace korvane::platform
