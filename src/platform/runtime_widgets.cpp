/*
 * Decides whether an image source is an address or a file, gets its bytes, and hands them to the
 * decoder. Addresses are downloaded whole into memory before decoding; relative paths are joined
 * to the script folder first. Failures travel up as Java exceptions through the loader and
 * drawable classes, except in the image loader, which catches them and logs. The declarations at
 * the end bind these functions to their Java names, and the page loader answers from the script
 * folder on each call.
 */
#include "platform/runtime_widgets.hpp"

#include <filesystem>

#include "engines/http/http_client.hpp"
#include "platform/device.hpp"
#include "platform/image_view.hpp"
#include "platform/java_io_file.hpp"
#include "platform/records.hpp"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// An empty path is returned as it is; joined, it would name the script folder itself.
std::string resolve(const std::string& path) {
  if (path.empty() || path[0] == '/') return path;
  return (fs::path(device().script_dir) / path).string();
}

// Goes through the declared Java method rather than a C++ logger, using the first overload of w;
// the receiver is null because the method is static.
void log_warning(const std::string& msg) {
  const bridge::Class& log = bridge::ClassRegistry::get("android.util.Log");
  bridge::Args args{Value("ImageLoader"), Value(msg)};
  log.static_methods("w")->front().invoke(nullptr, args);
}

}  // namespace

bool is_address(const std::string& text) {
  if (text.compare(0, 4, "http") != 0) return false;
  size_t i = 4;
  while (i < text.size() && text[i] == 's') ++i;
  return text.compare(i, 3, "://") == 0;
}

std::shared_ptr<Bitmap> load_local_bitmap(const std::string& path) {
  std::shared_ptr<Bitmap> b;
  Status st = decode_image_file(resolve(path), &b);
  // Must come before the general test, which would turn a missing file into a plain IOException.
  if (st.kind() == Status::Kind::kNotFound) bridge::throw_java("java.io.FileNotFoundException", st.message());
  if (!st.ok()) bridge::throw_java("java.io.IOException", st.message());
  return b;
}

std::shared_ptr<Bitmap> load_http_bitmap(const std::string& url) {
  http::HttpRequest req;
  req.url = url;
  std::string body;
  // The sink writes to the local body by reference, so body has to outlive the perform call.
  req.sink = [&body](std::string_view chunk) {
    body.append(chunk);
    return Status::Ok();
  };
  http::HttpResponse resp;
  Status st = http::HttpClient::perform(req, &resp);
  if (!st.ok()) bridge::throw_java("java.io.IOException", url + ": " + st.message());
  // A completed exchange is not enough: any other status, even another 2xx, is an error, so an
  // error page never reaches the decoder.
  if (resp.status != 200)
    bridge::throw_java("java.io.IOException", url + ": HTTP status " + std::to_string(resp.status));
  std::shared_ptr<Bitmap> b;
  st = decode_image(body, url, &b);
  if (!st.ok()) bridge::throw_java("java.io.IOException", st.message());
  return b;
}

std::string NinePatchBitmapDrawable::describe() const {
  if (!bitmap_) return "NinePatchBitmapDrawable(null)";
  return "NinePatchBitmapDrawable(" + std::to_string(bitmap_->width()) + "x" +
         std::to_string(bitmap_->height()) + " " + bitmap_->source() + ")";
}

Value PageLoader::image_path(const std::string& name) const {
  // With an error_code, a file system error reads as "no such image" and gives null instead of a
  // C++ exception.
  std::error_code ec;
  fs::path p = fs::path(device().script_dir) / "images" / name;
  if (name.empty() || !fs::is_regular_file(p, ec)) return Value();
  return Value(p.string());
}

std::shared_ptr<PageLoader> page_loader() {
  static std::shared_ptr<PageLoader> l = bridge::make<PageLoader>();
  return l;
}

namespace {

using bridge::Declare;
using ContextArg = bridge::Java<"android.content.Context">;

// Used by the file drawable and the image loader, which therefore take both kinds of source;
// getLocalBitmap and getHttpBitmap each take one kind without testing.
std::shared_ptr<Bitmap> bitmap_for(const std::string& source) {
  return is_address(source) ? load_http_bitmap(source) : load_local_bitmap(source);
}

const Declare<> kBitmapLoader("com.vintra.BitmapLoader", [](auto& c) {
  c.static_method("getLocalBitmap", [](ContextArg, std::string path) { return load_local_bitmap(path); });
  c.static_method("getHttpBitmap", [](ContextArg, std::string url) { return load_http_bitmap(url); });
});

const Declare<FileBitmapDrawable> kFileBitmapDrawable(FileBitmapDrawable::kJavaName, [](auto& c) {
  c.extends("android.graphics.drawable.BitmapDrawable");
  c.constructor([](ContextArg, std::string path) {
    return std::make_shared<FileBitmapDrawable>(bitmap_for(path));
  });
});

const Declare<NinePatchBitmapDrawable> kNinePatch(NinePatchBitmapDrawable::kJavaName, [](auto& c) {
  c.extends("android.graphics.drawable.Drawable");
  c.template constructor<std::shared_ptr<Bitmap>>();
  c.method("getBitmap", &NinePatchBitmapDrawable::bitmap);
});

// Loads a path or an address into an image view. A device loads in the background and
// leaves the view empty when loading fails; here the load is done at once and a failure is
// written to the system log (tag "ImageLoader").
const Declare<> kImageLoader("com.vintra.ImageLoader", [](auto& c) {
  c.static_method("load", [](std::shared_ptr<ImageView> view, std::string source) {
    if (!view) bridge::throw_java("java.lang.NullPointerException", "image view is null");
    // Recorded before loading, so the view keeps the requested source even when the load fails.
    view->set_loaded_source(source);
    try {
      // The bitmap is loaded while the argument is built, so on failure set_drawable is never
      // called.
      view->set_drawable(bridge::make<BitmapDrawable>(bitmap_for(source)));
    } catch (const bridge::JavaException& e) {
      log_warning(std::string("cannot load ") + source + ": " + e.what());
    }
  });
});

const Declare<PageLoader> kPageLoader(PageLoader::kJavaName, [](auto& c) {
  c.method("getImagePath", &PageLoader::image_path);
  c.method("getPageName", [](PageLoader&) { return fs::path(device().script_dir).filename().string(); });
  c.method("getProjectDir", [](PageLoader&) { return make_file(device().script_dir); });
  c.method("updatePageConfig", [](PageLoader&) { records().pagehost.push_back({Value("updatePageConfig")}); });
});

}  // namespace
}  // namespace korvane::platform
