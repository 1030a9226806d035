/*
 * Holds text as UTF-16 units with spans attached to ranges of it, and keeps views and their
 * watchers in step with edits. Builder edits go through replace, which calls the hook, changes the
 * text and moves the spans, then calls the hook again so that the view and its watchers follow.
 * Spans sit in numbered slots: removal only empties a slot, compaction later drops the empty ones,
 * and an index from object to slot is built when first needed. Colour spans added by an owner get
 * a Java object only when someone asks for it.
 */
#include "platform/spans.hpp"

#include "bridge/array.hpp"
#include "bridge/invoke.hpp"
#include "platform/text_view.hpp"

namespace korvane::platform {

// Malformed input never fails; each bad lead or stray byte gives one U+FFFD and decoding goes on
// at the next byte.
std::u16string utf16_of(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xfffd;
    // The sequence length comes from the top bits of the first byte; 0 means a byte that cannot
    // start a sequence. A sequence cut off by the end of the string is handled the same way.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) {
      ++i;  // a stray byte becomes U+FFFD
    } else {
      // The mask keeps the lead byte's payload. For E2 82 AC, n is 3, the mask is 0x0f and cp
      // starts at 2; the two following bytes add six bits each, giving 0x20AC.
      cp = n == 1 ? c : c & (0x7f >> n);
      bool ok = true;
      for (size_t k = 1; k < n; ++k) {
        auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xc0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3f);
      }
      // Only the lead byte is consumed, so the bytes after it are read afresh: C3 41 becomes
      // U+FFFD and then "A", and the letter is not lost.
      if (!ok) cp = 0xfffd, n = 1;
      i += n;
    }
    if (cp >= 0x10000) {
      // Splits into a surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give D83D and
      // lower ten bits 0x200 give DE00. Such a character therefore counts as two in every offset.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xd800 + (cp >> 10));
      out += static_cast<char16_t>(0xdc00 + (cp & 0x3ff));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf8_of(const std::u16string& s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    uint32_t cp = s[i];
    // A high surrogate followed by a low one is joined, and the ++i inside consumes the second
    // unit. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    if (cp >= 0xd800 && cp < 0xdc00 && i + 1 < s.size() && s[i + 1] >= 0xdc00 && s[i + 1] < 0xe000)
      cp = 0x10000 + ((cp - 0xd800) << 10) + (s[++i] - 0xdc00);
    else if (cp >= 0xd800 && cp < 0xe000)
      cp = 0xfffd;  // a lone surrogate (an edit split a pair)
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xc0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xe0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
      out += static_cast<char>(0x80 | (cp & 0x3f));
    }
  }
  return out;
}

char16_t SpannedText::char_at(int32_t i) const {
  if (i < 0 || i >= length())
    bridge::throw_java("java.lang.StringIndexOutOfBoundsException", "index " + std::to_string(i) + ", length " + std::to_string(length()));
  return text_[static_cast<size_t>(i)];
}

void SpannedText::check_range(const char* op, int32_t start, int32_t end) const {
  std::string where = std::string(op) + " (" + std::to_string(start) + " ... " + std::to_string(end) + ")";
  // Once end is known not to lie before start, testing start against 0 and end against the length
  // covers both offsets. An end equal to the length is allowed, as is an empty range.
  if (end < start) bridge::throw_java("java.lang.IndexOutOfBoundsException", where + " has end before start");
  if (start < 0) bridge::throw_java("java.lang.IndexOutOfBoundsException", where + " starts before 0");
  if (end > length())
    bridge::throw_java("java.lang.IndexOutOfBoundsException", where + " ends beyond length " + std::to_string(length()));
}

namespace {
bridge::Ref foreground_color_span(int32_t color);
}

// Spans are matched by object identity, not by equality. The pointer returned points into spans_,
// so it must not be used after an append or a compaction.
const SpannedText::Span* SpannedText::find(const bridge::Ref& what) const {
  if (!what) return nullptr;
  // The index is rebuilt from the slots that have an object; owned colour spans without one are
  // left out until object_of makes it.
  if (!indexed_) {
    index_.clear();
    for (size_t i = 0; i < spans_.size(); ++i)
      if (spans_[i].what) index_[spans_[i].what.get()] = i;
    indexed_ = true;
  }
  auto it = index_.find(what.get());
  return it == index_.end() ? nullptr : &spans_[it->second];
}

