// android.view.ViewGroup and its layout parameters (ViewGroup.LayoutParams,
// ViewGroup.MarginLayoutParams). A group owns its children in order and sets itself as their
// parent; parameters are plain values a view holds. Used on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/view.hpp"

namespace korvane::platform {

class LayoutParams : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.ViewGroup$LayoutParams";
  static constexpr int32_t kMatchParent = -1, kWrapContent = -2;
  LayoutParams(int32_t w, int32_t h) : width(w), height(h) {}
  int32_t width;
  int32_t height;
  // "match_parent x wrap_content" and the other parameters that differ from their defaults.
  virtual std::string describe() const;
};

class MarginLayoutParams : public LayoutParams {
 public:
  static constexpr const char* kJavaName = "android.view.ViewGroup$MarginLayoutParams";
  static constexpr int32_t kDefaultRelative = INT32_MIN;
  MarginLayoutParams(int32_t w, int32_t h) : LayoutParams(w, h) {}
  // Width and height of source, and its margins when it has them.
  explicit MarginLayoutParams(const LayoutParams& source);
  void set_margins(int32_t l, int32_t t, int32_t r, int32_t b);
  void set_margin_start(int32_t m);
  void set_margin_end(int32_t m);
  int32_t margin_start() const { return start_margin != kDefaultRelative ? start_margin : left_margin; }
  int32_t margin_end() const { return end_margin != kDefaultRelative ? end_margin : right_margin; }
  std::string describe() const override;

  int32_t left_margin = 0, top_margin = 0, right_margin = 0, bottom_margin = 0;
  int32_t start_margin = kDefaultRelative, end_margin = kDefaultRelative;
};

class ViewGroup : public View {
 public:
  static constexpr const char* kJavaName = "android.view.ViewGroup";
  using View::View;
  bridge::Ref layout_animation;  // android.view.animation.LayoutAnimationController

  // Adds child at index (-1: at the end) with params (null: the child's own, else defaults).
  virtual void add_view(const Ref& child, int32_t index, Ref params);
  void remove_view(const Ref& child);
  void remove_all_views();
  int32_t child_count() const { return static_cast<int32_t>(children_.size()); }
  Ref child_at(int32_t index) const;
  int32_t index_of_child(const Ref& child) const;
  const std::vector<Ref>& children() const { return children_; }

  // The name of the parameter class this group gives its children.
  virtual const char* params_class() const { return LayoutParams::kJavaName; }
  // Parameters of this group's kind made from p (width and height, margins when both have them).
  virtual Ref generate_layout_params(const LayoutParams& p) const;

 protected:
  // A group the pass does not know otherwise stacks its children as a FrameLayout does.
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;

 private:
  std::vector<Ref> children_;
};

}  // namespace korvane::platform
