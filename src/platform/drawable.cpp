/*
 * Paints solid-colour, bitmap, gradient and ripple drawables onto a Canvas and declares the
 * matching Java classes over the same C++ objects. The Java setters mostly just store fields on
 * the drawable; draw reads them afresh, so a change shows at the next draw. Bounds, alpha and
 * colour filter sit in the shared base, and colours pass through painted, which applies the last
 * two. Theme ripples take a separate path: resolve_ripple_attribute turns an attribute into an id,
 * and drawable_for_id turns that id into a ripple built by theme_ripple.
 */
#include "platform/drawable.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bridge/array.hpp"
#include "platform/color_state_list.hpp"
#include "platform/java_enum.hpp"
#include "platform/resources.hpp"
#include "platform/view.hpp"

namespace korvane::platform {

// Scales the colour's own alpha by the drawable's, then applies the filter, so the filter sees the
// faded colour. For c = 0x80ffffff and alpha 128, 128 * 128 / 255 gives 64, hence 0x40ffffff. A
// negative alpha counts as 0, since its cast to unsigned would be huge; 255 or more leaves the
// colour as it is.
uint32_t Drawable::painted(uint32_t c) const {
  if (alpha < 255) c = (((c >> 24) * static_cast<uint32_t>(std::max(alpha, 0)) / 255) << 24) | (c & 0xffffff);
  return filtered(color_filter, c);
}

void ColorDrawable::draw(Canvas& canvas) const {
  // Worked out once, because the colour is the same at each point of the bounds.
  uint32_t c = painted(static_cast<uint32_t>(color_));
  const Box& r = bounds();
  canvas.fill(r, [&r](float x, float y) { return in_round_rect(r, {}, x, y, 0); }, [c](float, float) { return c; },
              BlendMode::kSrcOver);
}

void BitmapDrawable::draw(Canvas& canvas) const {
  if (!bitmap_) return;
  PaintData paint;
  // Only the top byte matters here: the paint carries the alpha, and the filter goes along
  // separately instead of through painted. Without the clamp, an alpha of 256 would shift out of
  // the word and come out as 0, fully transparent.
  paint.color = static_cast<int32_t>(static_cast<uint32_t>(std::clamp(alpha, 0, 255)) << 24);
  paint.color_filter = color_filter;
  Box src{0, 0, static_cast<float>(bitmap_->width()), static_cast<float>(bitmap_->height())};
  canvas.draw_bitmap(*bitmap_, src, bounds(), &paint);
}

namespace {

// Reads only the default colour, so the drawable's state plays no part. Null or an object of
// another type gives 0, transparent black.
int32_t csl_color(const bridge::Ref& csl) {
  auto* c = dynamic_cast<ColorStateList*>(csl.get());
  return c ? c->default_color() : 0;
}

// Blends the four 8-bit channels one by one, alpha included, rounding to nearest: 0xff000000 and
// 0xffffffff at t = 0.5 give 127.5, so 0xff808080. Keep t within 0 to 1; beyond that a channel
// could leave its 8 bits and spill into its neighbours.
uint32_t mix(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    float ca = static_cast<float>((a >> shift) & 0xff), cb = static_cast<float>((b >> shift) & 0xff);
    out |= static_cast<uint32_t>(std::lround(ca + (cb - ca) * t)) << shift;
  }
  return out;
}

}  // namespace

