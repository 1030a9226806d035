// android.view.View: the base of every simulated view. A view keeps what scripts and the
// layout loader give it (id, layout parameters, padding, background, listeners, tag) so that
// Android's getters read it back, and notes each property set for the view-tree printer.
// Views are owned through bridge::Ref; a parent holds its children; used on the UI thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

using bridge::Ref;
using bridge::Value;
using ContextArg = bridge::Java<"android.content.Context">;
using AttributeSetArg = bridge::Java<"android.util.AttributeSet">;

class View : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.View";
  static constexpr int32_t kNoId = -1;
  static constexpr int32_t kVisible = 0, kInvisible = 4, kGone = 8;

  explicit View(Ref context) : context_(std::move(context)) {}

  const Ref& context() const { return context_; }
  int32_t id() const { return id_; }
  void set_id(int32_t id);
  // The id's name when the layout loader gave it (shown by toString and the tree printer).
  const std::string& id_name() const { return id_name_; }
  void set_id_name(std::string n) { id_name_ = std::move(n); }
  int32_t style_attr() const { return style_attr_; }
  void set_style_attr(int32_t s);

  const Ref& layout_params() const { return layout_params_; }
  void set_layout_params(Ref params);
  // Drops the parameters (a content view set without any keeps none).
  void reset_layout_params() { layout_params_ = nullptr; }
  std::weak_ptr<bridge::Object>& parent() { return parent_; }
  Ref parent_ref() const { return parent_.lock(); }

  void set_padding(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void set_padding_relative(int32_t start, int32_t top, int32_t end, int32_t bottom);
  int32_t padding(int side) const { return padding_[side]; }  // 0 left, 1 top, 2 right, 3 bottom
  int32_t padding_start() const { return rtl() ? padding_[2] : padding_[0]; }
  int32_t padding_end() const { return rtl() ? padding_[0] : padding_[2]; }
  bool rtl() const { return layout_direction_ == 1; }

  const Ref& background() const { return background_; }
  void set_background(Ref drawable);
  void set_background_color(int32_t color);
  void set_background_resource(int32_t id);
  int32_t background_resource() const { return background_resource_; }

  void set_on_click_listener(Ref l);
  bool has_on_click_listeners() const { return click_listener_ != nullptr; }
  // Calls the click listener with this view; false when there is none.
  bool perform_click();

  // Properties with no behaviour of their own: kept and read back.
  int32_t visibility = kVisible;
  bool enabled = true;
  bool clickable = false;
  bool focusable = false;
  float alpha = 1;
  float elevation = 0;
  int32_t layout_direction_ = 0;
  int32_t text_alignment = 1;
  int32_t scroll_bar_style = 0;
  int32_t minimum_width = 0;
  int32_t minimum_height = 0;
  Value tag;
  std::string content_description;
  // Transform properties (animators set them) and the touch listener (touch events).
  float translation_x = 0, translation_y = 0, scale_x = 1, scale_y = 1, rotation = 0;
  Ref touch_listener;
  // The drawing cache (view_drawing.cpp): a bitmap of the view as last built, or null.
  bool drawing_cache_enabled = false;
  Ref drawing_cache;
  // The view animation (view_animation.cpp) and which start of it the frames belong to.
  Ref animation;
  uint64_t animation_run = 0;
  Ref layout_animation;  // a ViewGroup's LayoutAnimationController

  // Properties set so far, in the order first set, as (name, text) for the tree printer.
  const std::vector<std::pair<std::string, std::string>>& noted() const { return noted_; }
  void note(const std::string& name, std::string text);
  // The text of a noted property whose value changes behind the view (an adapter's items),
  // for the tree printer; empty: the text noted.
  virtual std::string current_note(const std::string&) const { return {}; }

  std::string to_string() const override;

  // Layout pass (layout_pass.cpp): Android's measure and layout contract. measure() calls
  // on_measure, which must call set_measured_dimension; layout() places the view in its
  // parent's coordinates and calls on_layout for the children.
  void measure(int32_t width_spec, int32_t height_spec);
  void layout(int32_t l, int32_t t, int32_t r, int32_t b);
  void set_measured_dimension(int32_t w, int32_t h);
  int32_t measured_width() const { return measured_width_; }
  int32_t measured_height() const { return measured_height_; }
  int32_t left() const { return left_; }
  int32_t top() const { return top_; }
  int32_t width() const { return right_ - left_; }
  int32_t height() const { return bottom_ - top_; }
  int32_t suggested_minimum_width() const { return minimum_width; }
  int32_t suggested_minimum_height() const { return minimum_height; }
  // The view's tree observer, made on first use.
  const Ref& tree_observer();
  const Ref& tree_observer_if_any() const { return tree_observer_; }
  Ref long_click_listener;
  Ref apply_insets_listener;       // View or ViewCompat listener (window.cpp)
  bool insets_listener_compat = false;
  int32_t system_ui_visibility = 0;

 protected:
  virtual void on_measure(int32_t width_spec, int32_t height_spec);
  virtual void on_layout(int32_t l, int32_t t, int32_t r, int32_t b);

 private:
  int32_t left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
  int32_t measured_width_ = 0, measured_height_ = 0;
  Ref tree_observer_;
  Ref context_;
  int32_t id_ = kNoId;
  std::string id_name_;
  int32_t style_attr_ = 0;
  Ref layout_params_;
  std::weak_ptr<bridge::Object> parent_;
  int32_t padding_[4] = {0, 0, 0, 0};
  Ref background_;
  int32_t background_resource_ = 0;
  Ref click_listener_;
  std::vector<std::pair<std::string, std::string>> noted_;
};

// View members declared beside their families: drawing and the drawing cache (view_drawing.cpp).
void declare_view_drawing_members(bridge::ClassDecl<View>& c);

// The text of an int as the tree shows it: decimal, or 0x%08x when hex is true.
std::string int_text(int64_t v, bool hex = false);
// A float as Java prints it ("30.0").
std::string float_text(double v);
// Text in double quotes with \n, \t, \" and \\ escaped.
std::string quoted(const std::string& s);

// Declares the three view constructors (Context), (Context, AttributeSet) and
// (Context, AttributeSet, int defStyleAttr) of a view class T.
template <typename T, typename D>
void view_constructors(D& c) {
  c.constructor([](ContextArg ctx) { return std::make_shared<T>(ctx.value); });
  c.constructor([](ContextArg ctx, AttributeSetArg) { return std::make_shared<T>(ctx.value); });
  c.constructor([](ContextArg ctx, AttributeSetArg, int32_t style) {
    auto v = std::make_shared<T>(ctx.value);
    v->set_style_attr(style);
    return v;
  });
}

// View members declared beside their families: the layout pass (layout_pass.cpp) and the
// window's insets and system-UI flags (window.cpp).
void declare_view_layout_members(bridge::ClassDecl<View>& c);
void declare_view_window_members(bridge::ClassDecl<View>& c);

}  // namespace korvane::platform