SpannedText::Span* SpannedText::find(const bridge::Ref& what) {
  return const_cast<Span*>(static_cast<const SpannedText*>(this)->find(what));
}

void SpannedText::append(Span span) {
  // Must precede the push: the present size is the new slot's number, and the move empties
  // span.what.
  if (indexed_ && span.what) index_[span.what.get()] = spans_.size();
  spans_.push_back(std::move(span));
}

const bridge::Ref& SpannedText::object_of(size_t slot) {
  Span& s = spans_[slot];
  // The object is made once and stored in the slot, so repeated getSpans calls return the same one
  // and a script can pass it back to removeSpan or getSpanStart.
  if (!s.what) {
    s.what = foreground_color_span(s.colour);
    if (indexed_) index_[s.what.get()] = slot;
  }
  return s.what;
}

// The slot is emptied but keeps its place, so the slot numbers in the index and in running loops
// stay right. The index entry has to go before the object is released, because the object's
// address is its key.
void SpannedText::erase_at(size_t slot) {
  Span& s = spans_[slot];
  if (indexed_ && s.what) index_.erase(s.what.get());
  s.what.reset();
  s.owner = nullptr;
  ++removed_;
}

// Drops the removed slots once they are the most; the index is made again on next need.
void SpannedText::compact_if_sparse() {
  // Needs at least 64 empty slots making up at least half of all: 64 of 128 compacts, 64 of 129
  // waits, and 50 of 60 waits too. This keeps the cost of moving slots rare.
  if (removed_ < 64 || removed_ * 2 < spans_.size()) return;
  // Slot numbers change here, which is why the index is dropped and why callers compact only after
  // their loops.
  std::erase_if(spans_, [](const Span& s) { return !s.live(); });
  removed_ = 0;
  indexed_ = false;
  index_.clear();
}

void SpannedText::set_span(const bridge::Ref& what, int32_t start, int32_t end, int32_t flags) {
  if (!what) bridge::throw_java("java.lang.NullPointerException", "span is null");
  check_range("setSpan", start, end);
  // Setting a span again moves it in place: it keeps its slot, and an owned colour span keeps its
  // owner, so remove_owned_spans can still take it away.
  if (Span* s = find(what)) {
    s->start = start, s->end = end, s->flags = flags;
    return;
  }
  append({what, start, end, flags, 0, nullptr});
}

// The owner must not be null, because a slot with neither object nor owner is what erase_at leaves
// behind. The range is not checked here, so the caller has to keep it within the text.
void SpannedText::add_owned_colour_span(const void* owner, int32_t colour, int32_t start, int32_t end, int32_t flags) {
  append({nullptr, start, end, flags, colour, owner});
}

void SpannedText::remove_owned_spans(const void* owner, int32_t start, int32_t end) {
  for (size_t i = 0; i < spans_.size(); ++i) {
    const Span& s = spans_[i];
    if (!s.live() || s.owner != owner) continue;
    // Ranges are half open: for 5 to 10, a span 0 to 5 only touches and stays, while a span 0 to 6
    // is removed whole, not trimmed. An empty span has nothing to overlap with, so the next line
    // takes it at either edge or between.
    bool overlaps = s.start < end && s.end > start;
    bool empty_inside = s.start == s.end && s.start >= start && s.start <= end;
    if (overlaps || empty_inside) erase_at(i);
  }
  compact_if_sparse();
}

void SpannedText::remove_span(const bridge::Ref& what) {
  // A null or unknown object finds nothing and is ignored.
  if (const Span* s = find(what)) {
    erase_at(static_cast<size_t>(s - spans_.data()));
    compact_if_sparse();
  }
}

// Owned colour spans go as well, not only those set by scripts.
void SpannedText::clear_spans() {
  spans_.clear();
  removed_ = 0;
  indexed_ = false;
  index_.clear();
}

int32_t SpannedText::span_start(const bridge::Ref& what) const {
  // A span that is not attached gives -1 for its start and end, and 0 for its flags.
  const Span* s = find(what);
  return s ? s->start : -1;
}

int32_t SpannedText::span_end(const bridge::Ref& what) const {
  const Span* s = find(what);
  return s ? s->end : -1;
}

