// android.graphics.ColorMatrix and ColorMatrixColorFilter: a 4x5 matrix over (R, G, B, A, 1)
// with the platform's saturation, rotation, scale and concatenation rules, applied to
// unpremultiplied 0..255 channels and clamped.
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "bridge/array.hpp"
#include "bridge/declare.hpp"
#include "platform/canvas.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;
using Floats = bridge::Java<"float[]">;
using Matrix20 = std::array<float, 20>;

// Builds colour matrices for Java and turns them into filters that recolour one pixel at a time.
// Rows start at indices 0, 5, 10 and 15 and produce R, G, B and A; the fifth entry of a row is an
// offset in 0..255 units. The setters replace the whole matrix, while preConcat and postConcat
// combine it with another through set_concat. A filter copies the twenty values when constructed,
// so later changes to the matrix do not reach it.
constexpr Matrix20 kIdentity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

class ColorMatrix : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.ColorMatrix";
  Matrix20 m = kIdentity;

  // Mixes each channel with a weighted grey: 1 gives the identity and 0 gives full grey. The
  // weights add up to 1, so greys keep their value. At 0, pure red (255, 0, 0) turns into 54 in
  // all three channels, from 0.213 * 255.
  void set_saturation(float sat) {
    m = kIdentity;
    float inv = 1 - sat, r = 0.213f * inv, g = 0.715f * inv, b = 0.072f * inv;
    m[0] = r + sat, m[1] = g, m[2] = b;
    m[5] = r, m[6] = g + sat, m[7] = b;
    m[10] = r, m[11] = g, m[12] = b + sat;
  }
  // The axis names the channel left unchanged (0 red, 1 green, 2 blue) while the other two rotate
  // into each other. For axis 0 at 90 degrees, new green is the old blue and new blue is minus the
  // old green, which clamps to 0 when applied.
  void set_rotate(int32_t axis, float degrees) {
    m = kIdentity;
    double rad = static_cast<double>(degrees) * M_PI / 180;
    auto c = static_cast<float>(std::cos(rad)), s = static_cast<float>(std::sin(rad));
    switch (axis) {
      case 0: m[6] = m[12] = c, m[7] = s, m[11] = -s; break;
      case 1: m[0] = m[12] = c, m[2] = -s, m[10] = s; break;
      case 2: m[0] = m[6] = c, m[1] = s, m[5] = -s; break;
      default: bridge::throw_java("java.lang.RuntimeException", "Unknown axis");
    }
  }
  // this = a x b: b applies first, then a.
  void set_concat(const Matrix20& a, const Matrix20& b) {
    // The result is built apart from m because preConcat and postConcat pass m itself as an
    // operand; writing in place would spoil values still to be read.
    Matrix20 t{};
    int k = 0;
    for (int j = 0; j < 20; j += 5) {
      for (int i = 0; i < 4; ++i)
        t[k++] = a[j] * b[i] + a[j + 1] * b[i + 5] + a[j + 2] * b[i + 10] + a[j + 3] * b[i + 15];
      // The offset column acts as if b had a fifth row (0, 0, 0, 0, 1), so a's own offset is added
      // unscaled. If a doubles a channel and adds 5, and b adds 10, the combined offset is 2 * 10
      // + 5 = 25.
      t[k++] = a[j] * b[4] + a[j + 1] * b[9] + a[j + 2] * b[14] + a[j + 3] * b[19] + a[j + 4];
    }
    m = t;
  }
};

using MatrixRef = std::shared_ptr<ColorMatrix>;

Matrix20 from_floats(const Floats& f) {
  Matrix20 out = kIdentity;
  auto* a = dynamic_cast<bridge::JavaArray*>(f.value.get());
  // A null reference fails the cast and throws the same exception as a short array. Longer arrays
  // are accepted, and the entries after the first 20 are ignored.
  if (!a || a->length() < 20) bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "length < 20");
  for (int64_t i = 0; i < 20; ++i) out[static_cast<size_t>(i)] = static_cast<float>(a->get(i).as_real());
  return out;
}

