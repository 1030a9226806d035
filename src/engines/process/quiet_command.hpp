// Runs a program with its three standard streams on /dev/null: it reads end of input at once
// (so a shell such as su that reads its commands from standard input ends instead of waiting
// for a user) and nothing it writes is kept. Either waited for, or started and left to run,
// reaped by a background thread when it ends. Keeps no state; threads may each call it.
#pragma once

#include <string>
#include <vector>

#include "engines/status.hpp"

namespace korvane::process {

// program is looked up on PATH; argv[0] is program. A program that cannot be started fails
// with "Cannot run program \"NAME\": error=N, TEXT" and nothing runs. *exit_status is the
// exit code, or 128 + the signal that ended it.
Status run_quiet(const std::string& program, const std::vector<std::string>& args, int* exit_status);

// Starts the program as run_quiet does and returns without waiting for it.
Status start_quiet(const std::string& program, const std::vector<std::string>& args);

// Text that a POSIX shell reads as one word standing for text itself: text in single quotes,
// each single quote of it written as '\''.
std::string shell_quoted(const std::string& text);

}  // namespace korvane::process