int32_t SpannedText::span_flags(const bridge::Ref& what) const {
  const Span* s = find(what);
  return s ? s->flags : 0;
}

// As Android's getSpans: a span touches the query unless it lies wholly before or after it;
// a non-empty span only meeting a non-empty query at an edge does not count.
std::vector<bridge::Ref> SpannedText::spans(int32_t start, int32_t end, const bridge::Class* kind) {
  static const bridge::Class* const colour_span = &bridge::ClassRegistry::get("android.text.style.ForegroundColorSpan");
  std::vector<bridge::Ref> out;
  for (size_t i = 0; i < spans_.size(); ++i) {
    const Span& s = spans_[i];
    if (!s.live() || s.start > end || s.end < start) continue;
    // A span 2 to 5 is left out for the query 5 to 8 but found by the empty query at 5; an empty
    // span at 5 is found by both.
    if (s.start != s.end && start != end && (s.start == end || s.end == start)) continue;
    // A colour span without an object is filtered by its known class, so objects are made only for
    // spans that are returned.
    const bridge::Class* cls = s.what ? s.what->java_class() : colour_span;
    if (kind && !kind->is_assignable_from(cls)) continue;
    // Results follow slot order, which is the order in which spans were first added; the flags
    // play no part.
    out.push_back(object_of(i));
  }
  return out;
}

namespace {

// The type of the start sits in bits 4 and 5 of the flags and that of the end in bits 0 and 1.
// Flags 33, or 0x21, mean a POINT start (2) and a MARK end (1).
constexpr int32_t kPoint = 2;

// Where an offset goes when [start, end) becomes n units: offsets before stay, offsets after
// shift; inside, a MARK goes to the start of the new text and a POINT to its end; the edges
// of a replaced range keep to the text beside them.
int32_t moved(int32_t o, int32_t type, int32_t start, int32_t end, int32_t n) {
  if (o < start) return o;
  // Replacing 2 to 5 with one unit moves offset 7 to 7 + 1 - 3 = 5.
  if (o > end) return o + n - (end - start);
  // Here o equals start, as this is a pure insertion. It must be tested before the edge rules
  // below, which would hold a POINT in place. With three units inserted at 2, a span 2 to 5 with
  // flags 33 becomes 5 to 8, so the new text stays outside it.
  if (start == end) return type == kPoint ? start + n : start;
  if (o == start) return start;
  if (o == end) return start + n;
  return type == kPoint ? start + n : start;
}

}  // namespace

void SpannedText::replace_range(const char* op, int32_t start, int32_t end, const std::u16string& with) {
  check_range(op, start, end);
  text_.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), with);
  auto n = static_cast<int32_t>(with.size());
  for (size_t i = 0; i < spans_.size(); ++i) {
    Span& s = spans_[i];
    // A span ending exactly at start must still go on, since a POINT end there grows over inserted
    // text.
    if (!s.live() || s.end < start) continue;  // wholly before the change: stays
    s.start = moved(s.start, (s.flags >> 4) & 3, start, end, n);
    s.end = moved(s.end, s.flags & 3, start, end, n);
    // An empty span with a POINT start and a MARK end would turn inside out: two units inserted at
    // 4 move its start to 6 and leave its end at 4, so the end is raised to 6.
    if (s.start > s.end) s.end = s.start;
    // Insertions never drop a span, and spans with other flags stay attached even when they have
    // become empty.
    bool emptied = end > start && s.start == s.end && (s.flags & kPointMarkMask) == kExclusiveExclusive;
    if (emptied) erase_at(i);
  }
  compact_if_sparse();
}

void SpannableStringBuilder::replace(int32_t start, int32_t end, const std::string& utf8) {
  // Checked before the hook runs, so watchers are not told of an edit that is refused.
  // replace_range checks again, against the text as it stands after the first hook call.
  check_range("replace", start, end);
  std::u16string with = utf16_of(utf8);
  Change change{start, end - start, static_cast<int32_t>(with.size())};
  auto hook = on_change;  // a watcher may replace it meanwhile
  if (hook) hook(change, true);
  replace_range("replace", start, end, with);
  if (hook) hook(change, false);
}

