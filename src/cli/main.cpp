// The `korvane` command: dispatches to the registered subcommands.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "cli/command.hpp"

namespace korvane::cli {
namespace {

std::vector<CommandDef>& commands() {
  static std::vector<CommandDef> list;
  return list;
}

int usage(FILE* out) {
  std::fprintf(out, "usage: korvane COMMAND [ARGS...]\n\ncommands:\n");
  std::vector<CommandDef> sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const CommandDef& a, const CommandDef& b) { return std::strcmp(a.name, b.name) < 0; });
  for (const CommandDef& c : sorted)
    if (c.usage) std::fprintf(out, "  %s\n", c.usage);  // tools for tests have no usage line
  return out == stderr ? 2 : 0;
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, CommandMain main, const char* usage) {
  commands().push_back({name, main, usage});
}

const std::vector<CommandDef>& registered_commands() { return commands(); }

}  // namespace korvane::cli

int main(int argc, char** argv) {
  using namespace korvane::cli;
  // Installed under the name of a subcommand (toolbin/logcat), it is that subcommand.
  std::string self = argv[0];
  self = self.substr(self.rfind('/') + 1);
  for (const CommandDef& c : registered_commands())
    if (self == c.name) return c.main(std::vector<std::string>(argv + 1, argv + argc));
  if (argc < 2) return usage(stderr);
  std::string name = argv[1];
  if (name == "help" || name == "--help" || name == "-h") return usage(stdout);
  std::vector<std::string> args(argv + 2, argv + argc);
  for (const CommandDef& c : registered_commands())
    if (name == c.name) return c.main(args);
  std::fprintf(stderr, "korvane: unknown command '%s'\n", name.c_str());
  return usage(stderr);
}
