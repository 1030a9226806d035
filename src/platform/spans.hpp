// android.text: text with spans. SpannableString (fixed text) and SpannableStringBuilder (the
// Editable that EditText.getText() gives) keep their text as UTF-16, so offsets, lengths and
// span positions count UTF-16 units as on Android. Spans move with edits by their flags:
// a MARK end stays before text inserted at it, a POINT end moves after it; an
// EXCLUSIVE_EXCLUSIVE span emptied by a deletion is removed. Spans are kept in the order they
// were set; an object's span is found through an index made on first need, so texts holding
// a span per word (a highlighted script) stay fast. Used on one thread (the UI thread).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

std::u16string utf16_of(const std::string& utf8);
std::string utf8_of(const std::u16string& utf16);

class SpannedText : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.text.SpannableString";
  static constexpr int32_t kExclusiveExclusive = 33, kPointMarkMask = 0x33;
  struct Span {
    bridge::Ref what;  // null for a colour span not yet asked for, and once removed
    int32_t start, end, flags;
    int32_t colour;     // of a colour span made on demand
    const void* owner;  // who placed it with add_owned_colour_span; null for setSpan
    // False once removed (what and owner both null; the slot waits for compaction).
    bool live() const { return what || owner; }
  };

  explicit SpannedText(const std::string& utf8) : text_(utf16_of(utf8)) {}
  const std::u16string& text() const { return text_; }
  int32_t length() const { return static_cast<int32_t>(text_.size()); }
  std::string to_string() const override { return utf8_of(text_); }
  char16_t char_at(int32_t i) const;

  // IndexOutOfBoundsException when the range leaves the text; a span set again moves.
  void set_span(const bridge::Ref& what, int32_t start, int32_t end, int32_t flags);
  void remove_span(const bridge::Ref& what);
  // -1 (or 0 for flags) when what is not attached here.
  int32_t span_start(const bridge::Ref& what) const;
  int32_t span_end(const bridge::Ref& what) const;
  int32_t span_flags(const bridge::Ref& what) const;
  // The spans of class kind (null: all) touching [start, end], in the order they were set.
  std::vector<bridge::Ref> spans(int32_t start, int32_t end, const bridge::Class* kind);
  void clear_spans();

  // A ForegroundColorSpan of the colour placed by the platform for its own bookkeeping (a
  // highlighter, say), told apart by owner; scripts see it as any other span. Its object is
  // made when something first asks for it (getSpans), so placing one per word of a long text
  // costs no object per word. owner must not be null; the range must lie in the text.
  void add_owned_colour_span(const void* owner, int32_t colour, int32_t start, int32_t end, int32_t flags);
  // Room for n more spans, for a caller about to add many.
  void reserve_spans(size_t n) {
    if (spans_.size() + n > spans_.capacity()) spans_.reserve(std::max(spans_.size() + n, 2 * spans_.capacity()));
  }
  // Removes the owner's spans overlapping [start, end), and its empty ones inside [start, end].
  void remove_owned_spans(const void* owner, int32_t start, int32_t end);

 protected:
  // Replaces the units [start, end) with text, moving the spans; checks the range (the
  // message names op).
  void replace_range(const char* op, int32_t start, int32_t end, const std::u16string& text);
  void check_range(const char* op, int32_t start, int32_t end) const;

 private:
  const Span* find(const bridge::Ref& what) const;
  Span* find(const bridge::Ref& what);
  void append(Span span);
  const bridge::Ref& object_of(size_t slot);
  void erase_at(size_t slot);
  void compact_if_sparse();

  std::u16string text_;
  std::vector<Span> spans_;
  size_t removed_ = 0;  // removed slots in spans_
  // Slot of each attached object, made by the first lookup and kept up to date from then on.
  mutable std::unordered_map<const bridge::Object*, size_t> index_;
  mutable bool indexed_ = false;
};

// The Editable. Changes go through replace(); the owner (an EditText) learns of each one
// before and after, to tell its TextWatchers.
class SpannableStringBuilder : public SpannedText {
 public:
  static constexpr const char* kJavaName = "android.text.SpannableStringBuilder";
  using SpannedText::SpannedText;
  struct Change {
    int32_t start, before, after;
  };
  // Called with (change, true) before and (change, false) after each change.
  std::function<void(const Change&, bool before)> on_change;
  void replace(int32_t start, int32_t end, const std::string& utf8);
};

}  // namespace korvane::platform

namespace korvane::platform {

class TextView;

// TextView.setText: the new text, with the view's TextWatchers told before and after. An
// EditText gets a new Editable holding the text.
void set_text_notifying(TextView& view, const std::string& text);
// EditText.getText(): the Editable the view shows, made from its text on first use.
std::shared_ptr<SpannableStringBuilder> editable_of(TextView& view);

}  // namespace korvane::platform
