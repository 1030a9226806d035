// `korvane build FILE...`: compiles each script (.lua and others) or layout file (.aly) to a
// bytecode file at its path with "c" appended, printing each output path on stdout or each
// message on stderr. Exit status 1 when any file failed.
#include <cstdio>
#include <string>

#include "cli/command.hpp"
#include "modules/console.hpp"

namespace korvane::cli {
namespace {

const char kUsage[] = "build FILE...  compile scripts and .aly layout files to FILEc";

bool is_layout(const std::string& path) {
  return path.size() >= 4 && path.compare(path.size() - 4, 4, ".aly") == 0;
}

int build_main(const std::vector<std::string>& args) {
  if (args.empty()) {
    std::fprintf(stderr, "korvane build: no file given\nusage: korvane %s\n", kUsage);
    return kUsageError;
  }
  lua_State* L = luaL_newstate();
  if (L == nullptr) {
    std::fprintf(stderr, "korvane build: not enough memory\n");
    return 1;
  }
  int status = 0;
  for (const std::string& path : args) {
    modules::BuildOutcome r =
        is_layout(path) ? modules::build_layout(L, path) : modules::build_script(L, path);
    if (r.ok) {
      std::printf("%s\n", r.text.c_str());
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "%s\n", r.text.c_str());
      status = 1;
    }
  }
  lua_close(L);
  return status;
}

KORVANE_COMMAND("build", build_main, kUsage);

}  // namespace
}  // namespace korvane::cli