class ColorMatrixColorFilter : public ColorFilter {
 public:
  static constexpr const char* kJavaName = "android.graphics.ColorMatrixColorFilter";
  explicit ColorMatrixColorFilter(const Matrix20& m) : m_(m) {}
  uint32_t apply(uint32_t argb) const override {
    // Channels are reordered from packed ARGB to R, G, B, A to match the matrix columns.
    float in[4] = {static_cast<float>((argb >> 16) & 0xff), static_cast<float>((argb >> 8) & 0xff),
                   static_cast<float>(argb & 0xff), static_cast<float>(argb >> 24)};
    uint32_t out[4];
    for (int row = 0; row < 4; ++row) {
      const float* r = &m_[static_cast<size_t>(row) * 5];
      float v = r[0] * in[0] + r[1] * in[1] + r[2] * in[2] + r[3] * in[3] + r[4];
      // Clamping comes before the cast so that a result such as 300 or -20 becomes 255 or 0 rather
      // than spilling into neighbouring channels when packed.
      out[row] = static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
    }
    return (out[3] << 24) | (out[0] << 16) | (out[1] << 8) | out[2];
  }

 private:
  Matrix20 m_;
};

const Declare<ColorMatrix> kColorMatrix("android.graphics.ColorMatrix", [](auto& c) {
  c.template constructor<>();
  c.constructor([](Floats f) {
    auto cm = std::make_shared<ColorMatrix>();
    cm->m = from_floats(f);
    return cm;
  });
  c.constructor([](MatrixRef src) {
    auto cm = std::make_shared<ColorMatrix>();
    // A null source leaves the new matrix as the identity.
    if (src) cm->m = src->m;
    return cm;
  });
  c.method("reset", [](ColorMatrix& cm) { cm.m = kIdentity; });
  c.method("set", [](ColorMatrix& cm, Floats f) { cm.m = from_floats(f); });
  c.method("set", [](ColorMatrix& cm, MatrixRef src) { cm.m = src->m; });
  // Returns a new array of copied values, so writing to it does not change the matrix.
  c.method("getArray", [](ColorMatrix& cm) {
    std::vector<Value> items;
    for (float v : cm.m) items.emplace_back(static_cast<double>(v));
    return Value(bridge::Ref(bridge::make_array("float", std::move(items))));
  });
  c.method("setSaturation", [](ColorMatrix& cm, float s) { cm.set_saturation(s); });
  c.method("setRotate", [](ColorMatrix& cm, int32_t axis, float deg) { cm.set_rotate(axis, deg); });
  c.method("setScale", [](ColorMatrix& cm, float r, float g, float b, float a) {
    cm.m = kIdentity;
    cm.m[0] = r, cm.m[6] = g, cm.m[12] = b, cm.m[18] = a;
  });
  c.method("setConcat", [](ColorMatrix& cm, MatrixRef a, MatrixRef b) { cm.set_concat(a->m, b->m); });
  // The given matrix applies before the current one, and in postConcat after it. With a current
  // scale of 2 and an argument that adds 10, a channel of 50 becomes 120 here and 110 with
  // postConcat.
  c.method("preConcat", [](ColorMatrix& cm, MatrixRef pre) { cm.set_concat(cm.m, pre->m); });
  c.method("postConcat", [](ColorMatrix& cm, MatrixRef post) { cm.set_concat(post->m, cm.m); });
});

const Declare<ColorMatrixColorFilter> kColorMatrixColorFilter("android.graphics.ColorMatrixColorFilter", [](auto& c) {
  c.extends("android.graphics.ColorFilter");
  c.constructor([](MatrixRef m) {
    if (!m) bridge::throw_java("java.lang.NullPointerException", "matrix is null");
    return std::make_shared<ColorMatrixColorFilter>(m->m);
  });
  c.constructor([](Floats f) { return std::make_shared<ColorMatrixColorFilter>(from_floats(f)); });
});

}  // namespace
}  // namespace korvane::platform
