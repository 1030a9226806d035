// The code editor's stand-in (what `headless.editor()` gives): addNames(String[]) records the
// completion names handed to it, and must be called on the UI thread, as a view's method;
// getAddedNames() lists the arrays in order. Thread-safe (other threads may hold it).
#pragma once

#include <mutex>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::host {

class CodeEditor : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.android.korvane.core.editor.CodeEditor";

  // Throws android.view.ViewRootImpl$CalledFromWrongThreadException off the UI thread.
  void add_names(const bridge::Ref& names);
  std::vector<bridge::Value> added_names() const;

 private:
  mutable std::mutex mu_;
  std::vector<bridge::Value> added_;
};

}  // namespace korvane::host
