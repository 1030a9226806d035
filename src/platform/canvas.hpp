// android.graphics drawing onto real pixels: Canvas over a mutable Bitmap, Paint, the
// PorterDuff modes, PorterDuffColorFilter and PorterDuffXfermode. Shapes are drawn without
// anti-aliasing: a pixel is painted when its centre lies inside the shape (left and top edges
// inclusive, right and bottom exclusive), through the canvas's current matrix. Colours blend
// in premultiplied form by the Porter-Duff rules, source-over unless a mode says otherwise.
//
// Text on a bitmap canvas uses a fixed metric, so that its pixels can be counted: every
// character advances textSize * 0.5; a visible character paints a box over its advance inset by
// a tenth of it at either side, from textSize * 0.7 above the baseline down to the baseline.
// (The layout pass and the preview renderer measure and draw text with real fonts.)
// Objects here are used on one thread at a time (the UI thread draws).
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "bridge/declare.hpp"
#include "platform/bitmap.hpp"
#include "platform/matrix.hpp"

namespace korvane::platform {

// PorterDuff.Mode in declaration order (ordinal).
enum class BlendMode {
  kClear, kSrc, kDst, kSrcOver, kDstOver, kSrcIn, kDstIn, kSrcOut, kDstOut, kSrcAtop,
  kDstAtop, kXor, kDarken, kLighten, kMultiply, kScreen, kAdd, kOverlay
};

// src drawn over dst with mode (non-premultiplied ARGB in and out).
uint32_t blend(uint32_t src, uint32_t dst, BlendMode mode);
// The mode of a PorterDuff.Mode constant (NullPointerException for null).
BlendMode blend_mode(const bridge::Ref& mode);
bridge::Ref blend_mode_constant(BlendMode mode);

class ColorFilter : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.ColorFilter";
  virtual uint32_t apply(uint32_t argb) const { return argb; }
};

class PorterDuffColorFilter : public ColorFilter {
 public:
  static constexpr const char* kJavaName = "android.graphics.PorterDuffColorFilter";
  PorterDuffColorFilter(int32_t color, BlendMode mode) : color_(color), mode_(mode) {}
  int32_t color() const { return color_; }
  BlendMode mode() const { return mode_; }
  // The filter's colour drawn with its mode over the pixel.
  uint32_t apply(uint32_t argb) const override { return blend(static_cast<uint32_t>(color_), argb, mode_); }

 private:
  int32_t color_;
  BlendMode mode_;
};

// android.graphics.ColorMatrix: 4 x 5 floats, row-major; a row gives one of R, G, B, A from
// the channels (0..255) and an offset.
class ColorMatrix : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.ColorMatrix";
  using Values = std::array<float, 20>;
  static constexpr Values kIdentity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  Values m = kIdentity;
  // a * b: the colour through b, then through a.
  static Values concat(const Values& a, const Values& b);
  uint32_t apply(uint32_t argb) const;
};

class ColorMatrixColorFilter : public ColorFilter {
 public:
  static constexpr const char* kJavaName = "android.graphics.ColorMatrixColorFilter";
  explicit ColorMatrixColorFilter(const ColorMatrix::Values& v) { matrix.m = v; }
  uint32_t apply(uint32_t argb) const override { return matrix.apply(argb); }
  ColorMatrix matrix;
};

// A colour filter of the platform applied to argb; null passes it through.
uint32_t filtered(const bridge::Ref& filter, uint32_t argb);

// What a Paint draws with; copyable, unlike the Paint object itself.
struct PaintData {
  enum class Style { kFill, kStroke, kFillAndStroke };
  int32_t color = -16777216;  // opaque black
  Style style = Style::kFill;
  float stroke_width = 0;     // 0: a one-pixel hairline
  float text_size = 12;
  float text_skew_x = 0;
  int32_t flags = 0;
  bridge::Ref color_filter;
  bridge::Ref xfermode;
  BlendMode mode() const;
};

class Paint : public bridge::Object, public PaintData {
 public:
  static constexpr const char* kJavaName = "android.graphics.Paint";
};

class Canvas : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.Canvas";
  Canvas() = default;
  // IllegalStateException for an immutable bitmap, as the platform checks it.
  explicit Canvas(std::shared_ptr<Bitmap> b);

  void set_bitmap(std::shared_ptr<Bitmap> b);
  int32_t width() const { return bitmap_ ? bitmap_->width() : 0; }
  int32_t height() const { return bitmap_ ? bitmap_->height() : 0; }
  Matrix& matrix() { return matrix_; }
  int32_t save();
  void restore();
  // Narrows the clip to the rectangle (local coordinates, mapped; its bounds when rotated);
  // false when nothing is left to draw on.
  bool clip_rect(const Box& local);

  // Paints every pixel whose centre, mapped back to local coordinates, lies inside; the
  // colour of a pixel is colour_at(local x, local y), then drawn with mode.
  using Inside = std::function<bool(float x, float y)>;
  using ColourAt = std::function<uint32_t(float x, float y)>;
  void fill(const Box& local_bounds, const Inside& inside, const ColourAt& colour_at, BlendMode mode);
  // Fill and stroke of a shape with a paint: the shape's region for the fill, and the band
  // its outline sweeps for the stroke (outside grown, inside shrunk by half the width).
  using ShapeAt = std::function<bool(float x, float y, float grow)>;
  void draw_shape(const Box& bounds, const ShapeAt& shape, const PaintData& paint);
  void draw_color(int32_t color, BlendMode mode);
  void draw_bitmap(const Bitmap& b, const Box& src, const Box& dst, const PaintData* paint);
  void draw_text(const std::string& text, float x, float y, const PaintData& paint);

 private:
  uint32_t* pixels_or_throw();
  std::shared_ptr<Bitmap> bitmap_;
  Matrix matrix_;
  Box clip_;  // device coordinates
  std::vector<std::pair<Matrix::Values, Box>> saved_;
};

// Shapes for draw_shape: inside the rectangle r grown by grow at every side, with corner
// radii (8 floats: top-left x y, top-right, bottom-right, bottom-left; empty: square corners)
// grown alike; and inside the ellipse of r grown by grow.
bool in_round_rect(const Box& r, const std::vector<float>& radii, float x, float y, float grow);
bool in_oval(const Box& r, float x, float y, float grow);

}  // namespace korvane::platform