// The fill colour at (x, y): the solid colour, or the gradient along the orientation, its
// colours evenly spaced from the start edge or corner of r to the opposite one.
uint32_t GradientDrawable::fill_at(float x, float y, const Box& r) const {
  if (colors.empty()) return static_cast<uint32_t>(csl_color(color));
  // A single colour must return here: the pair lookup below uses colors.size() - 2, which would
  // wrap around for one colour.
  if (colors.size() == 1) return static_cast<uint32_t>(colors[0]);
  // Start and end corners per orientation: TOP_BOTTOM, TR_BL, RIGHT_LEFT, BR_TL, BOTTOM_TOP,
  // BL_TR, LEFT_RIGHT, TL_BR; 0 left/top, 1 right/bottom, 0.5 the middle.
  static const float kEnds[8][4] = {{.5f, 0, .5f, 1}, {1, 0, 0, 1}, {1, .5f, 0, .5f}, {1, 1, 0, 0},
                                    {.5f, 1, .5f, 0}, {0, 1, 1, 0}, {0, .5f, 1, .5f}, {0, 0, 1, 1}};
  // The orientation is the Java enum's ordinal and picks the row; the clamp keeps a stray value
  // inside the table.
  const float* e = kEnds[std::clamp(orientation, 0, 7)];
  float w = r.right - r.left, h = r.bottom - r.top;
  // (sx, sy) is the start point and (dx, dy) the vector to the end point. For TL_BR on a 100 by 50
  // box that is the top left corner and (100, 50).
  float sx = r.left + e[0] * w, sy = r.top + e[1] * h, dx = (e[2] - e[0]) * w, dy = (e[3] - e[1]) * h;
  float len2 = dx * dx + dy * dy;
  // Projects the point onto the gradient's axis, as a fraction of its length. Points before the
  // start or past the end take the end colours, and an axis of zero length gives the first colour
  // instead of dividing by zero.
  float t = len2 > 0 ? std::clamp(((x - sx) * dx + (y - sy) * dy) / len2, 0.0f, 1.0f) : 0;
  float pos = t * static_cast<float>(colors.size() - 1);
  // The cap keeps i + 1 in range at the far end. With three colours, t = 0.75 gives pos 1.5 and
  // mixes colours 1 and 2 half and half; t = 1 gives pos 2, but i stays 1 and the fraction 1
  // yields colour 2.
  auto i = std::min(static_cast<size_t>(pos), colors.size() - 2);
  return mix(static_cast<uint32_t>(colors[i]), static_cast<uint32_t>(colors[i + 1]), pos - static_cast<float>(i));
}

void GradientDrawable::draw(Canvas& canvas) const {
  // The shape is inset by half the stroke so that a stroke centred on its edge ends at the bounds.
  // With bounds 0 to 100 and a stroke of 4, r runs from 2 to 98 and the stroke covers 0 to 4 and
  // 96 to 100.
  float half = stroke_width > 0 ? stroke_width / 2 : 0;
  const Box& b = bounds();
  Box r{b.left + half, b.top + half, b.right - half, b.bottom - half};
  // Per-corner radii win over the single radius, which is spread over all eight values only when
  // there are none.
  std::vector<float> radii = corner_radii;
  if (radii.empty() && corner_radius > 0) radii.assign(8, corner_radius);
  // One test serves both fill and stroke, so their outlines agree. The fill passes a grow of 0,
  // while draw_shape supplies its own.
  auto shape_at = [&](float x, float y, float grow) {
    return shape == kOval ? in_oval(r, x, y, grow) : in_round_rect(r, radii, x, y, grow);
  };
  // With neither gradient colours nor a solid colour there is no fill at all. The fill goes first
  // so that the stroke lies over its rim.
  if (!colors.empty() || color) {
    Box grown = r;
    canvas.fill(grown, [&](float x, float y) { return shape_at(x, y, 0); },
                [&](float x, float y) { return painted(fill_at(x, y, r)); }, BlendMode::kSrcOver);
  }
  if (stroke_width > 0 && stroke_color) {
    PaintData stroke;
    stroke.style = PaintData::Style::kStroke;
    stroke.stroke_width = stroke_width;
    // painted has already applied the alpha and the filter, so the paint gets no color_filter;
    // setting one would filter the stroke twice.
    stroke.color = static_cast<int32_t>(painted(static_cast<uint32_t>(csl_color(stroke_color))));
    canvas.draw_shape(r, shape_at, stroke);
  }
}

// Only the content is drawn, using its own bounds, alpha and filter. The mask and the ripple
// colour add nothing to the picture, and a ripple without content draws nothing.
void RippleDrawable::draw(Canvas& canvas) const {
  if (auto* d = dynamic_cast<Drawable*>(content.get())) d->draw(canvas);
}

