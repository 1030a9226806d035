// `korvane new TEMPLATE DIR` starts a project: it copies the template's folder (main.lua and
// the files it expects beside it: layout.aly, the page configuration page.json) into DIR and,
// for a page project (a template with a page.json), the theme files Default_Light.json and
// Night.json. DIR is made when absent and refused when it is not empty, so nothing of the
// user's is overwritten. `korvane new --list` names the templates.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/command.hpp"
#include "host/library_files.hpp"

namespace korvane::cli {
namespace {

namespace fs = std::filesystem;

const char kUsage[] = "new TEMPLATE DIR | --list  start a project from a template";
const char kDetails[] =
    "  --list      name the templates (basic, bottom, drawer, tab: page projects whose screen\n"
    "              is the page host; custom: the page host's pager with its own layout;\n"
    "              empty: a plain activity with its own layout)\n"
    "DIR must be absent or empty. Run the project with\n"
    "  korvane run --page-project DIR/main.lua   (empty: korvane run DIR/main.lua)\n";

constexpr const char* kThemeFiles[] = {"Default_Light.json", "Night.json"};

// Template name -> its folder, from the first library root that has it.
std::vector<std::pair<std::string, fs::path>> templates() {
  std::vector<std::pair<std::string, fs::path>> out;
  std::error_code ec;
  for (const std::string& root : host::library_roots()) {
    fs::path dir = fs::path(root) / "templates";
    if (!fs::is_directory(dir, ec)) continue;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      bool known = std::any_of(out.begin(), out.end(), [&](const auto& t) { return t.first == name; });
      if (!known && fs::is_regular_file(entry.path() / "main.lua", ec)) out.emplace_back(name, entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

int usage_error(const std::string& why) {
  std::fprintf(stderr, "korvane new: %s\nusage: korvane %s\n", why.c_str(), kUsage);
  return kUsageError;
}

int fail(const std::string& why) {
  std::fprintf(stderr, "korvane new: %s\n", why.c_str());
  return 1;
}

int create(const fs::path& from, const fs::path& dir) {
  std::error_code ec;
  if (fs::exists(dir, ec)) {
    if (!fs::is_directory(dir, ec)) return fail(dir.string() + ": exists and is not a folder");
    if (!fs::is_empty(dir, ec)) return fail(dir.string() + ": not empty; choose a new or empty folder");
  }
  try {
    fs::create_directories(dir);
    fs::copy(from, dir, fs::copy_options::recursive);
    if (fs::is_regular_file(from / "page.json")) {
      fs::path themes = from.parent_path() / "themes";
      for (const char* f : kThemeFiles) fs::copy_file(themes / f, dir / f);
    }
  } catch (const fs::filesystem_error& e) {
    return fail(e.what());
  }
  return 0;
}

int new_main(const std::vector<std::string>& args) {
  auto all = templates();
  if (args.size() == 1 && args[0] == "--list") {
    for (const auto& t : all) std::printf("%s\n", t.first.c_str());
    return 0;
  }
  for (const std::string& a : args)
    if (a.size() > 1 && a[0] == '-') return usage_error("unknown option " + a);
  if (args.size() != 2) return usage_error(args.empty() ? "no template given" : "TEMPLATE and DIR expected");
  auto it = std::find_if(all.begin(), all.end(), [&](const auto& t) { return t.first == args[0]; });
  if (it == all.end()) {
    std::string names;
    for (const auto& t : all) names += (names.empty() ? "" : ", ") + t.first;
    return usage_error("no template '" + args[0] + "' (templates: " + names + ")");
  }
  int status = create(it->second, args[1]);
  if (status != 0) return status;
  bool page = fs::is_regular_file(it->second / "page.json");
  std::printf("created %s from the template %s; run it with\n  korvane run %s%s/main.lua\n",
              args[1].c_str(), args[0].c_str(), page ? "--page-project " : "", args[1].c_str());
  return 0;
}

}  // namespace

KORVANE_COMMAND_HELP("new", new_main, kUsage, kDetails);

}  // namespace korvane::cli
