/*
 * Draws canvas calls in software into a bitmap's pixels, testing one point at the centre of each
 * pixel, without smoothing. Shapes, text and bitmaps all end in Canvas::fill, which maps a local
 * box to device pixels, maps each pixel's centre back through the inverse matrix, asks an inside
 * test, then takes a colour and blends it; draw_color skips the geometry and covers the whole
 * bitmap. Each blended colour passes quantize, so stored pixels fit the config. The current matrix
 * and the stack of saved ones are shared by successive calls, and set_bitmap clears both. The Java
 * bindings mostly check for null and convert arguments.
 */
#include "platform/canvas.hpp"

#include <algorithm>
#include <cmath>

#include "platform/java_enum.hpp"

namespace korvane::platform {
namespace {

constexpr const char* kModeClass = "android.graphics.PorterDuff$Mode";
// The order is a contract: blend_mode casts a constant's ordinal to BlendMode, and
// blend_mode_constant indexes this list with the enum value. A name moved here without moving the
// enum would silently select another mode.
const std::vector<std::string> kModeNames = {"CLEAR",    "SRC",      "DST",     "SRC_OVER", "DST_OVER", "SRC_IN",
                                             "DST_IN",   "SRC_OUT",  "DST_OUT", "SRC_ATOP", "DST_ATOP", "XOR",
                                             "DARKEN",   "LIGHTEN",  "MULTIPLY", "SCREEN",  "ADD",      "OVERLAY"};

// Alpha and colour as fractions from 0 to 1, with the colour already multiplied by alpha, so c[i]
// does not exceed a. The blend formulas below rely on that form.
struct Premul {
  float a, c[3];
};

// For example 0x80ff0000 gives an alpha of about 0.502 and a red of about 0.502, not 1.
Premul premul(uint32_t argb) {
  float a = static_cast<float>(argb >> 24) / 255;
  return {a,
          {static_cast<float>((argb >> 16) & 0xff) / 255 * a, static_cast<float>((argb >> 8) & 0xff) / 255 * a,
           static_cast<float>(argb & 0xff) / 255 * a}};
}

// Zero alpha returns early, because recovering the colour divides by alpha. The clamp in byte
// catches quotients that rounding pushes just above 1, which would otherwise spill into the next
// channel.
uint32_t unpremul(const Premul& p) {
  float a = std::clamp(p.a, 0.0f, 1.0f);
  if (a <= 0) return 0;
  auto byte = [](float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return (byte(a) << 24) | (byte(p.c[0] / a) << 16) | (byte(p.c[1] / a) << 8) | byte(p.c[2] / a);
}

// One channel of the result: colour sc, dc (premultiplied) with alphas sa, da.
float channel(BlendMode m, float sa, float sc, float da, float dc) {
  // Terms with (1 - da) are source where there is no destination, and terms with (1 - sa) the
  // reverse. Half-transparent red over opaque white keeps red at 0.502 + 1 * 0.498 = 1.
  switch (m) {
    case BlendMode::kClear: return 0;
    case BlendMode::kSrc: return sc;
    case BlendMode::kDst: return dc;
    case BlendMode::kSrcOver: return sc + dc * (1 - sa);
    case BlendMode::kDstOver: return dc + sc * (1 - da);
    case BlendMode::kSrcIn: return sc * da;
    case BlendMode::kDstIn: return dc * sa;
    case BlendMode::kSrcOut: return sc * (1 - da);
    case BlendMode::kDstOut: return dc * (1 - sa);
    case BlendMode::kSrcAtop: return sc * da + dc * (1 - sa);
    case BlendMode::kDstAtop: return dc * sa + sc * (1 - da);
    case BlendMode::kXor: return sc * (1 - da) + dc * (1 - sa);
    // Where both cover the pixel the smaller product wins; the first two terms add the areas
    // covered by only one of them. Lighten differs only in taking the larger.
    case BlendMode::kDarken: return sc * (1 - da) + dc * (1 - sa) + std::min(sc * da, dc * sa);
    case BlendMode::kLighten: return sc * (1 - da) + dc * (1 - sa) + std::max(sc * da, dc * sa);
    case BlendMode::kMultiply: return sc * dc;
    case BlendMode::kScreen: return sc + dc - sc * dc;
    case BlendMode::kAdd: return std::min(1.0f, sc + dc);
    case BlendMode::kOverlay:
      // The destination decides: its dark half multiplies, its light half screens. With both
      // opaque and a source of 0.5, a destination of 0.25 gives 0.25 and one of 0.75 gives 0.75.
      return sc * (1 - da) + dc * (1 - sa) +
             (2 * dc <= da ? 2 * sc * dc : sa * da - 2 * (da - dc) * (sa - sc));
  }
  // Reached only by a value outside the enum, which the cast in blend_mode can produce; the source
  // colour is then used.
  return sc;
}

// Has to stay paired with channel, since unpremul divides that function's result by this one.
// Multiply therefore uses sa * da here, matching its sc * dc there.
float alpha(BlendMode m, float sa, float da) {
  switch (m) {
    case BlendMode::kClear: return 0;
    case BlendMode::kSrc: return sa;
    case BlendMode::kDst: return da;
    case BlendMode::kSrcIn: case BlendMode::kDstIn: case BlendMode::kMultiply: return sa * da;
    case BlendMode::kSrcOut: return sa * (1 - da);
    case BlendMode::kDstOut: return da * (1 - sa);
    case BlendMode::kSrcAtop: return da;
    case BlendMode::kDstAtop: return sa;
    case BlendMode::kXor: return sa + da - 2 * sa * da;
    case BlendMode::kAdd: return std::min(1.0f, sa + da);
    // Combined coverage: two layers of alpha 0.5 give 0.5 + 0.5 - 0.25 = 0.75.
    default: return sa + da - sa * da;  // the over modes and the separable blends
  }
}

}  // namespace

// Both colours are ordinary ARGB and the result is too; premultiplied values exist only inside
// this function.
uint32_t blend(uint32_t src, uint32_t dst, BlendMode mode) {
  // These cases return a colour bit for bit and skip the float round trip. kSrc also keeps the
  // colour bits of a source with alpha 0, which unpremul would turn into 0.
  if ((mode == BlendMode::kSrcOver && (src >> 24) == 0xff) || mode == BlendMode::kSrc) return src;
  if (mode == BlendMode::kSrcOver && (src >> 24) == 0) return dst;
  Premul s = premul(src), d = premul(dst), r{};
  r.a = alpha(mode, s.a, d.a);
  for (int i = 0; i < 3; ++i) r.c[i] = channel(mode, s.a, s.c[i], d.a, d.c[i]);
  return unpremul(r);
}

// Relies on the ordinal following the order of kModeNames. Null and objects that are not enum
// constants both fail the cast and throw.
BlendMode blend_mode(const bridge::Ref& mode) {
  auto* e = dynamic_cast<EnumValue*>(mode.get());
  if (e == nullptr) bridge::throw_java("java.lang.NullPointerException", "mode is null");
  return static_cast<BlendMode>(e->ordinal());
}

// The inverse of blend_mode. The value is used as an index without a check, so it must be one of
// the named modes.
bridge::Ref blend_mode_constant(BlendMode mode) {
  return enum_constant(kModeClass, kModeNames[static_cast<size_t>(mode)]);
}

// A null filter, or an object that is not a ColorFilter, leaves the colour as it is, so callers
// need no test of their own.
uint32_t filtered(const bridge::Ref& filter, uint32_t argb) {
  auto* f = dynamic_cast<ColorFilter*>(filter.get());
  return f ? f->apply(argb) : argb;
}

namespace {

// Carries a blend mode from Java to PaintData::mode, which recognises it by its type.
class PorterDuffXfermode : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.PorterDuffXfermode";
  explicit PorterDuffXfermode(BlendMode m) : mode(m) {}
  BlendMode mode;
};

}  // namespace

// No xfermode, or one of another type, means ordinary source-over drawing.
BlendMode PaintData::mode() const {
  auto* x = dynamic_cast<PorterDuffXfermode*>(xfermode.get());
  return x ? x->mode : BlendMode::kSrcOver;
}

// Goes through set_bitmap so that the constructor and setBitmap apply the same checks.
Canvas::Canvas(std::shared_ptr<Bitmap> b) { set_bitmap(std::move(b)); }

// Both checks run before any member changes, so a refused bitmap leaves the canvas as it was. Null
// is accepted and detaches the canvas.
void Canvas::set_bitmap(std::shared_ptr<Bitmap> b) {
  if (b && !b->is_mutable()) bridge::throw_java("java.lang.IllegalStateException", "Immutable bitmap passed to Canvas constructor");
  if (b) b->check_usable("Canvas()");
  bitmap_ = std::move(b);
  // A new target starts with a fresh matrix and no saved states, so a later restore() cannot bring
  // back a transform made for the previous bitmap.
  matrix_.reset();
  saved_.clear();
}

// Only the matrix is saved. The result is the depth after the push, so the first save returns 1.
int32_t Canvas::save() {
  saved_.push_back(matrix_.values());
  return static_cast<int32_t>(saved_.size());
}

void Canvas::restore() {
  if (saved_.empty()) bridge::throw_java("java.lang.IllegalStateException", "Underflow in restore - more restores than saves");
  // back() refers into the vector, so it must be used before pop_back removes it.
  matrix_.set(saved_.back());
  saved_.pop_back();
}

// Callers must handle null, which means there is nothing to draw on. The recycled check happens
// here at each draw, because a bitmap can be recycled after it was attached.
uint32_t* Canvas::pixels_or_throw() {
  if (!bitmap_) return nullptr;  // a canvas without a bitmap draws nowhere
  bitmap_->check_usable("draw");
  return bitmap_->pixels().data();
}

void Canvas::fill(const Box& local_bounds, const Inside& inside, const ColourAt& colour_at, BlendMode mode) {
  uint32_t* px = pixels_or_throw();
  if (px == nullptr) return;
  // A copy, because map_rect changes its argument in place and the caller's box must stay local.
  Box dev{local_bounds.left, local_bounds.top, local_bounds.right, local_bounds.bottom};
  matrix_.map_rect(dev);
  Matrix::Values inv;
  // A matrix that flattens everything to a line or point has no inverse and covers no pixel
  // centre, so nothing is drawn.
  if (!matrix_.invert(&inv)) return;
  Matrix back;
  back.set(inv);
  // Edges are rounded outwards so no touched pixel is missed, and clamped to the bitmap because px
  // is indexed unchecked. A box from 2.3 to 5.6 visits columns 2 to 5; one wholly outside gives an
  // empty range.
  int32_t x0 = std::max(0, static_cast<int32_t>(std::floor(dev.left)));
  int32_t y0 = std::max(0, static_cast<int32_t>(std::floor(dev.top)));
  int32_t x1 = std::min(width(), static_cast<int32_t>(std::ceil(dev.right)));
  int32_t y1 = std::min(height(), static_cast<int32_t>(std::ceil(dev.bottom)));
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x) {
      float lx, ly;
      // inside and colour_at both work in local coordinates, so rotation and scaling need no
      // handling in the shapes themselves. The box is only a bound; inside makes the real
      // decision.
      back.map(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, &lx, &ly);
      if (!inside(lx, ly)) continue;
      uint32_t& dst = px[static_cast<size_t>(y) * width() + x];
      dst = quantize(blend(colour_at(lx, ly), dst, mode), bitmap_->config());
    }
}

