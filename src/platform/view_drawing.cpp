// View drawing: draw(canvas) paints the view's background over its size, then an image
// view's image placed by its scale type (through its colour filter); the drawing cache is a
// bitmap of that size (none while the view has no width or height, as before its first
// layout).
#include <algorithm>
#include <cmath>

#include "platform/canvas.hpp"
#include "platform/drawable.hpp"
#include "platform/image_view.hpp"
#include "platform/view.hpp"

namespace korvane::platform {
namespace {

// The view's laid-out size; a build whose views have no layout pass gives 0.
template <typename V>
std::pair<int32_t, int32_t> size_of(const V& v) {
  if constexpr (requires { v.width(); v.height(); }) return {v.width(), v.height()};
  else return {0, 0};
}

// Where an image of iw x ih goes in a view of w x h by the scale type (Android's rules for
// FIT_XY, CENTER, CENTER_CROP, CENTER_INSIDE, FIT_START, FIT_END; FIT_CENTER and MATRIX as
// FIT_CENTER and the image's own size).
Box placed(const std::string& type, float iw, float ih, float w, float h) {
  if (type == "FIT_XY" || iw <= 0 || ih <= 0) return {0, 0, w, h};
  float s = 1;
  if (type == "CENTER") s = 1;
  else if (type == "CENTER_CROP") s = std::max(w / iw, h / ih);
  else if (type == "CENTER_INSIDE") s = std::min(1.0f, std::min(w / iw, h / ih));
  else if (type == "MATRIX") s = 1;
  else s = std::min(w / iw, h / ih);
  float dw = iw * s, dh = ih * s;
  float x = std::round((w - dw) * 0.5f), y = std::round((h - dh) * 0.5f);
  if (type == "FIT_START" || type == "MATRIX") x = 0, y = 0;
  if (type == "FIT_END") x = w - dw, y = h - dh;
  return {x, y, x + dw, y + dh};
}

void draw_image(ImageView& iv, Canvas& canvas, int32_t w, int32_t h) {
  auto* d = dynamic_cast<Drawable*>(iv.drawable().get());
  if (d == nullptr) return;
  float iw = static_cast<float>(w), ih = static_cast<float>(h);
  if (auto* b = dynamic_cast<BitmapDrawable*>(d); b && b->bitmap())
    iw = static_cast<float>(b->bitmap()->width()), ih = static_cast<float>(b->bitmap()->height());
  Box r = placed(iv.scale_type() ? iv.scale_type()->to_string() : "FIT_CENTER", iw, ih, static_cast<float>(w),
                 static_cast<float>(h));
  bridge::Ref own = d->color_filter;
  if (iv.color_filter) d->color_filter = iv.color_filter;
  d->set_bounds(static_cast<int32_t>(r.left), static_cast<int32_t>(r.top), static_cast<int32_t>(r.right),
                static_cast<int32_t>(r.bottom));
  canvas.save();
  canvas.clip_rect({0, 0, static_cast<float>(w), static_cast<float>(h)});
  d->draw(canvas);
  canvas.restore();
  d->color_filter = own;
}

void draw_view(View& v, Canvas& canvas) {
  auto [w, h] = size_of(v);
  if (auto* bg = dynamic_cast<Drawable*>(v.background().get())) {
    bg->set_bounds(0, 0, w, h);
    bg->draw(canvas);
  }
  if (auto* iv = dynamic_cast<ImageView*>(&v)) draw_image(*iv, canvas, w, h);
}

void build_cache(View& v) {
  auto [w, h] = size_of(v);
  if (w <= 0 || h <= 0) {
    v.drawing_cache = nullptr;
    return;
  }
  auto bitmap = make_bitmap(w, h, "ARGB_8888", true);
  Canvas canvas(bitmap);
  draw_view(v, canvas);
  v.drawing_cache = bitmap;
}

Value cache_of(View& v) {
  if (v.drawing_cache_enabled) build_cache(v);
  return Value(v.drawing_cache);
}

}  // namespace

void declare_view_drawing_members(bridge::ClassDecl<View>& c) {
  c.method("draw", [](View& v, std::shared_ptr<Canvas> canvas) {
    if (!canvas) bridge::throw_java("java.lang.NullPointerException", "canvas is null");
    draw_view(v, *canvas);
  });
  c.method("setDrawingCacheEnabled", [](View& v, bool on) {
    v.drawing_cache_enabled = on;
    if (!on) v.drawing_cache = nullptr;
  });
  c.method("isDrawingCacheEnabled", [](View& v) { return v.drawing_cache_enabled; });
  c.method("buildDrawingCache", [](View& v) { build_cache(v); });
  c.method("buildDrawingCache", [](View& v, bool) { build_cache(v); });
  c.method("destroyDrawingCache", [](View& v) { v.drawing_cache = nullptr; });
  c.method("getDrawingCache", [](View& v) { return bridge::Java<"android.graphics.Bitmap", Value>{cache_of(v)}; });
  c.method("getDrawingCache", [](View& v, bool) { return bridge::Java<"android.graphics.Bitmap", Value>{cache_of(v)}; });
}

}  // namespace korvane::platform
