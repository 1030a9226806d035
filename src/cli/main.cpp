// The `korvane` command: dispatches to the registered subcommands, and answers `--version`,
// `--help` and `COMMAND --help` itself.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "cli/command.hpp"
#include "lua.hpp"

#ifndef KORVANE_VERSION
#define KORVANE_VERSION "unknown"
#endif

namespace korvane::cli {
namespace {

std::vector<CommandDef>& commands() {
  static std::vector<CommandDef> list;
  return list;
}

int usage(FILE* out) {
  std::fprintf(out, "usage: korvane COMMAND [ARGS...]\n       korvane --version\n\ncommands:\n");
  std::vector<CommandDef> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const CommandDef& a, const CommandDef& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const CommandDef& c : sorted)
    if (c.usage) std::fprintf(out, "  %s\n", c.usage);  // tools for tests have no usage line
  std::fprintf(out, "\n`korvane COMMAND --help` describes one command.\n");
  return out == stderr ? kUsageError : 0;
}

bool is_help(const std::string& arg) { return arg == "--help" || arg == "-h"; }

int command_help(const CommandDef& c) {
  std::printf("usage: korvane %s\n", c.usage ? c.usage : c.name);
  if (c.details) std::printf("\n%s", c.details);
  return 0;
}

const CommandDef* find_command(const std::string& name) {
  for (const CommandDef& c : registered_commands())
    if (name == c.name) return &c;
  return nullptr;
}

int run_command(const CommandDef& c, const std::vector<std::string>& args) {
  if (!args.empty() && is_help(args[0])) return command_help(c);
  // A command's own failures are messages and statuses; whatever escapes it (a file system
  // error on an odd path, say) still ends in a message rather than an abort.
  try {
    return c.main(args);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "korvane %s: %s\n", c.name, e.what());
    return 1;
  }
}

int dispatch(int argc, char** argv) {
  // Installed under the name of a subcommand (toolbin/logcat), it is that subcommand.
  std::string self = argv[0];
  self = self.substr(self.rfind('/') + 1);
  if (const CommandDef* c = find_command(self))
    return run_command(*c, std::vector<std::string>(argv + 1, argv + argc));
  if (argc < 2) return usage(stderr);
  std::string name = argv[1];
  if (name == "help" || is_help(name)) {
    if (argc < 3) return usage(stdout);
    const CommandDef* c = find_command(argv[2]);
    if (c) return command_help(*c);
    std::fprintf(stderr, "korvane: unknown command '%s'\n", argv[2]);
    return usage(stderr);
  }
  if (name == "--version") {
    std::printf("korvane %s (%s)\n", KORVANE_VERSION, LUA_RELEASE);
    return 0;
  }
  if (const CommandDef* c = find_command(name))
    return run_command(*c, std::vector<std::string>(argv + 2, argv + argc));
  std::fprintf(stderr, "korvane: unknown command '%s'\n", name.c_str());
  return usage(stderr);
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, CommandMain main, const char* usage,
                                         const char* details) {
  commands().push_back({name, main, usage, details});
}

const std::vector<CommandDef>& registered_commands() { return commands(); }

}  // namespace korvane::cli

int main(int argc, char** argv) { return korvane::cli::dispatch(argc, argv); }
