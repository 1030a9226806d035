// Drawing primitives over cairo, and text laid out by pango with the fonts fontconfig finds:
// a Surface is an ARGB picture of a fixed size that shapes, images and text are painted on
// and that is written out as a PNG. Colours are Android's 0xAARRGGBB, not premultiplied.
// One Surface is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engines/status.hpp"

namespace korvane::render {

struct Rect {
  float left = 0, top = 0, right = 0, bottom = 0;
  float width() const { return right - left; }
  float height() const { return bottom - top; }
};

struct TextStyle {
  float size_px = 14;
  bool bold = false;
  bool italic = false;
  std::string family = "sans-serif";  // sans-serif, serif or monospace, or a fontconfig family
};

// How a text is laid out in a box: wrapped to width (<= 0: not wrapped), at most max_lines
// lines (< 0: no limit), the last one shown with an ellipsis when it is cut.
struct TextLayout {
  int32_t width = -1;
  int32_t max_lines = -1;
  bool ellipsize = false;
  bool single_line = false;
};

struct TextSize {
  int32_t width = 0;   // the widest line, px, rounded up
  int32_t height = 0;  // all lines shown, px, rounded up
  int32_t lines = 0;
};

// The size of text in style laid out as asked (kept per thread for texts seen before).
TextSize measure_text(const std::string& text, const TextStyle& style, const TextLayout& layout);
// The same from pango's full layout of the text every time, without measure_text's shortcuts:
// the reference those are held to.
TextSize measure_text_with_layout(const std::string& text, const TextStyle& style, const TextLayout& layout);

class Surface {
 public:
  // A picture of width x height px, every pixel transparent.
  Surface(int32_t width, int32_t height);
  ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }

  void save();
  void restore();
  void clip(const Rect& r);
  void translate(float dx, float dy);
  void set_alpha(float a);  // applies to what is painted until the next restore

  // A rectangle with corners of radii (top-left, top-right, bottom-right, bottom-left; x and
  // y each, 8 values, or empty for square corners), filled with fill or with a linear gradient
  // of colours along angle_deg (0: left to right, 90: top to bottom), then stroked.
  struct Shape {
    bool oval = false;
    std::vector<float> radii;
    uint32_t fill = 0;
    std::vector<uint32_t> gradient;
    float gradient_angle_deg = 90;
    float stroke_width = 0;
    uint32_t stroke = 0;
  };
  void shape(const Rect& r, const Shape& s);
  void fill_rect(const Rect& r, uint32_t argb);
  // A soft shadow under a rounded rectangle lifted by elevation px.
  void shadow(const Rect& r, float radius, float elevation);
  // Pixels argb (width x height, row by row) scaled into dst.
  void image(const uint32_t* argb, int32_t width, int32_t height, const Rect& dst);
  // Text in box; gravity is Android's (horizontal bits 0x07, vertical bits 0x70).
  void text(const std::string& text, const TextStyle& style, const TextLayout& layout, const Rect& box,
            int32_t gravity, uint32_t argb);
  void outline(const Rect& r, uint32_t argb, float line_width);

  // Every pixel as 0xAARRGGBB, row by row.
  std::vector<uint32_t> pixels() const;
  Status write_png(const std::string& path) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int32_t width_, height_;
};

// The number of pixels that differ between two PNG files (all of them when the sizes differ).
Status compare_png(const std::string& a, const std::string& b, int64_t* differing);

}  // namespace korvane::render