// Knows just the two ripple ids and builds a new ripple on each call, so callers don't share
// state. Any other id throws, with the id in the message as unpadded lower-case hex; the buffer
// has ample room for its eight digits at most.
bridge::Java<"android.graphics.drawable.Drawable"> drawable_for_id(int32_t id) {
  if (id == kRippleBoundedId || id == kRippleBorderlessId) return {theme_ripple(id == kRippleBorderlessId)};
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<uint32_t>(id));
  bridge::throw_java("android.content.res.Resources$NotFoundException", std::string("Resource ID #0x") + hex);
}

// Returns false and leaves out untouched for other attributes. On a match, both data and
// resource_id hold an id that drawable_for_id accepts.
bool resolve_ripple_attribute(int32_t attr, TypedValueObject& out) {
  constexpr int32_t kSelectableItemBackground = 0x0101030e, kBorderless = 0x0101045c;
  if (attr != kSelectableItemBackground && attr != kBorderless) return false;
  out.type = TypedValueObject::kTypeReference;
  out.resource_id = out.data = attr == kBorderless ? kRippleBorderlessId : kRippleBoundedId;
  return true;
}

// The colour -1 is 0xffffffff, opaque white. The bounded ripple has a mask and so reports one
// layer; the borderless one has neither content nor mask and reports none.
bridge::Ref theme_ripple(bool borderless) {
  auto white = bridge::make<ColorStateList>(-1);
  bridge::Ref mask = borderless ? nullptr : bridge::Ref(bridge::make<ColorDrawable>(-1));
  return bridge::make<RippleDrawable>(white, nullptr, mask);
}

std::string ColorDrawable::describe() const { return "ColorDrawable(" + int_text(color_, true) + ")"; }

std::string BitmapDrawable::describe() const {
  // Takes the name from the Java class where there is one, so a Java subclass is described under
  // its own name.
  std::string d = java_class() ? java_class()->simple_name() : "BitmapDrawable";
  if (!bitmap_) return d + "(null)";
  // For a 64 by 32 bitmap this reads "BitmapDrawable(64x32)", with a space and the source before
  // the closing bracket when the source is not empty.
  return d + "(" + std::to_string(bitmap_->width()) + "x" + std::to_string(bitmap_->height()) +
         (bitmap_->source().empty() ? "" : " " + bitmap_->source()) + ")";
}

