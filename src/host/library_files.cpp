#include "host/library_files.hpp"

#include <filesystem>

namespace korvane::host {

namespace fs = std::filesystem;

std::vector<std::string> library_roots() {
  fs::path share = KORVANE_SHARE_DIR;
  return {share.string(), share.parent_path().parent_path().string()};
}

std::string library_file(const std::string& relative) {
  std::error_code ec;
  for (const std::string& root : library_roots()) {
    fs::path p = fs::path(root) / relative;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  return "";
}

std::string autoload_search_path(const std::string& script_dir) {
  std::vector<std::string> roots = library_roots();
  roots.insert(roots.begin(), script_dir.empty() ? "." : script_dir);
  std::string path;
  for (const std::string& r : roots) path += ";" + r + "/modules/?/_autoload;" + r + "/modules/?.lua";
  return path.substr(1);
}

}  // namespace korvane::host