namespace {

using bridge::Value;
using Builder = SpannableStringBuilder;

void tell_watchers(TextView& view, const char* method, bridge::Args args) {
  std::vector<bridge::Ref> watchers = view.text_watchers;  // a watcher may add or remove others
  for (const bridge::Ref& w : watchers) bridge::call(w, method, args);
}

void watch(TextView& view, const std::shared_ptr<Builder>& e) {
  // The builder owns the hook and the view holds the builder, so strong references here would keep
  // both alive for good. Once either is gone, the hook does nothing.
  std::weak_ptr<bridge::Object> weak_view = view.shared_from_this();
  std::weak_ptr<bridge::Object> weak_text = e;
  e->on_change = [weak_view, weak_text](const Builder::Change& c, bool before) {
    auto v = std::static_pointer_cast<TextView>(weak_view.lock());
    auto t = std::static_pointer_cast<Builder>(weak_text.lock());
    if (!v || !t) return;
    if (before) {
      tell_watchers(*v, "beforeTextChanged", {Value(t), Value(c.start), Value(c.before), Value(c.after)});
      return;
    }
    // The view is brought up to date before the watchers are told, so they read the new text from
    // it.
    if (v->editable == t) v->editable_changed();
    else v->set_text(t->to_string());  // an Editable the view no longer shows
    tell_watchers(*v, "onTextChanged", {Value(t), Value(c.start), Value(c.before), Value(c.after)});
    tell_watchers(*v, "afterTextChanged", {Value(t)});
  };
}

}  // namespace

// The Editable is made from the view's text at first use, and the same one is returned until
// set_text_notifying puts a new one in its place.
std::shared_ptr<SpannableStringBuilder> editable_of(TextView& view) {
  auto e = std::dynamic_pointer_cast<Builder>(view.editable);
  if (!e) {
    e = bridge::make<Builder>(view.text());
    watch(view, e);
    view.editable = e;
  }
  return e;
}

// Reports a new text as one replacement of everything, from 0, with both lengths in UTF-16 units.
// The old lengths are taken before set_text, and the onTextChanged and afterTextChanged calls come
// once the view holds the new text and, for an EditText, a new Editable.
void set_text_notifying(TextView& view, const std::string& text) {
  bool editable = dynamic_cast<EditText*>(&view) != nullptr;
  Value old_text = editable ? Value(editable_of(view)) : Value(view.text());
  auto before = static_cast<int32_t>(utf16_of(view.text()).size());
  auto after = static_cast<int32_t>(utf16_of(text).size());
  tell_watchers(view, "beforeTextChanged", {old_text, Value(0), Value(before), Value(after)});
  view.set_text(text);
  Value now = Value(text);
  if (editable) {
    auto e = bridge::make<Builder>(text);
    watch(view, e);
    view.editable = e;
    now = Value(e);
  }
  tell_watchers(view, "onTextChanged", {now, Value(0), Value(before), Value(after)});
  // A plain text view has no Editable, so its watchers get a separate builder without a hook;
  // editing that one does not change the view.
  tell_watchers(view, "afterTextChanged", {editable ? now : Value(bridge::make<Builder>(text))});
}

