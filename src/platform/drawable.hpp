// android.graphics.drawable: Drawable, ColorDrawable, BitmapDrawable, GradientDrawable and
// RippleDrawable as views hold them for backgrounds and images. A drawable keeps its bounds,
// alpha and colour filter and draws itself onto a Canvas. Shared through bridge::Ref; used on
// the UI thread.
#pragma once

#include <string>

#include "bridge/declare.hpp"
#include "platform/bitmap.hpp"
#include "platform/canvas.hpp"

namespace korvane::platform {

class Drawable : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.Drawable";
  // How the tree printer shows the drawable.
  virtual std::string describe() const { return java_class() ? java_class()->simple_name() : "Drawable"; }
  // Draws within bounds(); the base draws nothing.
  virtual void draw(Canvas&) const {}

  const Box& bounds() const { return bounds_; }
  void set_bounds(int32_t l, int32_t t, int32_t r, int32_t b) {
    bounds_ = Box{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
  }
  int32_t alpha = 255;
  bridge::Ref color_filter;  // a ColorFilter, or null
  // The colour c as this drawable paints it: its alpha applied, then its colour filter.
  uint32_t painted(uint32_t c) const;

 private:
  Box bounds_;
};

class ColorDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.ColorDrawable";
  explicit ColorDrawable(int32_t color) : color_(color) {}
  int32_t color() const { return color_; }
  void set_color(int32_t c) { color_ = c; }
  std::string describe() const override;
  void draw(Canvas& canvas) const override;

 private:
  int32_t color_;
};

class BitmapDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.BitmapDrawable";
  explicit BitmapDrawable(std::shared_ptr<Bitmap> b) : bitmap_(std::move(b)) {}
  const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
  std::string describe() const override;
  void draw(Canvas& canvas) const override;

 private:
  std::shared_ptr<Bitmap> bitmap_;
};

// A shape filled with a colour (or a linear gradient of colours) and stroked, as Android's
// GradientDrawable draws it: the shape sits on the bounds inset by half the stroke width, so
// the stroke, centred on that outline, ends exactly at the bounds.
class GradientDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.GradientDrawable";
  static constexpr int32_t kRectangle = 0, kOval = 1, kLine = 2, kRing = 3;
  void draw(Canvas& canvas) const override;

  int32_t shape = kRectangle;
  bridge::Ref color;                  // ColorStateList of the fill; null when none set
  std::vector<int32_t> colors;        // gradient colours (setColors), empty when none
  int32_t orientation = 0;            // GradientDrawable.Orientation ordinal, TOP_BOTTOM
  float corner_radius = 0;
  std::vector<float> corner_radii;    // 8 floats; empty after setCornerRadius
  float stroke_width = 0;             // 0: no stroke
  bridge::Ref stroke_color;           // ColorStateList of the stroke; null when none

 private:
  uint32_t fill_at(float x, float y, const Box& r) const;
};

class RippleDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.RippleDrawable";
  RippleDrawable(bridge::Ref color_list, bridge::Ref content_layer, bridge::Ref mask_layer)
      : color(std::move(color_list)), content(std::move(content_layer)), mask(std::move(mask_layer)) {}
  bridge::Ref color;    // ColorStateList
  bridge::Ref content;  // layer 0 when set
  bridge::Ref mask;     // the layer with id android.R.id.mask
  void draw(Canvas& canvas) const override;
};

// A new ripple of the theme: bounded (one mask layer) or borderless (no layer), for
// resolveAttribute(selectableItemBackground[Borderless]) and getDrawable of its id.
constexpr int32_t kRippleBoundedId = 0x01080562, kRippleBorderlessId = 0x01080563;
bridge::Ref theme_ripple(bool borderless);
// getDrawable(id) of resources and contexts: a new ripple for the ripple ids; other ids raise
// Resources$NotFoundException, as for a resource the app does not have.
bridge::Java<"android.graphics.drawable.Drawable"> drawable_for_id(int32_t id);

class TypedValueObject;
// Theme.resolveAttribute(attr, out, resolveRefs) for selectableItemBackground (a bounded
// ripple) and selectableItemBackgroundBorderless: puts the ripple's id in out's resourceId
// (a reference) and returns true; false for other attributes, out unchanged.
bool resolve_ripple_attribute(int32_t attr, TypedValueObject& out);

}  // namespace korvane::platform
