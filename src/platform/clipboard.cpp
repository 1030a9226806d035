// The "clipboard" system service: android.content.ClipboardManager over the run's one
// clipboard (records().clipboard, which `headless.clipboard()` reads). UI thread.
#include "bridge/declare.hpp"
#include "platform/content.hpp"
#include "platform/records.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

class ClipboardManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipboardManager";
};

const bridge::Declare<ClipboardManager> kClipboardManager("android.content.ClipboardManager", [](auto& c) {
  c.method("setText", [](ClipboardManager&, bridge::CharSequence t) { records().clipboard = t.text; });
  c.method("getText", [](ClipboardManager&) -> Value {
    const std::string& t = records().clipboard;
    return t.empty() ? Value() : Value(t);
  });
  c.method("hasText", [](ClipboardManager&) { return !records().clipboard.empty(); });
});

const SystemServiceRegistration kClipboardService("clipboard", [] {
  static const bridge::Ref manager = bridge::make<ClipboardManager>();
  return Value(manager);
});

}  // namespace
}  // namespace korvane::platform
