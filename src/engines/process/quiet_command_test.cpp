/*
 * Runs real shells to check quoting, exit statuses and starting without a wait. The quoting test
 * reads its result through the piped runner, as the quiet one discards output.
 */
#include "engines/process/quiet_command.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "engines/process/piped_command.hpp"

namespace korvane::process {
namespace {

TEST(ShellQuoted, TheShellReadsBackEveryText) {
  const std::string texts[] = {"plain", "", "two words", "a;touch EVIL", "$(touch EVIL)", "`touch EVIL`",
                               "it's", "'", "''", "d\"q", "new\nline", "tab\there", "back\\slash", "*?[a]~",
                               "-n", "$HOME", "!x"};
  for (const std::string& text : texts) {
    PipedResult r;
    // printf %s adds no newline and takes the text as data, so the output must equal it byte for
    // byte, even for "-n" or a backslash.
    ASSERT_TRUE(run_piped("sh", {"-c", "printf %s " + shell_quoted(text)}, "", &r).ok());
    EXPECT_EQ(r.output, text) << shell_quoted(text);
    EXPECT_EQ(r.exit_status, 0) << r.error_output;
  }
}

TEST(QuietCommand, InputEndsAtOnceAndStatusComesBack) {
  int status = -1;
  // read fails at end of input, giving 5; a line from anywhere would give 3.
  ASSERT_TRUE(run_quiet("sh", {"-c", "if read line; then exit 3; fi; exit 5"}, &status).ok());
  EXPECT_EQ(status, 5) << "standard input is at its end";
  ASSERT_TRUE(run_quiet("sh", {"-c", "kill -9 $$"}, &status).ok());
  EXPECT_EQ(status, 128 + 9);
  Status st = run_quiet("no-such-program-here", {}, &status);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(st.message(), "Cannot run program \"no-such-program-here\": error=2, No such file or directory");
}

TEST(QuietCommand, StartReturnsBeforeTheProgramEnds) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path dir = fs::temp_directory_path() / ("quiet_command_test_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::path marker = dir / "done";
  ASSERT_TRUE(start_quiet("sh", {"-c", "sleep 0.3; echo > " + shell_quoted(marker.string())}).ok());
  // Holds only if start_quiet returns within the shell's 0.3 second sleep.
  EXPECT_FALSE(fs::exists(marker)) << "not waited for";
  // Polls for at most 200 times 25 ms, about five seconds, and stops as soon as the file appears.
  for (int i = 0; i < 200 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_TRUE(fs::exists(marker));
  // A failed start is still reported to the caller, though the ending of a started program is not.
  EXPECT_FALSE(start_quiet("no-such-program-here", {}).ok());
  fs::remove_all(dir);
}

}  // namespace
}  // namespace korvane::process
