// android.graphics.Bitmap with real pixels, android.graphics.BitmapFactory, and the decoder
// behind them: PNG through libpng, JPEG through libjpeg, chosen by the file's first bytes.
// A Bitmap owns its ARGB pixels; not synchronised (the UI thread uses it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bridge/declare.hpp"
#include "engines/status.hpp"

namespace korvane::platform {

class Bitmap : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.Bitmap";
  Bitmap(int32_t width, int32_t height, std::vector<uint32_t> argb, std::string source = "")
      : width_(width), height_(height), pixels_(std::move(argb)), source_(std::move(source)) {}
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // ARGB colour as Java's signed int; throws IllegalArgumentException outside the bitmap.
  int32_t pixel(int32_t x, int32_t y) const;
  // The file the bitmap was decoded from, or the address it was downloaded from.
  const std::string& source() const { return source_; }
  void recycle() { recycled_ = true; }
  bool is_recycled() const { return recycled_; }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint32_t> pixels_;
  std::string source_;
  bool recycled_ = false;
};

// Decodes PNG or JPEG bytes (source names them in messages).
Status decode_image(const std::string& bytes, const std::string& source,
                    std::shared_ptr<Bitmap>* out);
// Reads and decodes the file at path.
Status decode_image_file(const std::string& path, std::shared_ptr<Bitmap>* out);

}  // namespace korvane::platform
