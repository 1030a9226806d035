// `headless.editor()`: a new code-editor stand-in for the editor module's completion names.
#include "bridge/lua_bridge.hpp"
#include "host/code_editor.hpp"
#include "modules/headless/headless.hpp"

namespace korvane::modules {
namespace {

int headless_editor(lua_State* L) {
  bridge::lua::push_object(L, bridge::make<host::CodeEditor>());
  return 1;
}

}  // namespace

KORVANE_HEADLESS("editor", headless_editor);

}  // namespace korvane::modules