// The shape test takes a grow distance: 0 is the outline itself, positive values lie outside it
// and negative ones inside. The colour filter is applied once here, since the colour is the same
// for every pixel.
void Canvas::draw_shape(const Box& b, const ShapeAt& shape, const PaintData& paint) {
  uint32_t colour = filtered(paint.color_filter, static_cast<uint32_t>(paint.color));
  auto solid = [colour](float, float) { return colour; };
  if (paint.style != Paint::Style::kStroke)
    fill(b, [&](float x, float y) { return shape(x, y, 0); }, solid, paint.mode());
  if (paint.style != Paint::Style::kFill) {
    float half = paint.stroke_width > 0 ? paint.stroke_width / 2 : 0.5f;
    // The box is widened because fill visits only pixels within it, and the outer half of the
    // stroke lies outside b.
    Box grown{b.left - half, b.top - half, b.right + half, b.bottom + half};
    // The stroke is the grown shape minus the shrunk one. With width 4 it reaches 2 out and 2 in;
    // if the shape is too small to shrink by that much, the second test is false and the stroke
    // fills it solid.
    fill(grown, [&](float x, float y) { return shape(x, y, half) && !shape(x, y, -half); }, solid, paint.mode());
  }
}

void Canvas::draw_color(int32_t color, BlendMode mode) {
  uint32_t* px = pixels_or_throw();
  if (px == nullptr) return;
  // Matrix and shape play no part here. The whole bitmap is covered, but blending and reduction to
  // the config still apply.
  for (size_t i = 0; i < bitmap_->pixels().size(); ++i)
    px[i] = quantize(blend(static_cast<uint32_t>(color), px[i], mode), bitmap_->config());
}

