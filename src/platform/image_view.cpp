#include "platform/image_view.hpp"

#include "platform/canvas.hpp"
#include "platform/drawable.hpp"
#include "platform/java_enum.hpp"

namespace korvane::platform {

ImageView::ImageView(Ref context) : View(std::move(context)) {
  scale_type_ = enum_constant("android.widget.ImageView$ScaleType", "FIT_CENTER");
}

void ImageView::set_drawable(Ref d) {
  drawable_ = std::move(d);
  auto* dr = dynamic_cast<Drawable*>(drawable_.get());
  note("image", dr ? dr->describe() : "null");
}

void ImageView::set_scale_type(Ref t) {
  if (!t) bridge::throw_java("java.lang.NullPointerException", "scaleType is null");
  scale_type_ = std::move(t);
  note("scaleType", scale_type_->to_string());
}

void ImageView::set_loaded_source(const std::string& source) { note("src", quoted(source)); }

namespace {

using bridge::Declare;
using ScaleType = bridge::Java<"android.widget.ImageView$ScaleType">;
using FilterArg = bridge::Java<"android.graphics.ColorFilter">;
using ModeArg = bridge::Java<"android.graphics.PorterDuff$Mode">;

const Declare<ImageView> kImageView("android.widget.ImageView", [](auto& c) {
  c.extends("android.view.View");
  view_constructors<ImageView>(c);
  c.method("setImageBitmap", [](ImageView& self, std::shared_ptr<Bitmap> b) {
    self.set_drawable(b ? Ref(bridge::make<BitmapDrawable>(b)) : nullptr);
  });
  c.method("setImageDrawable", [](ImageView& self, std::shared_ptr<Drawable> d) { self.set_drawable(d); });
  c.method("getDrawable", &ImageView::drawable);
  c.method("setImageResource", [](ImageView& self, int32_t id) {
    self.image_resource = id;
    self.set_drawable(nullptr);
    self.note("image", "resource " + int_text(id, true));
  });
  c.method("setScaleType", [](ImageView& self, ScaleType t) { self.set_scale_type(t.value); });
  c.method("getScaleType", [](ImageView& self) { return ScaleType{self.scale_type()}; });
  // Colour filters: a colour alone tints with SRC_ATOP, as the platform does.
  c.method("setColorFilter", [](ImageView& self, int32_t color) {
    self.color_filter = bridge::make<PorterDuffColorFilter>(color, BlendMode::kSrcAtop);
  });
  c.method("setColorFilter", [](ImageView& self, int32_t color, ModeArg mode) {
    self.color_filter = bridge::make<PorterDuffColorFilter>(color, blend_mode(mode.value));
  });
  c.method("setColorFilter", [](ImageView& self, FilterArg f) { self.color_filter = f.value; });
  c.method("getColorFilter", [](ImageView& self) { return FilterArg{self.color_filter}; });
  c.method("clearColorFilter", [](ImageView& self) { self.color_filter = nullptr; });
});

const Declare<> kScaleType("android.widget.ImageView$ScaleType", [](auto& c) {
  declare_enum(c, {"MATRIX", "FIT_XY", "FIT_START", "FIT_CENTER", "FIT_END", "CENTER", "CENTER_CROP",
                   "CENTER_INSIDE"});
});

}  // namespace
}  // namespace korvane::platform