namespace {

using bridge::Declare;
using bridge::Value;

using RectRef = std::shared_ptr<Rect>;
using CanvasRef = std::shared_ptr<Canvas>;
using FilterArg = bridge::Java<"android.graphics.ColorFilter">;
using ModeArg = bridge::Java<"android.graphics.PorterDuff$Mode">;
using CslRef = std::shared_ptr<ColorStateList>;
using DrawableRef = std::shared_ptr<Drawable>;

// Turns a null canvas from Java into a Java exception before anything dereferences it.
Canvas& canvas_of(const CanvasRef& c) {
  if (!c) bridge::throw_java("java.lang.NullPointerException", "canvas is null");
  return *c;
}

// Null or a non-array gives an empty vector, so a caller that must tell null from an empty array
// has to check the reference itself. An element that isn't a number becomes 0, which keeps the
// others at their positions.
std::vector<float> floats(const bridge::Ref& arr) {
  std::vector<float> out;
  if (auto* a = dynamic_cast<bridge::ListLike*>(arr.get()))
    for (const Value& v : a->elements()) out.push_back(v.is_number() ? static_cast<float>(v.as_real()) : 0);
  return out;
}

std::vector<int32_t> ints(const bridge::Ref& arr) {
  std::vector<int32_t> out;
  if (auto* a = dynamic_cast<bridge::ListLike*>(arr.get()))
    for (const Value& v : a->elements()) out.push_back(v.is_number() ? static_cast<int32_t>(v.as_integer()) : 0);
  return out;
}

const Declare<Drawable> kDrawable("android.graphics.drawable.Drawable", [](auto& c) {
  c.abstract_class();
  c.method("setBounds", &Drawable::set_bounds);
  c.method("setBounds", [](Drawable& d, RectRef r) {
    if (!r) bridge::throw_java("java.lang.NullPointerException", "bounds is null");
    d.set_bounds(r->left, r->top, r->right, r->bottom);
  });
  // Builds a new Rect each time, so changing it does not move the drawable. Fractions are cut off
  // towards zero.
  c.method("getBounds", [](Drawable& d) {
    const Box& b = d.bounds();
    return bridge::make<Rect>(static_cast<int32_t>(b.left), static_cast<int32_t>(b.top), static_cast<int32_t>(b.right),
                              static_cast<int32_t>(b.bottom));
  });
  // Stored unchecked, so getAlpha returns exactly what was set; the range is dealt with when
  // painting, where -5 acts as 0 and 300 as opaque.
  c.method("setAlpha", [](Drawable& d, int32_t a) { d.alpha = a; });
  c.method("getAlpha", [](Drawable& d) { return d.alpha; });
  c.method("setColorFilter", [](Drawable& d, FilterArg f) { d.color_filter = f.value; });
  c.method("setColorFilter", [](Drawable& d, int32_t color, ModeArg mode) {
    d.color_filter = bridge::make<PorterDuffColorFilter>(color, blend_mode(mode.value));
  });
  c.method("getColorFilter", [](Drawable& d) { return FilterArg{d.color_filter}; });
  c.method("clearColorFilter", [](Drawable& d) { d.color_filter = nullptr; });
  c.method("draw", [](Drawable& d, CanvasRef canvas) { d.draw(canvas_of(canvas)); });
  // Returns the same object, not a copy.
  c.method("mutate", [](Drawable& d) { return bridge::Java<"android.graphics.drawable.Drawable">{d.shared_from_this()}; });
  // Declared on the base class, so it tests for a bitmap itself. All other drawables, and a
  // BitmapDrawable without a bitmap, report -1, Android's value for no intrinsic size.
  c.method("getIntrinsicWidth", [](Drawable& d) {
    auto* b = dynamic_cast<BitmapDrawable*>(&d);
    return b && b->bitmap() ? b->bitmap()->width() : -1;
  });
  c.method("getIntrinsicHeight", [](Drawable& d) {
    auto* b = dynamic_cast<BitmapDrawable*>(&d);
    return b && b->bitmap() ? b->bitmap()->height() : -1;
  });
});

const Declare<ColorDrawable> kColorDrawable("android.graphics.drawable.ColorDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.constructor([] { return std::make_shared<ColorDrawable>(0); });
  c.template constructor<int32_t>();
  c.method("getColor", &ColorDrawable::color);
  c.method("setColor", &ColorDrawable::set_color);
});

const Declare<BitmapDrawable> kBitmapDrawable("android.graphics.drawable.BitmapDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.template constructor<std::shared_ptr<Bitmap>>();
  // The Resources argument is ignored, so the size stays the bitmap's own in pixels, with no
  // density scaling.
  c.constructor([](bridge::Java<"android.content.res.Resources">, std::shared_ptr<Bitmap> b) {
    return std::make_shared<BitmapDrawable>(std::move(b));
  });
  c.method("getBitmap", &BitmapDrawable::bitmap);
});

constexpr const char* kOrientationClass = "android.graphics.drawable.GradientDrawable$Orientation";