void Canvas::draw_bitmap(const Bitmap& b, const Box& src, const Box& dst, const PaintData* paint) {
  // Checks the bitmap being read; the one being drawn on is checked when fill asks for its pixels.
  b.check_usable("drawBitmap()");
  // Source pixels per local unit: 10 pixels drawn 20 wide gives 0.5. An empty dst divides by zero,
  // but inside then rejects every point, so the value is not used.
  float sx = (src.right - src.left) / (dst.right - dst.left), sy = (src.bottom - src.top) / (dst.bottom - dst.top);
  // Of the paint's colour only the alpha counts for a bitmap. Without a paint the bitmap is drawn
  // at full alpha, unfiltered and source-over.
  uint32_t paint_alpha = paint ? static_cast<uint32_t>(paint->color) >> 24 : 0xff;
  bridge::Ref filter = paint ? paint->color_filter : nullptr;
  auto colour_at = [&](float x, float y) {
    auto px = static_cast<int32_t>(std::floor(src.left + (x - dst.left) * sx));
    auto py = static_cast<int32_t>(std::floor(src.top + (y - dst.top) * sy));
    // Rounding at the far edge, or a src reaching beyond the bitmap, would index outside the
    // pixels; clamping repeats the border pixel instead.
    px = std::clamp(px, 0, b.width() - 1);
    py = std::clamp(py, 0, b.height() - 1);
    uint32_t c = filtered(filter, b.pixels()[static_cast<size_t>(py) * b.width() + px]);
    // Applied after the filter, so the filter sees the bitmap's own alpha. Opaque with a paint
    // alpha of 128 gives 255 * 128 / 255 = 128; the colour bits stay, as they are not
    // premultiplied.
    if (paint_alpha != 0xff) c = (((c >> 24) * paint_alpha / 255) << 24) | (c & 0xffffff);
    return c;
  };
  // Left and top are included, right and bottom are not, so two bitmaps drawn side by side do not
  // both claim a centre on their shared edge.
  auto inside = [&](float x, float y) { return x >= dst.left && x < dst.right && y >= dst.top && y < dst.bottom; };
  fill(dst, inside, colour_at, paint ? paint->mode() : BlendMode::kSrcOver);
}

