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
  std::shared_ptr<class ClipData> clip;  // the clip last set, while the clipboard holds its text
};

// A plain-text clip of one item: its label (ClipDescription) and its text.
class ClipData : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipData";
  ClipData(Value label, std::string text) : label(std::move(label)), text(std::move(text)) {}
  Value label;
  std::string text;
};

class ClipDescription : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipDescription";
  explicit ClipDescription(Value label) : label(std::move(label)) {}
  Value label;
};

class ClipItem : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipData$Item";
  explicit ClipItem(std::string text) : text(std::move(text)) {}
  std::string text;
};

using CharSequenceOrNull = bridge::Java<"java.lang.CharSequence", Value>;

const bridge::Declare<ClipData> kClipData("android.content.ClipData", [](auto& c) {
  c.static_method("newPlainText", [](CharSequenceOrNull label, bridge::CharSequence text) {
    return bridge::make<ClipData>(label.value, text.text);
  });
  c.method("getItemCount", [](ClipData&) { return int32_t{1}; });
  c.method("getItemAt", [](ClipData& self, int32_t i) {
    if (i != 0) bridge::throw_java("java.lang.IndexOutOfBoundsException", "Index: " + std::to_string(i) + ", Size: 1");
    return bridge::make<ClipItem>(self.text);
  });
  c.method("getDescription", [](ClipData& self) { return bridge::make<ClipDescription>(self.label); });
});

const bridge::Declare<ClipDescription> kClipDescription("android.content.ClipDescription", [](auto& c) {
  c.method("getLabel", [](ClipDescription& self) { return CharSequenceOrNull{self.label}; });
});

const bridge::Declare<ClipItem> kClipItem("android.content.ClipData$Item", [](auto& c) {
  c.method("getText", [](ClipItem& self) { return bridge::CharSequence{self.text}; });
});

const bridge::Declare<ClipboardManager> kClipboardManager("android.content.ClipboardManager", [](auto& c) {
  c.method("setText", [](ClipboardManager&, bridge::CharSequence t) { records().clipboard = t.text; });
  c.method("getText", [](ClipboardManager&) -> Value {
    const std::string& t = records().clipboard;
    return t.empty() ? Value() : Value(t);
  });
  c.method("hasText", [](ClipboardManager&) { return !records().clipboard.empty(); });
  c.method("setPrimaryClip", [](ClipboardManager& self, std::shared_ptr<ClipData> clip) {
    if (!clip) bridge::throw_java("java.lang.NullPointerException", "clip is null");
    self.clip = clip;
    records().clipboard = clip->text;
  });
  c.method("hasPrimaryClip", [](ClipboardManager&) { return !records().clipboard.empty(); });
  c.method("getPrimaryClip", [](ClipboardManager& self) -> std::shared_ptr<ClipData> {
    const std::string& t = records().clipboard;
    if (t.empty()) return nullptr;
    if (!self.clip || self.clip->text != t) self.clip = bridge::make<ClipData>(Value(), t);
    return self.clip;
  });
});

const SystemServiceRegistration kClipboardService("clipboard", [] {
  static const bridge::Ref manager = bridge::make<ClipboardManager>();
  return Value(manager);
});

}  // namespace
}  // namespace korvane::platform
