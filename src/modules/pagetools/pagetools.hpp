// Shared parts of the developer pages and overlays (the log viewer, the documentation page,
// the debug console, the exit guard): reading the system log through the shell, and small
// helpers for driving platform objects from C++ through an interpreter. UI thread, except
// read_log and clear_log, which runtime tasks call on pool threads.
#pragma once

#include <lua.hpp>

#include <initializer_list>
#include <string>
#include <string_view>

namespace korvane::modules::pagetools {

// The placeholder shown for an empty log.
inline constexpr std::string_view kEmptyLog = "<run the app to see its log output>";

// Each blank-separated word of argument in single quotes, so that the shell passes filter
// specs such as "*:S" on unexpanded: "lua:* *:S" gives "'lua:*' '*:S'".
std::string shell_quote_words(std::string_view argument);

// Runs "logcat -d -v long" with the filter argument's words and returns its output without
// the buffer banners, or kEmptyLog when nothing is left.
std::string read_log(std::string_view argument);

// Runs "logcat -c" and returns its whole output (normally empty).
std::string clear_log();

// The whole output of the shell command line.
std::string run_shell(const std::string& line);

// Pushes bridge.bindClass(name); raises when there is no such class.
void push_class(lua_State* L, const char* name);

// Calls obj.method(args) with the nargs values on top of the stack as arguments (obj at the
// absolute index obj); leaves nresults results.
void call_method(lua_State* L, int obj, const char* method, int nargs, int nresults);

// Pushes a new cls(methods): an implementation of that interface whose method `handler` is f
// (its upvalue the value at the absolute index state) and whose methods `idle` do nothing.
void push_listener(lua_State* L, const char* cls, int state, const char* handler, lua_CFunction f,
                   std::initializer_list<const char*> idle);

// Pushes an array of the records of text (the log-record rule).
void push_records(lua_State* L, std::string_view text);

// Puts text on the clipboard as a plain-text clip labelled "label" and shows the short
// toast. context at the absolute index ctx.
void copy_to_clipboard(lua_State* L, int ctx, std::string_view text, const char* toast);

// The task source that reads the log with the argument given to the task, and the one that
// clears it. Runtime tasks take source text: no C function crosses interpreters.
inline constexpr const char* kReadLogTask = "return require('pagetools').readlog(...)";
inline constexpr const char* kClearLogTask = "return require('pagetools').clearlog()";

}  // namespace korvane::modules::pagetools
