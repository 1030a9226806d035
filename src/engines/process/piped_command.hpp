// Runs a program with its three standard streams on pipes: the input bytes are written to its
// standard input, which is then closed, while its standard output and standard error are read
// at the same time, so a program that writes much to either never blocks on a full pipe. Then
// waits for it to end. Blocks the calling thread; keeps no state, so threads may each call it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engines/status.hpp"

namespace korvane::process {

struct PipedResult {
  std::string output;        // standard output, as written
  std::string error_output;  // standard error, as written
  int exit_status = 0;       // the exit code, or 128 + the signal that ended it
};

// program is looked up on PATH; argv[0] is program. A program that cannot be started fails
// with "Cannot run program \"NAME\": error=N, TEXT" and nothing runs.
Status run_piped(const std::string& program, const std::vector<std::string>& args,
                 std::string_view input, PipedResult* result);

// The lines of text as a line reader splits them (at LF, CR or CR LF; no empty last line for
// text that ends with a break), joined with LF.
std::string join_lines(std::string_view text);

}  // namespace korvane::process
