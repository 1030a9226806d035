// `korvane run [options] SCRIPT [ARGS...]`: runs a script as the main script of a screen,
// then the UI loop until nothing is pending or the activity finishes.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.hpp"
#include "host/host_context.hpp"
#include "host/runtime.hpp"

namespace korvane::cli {
namespace {

const char kUsage[] =
    "run [--package NAME] [--data DIR] [--page-project] [--autoload a,b,...] [--service]\n"
    "      [--screen WxH] [--density D] [--scaled-density S] [--xdpi X] [--sdk N] [--virtual-time]\n"
    "      [--timeout SECONDS] [--tree] SCRIPT [ARGS...]";

int fail_usage(const std::string& why) {
  std::fprintf(stderr, "korvane run: %s\nusage: korvane %s\n", why.c_str(), kUsage);
  return 2;
}

std::vector<std::string> split_commas(const std::string& s) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t comma = s.find(',', start);
    if (comma == std::string::npos) comma = s.size();
    if (comma > start) out.push_back(s.substr(start, comma - start));
    start = comma + 1;
  }
  return out;
}

bool parse_number(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0';
}

// Parses options into cfg; returns the index of SCRIPT, or an error text in why.
std::optional<size_t> parse_options(const std::vector<std::string>& args, host::HostConfig& cfg,
                                    std::string& why) {
  size_t i = 0;
  auto value = [&](const std::string& opt) -> std::optional<std::string> {
    if (i + 1 >= args.size()) {
      why = "option " + opt + " needs a value";
      return std::nullopt;
    }
    return args[++i];
  };
  auto number = [&](const std::string& opt, double& out) {
    auto v = value(opt);
    if (!v) return false;
    if (!parse_number(*v, out)) {
      why = "option " + opt + " needs a number, got '" + *v + "'";
      return false;
    }
    return true;
  };
  for (; i < args.size(); ++i) {
    const std::string& a = args[i];
    double d = 0;
    if (a.empty() || a[0] != '-' || a == "-") return i;
    if (a == "--") return i + 1 < args.size() ? std::optional<size_t>(i + 1) : std::nullopt;
    if (a == "--page-project") cfg.page_project = true;
    else if (a == "--service") cfg.service = true;
    else if (a == "--virtual-time") cfg.virtual_time = true;
    else if (a == "--tree") cfg.print_tree = true;
    else if (a == "--package") {
      auto v = value(a);
      if (!v) return std::nullopt;
      cfg.device.package_name = *v;
    } else if (a == "--data") {
      auto v = value(a);
      if (!v) return std::nullopt;
      cfg.device.data_dir = *v;
    } else if (a == "--autoload") {
      auto v = value(a);
      if (!v) return std::nullopt;
      cfg.autoload = split_commas(*v);
    } else if (a == "--screen") {
      auto v = value(a);
      if (!v) return std::nullopt;
      int w = 0, h = 0;
      char tail = 0;
      if (std::sscanf(v->c_str(), "%dx%d%c", &w, &h, &tail) != 2 || w <= 0 || h <= 0) {
        why = "option --screen needs WIDTHxHEIGHT, got '" + *v + "'";
        return std::nullopt;
      }
      cfg.device.screen_width = w;
      cfg.device.screen_height = h;
    } else if (a == "--density") {
      if (!number(a, cfg.device.density)) return std::nullopt;
    } else if (a == "--scaled-density") {
      if (!number(a, cfg.device.scaled_density)) return std::nullopt;
    } else if (a == "--xdpi") {
      if (!number(a, cfg.device.xdpi)) return std::nullopt;
    } else if (a == "--sdk") {
      if (!number(a, d)) return std::nullopt;
      cfg.device.sdk = static_cast<int>(d);
    } else if (a == "--timeout") {
      if (!number(a, cfg.timeout_seconds)) return std::nullopt;
    } else {
      why = "unknown option " + a;
      return std::nullopt;
    }
  }
  why = "no script given";
  return std::nullopt;
}

int run_main(const std::vector<std::string>& args) {
  host::HostConfig cfg;
  std::string why;
  std::optional<size_t> script_at = parse_options(args, cfg, why);
  if (!script_at) return fail_usage(why.empty() ? "no script given" : why);
  std::string script = args[*script_at];
  std::vector<std::string> script_args(args.begin() + static_cast<long>(*script_at) + 1, args.end());
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(script, ec);
  if (ec || !std::filesystem::is_regular_file(abs)) {
    std::fprintf(stderr, "korvane run: cannot open %s\n", script.c_str());
    return 1;
  }
  cfg.device.script_dir = abs.parent_path().string();
  // The app's data folder: --data, else .korvane/<package> in the working folder, which is
  // also the external storage root.
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  cfg.device.external_dir = cwd.string();
  cfg.device.data_dir = cfg.device.data_dir.empty()
                            ? (cwd / ".korvane" / cfg.device.package_name).string()
                            : std::filesystem::absolute(cfg.device.data_dir, ec).lexically_normal().string();
  return host::run_main_script(std::move(cfg), abs.string(), script_args);
}

KORVANE_COMMAND("run", run_main, kUsage);

}  // namespace
}  // namespace korvane::cli
