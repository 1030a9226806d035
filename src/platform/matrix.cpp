/*
 * Does the 3x3 float arithmetic behind android.graphics.Matrix and binds Matrix, RectF, Rect and
 * Point to their Java classes. The builders scale, translate and rotate return plain nine-float
 * arrays; pre and post multiply such an array into m_, while map, map_rect and invert read m_ and
 * leave it alone. Points are column vectors, so in a product a * b it is b that acts on a point
 * first. The bindings in the second half deal with null references from Java, then work on plain
 * values and references.
 */
#include "platform/matrix.hpp"

#include <algorithm>
#include <cmath>

#include "bridge/array.hpp"
#include "platform/view.hpp"

namespace korvane::platform {
namespace {

// Row-major a * b: entry i * 3 + j is row i of a times column j of b. The sum goes into a separate
// r, so pre and post can pass m_ as an operand and assign the result back to it.
Matrix::Values multiply(const Matrix::Values& a, const Matrix::Values& b) {
  Matrix::Values r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[i * 3 + j] = a[i * 3] * b[j] + a[i * 3 + 1] * b[3 + j] + a[i * 3 + 2] * b[6 + j];
  return r;
}

// Java's float text ("1.5", "0.0") for toString.
std::string f(float v) { return float_text(static_cast<double>(v)); }

}  // namespace

std::string RectF::to_string() const {
  return "RectF(" + f(left) + ", " + f(top) + ", " + f(right) + ", " + f(bottom) + ")";
}

// The two corners are parted by a dash, unlike RectF's commas: "Rect(0, 0 - 10, 20)".
std::string Rect::to_string() const {
  return "Rect(" + std::to_string(left) + ", " + std::to_string(top) + " - " + std::to_string(right) + ", " +
         std::to_string(bottom) + ")";
}

// Order matters. With m_ scaling by 2 and other moving x by 10, pre moves first, so x = 1 goes to
// 11 and then 22; post scales first, so it goes to 2 and then 12.
void Matrix::pre(const Values& other) { m_ = multiply(m_, other); }
void Matrix::post(const Values& other) { m_ = multiply(other, m_); }

void Matrix::map(float x, float y, float* ox, float* oy) const {
  // The homogeneous divisor. For an affine matrix the last row is 0, 0, 1, so w is 1 and the
  // division changes nothing.
  float w = m_[6] * x + m_[7] * y + m_[8];
  // Dividing by zero would give infinity or NaN; with 1 the undivided coordinates come out
  // instead.
  if (w == 0) w = 1;
  *ox = (m_[0] * x + m_[1] * y + m_[2]) / w;
  *oy = (m_[3] * x + m_[4] * y + m_[5]) / w;
}

// Overwrites r with the bounds. All four corners are needed because under rotation any of them can
// be the extreme one. Taking minimum and maximum also puts flipped edges back in order: scaling x
// by -1 turns left 2, right 5 into left -5, right -2.
bool Matrix::map_rect(Box& r) const {
  float xs[4], ys[4];
  map(r.left, r.top, &xs[0], &ys[0]);
  map(r.right, r.top, &xs[1], &ys[1]);
  map(r.right, r.bottom, &xs[2], &ys[2]);
  map(r.left, r.bottom, &xs[3], &ys[3]);
  r.left = *std::min_element(xs, xs + 4);
  r.right = *std::max_element(xs, xs + 4);
  r.top = *std::min_element(ys, ys + 4);
  r.bottom = *std::max_element(ys, ys + 4);
  // The first pair holds for scaling, moving and half turns, the second for quarter turns, where x
  // and y swap. The tests are exact, so they depend on rotate having set tiny sines and cosines to
  // 0.
  bool axis_aligned = (m_[1] == 0 && m_[3] == 0) || (m_[0] == 0 && m_[4] == 0);
  return axis_aligned && m_[6] == 0 && m_[7] == 0;
}

// Divides the adjugate by the determinant. For scale(2, 4) the determinant is 8, and the new
// scales are 4 / 8 = 0.5 and 2 / 8 = 0.25. On failure *out stays untouched.
bool Matrix::invert(Values* out) const {
  const Values& a = m_;
  double det = a[0] * (a[4] * a[8] - a[5] * a[7]) - a[1] * (a[3] * a[8] - a[5] * a[6]) +
               a[2] * (a[3] * a[7] - a[4] * a[6]);
  // An overflowed or NaN determinant would pass the zero test and fill the result with useless
  // numbers, hence the second check.
  if (det == 0 || !std::isfinite(det)) return false;
  double inv = 1 / det;
  Values r = {
      static_cast<float>((a[4] * a[8] - a[5] * a[7]) * inv), static_cast<float>((a[2] * a[7] - a[1] * a[8]) * inv),
      static_cast<float>((a[1] * a[5] - a[2] * a[4]) * inv), static_cast<float>((a[5] * a[6] - a[3] * a[8]) * inv),
      static_cast<float>((a[0] * a[8] - a[2] * a[6]) * inv), static_cast<float>((a[2] * a[3] - a[0] * a[5]) * inv),
      static_cast<float>((a[3] * a[7] - a[4] * a[6]) * inv), static_cast<float>((a[1] * a[6] - a[0] * a[7]) * inv),
      static_cast<float>((a[0] * a[4] - a[1] * a[3]) * inv)};
  *out = r;
  return true;
}

// Rows follow one another without a separator; the identity starts "Matrix{[1.0, 0.0, 0.0][0.0,
// 1.0, 0.0]".
std::string Matrix::to_string() const {
  std::string s = "Matrix{";
  for (int row = 0; row < 3; ++row) {
    s += "[";
    for (int col = 0; col < 3; ++col) s += (col ? ", " : "") + f(m_[row * 3 + col]);
    s += "]";
  }
  return s + "}";
}

// The translation keeps the pivot in place: with sx = 2 and px = 10 it is 10 - 20 = -10, so x = 10
// maps to 20 - 10 = 10.
Matrix::Values Matrix::scale(float sx, float sy, float px, float py) {
  return {sx, 0, px - sx * px, 0, sy, py - sy * py, 0, 0, 1};
}

Matrix::Values Matrix::translate(float dx, float dy) { return {1, 0, dx, 0, 1, dy, 0, 0, 1}; }

// Positive degrees turn the x axis towards the y axis, which is clockwise on a screen whose y
// grows downwards. The translation fixes the pivot: rotate(90, 10, 0) has translation (10, -10)
// and maps (10, 0) to itself.
Matrix::Values Matrix::rotate(float degrees, float px, float py) {
  double rad = degrees * M_PI / 180;
  float s = static_cast<float>(std::sin(rad)), c = static_cast<float>(std::cos(rad));
  // Exact values at multiples of 90 degrees, as the platform snaps them.
  if (std::fabs(s) < 1e-6f) s = 0;
  if (std::fabs(c) < 1e-6f) c = 0;
  return {c, -s, px - c * px + s * py, s, c, py - s * px - c * py, 0, 0, 1};
}

namespace {

using bridge::Declare;
using RectFRef = std::shared_ptr<RectF>;
using FloatArray = bridge::Java<"float[]", bridge::Ref>;

// Raises the Java exception before a null rect is dereferenced. It hands its argument back so that
// a call can be chained, as in mapRect.
RectFRef checked(const RectFRef& r) {
  if (!r) bridge::throw_java("java.lang.NullPointerException", "rect is null");
  return r;
}

const Declare<RectF> kRectF("android.graphics.RectF", [](auto& c) {
  c.template constructor<>();
  c.template constructor<float, float, float, float>();
  c.constructor([](RectFRef r) {
    checked(r);
    return std::make_shared<RectF>(r->left, r->top, r->right, r->bottom);
  });
  c.field("left", &RectF::left);
  c.field("top", &RectF::top);
  c.field("right", &RectF::right);
  c.field("bottom", &RectF::bottom);
  c.method("width", [](RectF& r) { return r.right - r.left; });
  c.method("height", [](RectF& r) { return r.bottom - r.top; });
  c.method("centerX", [](RectF& r) { return (r.left + r.right) * 0.5f; });
  c.method("centerY", [](RectF& r) { return (r.top + r.bottom) * 0.5f; });
  c.method("isEmpty", [](RectF& r) { return r.left >= r.right || r.top >= r.bottom; });
  c.method("set", [](RectF& r, float l, float t, float rt, float b) {
    r.left = l, r.top = t, r.right = rt, r.bottom = b;
  });
  c.method("offset", [](RectF& r, float dx, float dy) {
    r.left += dx, r.right += dx, r.top += dy, r.bottom += dy;
  });
  // Nothing stops the edges from crossing: insetting 0..10 by 6 gives 6..4, which isEmpty then
  // reports as empty. Negative amounts grow the rectangle.
  c.method("inset", [](RectF& r, float dx, float dy) {
    r.left += dx, r.right -= dx, r.top += dy, r.bottom -= dy;
  });
  // Left and top are inside, right and bottom outside, so adjoining rectangles don't share a
  // point. An empty rectangle contains nothing.
  c.method("contains", [](RectF& r, float x, float y) {
    return r.left < r.right && r.top < r.bottom && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  });
  c.method("toString", [](RectF& r) { return r.to_string(); });
});

const Declare<Point> kPoint("android.graphics.Point", [](auto& c) {
  c.template constructor<>();
  c.template constructor<int32_t, int32_t>();
  c.field("x", &Point::x);
  c.field("y", &Point::y);
  c.method("set", [](Point& p, int32_t x, int32_t y) { p.x = x, p.y = y; });
  c.method("offset", [](Point& p, int32_t dx, int32_t dy) { p.x += dx, p.y += dy; });
  c.method("negate", [](Point& p) { p.x = -p.x, p.y = -p.y; });
  c.method("equals", [](Point& p, int32_t x, int32_t y) { return p.x == x && p.y == y; });
  c.method("toString", [](Point& p) { return p.to_string(); });
});

const Declare<Rect> kRect("android.graphics.Rect", [](auto& c) {
  c.template constructor<>();
  c.template constructor<int32_t, int32_t, int32_t, int32_t>();
  c.field("left", &Rect::left);
  c.field("top", &Rect::top);
  c.field("right", &Rect::right);
  c.field("bottom", &Rect::bottom);
  c.method("width", [](Rect& r) { return r.right - r.left; });
  c.method("height", [](Rect& r) { return r.bottom - r.top; });
  // The shift rounds down where / 2 would round towards zero: edges -3 and 0 give -2, not -1.
  c.method("centerX", [](Rect& r) { return (r.left + r.right) >> 1; });
  c.method("centerY", [](Rect& r) { return (r.top + r.bottom) >> 1; });
  c.method("isEmpty", [](Rect& r) { return r.left >= r.right || r.top >= r.bottom; });
  c.method("set", [](Rect& r, int32_t l, int32_t t, int32_t rt, int32_t b) {
    r.left = l, r.top = t, r.right = rt, r.bottom = b;
  });
  c.method("contains", [](Rect& r, int32_t x, int32_t y) {
    return r.left < r.right && r.top < r.bottom && x >= r.left && x < r.right && y >= r.top && y < r.bottom;
  });
  c.method("toString", [](Rect& r) { return r.to_string(); });
});

// The Matrix calls, table-driven by their kind: set replaces, pre and post combine.
template <typename... A, typename C, typename F>
void combine(C& c, const std::string& name, F make) {
  // The caller spells out A, which fixes the Java parameter list, so the same name can be bound
  // again for the overload with a pivot.
  c.method("set" + name, [make](Matrix& m, A... a) { m.set(make(a...)); });
  c.method("pre" + name, [make](Matrix& m, A... a) {
    m.pre(make(a...));
    return true;
  });
  c.method("post" + name, [make](Matrix& m, A... a) {
    m.post(make(a...));
    return true;
  });
}

const Declare<Matrix> kMatrix("android.graphics.Matrix", [](auto& c) {
  c.template constructor<>();
  // A null source leaves the new matrix at its initial identity.
  c.constructor([](std::shared_ptr<Matrix> src) {
    auto m = std::make_shared<Matrix>();
    if (src) m->set(src->values());
    return m;
  });
  c.method("reset", &Matrix::reset);
  c.method("isIdentity", &Matrix::is_identity);
  c.method("set", [](Matrix& m, std::shared_ptr<Matrix> src) { src ? m.set(src->values()) : m.reset(); });
  combine<float, float>(c, "Scale", [](float sx, float sy) { return Matrix::scale(sx, sy); });
  combine<float, float, float, float>(c, "Scale", [](float sx, float sy, float px, float py) { return Matrix::scale(sx, sy, px, py); });
  combine<float, float>(c, "Translate", [](float dx, float dy) { return Matrix::translate(dx, dy); });
  combine<float>(c, "Rotate", [](float d) { return Matrix::rotate(d); });
  combine<float, float, float>(c, "Rotate", [](float d, float px, float py) { return Matrix::rotate(d, px, py); });
  // A null operand leaves the matrix as it is and still reports true.
  c.method("preConcat", [](Matrix& m, std::shared_ptr<Matrix> o) {
    if (o) m.pre(o->values());
    return true;
  });
  c.method("postConcat", [](Matrix& m, std::shared_ptr<Matrix> o) {
    if (o) m.post(o->values());
    return true;
  });
  c.method("mapRect", [](Matrix& m, RectFRef r) {
    Box b = checked(r)->box();
    bool stays = m.map_rect(b);
    r->set(b);
    return stays;
  });
  // src is copied into b before dst is written, so both may be the same rectangle; otherwise src
  // keeps its values.
  c.method("mapRect", [](Matrix& m, RectFRef dst, RectFRef src) {
    checked(dst), checked(src);
    Box b = src->box();
    bool stays = m.map_rect(b);
    dst->set(b);
    return stays;
  });
  c.method("getValues", [](Matrix& m, FloatArray out) {
    auto* a = dynamic_cast<bridge::JavaArray*>(out.value.get());
    if (a == nullptr) bridge::throw_java("java.lang.NullPointerException", "values is null");
    // Checked up front so that a short array is not partly filled. In a longer one the entries
    // from index 9 on are left alone.
    if (a->length() < 9) bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "length=" + std::to_string(a->length()) + "; index=8");
    for (int i = 0; i < 9; ++i) a->set(i, bridge::Value(static_cast<double>(m.values()[i])));
  });
  // The inverse is built in a local array, so out may be m itself. With a null out the call just
  // tells whether an inverse exists.
  c.method("invert", [](Matrix& m, std::shared_ptr<Matrix> out) {
    Matrix::Values inv;
    if (!m.invert(&inv)) return false;
    if (out) out->set(inv);
    return true;
  });
  c.method("toString", [](Matrix& m) { return m.to_string(); });
  // The order must follow the layout of m_, since position i becomes the constant's value:
  // MTRANS_X is 2, the index that translate fills with dx.
  const char* names[] = {"MSCALE_X", "MSKEW_X", "MTRANS_X", "MSKEW_Y", "MSCALE_Y",
                         "MTRANS_Y", "MPERSP_0", "MPERSP_1", "MPERSP_2"};
  for (int i = 0; i < 9; ++i) c.constant(names[i], bridge::Value(int32_t{i}));
});

}  // namespace
}  // namespace korvane::platform
