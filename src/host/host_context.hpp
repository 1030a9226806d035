// The main run of a host: the runtime, the host context (activity or service), the screen's
// interpreter with its main script, then the UI loop. Used by `korvane run`.
#pragma once

#include <string>
#include <vector>

#include "bridge/value.hpp"
#include "host/runtime.hpp"

namespace korvane::host {

// Runs cfg's statements, then script (unless empty) as the main script of a new screen, and
// returns the process exit status: 0, or 1 after an uncaught error (message and traceback on
// stderr) or a timeout. Without a script, arg[0] is the command line's first word and args
// follow it.
int run_main_script(HostConfig cfg, const std::string& script, const std::vector<std::string>& args);

// The run's host context: a service with --service, else the activity ("TesselActivity"
// in a page project) whose finish ends the run.
bridge::Ref make_host_context(Runtime& rt);

// Registry key under which an interpreter keeps its host context.
inline constexpr const char* kHostContextKey = "korvane.host.context";

// Gives the interpreter its host context: in the registry and as the global named global
// ("activity" or "service").
void set_host_context(lua_State* L, const bridge::Ref& context, const char* global);

// Folder holding the host's helper commands (logcat), put first on the PATH of every shell.
std::string tool_bin_dir();

}  // namespace korvane::host
