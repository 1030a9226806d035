// androidx.core.content.FileProvider: content URIs for the app's files. The app declares one
// provider, with the authority "<package>.FileProvider", sharing its files folder ("files"),
// its cache folder ("cache"), the external storage root ("external") and, for any other
// path, the file system root ("root").
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/declare.hpp"
#include "platform/device.hpp"
#include "platform/intent.hpp"
#include "platform/java_io_file.hpp"
#include "platform/storage.hpp"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

// Uri.encode with '/' kept: unreserved characters stay, the rest is percent-encoded.
std::string encode_path(const std::string& s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char ch : s) {
    if (std::isalnum(ch) || std::string_view("_-!.~'()*/").find(static_cast<char>(ch)) != std::string_view::npos) {
      out += static_cast<char>(ch);
    } else {
      out += '%';
      out += hex[ch >> 4];
      out += hex[ch & 15];
    }
  }
  return out;
}

// The path below root, or nullopt when path is not inside it.
std::optional<std::string> below(const std::string& path, const std::string& root) {
  std::string r = fs::path(root).lexically_normal().string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  if (path == r) return std::string();
  if (path.size() > r.size() && path.compare(0, r.size(), r) == 0 && path[r.size()] == '/')
    return path.substr(r.size() + 1);
  return std::nullopt;
}

std::shared_ptr<Uri> uri_for_file(const std::string& authority, const File& file) {
  if (authority != device().package_name + ".FileProvider")
    bridge::throw_java("java.lang.IllegalArgumentException",
                       "Couldn't find meta-data for provider with authority " + authority);
  std::error_code ec;
  std::string path = fs::weakly_canonical(file.absolute_path(), ec).string();
  if (ec) path = fs::path(file.absolute_path()).lexically_normal().string();
  const std::pair<const char*, std::string> roots[] = {
      {"files", (fs::path(data_dir()) / "files").string()},
      {"cache", (fs::path(data_dir()) / "cache").string()},
      {"external", external_root()},
  };
  std::string name = "root", rest = path.size() > 1 ? path.substr(1) : "";
  for (const auto& [root_name, root] : roots) {
    std::string canon = fs::weakly_canonical(root, ec).string();
    if (auto r = below(path, ec ? root : canon)) {
      name = root_name;
      rest = *r;
      break;
    }
  }
  return make_uri("content://" + authority + "/" + encode_path(name) + "/" + encode_path(rest));
}

const bridge::Declare<> kFileProvider("androidx.core.content.FileProvider", [](auto& c) {
  c.static_method("getUriForFile", [](bridge::Java<"android.content.Context">, std::string authority,
                                      std::shared_ptr<File> file) {
    if (!file) bridge::throw_java("java.lang.NullPointerException", "file");
    return uri_for_file(authority, *file);
  });
});

}  // namespace
}  // namespace korvane::platform
