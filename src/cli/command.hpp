// Subcommands of the `korvane` command. Each subcommand file registers itself with
// KORVANE_COMMAND; main dispatches on the first argument.
#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

using CommandMain = int (*)(const std::vector<std::string>& args);

struct CommandDef {
  const char* name;
  CommandMain main;
  const char* usage;  // one line, shown by `korvane help`; nullptr keeps a command unlisted
};

struct CommandRegistration {
  CommandRegistration(const char* name, CommandMain main, const char* usage);
};

const std::vector<CommandDef>& registered_commands();

}  // namespace korvane::cli

#define KORVANE_CLI_CAT2(a, b) a##b
#define KORVANE_CLI_CAT(a, b) KORVANE_CLI_CAT2(a, b)
#define KORVANE_COMMAND(name, main, usage)                                       \
  static const ::korvane::cli::CommandRegistration KORVANE_CLI_CAT(korvane_cmd_, \
                                                                   __LINE__)(name, main, usage)
