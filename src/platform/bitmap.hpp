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
  // Bitmap.Config by name: "ARGB_8888" keeps every bit, "RGB_565" is opaque with 5-6-5 bit
  // channels, "ALPHA_8" keeps only alpha, "ARGB_4444" 4 bits a channel.
  Bitmap(int32_t width, int32_t height, std::vector<uint32_t> argb, std::string source = "",
         std::string config = "ARGB_8888", bool is_mutable = false)
      : width_(width), height_(height), pixels_(std::move(argb)), source_(std::move(source)),
        config_(std::move(config)), mutable_(is_mutable) {}
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  // ARGB colour as Java's signed int; throws IllegalArgumentException outside the bitmap.
  int32_t pixel(int32_t x, int32_t y) const;
  // Throws IllegalStateException on an immutable bitmap, IllegalArgumentException outside it.
  void set_pixel(int32_t x, int32_t y, int32_t color);
  // Direct access for drawing (row-major ARGB, no checks).
  std::vector<uint32_t>& pixels() { return pixels_; }
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  const std::string& config() const { return config_; }
  bool is_mutable() const { return mutable_; }
  // The file the bitmap was decoded from, or the address it was downloaded from.
  const std::string& source() const { return source_; }
  void recycle() { recycled_ = true; }
  bool is_recycled() const { return recycled_; }
  // Throws IllegalStateException once recycled (what draws from or into it checks first).
  void check_usable(const char* what) const;

 private:
  void check_xy(int32_t x, int32_t y) const;
  int32_t width_;
  int32_t height_;
  std::vector<uint32_t> pixels_;
  std::string source_;
  std::string config_;
  bool mutable_;
  bool recycled_ = false;
};

// The colour a pixel of config keeps of argb (RGB_565 drops low bits and alpha, ...).
uint32_t quantize(uint32_t argb, const std::string& config);

// A new bitmap of w x h of config, all transparent (IllegalArgumentException when w or h <= 0).
std::shared_ptr<Bitmap> make_bitmap(int32_t w, int32_t h, const std::string& config, bool is_mutable);

// Encodes the bitmap: "PNG" through libpng, "JPEG" as baseline JPEG through libjpeg with
// jpeg_set_quality(quality). Unsupported for any other format.
Status encode_image(const Bitmap& b, const std::string& format, int quality, std::string* out);

// Where OutputStream objects of the platform put the bytes written to them.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write_bytes(const std::string& bytes) = 0;
};

// Decodes PNG or JPEG bytes (source names them in messages).
Status decode_image(const std::string& bytes, const std::string& source,
                    std::shared_ptr<Bitmap>* out);
// Reads and decodes the file at path.
Status decode_image_file(const std::string& path, std::shared_ptr<Bitmap>* out);

}  // namespace korvane::platform
