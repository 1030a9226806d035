#include "platform/bitmap.hpp"

#include <jpeglib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace korvane::platform {
namespace {

constexpr unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr unsigned char kJpegMagic[] = {0xff, 0xd8, 0xff};

bool starts_with(const std::string& bytes, const unsigned char* magic, size_t n) {
  if (bytes.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(bytes[i]) != magic[i]) return false;
  return true;
}

Status decode_png(const std::string& bytes, const std::string& source, std::shared_ptr<Bitmap>* out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    return Status::Corruption(source + ": bad PNG image (" + image.message + ")");
  image.format = PNG_FORMAT_ARGB;
  std::vector<unsigned char> buf(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buf.data(), 0, nullptr)) {
    std::string why = image.message;
    png_image_free(&image);
    return Status::Corruption(source + ": bad PNG image (" + why + ")");
  }
  std::vector<uint32_t> argb(static_cast<size_t>(image.width) * image.height);
  for (size_t i = 0; i < argb.size(); ++i) {
    const unsigned char* p = &buf[i * 4];
    argb[i] = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  *out = bridge::make<Bitmap>(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height),
                              std::move(argb), source);
  return Status::Ok();
}

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Every C++ object the decoder's error jump may cross is declared before setjmp.
Status decode_jpeg(const std::string& bytes, const std::string& source, std::shared_ptr<Bitmap>* out) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpeg_fail;
  std::vector<uint32_t> argb;
  std::vector<unsigned char> row;
  uint32_t width = 0, height = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return Status::Corruption(source + ": bad JPEG image (" + err.message + ")");
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  width = cinfo.output_width;
  height = cinfo.output_height;
  argb.resize(static_cast<size_t>(width) * height);
  row.resize(static_cast<size_t>(width) * 3);
  while (cinfo.output_scanline < height) {
    JSAMPROW rows[1] = {row.data()};
    uint32_t y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, rows, 1);
    for (uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = &row[x * 3];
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

int32_t Bitmap::pixel(int32_t x, int32_t y) const {
  if (x < 0 || x >= width_) bridge::throw_java("java.lang.IllegalArgumentException", "x must be < bitmap.width()");
  if (y < 0 || y >= height_) bridge::throw_java("java.lang.IllegalArgumentException", "y must be < bitmap.height()");
  return static_cast<int32_t>(pixels_[static_cast<size_t>(y) * width_ + x]);
}

Status decode_image(const std::string& bytes, const std::string& source, std::shared_ptr<Bitmap>* out) {
  if (starts_with(bytes, kPngMagic, sizeof kPngMagic)) return decode_png(bytes, source, out);
  if (starts_with(bytes, kJpegMagic, sizeof kJpegMagic)) return decode_jpeg(bytes, source, out);
  return Status::InvalidArgument(source + ": not a PNG or JPEG image");
}

Status decode_image_file(const std::string& path, std::shared_ptr<Bitmap>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Status::NotFound(path + " (No such file or directory)");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decode_image(bytes, path, out);
}

namespace {

using bridge::Declare;

const Declare<Bitmap> kBitmap("android.graphics.Bitmap", [](auto& c) {
  c.method("getWidth", &Bitmap::width);
  c.method("getHeight", &Bitmap::height);
  c.method("getPixel", &Bitmap::pixel);
  c.method("recycle", &Bitmap::recycle);
  c.method("isRecycled", &Bitmap::is_recycled);
});

const Declare<> kBitmapFactory("android.graphics.BitmapFactory", [](auto& c) {
  // Android's decoder gives null for a missing or undecodable file.
  c.static_method("decodeFile", [](std::string path) -> std::shared_ptr<Bitmap> {
    std::shared_ptr<Bitmap> b;
    return decode_image_file(path, &b).ok() ? b : nullptr;
  });
});

}  // namespace
}  // namespace korvane::platform
