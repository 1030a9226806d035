// The module `pagetools`: the log reading shared by the log viewer and the debug console.
//   readlog(argument) -> text    clearlog() -> text    records(text) -> {record, ...}
#include "modules/pagetools/pagetools.hpp"

#include <cstdio>

#include "engines/logrecord/log_record.hpp"
#include "engines/process/quiet_command.hpp"
#include "luax/luax.hpp"
#include "luax/registry.hpp"

namespace korvane::modules::pagetools {

// Only the space character separates words, so a tab stays inside its word. Words are rejoined
// with one space: "  a   b " gives "'a' 'b'", and an empty or all-blank argument gives an empty
// string.
std::string shell_quote_words(std::string_view argument) {
  std::string out;
  size_t i = 0;
  while (i < argument.size()) {
    while (i < argument.size() && argument[i] == ' ') ++i;
    size_t end = argument.find(' ', i);
    if (end == std::string_view::npos) end = argument.size();
    // Trailing blanks leave i at the end of the text, where end equals i; without this break an
    // empty quoted word would be added.
    if (end == i) break;
    if (!out.empty()) out += ' ';
    out += process::shell_quoted(std::string(argument.substr(i, end - i)));
    i = end;
  }
  return out;
}

std::string run_shell(const std::string& line) {
  std::fflush(stdout);
  std::string out;
  FILE* p = popen(line.c_str(), "r");
  // A pipe that can't be opened gives the same empty string as a command that prints nothing.
  if (p == nullptr) return out;
  char chunk[1 << 16];
  size_t got;
  while ((got = std::fread(chunk, 1, sizeof chunk, p)) > 0) out.append(chunk, got);
  // The exit status is dropped, so callers judge a command by its standard output alone.
  pclose(p);
  return out;
}

std::string read_log(std::string_view argument) {
  std::string text = run_shell("logcat -d -v long " + shell_quote_words(argument));
  logrecord::strip_banners_in_place(&text);
  // The emptiness test comes after the banners are stripped, so a log of nothing but banners gives
  // the placeholder too.
  return text.empty() ? std::string(kEmptyLog) : text;
}

std::string clear_log() { return run_shell("logcat -c"); }

void push_class(lua_State* L, const char* name) {
  lua_getglobal(L, "bridge");
  lua_getfield(L, -1, "bindClass");
  // Drops the bridge table from under the function, so that the call leaves just the class on the
  // stack.
  lua_remove(L, -2);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
}

void call_method(lua_State* L, int obj, const char* method, int nargs, int nresults) {
  lua_getfield(L, obj, method);
  // Moves the method below its arguments: with nargs 2, "a b method" becomes "method a b". The
  // object itself is not passed.
  lua_insert(L, -nargs - 1);
  lua_call(L, nargs, nresults);
}

void push_listener(lua_State* L, const char* cls, int state, const char* handler, lua_CFunction f,
                   std::initializer_list<const char*> idle) {
  push_class(L, cls);
  lua_createtable(L, 0, static_cast<int>(idle.size()) + 1);
  // The class and the table are already pushed here, so a relative state index would pick the
  // wrong value.
  lua_pushvalue(L, state);
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, handler);
  for (const char* name : idle) {
    lua_pushcfunction(L, [](lua_State*) { return 0; });
    lua_setfield(L, -2, name);
  }
  lua_call(L, 1, 1);
}

// The records are views into text, which must stay alive until the loop has pushed them.
void push_records(lua_State* L, std::string_view text) {
  std::vector<std::string_view> recs = logrecord::split_records(text);
  lua_createtable(L, static_cast<int>(recs.size()), 0);
  for (size_t i = 0; i < recs.size(); ++i) {
    luax::push(L, recs[i]);
    lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
  }
}

void copy_to_clipboard(lua_State* L, int ctx, std::string_view text, const char* toast) {
  luax::StackGuard guard(L);
  lua_pushliteral(L, "clipboard");
  call_method(L, ctx, "getSystemService", 1, 1);
  int manager = lua_gettop(L);
  push_class(L, "android.content.ClipData");
  lua_getfield(L, -1, "newPlainText");
  lua_pushliteral(L, "label");
  luax::push(L, text);
  lua_call(L, 2, 1);
  call_method(L, manager, "setPrimaryClip", 1, 0);
  push_class(L, "android.widget.Toast");
  int toast_class = lua_gettop(L);
  lua_getfield(L, toast_class, "makeText");
  lua_pushvalue(L, ctx);
  lua_pushstring(L, toast);
  lua_getfield(L, toast_class, "LENGTH_SHORT");
  lua_call(L, 3, 1);
  call_method(L, lua_gettop(L), "show", 0, 0);
}

namespace {

int pt_readlog(lua_State* L) {
  // A missing or nil argument becomes "", which adds no filter words to the command.
  std::string arg(luaL_optstring(L, 1, ""));
  luax::push(L, read_log(arg));
  return 1;
}

int pt_clearlog(lua_State* L) {
  luax::push(L, clear_log());
  return 1;
}

int pt_records(lua_State* L) {
  push_records(L, luax::check_view(L, 1));
  return 1;
}

int luaopen_pagetools(lua_State* L) {
  static const luaL_Reg kFuncs[] = {
      {"readlog", pt_readlog},
      {"clearlog", pt_clearlog},
      {"records", pt_records},
      {nullptr, nullptr},
  };
  luaL_newlib(L, kFuncs);
  return 1;
}

}  // namespace

// The task sources require this name, so it must change together with them.
KORVANE_MODULE("pagetools", luaopen_pagetools);

}  // namespace korvane::modules::pagetools
