// `korvane preview [--screen WxH] [--density D] [--bounds] [--page-project] (FILE.aly | SCRIPT.lua)
// -o OUT.png`:
// draws a screen to a PNG. A layout file is loaded with loadlayout as the content view; a
// script runs under virtual time and its content view at the end is drawn.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli/command.hpp"
#include "cli/run_script.hpp"
#include "host/host_context.hpp"
#include "host/runtime.hpp"

namespace korvane::cli {
namespace {

const char kUsage[] =
    "preview [--screen WxH] [--density D] [--bounds] [--page-project] (FILE.aly | SCRIPT.lua) -o OUT.png";

const char kDetails[] =
    "Draws a screen to a PNG: FILE.aly is loaded with loadlayout as the content view; SCRIPT.lua\n"
    "runs under virtual time and the screen it leaves is drawn. Exit status 0, 1 after an\n"
    "error of the script, the layout or the picture, 2 after a usage error.\n"
    "\n"
    "  --screen WxH     screen size in pixels (1080x1920)\n"
    "  --density D      display and font density (3.0)\n"
    "  --bounds         draw each view's bounds and id\n"
    "  --page-project   the script is a page project's main script (run in the page host)\n"
    "  -o OUT.png       the picture written\n";

int fail_usage(const std::string& why) {
  std::fprintf(stderr, "korvane preview: %s\nusage: korvane %s\n", why.c_str(), kUsage);
  return kUsageError;
}

// A Lua string literal of s that no byte of s can end early: every byte as a decimal escape.
std::string lua_literal(const std::string& s) {
  std::string out = "\"";
  for (unsigned char ch : s) out += "\\" + std::to_string(static_cast<int>(ch));
  return out + "\"";
}

int preview_main(const std::vector<std::string>& args) {
  host::HostConfig cfg;
  cfg.virtual_time = true;
  std::string input;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (a == "--bounds") {
      cfg.snapshot_bounds = true;
    } else if (a == "--page-project") {
      cfg.page_project = true;
    } else if (a == "-o" || a == "--screen" || a == "--density") {
      const std::string* v = value();
      if (v == nullptr) return fail_usage("option " + a + " needs a value");
      if (a == "-o") {
        cfg.snapshot_path = *v;
      } else if (a == "--screen") {
        int w = 0, h = 0;
        char tail = 0;
        if (std::sscanf(v->c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0 || w > 20000 || h > 20000)
          return fail_usage("option --screen needs WIDTHxHEIGHT, got '" + *v + "'");
        cfg.device.screen_width = w;
        cfg.device.screen_height = h;
      } else {
        char* end = nullptr;
        double d = std::strtod(v->c_str(), &end);
        if (end == v->c_str() || *end != '\0' || !(d > 0) || !std::isfinite(d))
          return fail_usage("option --density needs a number more than 0, got '" + *v + "'");
        cfg.device.density = cfg.device.scaled_density = d;
        cfg.device.xdpi = 160 * d;
      }
    } else if (!a.empty() && a[0] == '-') {
      return fail_usage("unknown option " + a);
    } else if (input.empty()) {
      input = a;
    } else {
      return fail_usage("more than one file given: " + input + ", " + a);
    }
  }
  if (input.empty()) return fail_usage("no layout file or script given");
  if (cfg.snapshot_path.empty()) return fail_usage("no picture given (-o OUT.png)");
  std::error_code ec;
  cfg.snapshot_path = std::filesystem::absolute(cfg.snapshot_path, ec).string();
  std::filesystem::path file(input);
  if (file.extension() != ".aly") return run_script(std::move(cfg), input, {});
  if (!std::filesystem::is_regular_file(file, ec)) {
    std::fprintf(stderr, "korvane preview: cannot open %s\n", input.c_str());
    return 1;
  }
  // The layout file is a module of its folder, loaded by the .aly searcher.
  cfg.device.script_dir = std::filesystem::absolute(file, ec).parent_path().string();
  cfg.device.external_dir = std::filesystem::current_path(ec).string();
  cfg.device.data_dir = (std::filesystem::current_path(ec) / ".korvane" / cfg.device.package_name).string();
  cfg.statements.push_back("require 'import' import 'android.widget.*' import 'android.view.*' "
                           "activity.setContentView(loadlayout(" + lua_literal(file.stem().string()) + "))");
  return host::run_main_script(std::move(cfg), "", {});
}

}  // namespace

KORVANE_COMMAND_HELP("preview", preview_main, kUsage, kDetails);

}  // namespace korvane::cli
