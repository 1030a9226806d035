/*
 * Keeps the name arrays in one mutex-guarded list and exposes adding and listing as Java methods.
 */
#include "host/code_editor.hpp"

#include "host/runtime.hpp"
#include "platform/java_util.hpp"

namespace korvane::host {

void CodeEditor::add_names(const bridge::Ref& names) {
  // exists() is asked first, so current() is reached only when there is a Runtime; without one,
  // the call is refused like one from a wrong thread.
  if (!Runtime::exists() || !Runtime::current().looper().on_ui_thread())
    bridge::throw_java("android.view.ViewRootImpl$CalledFromWrongThreadException",
                       "Only the original thread that created a view hierarchy can touch its views.");
  std::lock_guard<std::mutex> lock(mu_);
  added_.emplace_back(names);
}

std::vector<bridge::Value> CodeEditor::added_names() const {
  // The list is copied while the lock is held, so later additions do not alter what the caller
  // got.
  std::lock_guard<std::mutex> lock(mu_);
  return added_;
}

namespace {

using StringArray = bridge::Java<"java.lang.String[]", bridge::Ref>;

const bridge::Declare<CodeEditor> kCodeEditor(CodeEditor::kJavaName, [](auto& c) {
  c.method("addNames", [](CodeEditor& self, StringArray names) { self.add_names(names.value); });
  c.method("getAddedNames", [](CodeEditor& self) {
    return bridge::make<platform::ArrayList>(self.added_names());
  });
});

}  // namespace
}  // namespace korvane::host
