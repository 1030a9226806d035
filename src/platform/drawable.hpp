// android.graphics.drawable: Drawable, ColorDrawable and BitmapDrawable as views hold them
// for backgrounds and images. Immutable after construction; shared through bridge::Ref.
#pragma once

#include <string>

#include "bridge/declare.hpp"
#include "platform/bitmap.hpp"

namespace korvane::platform {

class Drawable : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.Drawable";
  // How the tree printer shows the drawable.
  virtual std::string describe() const { return java_class() ? java_class()->simple_name() : "Drawable"; }
};

class ColorDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.ColorDrawable";
  explicit ColorDrawable(int32_t color) : color_(color) {}
  int32_t color() const { return color_; }
  std::string describe() const override;

 private:
  int32_t color_;
};

class BitmapDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "android.graphics.drawable.BitmapDrawable";
  explicit BitmapDrawable(std::shared_ptr<Bitmap> b) : bitmap_(std::move(b)) {}
  const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
  std::string describe() const override;

 private:
  std::shared_ptr<Bitmap> bitmap_;
};

}  // namespace korvane::platform