const Declare<GradientDrawable> kGradientDrawable("android.graphics.drawable.GradientDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.template constructor<>();
  c.constructor([](bridge::Java<"android.graphics.drawable.GradientDrawable$Orientation"> o, bridge::Java<"int[]"> colors) {
    auto d = std::make_shared<GradientDrawable>();
    // A null orientation keeps the field's default, and a null colour array leaves the gradient
    // empty.
    if (auto* e = dynamic_cast<EnumValue*>(o.value.get())) d->orientation = e->ordinal();
    d->colors = ints(colors.value);
    return d;
  });
  const std::pair<const char*, int32_t> shapes[] = {{"RECTANGLE", GradientDrawable::kRectangle},
                                                    {"OVAL", GradientDrawable::kOval},
                                                    {"LINE", GradientDrawable::kLine},
                                                    {"RING", GradientDrawable::kRing}};
  for (const auto& [name, v] : shapes) c.constant(name, Value(v));
  c.constant("LINEAR_GRADIENT", Value(int32_t{0}));
  c.constant("RADIAL_GRADIENT", Value(int32_t{1}));
  c.constant("SWEEP_GRADIENT", Value(int32_t{2}));
  c.method("setShape", [](GradientDrawable& d, int32_t s) { d.shape = s; });
  c.method("getShape", [](GradientDrawable& d) { return d.shape; });
  // The solid colour and the gradient replace each other. The list must be cleared here because
  // fill_at looks at it first, and an old gradient would hide the new colour.
  c.method("setColor", [](GradientDrawable& d, int32_t color) {
    d.color = bridge::make<ColorStateList>(color);
    d.colors.clear();
  });
  c.method("setColor", [](GradientDrawable& d, CslRef csl) {
    d.color = csl;
    d.colors.clear();
  });
  c.method("getColor", [](GradientDrawable& d) { return bridge::Java<"android.content.res.ColorStateList">{d.color}; });
  // Dropping the solid colour means that a null or empty array leaves no fill at all.
  c.method("setColors", [](GradientDrawable& d, bridge::Java<"int[]"> colors) {
    d.colors = ints(colors.value);
    d.color = nullptr;
  });
  // Null when there is no gradient; otherwise a new array, so writing to it leaves the drawable
  // alone.
  c.method("getColors", [](GradientDrawable& d) -> Value {
    if (d.colors.empty()) return Value();
    std::vector<Value> items(d.colors.begin(), d.colors.end());
    return Value(bridge::Ref(std::make_shared<bridge::JavaArray>(
        bridge::ClassRegistry::array_of(&bridge::ClassRegistry::get("int")), std::move(items))));
  });
  c.method("setOrientation", [](GradientDrawable& d, bridge::Java<"android.graphics.drawable.GradientDrawable$Orientation"> o) {
    if (auto* e = dynamic_cast<EnumValue*>(o.value.get())) d.orientation = e->ordinal();
  });
  c.method("setCornerRadius", [](GradientDrawable& d, float r) {
    d.corner_radius = r;
    // draw prefers the per-corner radii, so old ones would override this radius.
    d.corner_radii.clear();
  });
  c.method("getCornerRadius", [](GradientDrawable& d) { return d.corner_radius; });
  c.method("setCornerRadii", [](GradientDrawable& d, bridge::Java<"float[]"> radii) {
    std::vector<float> r = floats(radii.value);
    // Null removes the per-corner radii, and draw falls back to corner_radius. An array with fewer
    // than eight values throws, an empty one included; from a longer one only the first eight are
    // kept.
    if (!radii.value) r.clear();
    else if (r.size() < 8) bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "radii must have >= 8 values");
    r.resize(r.empty() ? 0 : 8);
    d.corner_radii = std::move(r);
  });
  c.method("getCornerRadii", [](GradientDrawable& d) -> Value {
    if (d.corner_radii.empty()) return Value();
    std::vector<Value> items;
    for (float f : d.corner_radii) items.emplace_back(static_cast<double>(f));
    return Value(bridge::Ref(std::make_shared<bridge::JavaArray>(
        bridge::ClassRegistry::array_of(&bridge::ClassRegistry::get("float")), std::move(items))));
  });
  c.method("setStroke", [](GradientDrawable& d, int32_t width, int32_t color) {
    d.stroke_width = static_cast<float>(width);
    d.stroke_color = bridge::make<ColorStateList>(color);
  });
  // A null colour list means no stroke is drawn, yet the width still insets the fill by half its
  // value.
  c.method("setStroke", [](GradientDrawable& d, int32_t width, CslRef csl) {
    d.stroke_width = static_cast<float>(width);
    d.stroke_color = csl;
  });
  // The two floats, the dash width and gap in Android, are not stored, so the stroke is the same
  // as without them.
  c.method("setStroke", [](GradientDrawable& d, int32_t width, int32_t color, float, float) {
    d.stroke_width = static_cast<float>(width);
    d.stroke_color = bridge::make<ColorStateList>(color);
  });
  // Host members: the last setStroke.
  c.method("getStrokeWidth", [](GradientDrawable& d) { return static_cast<int32_t>(d.stroke_width); });
  c.method("getStrokeColor", [](GradientDrawable& d) { return bridge::Java<"android.content.res.ColorStateList">{d.stroke_color}; });
});

