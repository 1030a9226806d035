// Subcommands of the `korvane` command. Each subcommand file registers itself with
// KORVANE_COMMAND (or KORVANE_COMMAND_HELP, which adds the text `--help` shows below the usage
// line); main dispatches on the first argument and answers `COMMAND --help` for every command.
// Exit statuses: 0 done, 1 failed, 2 usage error (bad option or argument, unknown command).
#pragma once

#include <string>
#include <vector>

namespace korvane::cli {

using CommandMain = int (*)(const std::vector<std::string>& args);

struct CommandDef {
  const char* name;
  CommandMain main;
  const char* usage;  // one line, shown by `korvane help`; nullptr keeps a command unlisted
  const char* details = nullptr;  // shown by `korvane COMMAND --help` after the usage
};

struct CommandRegistration {
  CommandRegistration(const char* name, CommandMain main, const char* usage,
                      const char* details = nullptr);
};

// The exit status of a usage error.
inline constexpr int kUsageError = 2;

const std::vector<CommandDef>& registered_commands();

}  // namespace korvane::cli

#define KORVANE_CLI_CAT2(a, b) a##b
#define KORVANE_CLI_CAT(a, b) KORVANE_CLI_CAT2(a, b)
#define KORVANE_COMMAND(name, main, usage)                                       \
  static const ::korvane::cli::CommandRegistration KORVANE_CLI_CAT(korvane_cmd_, \
                                                                   __LINE__)(name, main, usage)
#define KORVANE_COMMAND_HELP(name, main, usage, details)                         \
  static const ::korvane::cli::CommandRegistration KORVANE_CLI_CAT(korvane_cmd_, \
                                                                   __LINE__)(    \
      name, main, usage, details)
