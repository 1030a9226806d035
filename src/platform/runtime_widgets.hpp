// The runtime's image facilities for layouts: the bitmap loader (local files relative to the
// script folder, and addresses downloaded over HTTP), the runtime bitmap drawable, the
// nine-patch drawable, the image loader that fills image views, and the page host's page
// loader with its project image resolver. Stateless apart from what each object holds.
#pragma once

#include <string>

#include "platform/bitmap.hpp"
#include "platform/drawable.hpp"

namespace korvane::platform {

// Decodes the file at path (relative paths from the script folder). Throws
// java.io.FileNotFoundException for a missing file, java.io.IOException for a bad image.
std::shared_ptr<Bitmap> load_local_bitmap(const std::string& path);
// Downloads url and decodes the body. Throws java.io.IOException on failure.
std::shared_ptr<Bitmap> load_http_bitmap(const std::string& url);
// True when text begins with "http", any number of 's', then "://".
bool is_address(const std::string& text);

// The runtime bitmap drawable: the bitmap of a file, loaded when constructed.
class FileBitmapDrawable : public BitmapDrawable {
 public:
  static constexpr const char* kJavaName = "com.vintra.FileBitmapDrawable";
  using BitmapDrawable::BitmapDrawable;
};

// The nine-patch drawable made from a bitmap.
class NinePatchBitmapDrawable : public Drawable {
 public:
  static constexpr const char* kJavaName = "com.vintra.NinePatchBitmapDrawable";
  explicit NinePatchBitmapDrawable(std::shared_ptr<Bitmap> b) : bitmap_(std::move(b)) {}
  const std::shared_ptr<Bitmap>& bitmap() const { return bitmap_; }
  std::string describe() const override;

 private:
  std::shared_ptr<Bitmap> bitmap_;
};

// The page host's page loader: project images live in the project folder's images/.
class PageLoader : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.PageLoader";
  // The file path of the project image name, or null when the project has none.
  bridge::Value image_path(const std::string& name) const;
};

// The page loader of the page host (one per process).
std::shared_ptr<PageLoader> page_loader();

}  // namespace korvane::platform