// Each visible character is drawn as a filled box, with no font involved. The advance of half the
// text size must match measureText, or measured and drawn widths would disagree.
void Canvas::draw_text(const std::string& text, float x, float y, const PaintData& paint) {
  float adv = paint.text_size * 0.5f;
  // Starts at -1 because it is raised before the whitespace test: spaces draw nothing but still
  // take up a position.
  int i = -1;
  PaintData box = paint;
  box.style = Paint::Style::kFill;
  for (unsigned char ch : text) {
    if ((ch & 0xC0) == 0x80) continue;  // continuation byte of a UTF-8 character
    ++i;
    if (ch == ' ' || ch == '\t' || ch == '\n') continue;
    // The box leaves a tenth of the advance free on each side and rises 0.7 of the text size above
    // the baseline y. At size 20 and x = 0, the second character spans 11 to 19, from y - 14 to y.
    Box r{x + adv * static_cast<float>(i) + adv * 0.1f, y - paint.text_size * 0.7f,
            x + adv * static_cast<float>(i + 1) - adv * 0.1f, y};
    // The third argument can be ignored because the style was forced to fill, so draw_shape passes
    // only 0.
    draw_shape(r, [&r](float px, float py, float) { return px >= r.left && px < r.right && py >= r.top && py < r.bottom; }, box);
  }
}

