/*
 * Converts PNG and JPEG bytes to and from row-major 32-bit ARGB pixels, and exposes those pixels
 * to Java as bitmaps. decode_image picks a decoder by the leading bytes and encode_image an
 * encoder by format name; both report failure as a Status, which the Java methods turn into null
 * or false, while bad arguments and bad state are thrown as Java exceptions. Blank, copied and
 * transformed bitmaps come from make_bitmap, which limits the size and picks the starting colour.
 * Pixels take 32 bits whatever the config, so quantize must be applied on writing to make them
 * look like that config. Crops, matrix draws and scaling share transformed, which returns a new
 * bitmap.
 */
#include "platform/bitmap.hpp"

#include <jpeglib.h>
#include <png.h>


#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "bridge/array.hpp"
#include "platform/java_enum.hpp"
#include "platform/matrix.hpp"

namespace korvane::platform {
namespace {

constexpr unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJpegMagic[] = {0xff, 0xd8, 0xff};

// The length test comes first, so input shorter than the magic, empty input included, is refused
// before any byte is read. The cast matters where char is signed: 0x89 would otherwise compare as
// -119 against 137 and never match.
bool starts_with(const std::string& bytes, const unsigned char* magic, size_t n) {
  if (bytes.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(bytes[i]) != magic[i]) return false;
  return true;
}

// Uses libpng's simplified two-step API: begin reads the header and fills in the dimensions,
// finish converts the pixels. *out is assigned only on success.
Status decode_png(const std::string& bytes, const std::string& source, std::shared_ptr<Bitmap>* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Status::Corruption(source + ": bad PNG image (" + image.message + ")");
  // Set after begin, which stores the file's own format here, and before PNG_IMAGE_SIZE, which
  // depends on it. libpng then converts palette, grey or RGB input to four bytes a pixel in the
  // order A, R, G, B.
  image.format = PNG_FORMAT_ARGB;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    // The text lives inside image, so it is copied before the image is released.
    std::string why = image.message;
    png_image_free(&image);
    return Status::Corruption(source + ": bad PNG image (" + why + ")");
  }
  // Widened before multiplying, since width and height are 32-bit and their product could wrap.
  std::vector<uint32_t> argb(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < argb.size(); ++i) {
    const unsigned char* p = &buf[i * 4];
    // Built by shifts, so the result does not depend on the host's byte order: bytes ff 10 20 30
    // become 0xff102030.
    argb[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  *out = bridge::make<Bitmap>(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                              std::move(argb), source);
  return Status::Ok();
}

// libjpeg knows only the jpeg_error_mgr part. mgr must stay the first member, because jpeg_fail
// casts the pointer to it back to the whole JpegError.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, and its default handler ends the process. This
// one keeps the formatted message and jumps back to the setjmp of the decode or encode call that
// owns err.
void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Every C++ object the decoder's error jump may cross is declared before setjmp.
Status decode_jpeg(const std::string& bytes, const std::string& source, std::shared_ptr<Bitmap>* out) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  // jpeg_std_error fills in every handler and returns the address of mgr, so the error_exit
  // override has to come after it or it would be overwritten.
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  std::vector<uint32_t> argb;
  std::vector<unsigned char> row;
  uint32_t width = 0, height = 0;
  // setjmp gives 0 on the direct call and 1 when jpeg_fail jumps here. It is armed before
  // jpeg_create_decompress because that call can fail too; cinfo was zeroed above, so destroying
  // it is valid even then.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Status::Corruption(source + ": bad JPEG image (" + err.message + ")");
  }
  jpeg_create_decompress(&cinfo);
  // libjpeg reads straight from this memory without copying it, so bytes must stay alive and
  // unchanged until decoding ends.
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  // Has to sit between jpeg_read_header, which sets the default output space, and
  // jpeg_start_decompress, which fixes it. Grey images also arrive as three bytes a pixel; a
  // conversion libjpeg does not support ends in jpeg_fail.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  // The output dimensions are final only once decompression has started, so both buffers are sized
  // after that.
  width = cinfo.output_width;
  height = cinfo.output_height;
  argb.resize(static_cast<size_t>(width) * height);
  row.resize(static_cast<size_t>(width) * 3);
  while (cinfo.output_scanline < height) {
    JSAMPROW rows[1] = {row.data()};
    // Read before jpeg_read_scanlines, which advances output_scanline. Taken afterwards, the first
    // row would land in row 1 instead of row 0.
    uint32_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &row[x * 3];
      // JPEG has no alpha, so every pixel is made opaque.
      argb[y * width + x] = 0xff000000u | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  *out = bridge::make<Bitmap>(static_cast<int32_t>(width), static_cast<int32_t>(height),
                              std::move(argb), source);
  return Status::Ok();
}

}  // namespace

// Negative values are refused before the upper bounds, and the first broken rule decides the
// message. Callers index pixels_ unchecked afterwards, and a negative coordinate cast to size_t
// would become a huge index.
void Bitmap::check_xy(int32_t x, int32_t y) const {
  if (x < 0) bridge::throw_java("java.lang.IllegalArgumentException", "x must be >= 0");
  if (y < 0) bridge::throw_java("java.lang.IllegalArgumentException", "y must be >= 0");
  if (x >= width_) bridge::throw_java("java.lang.IllegalArgumentException", "x must be < bitmap.width()");
  if (y >= height_) bridge::throw_java("java.lang.IllegalArgumentException", "y must be < bitmap.height()");
}

// recycle() only sets a flag and leaves the pixels in memory, so this check is what stops their
// use. what goes into the message, for example "getPixel()".
void Bitmap::check_usable(const char* what) const {
  if (recycled_) bridge::throw_java("java.lang.IllegalStateException", std::string("Can't call ") + what + " on a recycled bitmap");
}

// The recycled state is tested before the coordinates, so a recycled bitmap gives
// IllegalStateException even for a point outside it. With width 10, pixel (2, 3) is index 3 * 10 +
// 2 = 32.
int32_t Bitmap::pixel(int32_t x, int32_t y) const {
  check_usable("getPixel()");
  check_xy(x, y);
  return static_cast<int32_t>(pixels_[static_cast<size_t>(y) * width_ + x]);
}

void Bitmap::set_pixel(int32_t x, int32_t y, int32_t color) {
  check_usable("setPixel()");
  if (!mutable_) bridge::throw_java("java.lang.IllegalStateException", "Can't call setPixel() on an immutable bitmap");
  check_xy(x, y);
  // The colour is reduced before it is stored, so getPixel returns what the config can hold and
  // not what was passed in.
  pixels_[static_cast<size_t>(y) * width_ + x] = quantize(static_cast<uint32_t>(color), config_);
}

// The result is still 32-bit ARGB, with each channel limited to the values the config can express.
// Any name not handled below, "ARGB_8888" among them, leaves the colour unchanged.
uint32_t quantize(uint32_t c, const std::string& config) {
  // Keeps the top bits of an 8-bit value and repeats the highest of them in the freed low bits, so
  // full intensity stays full: 255 at 5 bits is 31, then 248 | 7 = 255. bits must be 4 to 8, or a
  // shift count goes negative.
  auto keep = [](uint32_t v, int bits) { v >>= 8 - bits; return (v << (8 - bits)) | (v >> (2 * bits - 8)); };
  uint32_t a = c >> 24, r = (c >> 16) & 0xff, g = (c >> 8) & 0xff, b = c & 0xff;
  if (config == "RGB_565") {
    // Opaque: a translucent colour is composed over black first.
    r = r * a / 255, g = g * a / 255, b = b * a / 255;
    // For example 0x80ffffff composes to 128 in each channel; five bits turn that into 132 and six
    // bits into 130, giving 0xff848284.
    return 0xff000000u | (keep(r, 5) << 16) | (keep(g, 6) << 8) | keep(b, 5);
  }
  // Only alpha survives; red, green and blue read back as 0.
  if (config == "ALPHA_8") return a << 24;
  if (config == "ARGB_4444") {
    // Multiplying a 4-bit value by 17 repeats it in both halves of the byte: 0xab keeps 0xa, and
    // 10 * 17 = 0xaa.
    auto k4 = [](uint32_t v) { return (v >> 4) * 17; };
    return (k4(a) << 24) | (k4(r) << 16) | (k4(g) << 8) | k4(b);
  }
  return c;
}

// The new pixels are in the config's cleared state, and w and h are validated here so that callers
// need not do it first.
std::shared_ptr<Bitmap> make_bitmap(int32_t w, int32_t h, const std::string& config, bool is_mutable) {
  if (w <= 0 || h <= 0) bridge::throw_java("java.lang.IllegalArgumentException", "width and height must be > 0");
  // A bitmap beyond what a device's heap holds fails as the platform's allocation does.
  constexpr int64_t kMaxPixels = int64_t{1} << 27;  // 512 MiB of ARGB
  // Multiplied in 64 bits, since 100000 x 100000 would overflow int32_t. The limit itself is
  // allowed: 16384 x 8192 is exactly 1 << 27 pixels. The message counts 4 bytes a pixel for any
  // config, which is what the vector takes.
  if (int64_t{w} * h > kMaxPixels)
    bridge::throw_java("java.lang.OutOfMemoryError",
                       "Failed to allocate a " + std::to_string(int64_t{w} * h * 4) + " byte allocation");
  // RGB_565 has no alpha, so its cleared state is opaque black; other configs start as transparent
  // black.
  uint32_t clear = config == "RGB_565" ? 0xff000000u : 0;
  return bridge::make<Bitmap>(w, h, std::vector<uint32_t>(static_cast<size_t>(w) * h, clear), "", config,
                              is_mutable);
}

namespace {

// Packs the pixels as R, G, B, A bytes with unmultiplied alpha, matching PNG_FORMAT_RGBA below, so
// transparency survives the encoding.
Status encode_png(const Bitmap& b, std::string* out) {
  std::vector<unsigned char> rgba(b.pixels().size() * 4);
  for (size_t i = 0; i < b.pixels().size(); ++i) {
    uint32_t c = b.pixels()[i];
    rgba[i * 4] = static_cast<unsigned char>(c >> 16);
    rgba[i * 4 + 1] = static_cast<unsigned char>(c >> 8);
    rgba[i * 4 + 2] = static_cast<unsigned char>(c);
    rgba[i * 4 + 3] = static_cast<unsigned char>(c >> 24);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(b.width());
  image.height = static_cast<png_uint_32>(b.height());
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng writes nothing and only reports the bytes needed in size. The row
  // stride of 0 tells it that rows are packed without padding.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    return Status::IoError(std::string("PNG encoding failed (") + image.message + ")");
  out->resize(size);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, rgba.data(), 0, nullptr))
    return Status::IoError(std::string("PNG encoding failed (") + image.message + ")");
  // The second call stores the number of bytes really written in size, so the string is trimmed to
  // it and carries no trailing bytes.
  out->resize(size);
  return Status::Ok();
}

// Every C++ object the encoder's error jump may cross is declared before setjmp.
Status encode_jpeg(const Bitmap& b, int quality, std::string* out) {
  jpeg_compress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  // Starting at null with size 0 makes jpeg_mem_dest allocate the buffer itself, and the caller
  // then owns it.
  unsigned char* mem = nullptr;
  unsigned long mem_size = 0;
  std::vector<unsigned char> row(static_cast<size_t>(b.width()) * 3);
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return Status::IoError(std::string("JPEG encoding failed (") + err.message + ")");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &mem_size);
  cinfo.image_width = static_cast<JDIMENSION>(b.width());
  cinfo.image_height = static_cast<JDIMENSION>(b.height());
  // The component count and colour space must be set before jpeg_set_defaults, which derives the
  // JPEG's own colour space from them.
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Has to follow jpeg_set_defaults, which installs tables for its own default quality. TRUE keeps
  // the quantisation values within baseline JPEG's 8-bit range.
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // JPEG keeps no alpha: each pixel is composed over black, as the platform's encoder does.
  while (cinfo.next_scanline < cinfo.image_height) {
    // The row start is recomputed from next_scanline, which jpeg_write_scanlines advances; that
    // call is also what ends the loop. The index is widened before multiplying.
    const uint32_t* src = &b.pixels()[static_cast<size_t>(cinfo.next_scanline) * b.width()];
    for (int32_t x = 0; x < b.width(); ++x) {
      uint32_t c = src[x], a = c >> 24;
      // Half-transparent red, 0x80ff0000, gives 255 * 128 / 255 = 128, so the row receives 128, 0,
      // 0.
      row[x * 3] = static_cast<unsigned char>(((c >> 16) & 0xff) * a / 255);
      row[x * 3 + 1] = static_cast<unsigned char>(((c >> 8) & 0xff) * a / 255);
      row[x * 3 + 2] = static_cast<unsigned char>((c & 0xff) * a / 255);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  // Finishing flushes the last bytes and sets mem and mem_size to their final values, so the copy
  // into out has to wait until after it.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  out->assign(reinterpret_cast<const char*>(mem), mem_size);
  std::free(mem);
  return Status::Ok();
}

}  // namespace

// Names are matched exactly, case included. quality has no effect on PNG, and an unsupported
// format leaves *out untouched.
Status encode_image(const Bitmap& b, const std::string& format, int quality, std::string* out) {
  if (format == "PNG") return encode_png(b, out);
  if (format == "JPEG") return encode_jpeg(b, quality, out);
  return Status::Unsupported(format + " encoding is not available");
}

// Only the content decides, not a file extension. Empty or short input matches neither magic and
// ends as InvalidArgument. source is also stored in the decoded bitmap.
Status decode_image(const std::string& bytes, const std::string& source, std::shared_ptr<Bitmap>* out) {
  if (starts_with(bytes, kPngMagic, sizeof kPngMagic)) return decode_png(bytes, source, out);
  if (starts_with(bytes, kJpegMagic, sizeof kJpegMagic)) return decode_jpeg(bytes, source, out);
  return Status::InvalidArgument(source + ": not a PNG or JPEG image");
}

// Reads the whole file into memory in binary mode, so no byte is translated, and passes the path
// on as the bitmap's source.
Status decode_image_file(const std::string& path, std::shared_ptr<Bitmap>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::NotFound(path + " (No such file or directory)");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_image(bytes, path, out);
}

namespace {

using bridge::Declare;
using bridge::Value;
using BitmapRef = std::shared_ptr<Bitmap>;
using ConfigArg = bridge::Java<"android.graphics.Bitmap$Config">;
using FormatArg = bridge::Java<"android.graphics.Bitmap$CompressFormat">;
using MatrixRef = std::shared_ptr<Matrix>;

// The reference stays valid only while the caller holds its shared pointer; the lambdas below keep
// theirs as a parameter until transformed returns.
const Bitmap& source_of(const BitmapRef& b) {
  if (!b) bridge::throw_java("java.lang.NullPointerException", "source is null");
  b->check_usable("createBitmap()");
  return *b;
}

// The text returned here is compared by name in quantize and make_bitmap and is stored as the
// bitmap's config.
std::string config_name(const bridge::Ref& config) {
  if (!config) bridge::throw_java("java.lang.NullPointerException", "config is null");
  return config->to_string();
}

// The source rectangle must lie inside the source, as Bitmap.createBitmap checks it.
void check_rect(const Bitmap& src, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The chain stops at the first broken rule, so one message is thrown. The sums are made in 64
  // bits: x = 2147483647 with w = 1 would otherwise wrap negative and pass.
  const char* why = nullptr;
  if (x < 0) why = "x must be >= 0";
  else if (y < 0) why = "y must be >= 0";
  else if (w <= 0) why = "width must be > 0";
  else if (h <= 0) why = "height must be > 0";
  else if (int64_t{x} + w > src.width()) why = "x + width must be <= bitmap.width()";
  else if (int64_t{y} + h > src.height()) why = "y + height must be <= bitmap.height()";
  if (why) bridge::throw_java("java.lang.IllegalArgumentException", why);
}

// The part (x, y, w, h) of src drawn through m (null: as it is). Each destination pixel takes
// the source pixel under its centre; pixels mapping outside the part stay transparent.
BitmapRef transformed(const Bitmap& src, int32_t x, int32_t y, int32_t w, int32_t h, const MatrixRef& m) {
  // Must come first, because the copies below index the source without further checks.
  check_rect(src, x, y, w, h);
  if (!m || m->is_identity()) {
    // With nothing to resample, the rows are copied exactly and the config is kept. The false
    // makes the result immutable, as on the other paths of this function.
    auto out = make_bitmap(w, h, src.config(), false);
    for (int32_t row = 0; row < h; ++row)
      std::copy_n(&src.pixels()[static_cast<size_t>(y + row) * src.width() + x], w,
                  &out->pixels()[static_cast<size_t>(row) * w]);
    return out;
  }
  // The box is in the part's own coordinates, with its origin at 0, 0, and map_rect rewrites it in
  // place. Only its extent sets the output size: a 10 x 5 part scaled by 2 gives 20 x 10, and a
  // translation adds no margin.
  Box bounds{0, 0, static_cast<float>(w), static_cast<float>(h)};
  m->map_rect(bounds);
  auto extent = [](float v) {  // clamped in float: a huge or NaN scale must not overflow
    // Only NaN differs from itself. The lower limit of 1 keeps a strongly shrunk part from failing
    // in make_bitmap; the upper limit fits int32_t, and make_bitmap then throws its
    // OutOfMemoryError.
    if (!(v == v)) return 1;
    return static_cast<int32_t>(std::clamp(std::round(v), 1.0f, 1.0e9f));
  };
  int32_t dw = extent(bounds.right - bounds.left), dh = extent(bounds.bottom - bounds.top);
  Matrix::Values inv;
  // A matrix without an inverse gives no way back to a source pixel, so the result is blank at the
  // computed size.
  if (!m->invert(&inv)) return make_bitmap(dw, dh, src.config(), false);
  Matrix back;
  back.set(inv);
  // RGB_565 cannot hold transparency, so the output switches to ARGB_8888; otherwise areas the
  // part does not cover, such as the corners after a rotation, would be black.
  auto out = make_bitmap(dw, dh, src.config() == "RGB_565" ? "ARGB_8888" : src.config(), false);
  for (int32_t dy = 0; dy < dh; ++dy)
    for (int32_t dx = 0; dx < dw; ++dx) {
      float sx, sy;
      // Works from destination back to source, so enlarging leaves no holes. At scale 2, column 3
      // has its centre at 3.5, which maps to 1.75 and takes source column 1.
      back.map(bounds.left + dx + 0.5f, bounds.top + dy + 0.5f, &sx, &sy);
      // floor and not a plain cast: -0.3 must become -1 and be skipped, while truncation would
      // give 0 and smear the edge pixel.
      auto px = static_cast<int32_t>(std::floor(sx)), py = static_cast<int32_t>(std::floor(sy));
      // Tested against the part's size and not the source's, so neighbouring pixels of a larger
      // source do not bleed in.
      if (px < 0 || py < 0 || px >= w || py >= h) continue;
      out->pixels()[static_cast<size_t>(dy) * dw + dx] = src.pixels()[static_cast<size_t>(y + py) * src.width() + x + px];
    }
  return out;
}

// Each pixel is reduced to the target config, so converting to RGB_565 loses alpha and low bits at
// once. Source and copy have equal dimensions, so one index serves both.
BitmapRef copy_of(const Bitmap& src, const std::string& config, bool is_mutable) {
  auto out = make_bitmap(src.width(), src.height(), config, is_mutable);
  for (size_t i = 0; i < src.pixels().size(); ++i) out->pixels()[i] = quantize(src.pixels()[i], config);
  return out;
}

// Size, config and mutability can still be read after recycle(); the methods that touch pixels
// call check_usable.
const Declare<Bitmap> kBitmap("android.graphics.Bitmap", [](auto& c) {
  c.method("getWidth", &Bitmap::width);
  c.method("getHeight", &Bitmap::height);
  c.method("getPixel", &Bitmap::pixel);
  c.method("setPixel", &Bitmap::set_pixel);
  c.method("recycle", &Bitmap::recycle);
  c.method("isRecycled", &Bitmap::is_recycled);
  c.method("isMutable", &Bitmap::is_mutable);
  c.method("getConfig", [](Bitmap& b) { return ConfigArg{enum_constant("android.graphics.Bitmap$Config", b.config())}; });
  c.method("hasAlpha", [](Bitmap& b) { return b.config() != "RGB_565"; });
  c.method("getRowBytes", [](Bitmap& b) {
    // Reports the config's nominal size, not the 4 bytes a pixel held here: 100 pixels wide gives
    // 100 for ALPHA_8, 200 for RGB_565 and 400 for ARGB_8888.
    int bpp = b.config() == "ALPHA_8" ? 1 : b.config() == "ARGB_8888" ? 4 : 2;
    return b.width() * bpp;
  });
  c.method("getByteCount", [](Bitmap& b) {
    int bpp = b.config() == "ALPHA_8" ? 1 : b.config() == "ARGB_8888" ? 4 : 2;
    return b.width() * b.height() * bpp;
  });
  c.method("eraseColor", [](Bitmap& b, int32_t color) {
    b.check_usable("eraseColor()");
    if (!b.is_mutable()) bridge::throw_java("java.lang.IllegalStateException", "cannot erase immutable bitmaps");
    // The colour is reduced once and then repeated, giving what setPixel would store in each
    // position.
    std::fill(b.pixels().begin(), b.pixels().end(), quantize(static_cast<uint32_t>(color), b.config()));
  });
  c.method("copy", [](Bitmap& b, ConfigArg config, bool is_mutable) {
    b.check_usable("copy()");
    return copy_of(b, config_name(config.value), is_mutable);
  });
  // compress(format, quality, stream): the encoded bytes go to the stream; false when the
  // format cannot be written or the stream is not one of the platform's.
  c.method("compress", [](Bitmap& b, FormatArg format, int32_t quality, bridge::Java<"java.io.OutputStream"> stream) {
    // State, nulls and quality are checked before the stream's type, so a bad argument throws even
    // where the answer would be false.
    b.check_usable("compress()");
    if (!format.value || !stream.value) bridge::throw_java("java.lang.NullPointerException", "format or stream is null");
    if (quality < 0 || quality > 100) bridge::throw_java("java.lang.IllegalArgumentException", "quality must be 0..100");
    auto* sink = dynamic_cast<ByteSink*>(stream.value.get());
    std::string bytes;
    // The image is encoded completely in memory first, so a failed encoding writes nothing to the
    // stream. Testing sink first avoids encoding for a stream that cannot take the bytes.
    if (sink == nullptr || !encode_image(b, format.value->to_string(), quality, &bytes).ok()) return false;
    sink->write_bytes(bytes);
    return true;
  });
  // This overload gives a mutable bitmap; the ones that take a source give immutable ones.
  c.static_method("createBitmap", [](int32_t w, int32_t h, ConfigArg config) {
    return make_bitmap(w, h, config_name(config.value), true);
  });
  c.static_method("createBitmap", [](BitmapRef src) {
    const Bitmap& s = source_of(src);
    return transformed(s, 0, 0, s.width(), s.height(), nullptr);
  });
  c.static_method("createBitmap", [](BitmapRef src, int32_t x, int32_t y, int32_t w, int32_t h) {
    return transformed(source_of(src), x, y, w, h, nullptr);
  });
  // The unnamed last flag is ignored: sampling takes the nearest pixel either way.
  c.static_method("createBitmap", [](BitmapRef src, int32_t x, int32_t y, int32_t w, int32_t h, MatrixRef m, bool) {
    return transformed(source_of(src), x, y, w, h, m);
  });
  c.static_method("createScaledBitmap", [](BitmapRef src, int32_t w, int32_t h, bool) {
    const Bitmap& s = source_of(src);
    if (w <= 0 || h <= 0) bridge::throw_java("java.lang.IllegalArgumentException", "width and height must be > 0");
    auto m = std::make_shared<Matrix>();
    // Divided as float, since integer division would turn any reduction into 0.
    m->set(Matrix::scale(static_cast<float>(w) / s.width(), static_cast<float>(h) / s.height()));
    auto out = transformed(s, 0, 0, s.width(), s.height(), m);
    // Rounding in transformed can make the size differ from the one asked for. A larger result is
    // then cropped, and min keeps the rectangle inside out, as check_rect demands.
    if (out->width() == w && out->height() == h) return out;
    return transformed(*out, 0, 0, std::min(w, out->width()), std::min(h, out->height()), nullptr);
  });
});

const Declare<> kBitmapConfig("android.graphics.Bitmap$Config", [](auto& c) {
  declare_enum(c, {"ALPHA_8", "RGB_565", "ARGB_4444", "ARGB_8888", "RGBA_F16", "HARDWARE"});
});

// The WEBP constants exist for Java code to name, but encode_image answers Unsupported for them,
// so compress returns false.
const Declare<> kCompressFormat("android.graphics.Bitmap$CompressFormat", [](auto& c) {
  declare_enum(c, {"JPEG", "PNG", "WEBP", "WEBP_LOSSY", "WEBP_LOSSLESS"});
});

const Declare<> kBitmapFactory("android.graphics.BitmapFactory", [](auto& c) {
  // Android's decoder gives null for a missing or undecodable file.
  c.static_method("decodeFile", [](std::string path) -> std::shared_ptr<Bitmap> {
    // The Status text is dropped here; Java sees only the null.
    std::shared_ptr<Bitmap> b;
    return decode_image_file(path, &b).ok() ? b : nullptr;
  });
  c.static_method("decodeByteArray", [](bridge::Java<"byte[]"> data, int32_t offset, int32_t length) -> BitmapRef {
    // The cast gives null both for a null reference and for an object that is not an array, so
    // both end in the same exception.
    auto* a = dynamic_cast<bridge::JavaArray*>(data.value.get());
    if (a == nullptr) bridge::throw_java("java.lang.NullPointerException", "data is null");
    // The sum is 64-bit so a large offset cannot wrap. A length of 0 passes, but then matches no
    // image magic, so the result is null.
    if (offset < 0 || length < 0 || int64_t{offset} + length > a->length())
      bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException", "offset or length out of range");
    std::string bytes;
    // Java bytes are signed; the narrowing cast keeps the low 8 bits, so -119 becomes the 0x89
    // that starts a PNG.
    for (int32_t i = 0; i < length; ++i) bytes += static_cast<char>(a->get(offset + i).as_integer());
    BitmapRef b;
    return decode_image(bytes, "byte array", &b).ok() ? b : nullptr;
  });
});

}  // namespace
}  // namespace korvane::platform