// The order must match the rows of kEnds in fill_at, because the ordinal is the row index:
// BOTTOM_TOP is 4 and runs from the bottom middle to the top middle.
const Declare<> kOrientation(kOrientationClass, [](auto& c) {
  declare_enum(c, {"TOP_BOTTOM", "TR_BL", "RIGHT_LEFT", "BR_TL", "BOTTOM_TOP", "BL_TR", "LEFT_RIGHT", "TL_BR"});
});

constexpr int32_t kMaskId = 0x0102002e;  // android.R.id.mask
// The content's layer id, so findDrawableByLayerId(-1) finds the content.
constexpr int32_t kNoId = -1;

// The layers of a ripple: its content, then its mask.
std::vector<std::pair<bridge::Ref, int32_t>> layers(const RippleDrawable& r) {
  // Missing parts are skipped, not kept as null entries, so the mask's index is 1 behind a content
  // and 0 without one.
  std::vector<std::pair<bridge::Ref, int32_t>> out;
  if (r.content) out.emplace_back(r.content, kNoId);
  if (r.mask) out.emplace_back(r.mask, kMaskId);
  return out;
}

// Has no C++ type of its own; it puts LayerDrawable between Drawable and RippleDrawable in the
// Java hierarchy, while the layer methods are declared on RippleDrawable.
const Declare<> kLayerDrawable("android.graphics.drawable.LayerDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.abstract_class();
});

const Declare<RippleDrawable> kRippleDrawable("android.graphics.drawable.RippleDrawable", [](auto& c) {
  c.extends("android.graphics.drawable.LayerDrawable");
  // Only the colour is required; content and mask may each be null.
  c.constructor([](CslRef color, DrawableRef content, DrawableRef mask) {
    if (!color) bridge::throw_java("java.lang.IllegalArgumentException", "RippleDrawable requires a non-null color");
    return std::make_shared<RippleDrawable>(color, content, mask);
  });
  c.method("getNumberOfLayers", [](RippleDrawable& r) { return static_cast<int32_t>(layers(r).size()); });
  c.method("getId", [](RippleDrawable& r, int32_t i) {
    auto l = layers(r);
    // The sign is tested before the cast, which would turn a negative index into a huge one.
    if (i < 0 || static_cast<size_t>(i) >= l.size())
      bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "length=" + std::to_string(l.size()) + "; index=" + std::to_string(i));
    return l[static_cast<size_t>(i)].second;
  });
  c.method("getDrawable", [](RippleDrawable& r, int32_t i) {
    auto l = layers(r);
    if (i < 0 || static_cast<size_t>(i) >= l.size())
      bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "length=" + std::to_string(l.size()) + "; index=" + std::to_string(i));
    return bridge::Java<"android.graphics.drawable.Drawable">{l[static_cast<size_t>(i)].first};
  });
  c.method("findDrawableByLayerId", [](RippleDrawable& r, int32_t id) {
    for (const auto& [d, lid] : layers(r))
      if (lid == id) return bridge::Java<"android.graphics.drawable.Drawable">{d};
    // An unknown id gives null, whereas a bad index in getDrawable throws.
    return bridge::Java<"android.graphics.drawable.Drawable">{};
  });
  c.method("setColor", [](RippleDrawable& r, CslRef csl) {
    if (!csl) bridge::throw_java("java.lang.IllegalArgumentException", "color is null");
    r.color = csl;
  });
  c.method("getColor", [](RippleDrawable& r) { return bridge::Java<"android.content.res.ColorStateList">{r.color}; });
});

}  // namespace
}  // namespace korvane::platform
