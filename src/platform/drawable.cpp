#include "platform/drawable.hpp"

#include "platform/view.hpp"

namespace korvane::platform {

std::string ColorDrawable::describe() const { return "ColorDrawable(" + int_text(color_, true) + ")"; }

std::string BitmapDrawable::describe() const {
  std::string d = java_class() ? java_class()->simple_name() : "BitmapDrawable";
  if (!bitmap_) return d + "(null)";
  return d + "(" + std::to_string(bitmap_->width()) + "x" + std::to_string(bitmap_->height()) +
         (bitmap_->source().empty() ? "" : " " + bitmap_->source()) + ")";
}

namespace {

using bridge::Declare;

const Declare<Drawable> kDrawable("android.graphics.drawable.Drawable", [](auto& c) {
  c.abstract_class();
});

const Declare<ColorDrawable> kColorDrawable("android.graphics.drawable.ColorDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.template constructor<int32_t>();
  c.method("getColor", &ColorDrawable::color);
});

const Declare<BitmapDrawable> kBitmapDrawable("android.graphics.drawable.BitmapDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.template constructor<std::shared_ptr<Bitmap>>();
  c.constructor([](bridge::Java<"android.content.res.Resources">, std::shared_ptr<Bitmap> b) {
    return std::make_shared<BitmapDrawable>(std::move(b));
  });
  c.method("getBitmap", &BitmapDrawable::bitmap);
});

}  // namespace
}  // namespace korvane::platform