namespace {

using bridge::Declare;
using ClassArg = bridge::Java<"java.lang.Class">;
using SpanArg = Value;

// A null class gives a null kind, which spans() takes as no filter.
const bridge::Class* kind_of(const ClassArg& c) {
  auto* k = dynamic_cast<bridge::ClassObject*>(c.value.get());
  return k ? k->value() : nullptr;
}

// Span flags, on Spanned and on each spannable class.
template <typename C>
void span_flags(C& c) {
  // Several names share a value because they describe the same pair of types: 17 is MARK at both
  // ends, so text inserted at the start falls inside the span and text inserted at the end stays
  // outside.
  const std::pair<const char*, int32_t> flags[] = {
      {"SPAN_MARK_MARK", 17},           {"SPAN_MARK_POINT", 18},         {"SPAN_POINT_MARK", 33},
      {"SPAN_POINT_POINT", 34},         {"SPAN_PARAGRAPH", 51},          {"SPAN_INCLUSIVE_EXCLUSIVE", 17},
      {"SPAN_INCLUSIVE_INCLUSIVE", 18}, {"SPAN_EXCLUSIVE_EXCLUSIVE", 33}, {"SPAN_EXCLUSIVE_INCLUSIVE", 34},
      {"SPAN_POINT_MARK_MASK", 51},     {"SPAN_COMPOSING", 256},         {"SPAN_PRIORITY", 0x00ff0000}};
  for (const auto& [name, v] : flags) c.constant(name, Value(v));
}

// Only setSpan insists on an object; removing or querying with null is treated as an unknown span.
bridge::Ref span_ref(const Value& v) {
  bridge::Ref r = v.object_or_null();
  if (!r) bridge::throw_java("java.lang.NullPointerException", "span is null");
  return r;
}

// The members SpannableString and SpannableStringBuilder share.
template <typename T, typename C>
void spanned_members(C& c) {
  span_flags(c);
  c.method("toString", [](T& s) { return s.to_string(); });
  c.method("length", &T::length);
  c.method("charAt", [](T& s, int32_t i) { return s.char_at(i); });
  c.method("setSpan", [](T& s, SpanArg what, int32_t start, int32_t end, int32_t flags) {
    s.set_span(span_ref(what), start, end, flags);
  });
  c.method("removeSpan", [](T& s, SpanArg what) { s.remove_span(what.object_or_null()); });
  c.method("getSpanStart", [](T& s, SpanArg what) { return s.span_start(what.object_or_null()); });
  c.method("getSpanEnd", [](T& s, SpanArg what) { return s.span_end(what.object_or_null()); });
  c.method("getSpanFlags", [](T& s, SpanArg what) { return s.span_flags(what.object_or_null()); });
  c.method("getSpans", [](T& s, int32_t start, int32_t end, ClassArg kind) {
    const bridge::Class* k = kind_of(kind);
    std::vector<Value> items;
    for (const bridge::Ref& r : s.spans(start, end, k)) items.emplace_back(r);
    // The array's component type is the class asked for, so a script can use the result as an
    // array of that class.
    const bridge::Class* component = k ? k : &bridge::ClassRegistry::get("java.lang.Object");
    return bridge::Java<"java.lang.Object[]">{
        std::make_shared<bridge::JavaArray>(bridge::ClassRegistry::array_of(component), std::move(items))};
  });
  c.method("nextSpanTransition", [](T& s, int32_t start, int32_t limit, ClassArg kind) {
    // Finds the nearest span edge strictly after start and before limit. With one span 3 to 7 and
    // limit 10, start 0 gives 3, start 3 gives 7 and start 7 gives 10, so a loop over the runs
    // always moves forward.
    int32_t next = limit;
    for (const bridge::Ref& r : s.spans(start, limit, kind_of(kind))) {
      if (int32_t a = s.span_start(r); a > start && a < next) next = a;
      if (int32_t b = s.span_end(r); b > start && b < next) next = b;
    }
    return next;
  });
}

const Declare<> kSpanned("android.text.Spanned", [](auto& c) {
  c.interface_class();
  c.implements("java.lang.CharSequence");
  span_flags(c);
});
const Declare<> kSpannable("android.text.Spannable", [](auto& c) {
  c.interface_class();
  c.implements("android.text.Spanned");
});
const Declare<> kEditable("android.text.Editable", [](auto& c) {
  c.interface_class();
  c.implements("android.text.Spannable");
});

const Declare<SpannedText> kSpannableString("android.text.SpannableString", [](auto& c) {
  c.implements("android.text.Spannable");
  c.constructor([](bridge::CharSequence text) { return std::make_shared<SpannedText>(text.text); });
  c.static_method("valueOf", [](bridge::CharSequence text) { return bridge::make<SpannedText>(text.text); });
  spanned_members<SpannedText>(c);
});

// Returns the same object, so chained calls keep editing one builder.
std::shared_ptr<Builder> self_of(Builder& b) { return std::static_pointer_cast<Builder>(b.shared_from_this()); }

const Declare<Builder> kSpannableStringBuilder("android.text.SpannableStringBuilder", [](auto& c) {
  c.implements("android.text.Editable");
  c.constructor([] { return std::make_shared<Builder>(""); });
  c.constructor([](bridge::CharSequence text) { return std::make_shared<Builder>(text.text); });
  spanned_members<Builder>(c);
  // Append, insert, delete and clear are all forms of replace, so each moves the spans and runs
  // the hook; append replaces the empty range at the end.
  c.method("append", [](Builder& b, bridge::CharSequence text) {
    b.replace(b.length(), b.length(), text.text);
    return self_of(b);
  });
  c.method("append", [](Builder& b, char16_t ch) {
    b.replace(b.length(), b.length(), utf8_of(std::u16string(1, ch)));
    return self_of(b);
  });
  c.method("insert", [](Builder& b, int32_t where, bridge::CharSequence text) {
    b.replace(where, where, text.text);
    return self_of(b);
  });
  c.method("delete", [](Builder& b, int32_t start, int32_t end) {
    b.replace(start, end, "");
    return self_of(b);
  });
  c.method("replace", [](Builder& b, int32_t start, int32_t end, bridge::CharSequence text) {
    b.replace(start, end, text.text);
    return self_of(b);
  });
  c.method("clear", [](Builder& b) { b.replace(0, b.length(), ""); });
  // Leaves the text alone and does not go through replace, so watchers hear nothing.
  c.method("clearSpans", &Builder::clear_spans);
});

const Declare<> kTextWatcher("android.text.TextWatcher", [](auto& c) {
  c.interface_class();
  c.add_abstract("beforeTextChanged", {"java.lang.CharSequence", "int", "int", "int"});
  c.add_abstract("onTextChanged", {"java.lang.CharSequence", "int", "int", "int"});
  c.add_abstract("afterTextChanged", {"android.text.Editable"});
});

// Character styles holding one value, a row each: class, getter.
class ValueSpan : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.text.style.CharacterStyle";
  explicit ValueSpan(Value v = Value()) : value(std::move(v)) {}
  Value value;
};