// grow moves every edge outwards, or inwards when negative. radii holds an x and a y radius for
// each corner, clockwise from the top left; fewer than 8 values mean a plain rectangle.
bool in_round_rect(const Box& base, const std::vector<float>& radii, float x, float y, float grow) {
  Box r{base.left - grow, base.top - grow, base.right + grow, base.bottom + grow};
  // Shrinking by more than half the size inverts the rectangle, and it then contains nothing.
  // Stroke drawing depends on this.
  if (r.left >= r.right || r.top >= r.bottom) return false;
  if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) return false;
  if (radii.size() < 8) return true;
  float hw = (r.right - r.left) / 2, hh = (r.bottom - r.top) / 2;
  // Corner i: its centre side (sx, sy) and the rectangle corner it rounds.
  const float cx[4] = {r.left, r.right, r.right, r.left}, cy[4] = {r.top, r.top, r.bottom, r.bottom};
  // The direction from each corner into the rectangle, which lets one loop body serve all four
  // corners.
  const float dx[4] = {1, -1, -1, 1}, dy[4] = {1, 1, -1, -1};
  for (int i = 0; i < 4; ++i) {
    // A radius of 0 stays 0 when growing, so square corners keep square strokes. The cap at half
    // the side stops arcs of neighbouring corners from overlapping.
    float rx = radii[i * 2] > 0 ? std::min(radii[i * 2] + grow, hw) : 0;
    float ry = radii[i * 2 + 1] > 0 ? std::min(radii[i * 2 + 1] + grow, hh) : 0;
    if (rx <= 0 || ry <= 0) continue;
    float ox = cx[i] + dx[i] * rx, oy = cy[i] + dy[i] * ry;  // the corner arc's centre
    // Only points between the arc's centre and the corner can be cut off. In a 10 x 10 box with
    // radius 4 the centre is (4, 4): point (1, 1) gives 0.5625 * 2 = 1.125 and is outside, while
    // (2, 2) gives 0.5 and is inside.
    bool in_corner = (x - ox) * dx[i] < 0 && (y - oy) * dy[i] < 0;
    if (!in_corner) continue;
    float ex = (x - ox) / rx, ey = (y - oy) / ry;
    if (ex * ex + ey * ey > 1) return false;
  }
  return true;
}

// The ellipse fitting the box, with both radii changed by grow. A radius of 0 or less contains
// nothing, which also avoids dividing by zero.
bool in_oval(const Box& r, float x, float y, float grow) {
  float rx = (r.right - r.left) / 2 + grow, ry = (r.bottom - r.top) / 2 + grow;
  if (rx <= 0 || ry <= 0) return false;
  float ex = (x - (r.left + r.right) / 2) / rx, ey = (y - (r.top + r.bottom) / 2) / ry;
  return ex * ex + ey * ey <= 1;
}

