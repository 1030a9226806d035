// Running a script file as the main script of a screen (`korvane run` and `korvane preview`):
// its folder is the script directory, the working folder the external storage root.
#pragma once

#include <string>
#include <vector>

#include "host/runtime.hpp"

namespace korvane::cli {

// The run's exit status; a script that cannot be opened is named on stderr (status 1).
int run_script(host::HostConfig cfg, const std::string& script, std::vector<std::string> script_args);

}  // namespace korvane::cli
