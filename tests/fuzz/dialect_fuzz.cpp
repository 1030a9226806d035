// Fuzz harness of the dialect translator. Every input is either refused with a message in
// the interpreter's "chunk:line: text" form, or translated to a text that keeps the line
// count, that equals the input when no dialect construct was met, and that the stock
// compiler accepts (or refuses only for rules checked after parsing: goto and label scope,
// break outside a loop, and the compiler's size limits).
#include <lua.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "engines/dialect/translator.hpp"

namespace {

void expect(bool cond, const char* what, std::string_view detail) {
  if (cond) return;
  std::fprintf(stderr, "dialect fuzz: %s\n%.*s\n", what, static_cast<int>(detail.size()),
               detail.data());
  std::abort();
}

// Line breaks as the lexer counts them: \n, \r, \r\n and \n\r are one each.
long line_breaks(std::string_view s) {
  long n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\n' && s[i] != '\r') continue;
    if (i + 1 < s.size() && (s[i + 1] == '\n' || s[i + 1] == '\r') && s[i + 1] != s[i]) ++i;
    ++n;
  }
  return n;
}

bool allowed_compile_failure(std::string_view msg) {
  for (const char* rule : {"jumps into the scope", "no visible label", "already defined",
                           "not inside a loop", "too many", "overflow", "function or expression needs"})
    if (msg.find(rule) != msg.npos) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  korvane::dialect::Translation r = korvane::dialect::translate(text, "f");
  if (!r.status.ok()) {
    const std::string& msg = r.status.message();
    expect(msg.size() > 4 && msg.compare(0, 2, "f:") == 0 && std::isdigit(static_cast<unsigned char>(msg[2])),
           "refusal without a positioned message", msg);
    return 0;
  }
  expect(line_breaks(r.text) == line_breaks(text), "line count changed", r.text);
  if (!r.dialect) expect(r.text == text, "stock text changed", r.text);
  lua_State* L = luaL_newstate();
  if (L == nullptr) return 0;
  if (luaL_loadbufferx(L, r.text.data(), r.text.size(), "=f", "t") != LUA_OK) {
    const char* msg = lua_tostring(L, -1);
    expect(msg != nullptr && allowed_compile_failure(msg), "accepted text does not compile",
           std::string(msg ? msg : "") + "\n--- output:\n" + r.text);
  }
  lua_close(L);
  return 0;
}
