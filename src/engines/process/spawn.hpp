// What the command runners share: starting a program found on PATH with the standard streams
// the caller's file actions set up, and waiting for it to end.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "engines/status.hpp"

namespace korvane::process {

// Starts program (argv[0] is program) with actions applied; a program that cannot be started
// fails with "Cannot run program \"NAME\": error=N, TEXT" and nothing runs.
Status spawn(const std::string& program, const std::vector<std::string>& args,
             const posix_spawn_file_actions_t* actions, pid_t* pid);

// Waits for pid: its exit code, or 128 + the signal that ended it (1 when it cannot be told).
int wait_for(pid_t pid);

}  // namespace korvane::process