namespace {

using bridge::Declare;
using bridge::Value;
using ModeArg = bridge::Java<"android.graphics.PorterDuff$Mode">;
using PaintRef = std::shared_ptr<Paint>;
using BitmapRef = std::shared_ptr<Bitmap>;
using RectFRef = std::shared_ptr<RectF>;
using RectRef = std::shared_ptr<Rect>;
using StyleArg = bridge::Java<"android.graphics.Paint$Style">;
using FilterArg = bridge::Java<"android.graphics.ColorFilter">;
using XfermodeArg = bridge::Java<"android.graphics.Xfermode">;

// For calls that need a paint. The drawBitmap methods pass the raw pointer instead, because a null
// paint is allowed there.
const Paint& paint_of(const PaintRef& p) {
  if (!p) bridge::throw_java("java.lang.NullPointerException", "paint is null");
  return *p;
}

// Overloaded for Rect and RectF so the bindings handle both alike, each refusing null before
// reading a field.
Box rect_of(const RectRef& r) {
  if (!r) bridge::throw_java("java.lang.NullPointerException", "rect is null");
  return {static_cast<float>(r->left), static_cast<float>(r->top), static_cast<float>(r->right), static_cast<float>(r->bottom)};
}

Box rect_of(const RectFRef& r) {
  if (!r) bridge::throw_java("java.lang.NullPointerException", "rect is null");
  return {r->left, r->top, r->right, r->bottom};
}

void draw_rect(Canvas& c, const Box& r, const Paint& p) {
  // The empty radii list makes in_round_rect stop after its bounds test, so fills and strokes both
  // have square corners.
  c.draw_shape(r, [&r](float x, float y, float g) { return in_round_rect(r, {}, x, y, g); }, p);
}

void draw_oval(Canvas& c, const Box& r, const Paint& p) {
  c.draw_shape(r, [&r](float x, float y, float g) { return in_oval(r, x, y, g); }, p);
}

const Declare<> kPorterDuff("android.graphics.PorterDuff", [](auto& c) { c.template constructor<>(); });
// Uses the same list that blend_mode_constant indexes. It is defined earlier in this file, so it
// is initialised before this object.
const Declare<> kMode(kModeClass, [](auto& c) { declare_enum(c, kModeNames); });

const Declare<ColorFilter> kColorFilter("android.graphics.ColorFilter", [](auto& c) {
  c.template constructor<>();
});

const Declare<PorterDuffColorFilter> kPorterDuffColorFilter("android.graphics.PorterDuffColorFilter", [](auto& c) {
  c.extends("android.graphics.ColorFilter");
  c.constructor([](int32_t color, ModeArg mode) { return std::make_shared<PorterDuffColorFilter>(color, blend_mode(mode.value)); });
  c.method("getColor", &PorterDuffColorFilter::color);
  c.method("getMode", [](PorterDuffColorFilter& f) { return ModeArg{blend_mode_constant(f.mode())}; });
});

const Declare<> kXfermode("android.graphics.Xfermode", [](auto& c) { c.template constructor<>(); });
const Declare<PorterDuffXfermode> kPorterDuffXfermode("android.graphics.PorterDuffXfermode", [](auto& c) {
  c.extends("android.graphics.Xfermode");
  c.constructor([](ModeArg mode) { return std::make_shared<PorterDuffXfermode>(blend_mode(mode.value)); });
});

const Declare<> kPaintStyle("android.graphics.Paint$Style", [](auto& c) {
  // The order matters: setStyle casts the ordinal to Paint::Style, and getStyle indexes its own
  // list of the same names.
  declare_enum(c, {"FILL", "STROKE", "FILL_AND_STROKE"});
});

const Declare<Paint> kPaint("android.graphics.Paint", [](auto& c) {
  c.template constructor<>();
  c.constructor([](int32_t flags) {
    auto p = std::make_shared<Paint>();
    p->flags = flags;
    return p;
  });
  c.constructor([](PaintRef src) {
    auto p = std::make_shared<Paint>();
    const Paint& s = paint_of(src);
    // Assigns only the PaintData part, so the drawing settings are copied and the new object keeps
    // its own identity. The filter and xfermode references are copied as well, so both paints
    // refer to the same objects.
    static_cast<PaintData&>(*p) = s;
    return p;
  });
  // Bit values within flags. The methods below use 1 and 32 as literals, so they must change
  // together with these.
  c.constant("ANTI_ALIAS_FLAG", Value(int32_t{1}));
  c.constant("FILTER_BITMAP_FLAG", Value(int32_t{2}));
  c.constant("DITHER_FLAG", Value(int32_t{4}));
  c.constant("UNDERLINE_TEXT_FLAG", Value(int32_t{8}));
  c.constant("STRIKE_THRU_TEXT_FLAG", Value(int32_t{16}));
  c.constant("FAKE_BOLD_TEXT_FLAG", Value(int32_t{32}));
  c.method("setFlags", [](Paint& p, int32_t flags) { p.flags = flags; });
  c.method("getFlags", [](Paint& p) { return p.flags; });
  c.method("setFakeBoldText", [](Paint& p, bool on) { p.flags = on ? (p.flags | 32) : (p.flags & ~32); });
  c.method("isFakeBoldText", [](Paint& p) { return (p.flags & 32) != 0; });
  c.method("setTextSkewX", [](Paint& p, float skew) { p.text_skew_x = skew; });
  c.method("getTextSkewX", [](Paint& p) { return p.text_skew_x; });
  c.method("setColor", [](Paint& p, int32_t color) { p.color = color; });
  c.method("getColor", [](Paint& p) { return p.color; });
  c.method("setAlpha", [](Paint& p, int32_t a) {
    // Only the low 8 bits of the argument count, so 256 acts as 0. The colour bits stay as they
    // are.
    p.color = static_cast<int32_t>((static_cast<uint32_t>(a & 0xff) << 24) | (static_cast<uint32_t>(p.color) & 0xffffff));
  });
  // Shifted as unsigned: an opaque colour is negative as int32_t, and a signed shift would give -1
  // instead of 255.
  c.method("getAlpha", [](Paint& p) { return static_cast<int32_t>(static_cast<uint32_t>(p.color) >> 24); });
  c.method("setARGB", [](Paint& p, int32_t a, int32_t r, int32_t g, int32_t b) {
    p.color = static_cast<int32_t>((static_cast<uint32_t>(a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff));
  });
  c.method("setStyle", [](Paint& p, StyleArg s) {
    auto* e = dynamic_cast<EnumValue*>(s.value.get());
    if (e == nullptr) bridge::throw_java("java.lang.NullPointerException", "style is null");
    p.style = static_cast<Paint::Style>(e->ordinal());
  });
  c.method("getStyle", [](Paint& p) {
    const char* names[] = {"FILL", "STROKE", "FILL_AND_STROKE"};
    return StyleArg{enum_constant("android.graphics.Paint$Style", names[static_cast<int>(p.style)])};
  });
  c.method("setStrokeWidth", [](Paint& p, float w) { p.stroke_width = w; });
  c.method("getStrokeWidth", [](Paint& p) { return p.stroke_width; });
  c.method("setTextSize", [](Paint& p, float s) { p.text_size = s; });
  c.method("getTextSize", [](Paint& p) { return p.text_size; });
  c.method("setAntiAlias", [](Paint& p, bool on) { p.flags = on ? (p.flags | 1) : (p.flags & ~1); });
  c.method("isAntiAlias", [](Paint& p) { return (p.flags & 1) != 0; });
  c.method("getFlags", [](Paint& p) { return p.flags; });
  c.method("setFlags", [](Paint& p, int32_t f) { p.flags = f; });
  c.method("setColorFilter", [](Paint& p, FilterArg f) {
    // Null is stored too and removes the filter, since filtered then returns colours unchanged.
    p.color_filter = f.value;
    return f;
  });
  c.method("getColorFilter", [](Paint& p) { return FilterArg{p.color_filter}; });
  c.method("setXfermode", [](Paint& p, XfermodeArg x) {
    p.xfermode = x.value;
    return x;
  });
  c.method("getXfermode", [](Paint& p) { return XfermodeArg{p.xfermode}; });
  // The fixed text metric: each character advances textSize / 2.
  c.method("measureText", [](Paint& p, std::string text) {
    // Counts characters by skipping UTF-8 continuation bytes, as draw_text does. A two-character
    // string of 3 bytes at size 20 measures 20.
    size_t n = 0;
    for (unsigned char ch : text) n += (ch & 0xC0) != 0x80;
    return static_cast<float>(n) * p.text_size * 0.5f;
  });
});

const Declare<Canvas> kCanvas("android.graphics.Canvas", [](auto& c) {
  // A canvas made this way has no bitmap; drawing on it does nothing until setBitmap is called.
  c.template constructor<>();
  c.template constructor<BitmapRef>();
  c.method("setBitmap", &Canvas::set_bitmap);
  c.method("getWidth", &Canvas::width);
  c.method("getHeight", &Canvas::height);
  c.method("save", &Canvas::save);
  c.method("restore", &Canvas::restore);
  // This and the next three methods change the current matrix in place, so they affect later draws
  // only, until restore() or setBitmap replaces it.
  c.method("translate", [](Canvas& cv, float dx, float dy) { cv.matrix().pre(Matrix::translate(dx, dy)); });
  c.method("scale", [](Canvas& cv, float sx, float sy) { cv.matrix().pre(Matrix::scale(sx, sy)); });
  c.method("rotate", [](Canvas& cv, float d) { cv.matrix().pre(Matrix::rotate(d)); });
  c.method("concat", [](Canvas& cv, std::shared_ptr<Matrix> m) {
    if (m) cv.matrix().pre(m->values());
  });
  c.method("drawColor", [](Canvas& cv, int32_t color) { cv.draw_color(color, BlendMode::kSrcOver); });
  c.method("drawColor", [](Canvas& cv, int32_t color, ModeArg m) { cv.draw_color(color, blend_mode(m.value)); });
  c.method("drawARGB", [](Canvas& cv, int32_t a, int32_t r, int32_t g, int32_t b) {
    cv.draw_color(static_cast<int32_t>((static_cast<uint32_t>(a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff)),
                  BlendMode::kSrcOver);
  });
  c.method("drawRGB", [](Canvas& cv, int32_t r, int32_t g, int32_t b) {
    cv.draw_color(static_cast<int32_t>(0xff000000u | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff)), BlendMode::kSrcOver);
  });
  c.method("drawPaint", [](Canvas& cv, PaintRef p) {
    // A copy, so that changing the style does not alter the caller's paint.
    PaintData fill = paint_of(p);
    fill.style = Paint::Style::kFill;
    // The filter is applied here because draw_color takes a finished colour and knows nothing of
    // paints.
    cv.draw_color(static_cast<int32_t>(filtered(fill.color_filter, static_cast<uint32_t>(fill.color))), fill.mode());
  });
  c.method("drawRect", [](Canvas& cv, float l, float t, float r, float b, PaintRef p) { draw_rect(cv, {l, t, r, b}, paint_of(p)); });
  c.method("drawRect", [](Canvas& cv, RectFRef r, PaintRef p) { draw_rect(cv, rect_of(r), paint_of(p)); });
  c.method("drawRect", [](Canvas& cv, RectRef r, PaintRef p) { draw_rect(cv, rect_of(r), paint_of(p)); });
  c.method("drawCircle", [](Canvas& cv, float x, float y, float radius, PaintRef p) {
    draw_oval(cv, {x - radius, y - radius, x + radius, y + radius}, paint_of(p));
  });
  c.method("drawOval", [](Canvas& cv, RectFRef r, PaintRef p) { draw_oval(cv, rect_of(r), paint_of(p)); });
  c.method("drawOval", [](Canvas& cv, float l, float t, float r, float b, PaintRef p) { draw_oval(cv, {l, t, r, b}, paint_of(p)); });
  c.method("drawRoundRect", [](Canvas& cv, RectFRef rf, float rx, float ry, PaintRef p) {
    Box r = rect_of(rf);
    // Four equal pairs, one for each corner, in the layout in_round_rect expects.
    std::vector<float> radii = {rx, ry, rx, ry, rx, ry, rx, ry};
    cv.draw_shape(r, [&](float x, float y, float g) { return in_round_rect(r, radii, x, y, g); }, paint_of(p));
  });
  c.method("drawBitmap", [](Canvas& cv, BitmapRef b, float left, float top, PaintRef p) {
    if (!b) bridge::throw_java("java.lang.NullPointerException", "bitmap is null");
    Box src{0, 0, static_cast<float>(b->width()), static_cast<float>(b->height())};
    // Source and destination have the same size, so without a matrix each bitmap pixel covers one
    // canvas pixel.
    cv.draw_bitmap(*b, src, {left, top, left + src.right, top + src.bottom}, p.get());
  });
  auto scaled = [](Canvas& cv, const BitmapRef& b, const RectRef& src, const Box& dst, const PaintRef& p) {
    if (!b) bridge::throw_java("java.lang.NullPointerException", "bitmap is null");
    // A null source rectangle means the whole bitmap; a null destination is refused by rect_of.
    Box s = src ? rect_of(src) : Box{0, 0, static_cast<float>(b->width()), static_cast<float>(b->height())};
    cv.draw_bitmap(*b, s, dst, p.get());
  };
  c.method("drawBitmap", [scaled](Canvas& cv, BitmapRef b, RectRef src, RectFRef dst, PaintRef p) { scaled(cv, b, src, rect_of(dst), p); });
  c.method("drawBitmap", [scaled](Canvas& cv, BitmapRef b, RectRef src, RectRef dst, PaintRef p) { scaled(cv, b, src, rect_of(dst), p); });
  c.method("drawBitmap", [](Canvas& cv, BitmapRef b, std::shared_ptr<Matrix> m, PaintRef p) {
    if (!b) bridge::throw_java("java.lang.NullPointerException", "bitmap is null");
    // Saving and restoring around the draw confines m to this one bitmap. The destination equals
    // the source box, so the matrix alone decides where it lands.
    cv.save();
    if (m) cv.matrix().pre(m->values());
    Box src{0, 0, static_cast<float>(b->width()), static_cast<float>(b->height())};
    cv.draw_bitmap(*b, src, src, p.get());
    cv.restore();
  });
  c.method("drawText", [](Canvas& cv, std::string text, float x, float y, PaintRef p) { cv.draw_text(text, x, y, paint_of(p)); });
});

}  // namespace
}  // namespace korvane::platform
