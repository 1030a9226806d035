// `korvane run [options] SCRIPT [ARGS...]`: runs a script as the main script of a screen,
// then the UI loop until nothing is pending or the activity finishes.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "cli/command.hpp"
#include "cli/run_script.hpp"
#include "host/host_context.hpp"
#include "host/runtime.hpp"

namespace korvane::cli {
namespace {

// Printed after "usage: korvane " by both fail_usage and the command's help, and alone in the
// command list, so it starts with the command word and leaves the program's name out.
const char kUsage[] =
    "run [--package NAME] [--data DIR] [--page-project] [--autoload a,b,...] [--service]\n"
    "      [--screen WxH] [--density D] [--scaled-density S] [--xdpi X] [--sdk N] [--virtual-time]\n"
    "      [--timeout SECONDS] [--tree] SCRIPT [ARGS...]";

// The defaults in brackets are only text. parse_options leaves a field alone when its option is
// absent, so a changed default in HostConfig has to be copied here by hand.
const char kDetails[] =
    "Runs SCRIPT as the main script of a screen whose script directory is SCRIPT's folder,\n"
    "then the UI loop until nothing is pending or the activity finishes. ARGS are the\n"
    "script's arg[1..n]. Exit status 0, 1 after an error of the script or the run, 2 after\n"
    "a usage error.\n"
    "\n"
    "  --package NAME        the app's package name\n"
    "  --page-project        the host activity is the page host (TesselActivity)\n"
    "  --autoload a,b,...    the page host's auto-load modules\n"
    "  --service             the host context is a service, not an activity\n"
    "  --screen WxH          screen size in pixels (1080x1920)\n"
    "  --density D           display density (3.0)\n"
    "  --scaled-density S    font scale density (3.0)\n"
    "  --xdpi X              horizontal dots per inch (480)\n"
    "  --sdk N               platform level (33)\n"
    "  --virtual-time        the clock jumps to the next due work whenever the loop is idle\n"
    "  --timeout SECONDS     bound on the whole run, more than 0 (unbounded)\n"
    "  --tree                print the activity's view tree at the end\n"
    "  --                    ends the options\n";

int fail_usage(const std::string& why) {
  std::fprintf(stderr, "korvane run: %s\nusage: korvane %s\n", why.c_str(), kUsage);
  return kUsageError;
}

// Empty pieces are dropped: "a,,b" gives a and b, and an empty string gives an empty list. The
// loop also runs with start equal to the size, as after the comma of "a,", where the piece is
// empty and the next start ends it.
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

// The whole text must be a number: "3.0x" stops at the x and is refused. Empty text needs its own
// test, because strtod then leaves end on the terminating zero as if all had been read. Range is
// left to the caller, since strtod also accepts negative numbers, "inf" and "nan".
bool parse_number(const std::string& s, double& out) {
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  return !s.empty() && end && *end == '\0';
}

// Parses options into cfg; returns the index of SCRIPT, or an error text in why.
std::optional<size_t> parse_options(const std::vector<std::string>& args, host::HostConfig& cfg,
                                    std::string& why) {
  size_t i = 0;
  // Takes the word after the option and moves i onto it, so the loop's own ++i then steps to the
  // next option. The word is taken whatever it looks like, even with a leading '-'.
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
    // The first word that is no option is the script, and options after it belong to the script:
    // in `--tree a.lua --sdk 30` the result is 1 and --sdk is never examined here.
    if (a.empty() || a[0] != '-' || a == "-") return i;
    // With nothing after "--" the result is empty and so is why; run_main supplies the message for
    // that case.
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
      // The %c catches trailing text: "1080x1920" converts two items and passes, "1080x1920px"
      // converts three and is refused.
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
      // The value is read as a double and cut to a whole number, so 33.9 gives 33.
      cfg.device.sdk = static_cast<int>(d);
    } else if (a == "--timeout") {
      if (!number(a, cfg.timeout_seconds)) return std::nullopt;
      // Written as !(x > 0) so that "nan", for which every comparison is false, is refused too;
      // isfinite then refuses "inf". By now number() has moved i, so args[i] in the message is the
      // value and not the option.
      if (!(cfg.timeout_seconds > 0) || !std::isfinite(cfg.timeout_seconds)) {
        why = "option --timeout needs a number of seconds more than 0, got '" + args[i] + "'";
        return std::nullopt;
      }
    } else {
      why = "unknown option " + a;
      return std::nullopt;
    }
  }
  why = "no script given";
  return std::nullopt;
}

// The process's command line as it was given (argv[0] included).
std::vector<std::string> process_command_line() {
  // Each argument in the file ends with a zero byte. A word is stored at that byte even when it is
  // empty, so positions match argv, which line_before_script counts on. The list is empty when the
  // file cannot be opened.
  std::vector<std::string> out;
  std::FILE* f = std::fopen("/proc/self/cmdline", "rb");
  if (f == nullptr) return out;
  std::string word;
  for (int c; (c = std::fgetc(f)) != EOF;) {
    if (c != '\0') {
      word += static_cast<char>(c);
      continue;
    }
    out.push_back(word);
    word.clear();
  }
  std::fclose(f);
  return out;
}

