// View drawing: draw(canvas) paints the view's background over its size, and the drawing
// cache is a bitmap of that size (none while the view has no width or height, as before
// its first layout).
#include "platform/canvas.hpp"
#include "platform/drawable.hpp"
#include "platform/view.hpp"

namespace korvane::platform {
namespace {

// The view's laid-out size; a build whose views have no layout pass gives 0.
template <typename V>
std::pair<int32_t, int32_t> size_of(const V& v) {
  if constexpr (requires { v.width(); v.height(); }) return {v.width(), v.height()};
  else return {0, 0};
}

void draw_view(View& v, Canvas& canvas) {
  auto [w, h] = size_of(v);
  auto* bg = dynamic_cast<Drawable*>(v.background().get());
  if (bg == nullptr) return;
  bg->set_bounds(0, 0, w, h);
  bg->draw(canvas);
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
