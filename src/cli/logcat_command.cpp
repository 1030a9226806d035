// `logcat` (also `korvane logcat`): reads the host's system log as the device tool does.
//   -d            dump the log and exit (the only mode: the log is not followed)
//   -v long       long format; the default format is "brief": "I/tag( pid): message"
//   -c            clear the log
//   filterspecs   TAG:LEVEL ... with '*' for every tag; levels V D I W E F S
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "cli/command.hpp"
#include "host/system_log.hpp"

namespace korvane::cli {
namespace {

int level_rank(char c) {
  switch (c) {
    case 'V': case '*': return 2;
    case 'D': return 3;
    case 'I': return 4;
    case 'W': return 5;
    case 'E': return 6;
    case 'F': return 7;
    case 'A': return 7;
    case 'S': return 8;
    default: return -1;
  }
}

struct Filter {
  std::map<std::string, int> by_tag;
  int rest = 2;  // without specs everything shows
  bool allows(const host::LogRecord& r) const {
    auto it = by_tag.find(r.tag);
    int min = it != by_tag.end() ? it->second : rest;
    return level_rank(r.level) >= min;
  }
};

const char kUsage[] = "logcat [-d] [-c] [-v long] [TAG:LEVEL ...]";

const char kDetails[] =
    "Reads the system log of the current run (the run whose shell this is: `korvane run`\n"
    "names its log in KORVANE_SYSTEM_LOG).\n"
    "\n"
    "  -d          dump the log and exit (the log is never followed)\n"
    "  -c          clear the log\n"
    "  -v long     long format; the default is \"I/tag( pid): message\"\n"
    "  TAG:LEVEL   show TAG from LEVEL up (V D I W E F S); '*' stands for every other tag\n";

int fail_usage(const std::string& why) {
  std::fprintf(stderr, "logcat: %s\nusage: %s\n", why.c_str(), kUsage);
  return kUsageError;
}

int logcat_main(const std::vector<std::string>& args) {
  const char* current = std::getenv("KORVANE_SYSTEM_LOG");
  if (current == nullptr || *current == '\0') {
    std::fprintf(stderr,
                 "logcat: no current run: the system log is kept by `korvane run` for the "
                 "scripts and shells it runs\n");
    return 1;
  }
  host::SystemLog log(current);
  bool clear = false, long_format = false;
  Filter filter;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-d") continue;
    if (a == "-c") clear = true;
    else if (a == "-v" && i + 1 < args.size()) long_format = args[++i] == "long";
    else if (a == "-vlong" || a == "-v long") long_format = true;
    else if (!a.empty() && a[0] != '-') {
      size_t colon = a.rfind(':');
      std::string tag = a.substr(0, colon);
      int rank = colon == std::string::npos ? 2 : level_rank(a.size() > colon + 1 ? a[colon + 1] : 'V');
      if (rank < 0) return fail_usage("Invalid filter expression '" + a + "'");
      if (tag == "*") filter.rest = rank;
      else filter.by_tag[tag] = rank;
    } else {
      return fail_usage("unknown option '" + a + "'");
    }
  }
  if (clear) {
    log.clear();
    return 0;
  }
  for (const host::LogRecord& r : log.read()) {
    if (!filter.allows(r)) continue;
    std::string text = long_format ? host::SystemLog::format_long(r)
                                   : std::string(1, r.level) + "/" + r.tag + "(" +
                                         std::to_string(r.pid) + "): " + r.message + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
  }
  return 0;
}

KORVANE_COMMAND_HELP("logcat", logcat_main, kUsage, kDetails);

}  // namespace
}  // namespace korvane::cli