// The command line before the script: the executable, the command word and what follows it
// up to the script (`first` words of the command's own arguments).
std::vector<std::string> line_before_script(size_t first) {
  std::vector<std::string> line = process_command_line();
  // The 2 stands for the executable and the command word. For `korvane run --tree a.lua x`, first
  // is 1 and three words stay: korvane, run, --tree. A shorter line, as when it could not be read,
  // gives an empty list.
  if (line.size() < first + 2) return {};
  line.resize(first + 2);
  return line;
}

// Why the script cannot be read, in the system's words; empty when it can.
std::string unreadable_reason(const std::string& script) {
  int fd = ::open(script.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO must not block
  if (fd < 0) return std::strerror(errno);
  struct stat st {};
  // Opening a folder read-only succeeds, so the type has to come from fstat. The error is stored
  // before close, which may change errno.
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  ::close(fd);
  if (err) return std::strerror(err);
  return S_ISREG(st.st_mode) ? "" : "not a regular file";
}

}  // namespace

// Shared by run, preview and the -e form. It overwrites the script and external folders in cfg,
// but keeps a data folder the caller has set. The script is tested first, so an unreadable one
// ends with status 1 before the host starts.
int run_script(host::HostConfig cfg, const std::string& script, std::vector<std::string> script_args) {
  std::string reason = unreadable_reason(script);
  if (!reason.empty()) {
    std::fprintf(stderr, "korvane run: cannot open %s: %s\n", script.c_str(), reason.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::path abs = std::filesystem::absolute(script, ec);
  if (ec) {
    std::fprintf(stderr, "korvane run: cannot open %s: %s\n", script.c_str(),
                 ec.message().c_str());
    return 1;
  }
  cfg.device.script_dir = abs.parent_path().string();
  // The app's data folder: --data, else .korvane/<package> in the working folder, which is
  // also the external storage root.
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  cfg.device.external_dir = cwd.string();
  // A given folder is resolved against the working folder: from /work/p, "../d" becomes /work/d.
  // The default uses the package name, so parsing must be over by now, whichever order --package
  // and --data came in.
  cfg.device.data_dir = cfg.device.data_dir.empty()
                            ? (cwd / ".korvane" / cfg.device.package_name).string()
                            : std::filesystem::absolute(cfg.device.data_dir, ec).lexically_normal().string();
  return host::run_main_script(std::move(cfg), abs.string(), script_args);
}

namespace {

int run_main(const std::vector<std::string>& args) {
  host::HostConfig cfg;
  std::string why;
  std::optional<size_t> script_at = parse_options(args, cfg, why);
  if (!script_at) return fail_usage(why.empty() ? "no script given" : why);
  // The script's index splits the words: those before it go into command_line, those after it
  // become the script's arguments.
  cfg.command_line = line_before_script(*script_at);
  std::vector<std::string> script_args(args.begin() + static_cast<long>(*script_at) + 1, args.end());
  return run_script(std::move(cfg), args[*script_at], std::move(script_args));
}

int fail_statements(const std::string& why) {
  std::fprintf(stderr, "korvane: %s\nusage: korvane -e STAT [-e STAT ...] [--] [SCRIPT [ARGS...]]\n", why.c_str());
  return 2;
}

// `korvane -e STAT [-e STAT ...] [--] [SCRIPT [ARGS...]]`, the stock interpreter's form, so a
// script that runs the program found at arg's lowest index as an interpreter gets one: the
// statements run in a host screen, then the script if one is given.
int run_statements(const std::vector<std::string>& args) {
  host::HostConfig cfg;
  size_t i = 0;
  // The dispatcher has already consumed the first -e as the command's name, so args starts with a
  // statement. want is true for that first word alone, which is stored even if it starts with '-'.
  // For `-e S1 -e S2 f.lua x`, args is S1, -e, S2, f.lua, x, and the loop stops with i at 3, on
  // f.lua.
  for (bool want = true; i < args.size(); want = false) {
    const std::string& a = args[i];
    if (want) {
      cfg.statements.push_back(a);
      ++i;
    } else if (a == "-e") {
      if (i + 1 >= args.size()) return fail_statements("'-e' needs argument");
      cfg.statements.push_back(args[i + 1]);
      i += 2;
    } else if (a == "--") {
      ++i;
      break;
    } else if (a.size() > 1 && a[0] == '-') {
      return fail_statements("unrecognized option '" + a + "'");
    } else {
      break;
    }
  }
  if (args.empty()) return fail_statements("'-e' needs argument");
  // Without a script the working folder serves as the script folder, the script path passed on is
  // empty, and only the executable stays in command_line. The emptiness test matters because
  // resize(1) would add an empty word to an empty list.
  if (i >= args.size()) {
    std::error_code ec;
    cfg.device.script_dir = std::filesystem::current_path(ec).string();
    cfg.command_line = process_command_line();
    if (!cfg.command_line.empty()) cfg.command_line.resize(1);
    return host::run_main_script(std::move(cfg), "", {});
  }
  cfg.command_line = line_before_script(i);
  return run_script(std::move(cfg), args[i], {args.begin() + static_cast<long>(i) + 1, args.end()});
}

KORVANE_COMMAND_HELP("run", run_main, kUsage, kDetails);
// Registered like a command word, so the dispatcher finds "-e" by name; without a usage text it
// stays out of the command list.
KORVANE_COMMAND("-e", run_statements, nullptr);

}  // namespace
}  // namespace korvane::cli
