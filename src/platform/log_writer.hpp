// Where the platform's log records go: the host installs the writer of its system log
// before scripts run (level is one of V D I W E F).
#pragma once

#include <functional>
#include <string>

namespace korvane::platform {

using LogWriter = std::function<void(char level, const std::string& tag, const std::string& message)>;

void set_log_writer(LogWriter w);
// Writes a record as android.util.Log does (nowhere before the host installs its writer).
void platform_log(char level, const std::string& tag, const std::string& message);

}  // namespace korvane::platform
