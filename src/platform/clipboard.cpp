// The "clipboard" system service: android.content.ClipboardManager over the run's one
// clipboard (records().clipboard, which `headless.clipboard()` reads), with the ClipData last
// set (records().primary_clip). UI thread.
#include "bridge/declare.hpp"
#include "platform/content.hpp"
#include "platform/records.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

// Backs Java clipboard calls with two records that are kept in step: a ClipData object and a plain
// string taken from its first item. Setting or clearing goes through set_clip, which writes both.
// The text calls (getText, hasText) read just the string, and the primary-clip calls read just the
// object. The clipboard object itself holds no state, so what it reports lives entirely in the
// shared records.
class ClipboardManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipboardManager";
};

class ClipDescription : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipDescription";
  ClipDescription(Value label_text, std::string mime_type) : label(std::move(label_text)), mime(std::move(mime_type)) {}
  Value label;  // null when none
  std::string mime;
};

class ClipItem : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipData$Item";
  explicit ClipItem(Value item_text) : text(std::move(item_text)) {}
  Value text;
};

// In this file plain_text is the one place that builds a clip, so a clip reaching Java has a
// description and exactly one item.
class ClipData : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ClipData";
  std::shared_ptr<ClipDescription> description;
  std::vector<std::shared_ptr<ClipItem>> items;
  // Only the first item counts as the clip's text, and a clip without items yields an empty
  // string.
  std::string text() const { return items.empty() ? "" : bridge::Conv<std::string>::from(items[0]->text); }
};

std::shared_ptr<ClipData> plain_text(Value label, Value text) {
  auto clip = bridge::make<ClipData>();
  clip->description = bridge::make<ClipDescription>(std::move(label), "text/plain");
  clip->items.push_back(bridge::make<ClipItem>(std::move(text)));
  return clip;
}

// A null clip clears both records. Write through here rather than to one record alone, or getText
// and getPrimaryClip would disagree.
void set_clip(const std::shared_ptr<ClipData>& clip) {
  records().primary_clip = clip;
  records().clipboard = clip ? clip->text() : "";
}

const bridge::Declare<ClipboardManager> kClipboardManager("android.content.ClipboardManager", [](auto& c) {
  c.method("setText", [](ClipboardManager&, bridge::CharSequence t) { set_clip(plain_text(Value(), Value(t.text))); });
  c.method("getText", [](ClipboardManager&) -> Value {
    const std::string& t = records().clipboard;
    // Empty text is reported as null. A clip holding "" therefore gives a null getText and a false
    // hasText, while hasPrimaryClip is still true.
    return t.empty() ? Value() : Value(t);
  });
  c.method("hasText", [](ClipboardManager&) { return !records().clipboard.empty(); });
  c.method("setPrimaryClip", [](ClipboardManager&, std::shared_ptr<ClipData> clip) {
    // Null has to be refused here because set_clip would take it as a request to clear.
    if (!clip) bridge::throw_java("java.lang.NullPointerException", "clip is null");
    set_clip(clip);
  });
  c.method("getPrimaryClip", [](ClipboardManager&) { return Value(records().primary_clip); });
  c.method("hasPrimaryClip", [](ClipboardManager&) { return records().primary_clip != nullptr; });
  c.method("clearPrimaryClip", [](ClipboardManager&) { set_clip(nullptr); });
});

const bridge::Declare<ClipData> kClipData("android.content.ClipData", [](auto& c) {
  c.static_method("newPlainText", [](Value label, Value text) {
    // Label and text are reduced to plain strings, but null stays null so that getLabel can still
    // report that there is none.
    return plain_text(label.is_null() ? Value() : Value(bridge::Conv<std::string>::from(label)),
                      text.is_null() ? Value() : Value(bridge::Conv<std::string>::from(text)));
  });
  c.method("getDescription", [](ClipData& d) { return d.description; });
  c.method("getItemCount", [](ClipData& d) { return static_cast<int32_t>(d.items.size()); });
  c.method("getItemAt", [](ClipData& d, int32_t i) {
    // Valid indices run from 0 to size - 1: with one item, index 1 throws "Index: 1, Size: 1".
    if (i < 0 || static_cast<size_t>(i) >= d.items.size())
      bridge::throw_java("java.lang.IndexOutOfBoundsException", "Index: " + std::to_string(i) + ", Size: " + std::to_string(d.items.size()));
    return d.items[static_cast<size_t>(i)];
  });
});

const bridge::Declare<ClipDescription> kClipDescription("android.content.ClipDescription", [](auto& c) {
  c.constant("MIMETYPE_TEXT_PLAIN", Value("text/plain"));
  c.method("getLabel", [](ClipDescription& d) { return d.label; });
  c.method("getMimeTypeCount", [](ClipDescription&) { return int32_t{1}; });
  c.method("getMimeType", [](ClipDescription& d, int32_t) { return d.mime; });
  c.method("hasMimeType", [](ClipDescription& d, std::string m) { return m == d.mime || m == "text/*" || m == "*/*"; });
});

const bridge::Declare<ClipItem> kClipItem("android.content.ClipData$Item", [](auto& c) {
  c.constructor([](bridge::CharSequence t) { return std::make_shared<ClipItem>(Value(t.text)); });
  c.method("getText", [](ClipItem& i) { return i.text; });
  c.method("coerceToText", [](ClipItem& i, bridge::Java<"android.content.Context">) {
    return bridge::CharSequence{bridge::Conv<std::string>::from(i.text)};
  });
});

const SystemServiceRegistration kClipboardService("clipboard", [] { return one_service<ClipboardManager>(); });

}  // namespace
}  // namespace korvane::platform
