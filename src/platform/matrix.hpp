// android.graphics.Matrix (a 3x3 affine transform kept as Android keeps it, row-major),
// android.graphics.RectF and android.graphics.Rect with their public fields. Plain values
// owned by whoever holds the Ref; not synchronised.
#pragma once

#include <array>

#include "bridge/declare.hpp"

namespace korvane::platform {

// A rectangle as a plain value, for the drawing code.
struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
};

class RectF : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.RectF";
  RectF() = default;
  RectF(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}
  float left = 0, top = 0, right = 0, bottom = 0;
  Box box() const { return {left, top, right, bottom}; }
  void set(const Box& b) { left = b.left, top = b.top, right = b.right, bottom = b.bottom; }
  std::string to_string() const override;
};

class Point : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.Point";
  Point() = default;
  Point(int32_t px, int32_t py) : x(px), y(py) {}
  int32_t x = 0, y = 0;
  std::string to_string() const override { return "Point(" + std::to_string(x) + ", " + std::to_string(y) + ")"; }
  bool equals(const bridge::Object& o) const override {
    auto* p = dynamic_cast<const Point*>(&o);
    return p && p->x == x && p->y == y;
  }
};

class Rect : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.Rect";
  Rect() = default;
  Rect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  std::string to_string() const override;
};

class Matrix : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.Matrix";
  using Values = std::array<float, 9>;  // MSCALE_X, MSKEW_X, MTRANS_X, MSKEW_Y, MSCALE_Y, MTRANS_Y, persp

  const Values& values() const { return m_; }
  void set(const Values& v) { m_ = v; }
  void reset() { m_ = kIdentity; }
  bool is_identity() const { return m_ == kIdentity; }
  // this = this * other (pre) or other * this (post).
  void pre(const Values& other);
  void post(const Values& other);
  void map(float x, float y, float* ox, float* oy) const;
  // Maps the four corners of r and takes their bounds; true when the rectangle stays one
  // (no rotation or skew but by multiples of 90 degrees).
  bool map_rect(Box& r) const;
  // The inverse, false when the matrix cannot be inverted.
  bool invert(Values* out) const;
  std::string to_string() const override;

  static Values scale(float sx, float sy, float px = 0, float py = 0);
  static Values translate(float dx, float dy);
  static Values rotate(float degrees, float px = 0, float py = 0);
  static constexpr Values kIdentity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

 private:
  Values m_ = kIdentity;
};

}  // namespace korvane::platform