const Declare<ValueSpan> kCharacterStyle("android.text.style.CharacterStyle", [](auto& c) { c.abstract_class(); });

struct SpanRow {
  const char* name;
  const char* getter;  // nullptr: no value
  const char* type;    // "int" or "float"
};

constexpr SpanRow kSpanRows[] = {
    {"android.text.style.ForegroundColorSpan", "getForegroundColor", "int"},
    {"android.text.style.BackgroundColorSpan", "getBackgroundColor", "int"},
    {"android.text.style.StyleSpan", "getStyle", "int"},
    {"android.text.style.AbsoluteSizeSpan", "getSize", "int"},
    {"android.text.style.RelativeSizeSpan", "getSizeChange", "float"},
    {"android.text.style.UnderlineSpan", nullptr, nullptr},
    {"android.text.style.StrikethroughSpan", nullptr, nullptr},
};

// Its constructor runs during static initialization and declares one Java class per table row. The
// lambda holds its own copy of the row.
struct SpanDeclarations {
  SpanDeclarations() {
    for (const SpanRow& row : kSpanRows) {
      bridge::ClassRegistry::declare(row.name, [row](bridge::ClassBuilder& b) {
        b.extends("android.text.style.CharacterStyle");
        const bridge::Class* cls = &b.target();
        if (row.getter == nullptr) {
          b.add_constructor({}, [cls](const bridge::Ref&, bridge::Args&) {
            // Without set_java_class the object would not carry its own style class, and getSpans
            // filters by that class.
            auto s = std::make_shared<ValueSpan>();
            s->set_java_class(cls);
            return Value(bridge::Ref(s));
          });
          return;
        }
        std::string type = row.type;
        b.add_constructor({type}, [cls, type](const bridge::Ref&, bridge::Args& args) {
          // The argument is converted once, here, so the getter can return the stored value in the
          // type it declares.
          Value v = type == "int" ? Value(static_cast<int32_t>(args[0].as_integer())) : Value(args[0].as_real());
          auto s = std::make_shared<ValueSpan>(v);
          s->set_java_class(cls);
          return Value(bridge::Ref(s));
        });
        b.add_method(row.getter, {}, type, [](const bridge::Ref& self, bridge::Args&) {
          return static_cast<ValueSpan&>(*self).value;
        });
      });
    }
  }
} const kSpanDeclarations;

bridge::Ref foreground_color_span(int32_t color) {
  // Looked up at the first call, not at start-up, because the class is itself declared during
  // static initialization. The object holds an int like one built by the declared constructor, so
  // getForegroundColor works on it.
  static const bridge::Class* const cls = &bridge::ClassRegistry::get("android.text.style.ForegroundColorSpan");
  auto s = std::make_shared<ValueSpan>(Value(color));
  s->set_java_class(cls);
  return s;
}

}  // namespace
}  // namespace korvane::platform
