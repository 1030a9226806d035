/*
 * Locates the library's script files from where the program lies, falling back on the compiled-in
 * KORVANE_SHARE_DIR. share_dir is worked out once per process, and library_roots turns it into the
 * ordered list that library_file and autoload_search_path walk, so an earlier root wins.
 */
#include "host/library_files.hpp"

#include <filesystem>

namespace korvane::host {

namespace fs = std::filesystem;

std::string program_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? "" : exe.parent_path().string();
}

std::string share_dir() {
  static const std::string dir = [] {
    std::error_code ec;
    std::string exe_dir = program_dir();
    if (!exe_dir.empty()) {
      fs::path beside = fs::path(exe_dir).parent_path() / "share" / "korvane";
      if (fs::is_directory(beside, ec)) return fs::weakly_canonical(beside, ec).string();
    }
    return std::string(KORVANE_SHARE_DIR);
  }();
  return dir;
}

std::vector<std::string> library_roots() {
  fs::path share = share_dir();
  fs::path built = KORVANE_SHARE_DIR;
  std::error_code ec;
  // equivalent reports an error and false when neither folder exists; comparing the paths as text
  // still recognises the built one then.
  if (!fs::equivalent(share, built, ec) && share != built) return {share.string()};
  // Two levels up from ROOT/share/korvane is ROOT.
  return {share.string(), built.parent_path().parent_path().string()};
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
  // Each template was added with a leading ';', so the first one is dropped.
  return path.substr(1);
}

}  // namespace korvane::host
