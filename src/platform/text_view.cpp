/*
 * Implements the text views and declares them to the bridge, which ties Java method names to the
 * lambdas and members given here. A typical setter stores its value in the view and passes a
 * readable form of it to note, and the matching getter reads the field back. The text itself has
 * two sources, the cached string and an Editable, and a stale flag tells when the cache must be
 * refilled. The shared members are registered on TextView and reach EditText and Button through
 * extends, so those declare just what differs. CompoundButton adds a checked state to Button, and
 * the check box, switch, toggle and radio button build on it.
 */
#include "platform/text_view.hpp"

#include "bridge/invoke.hpp"
#include "platform/canvas.hpp"
#include "platform/java_enum.hpp"
#include "platform/resources.hpp"
#include "platform/spans.hpp"
#include "platform/typeface.hpp"

namespace korvane::platform {

TextView::TextView(Ref context) : View(std::move(context)) {
  text_size_ = TypedValue::apply_dimension(TypedValue::kComplexUnitSp, 14, *app_resources()->display_metrics());
}

void TextView::set_text(std::string t) {
  text_ = std::move(t);
  // Makes the new string the current text. If the flag stayed set, the next text() would overwrite
  // the string with the Editable's content.
  text_stale_ = false;
  note("text", quoted(text_));
}

void TextView::editable_changed() {
  text_stale_ = true;
  note("text", {});  // current_note gives it
}

// Converts the Editable once per change: the first call after editable_changed() fills the cache,
// and later calls return it as it is. The cache is mutable because a const getter refills it. If
// the flag is set but there is no Editable, the previous text stays. The reference points into the
// cache, so copy the string if it must outlive the next change.
const std::string& TextView::text() const {
  if (text_stale_) {
    if (editable) text_ = editable->to_string();
    text_stale_ = false;
  }
  return text_;
}

// Supplies the value that editable_changed() leaves empty, so the Editable is converted when the
// note is read and not on each edit. Names other than "text" give an empty string.
std::string TextView::current_note(const std::string& name) const {
  return name == "text" ? quoted(text()) : std::string();
}

// The result is fixed at the moment of the call: 20 sp at a scaled density of 2.5 is kept as 50
// pixels, and metrics that change later do not alter it.
void TextView::set_text_size(int32_t unit, float size) {
  text_size_ = TypedValue::apply_dimension(unit, size, *app_resources()->display_metrics());
  note("textSize", float_text(text_size_) + "px");
}

// Null is accepted and leaves the view without a typeface of its own; getTypeface then answers
// with the default one.
void TextView::set_typeface(Ref t) {
  typeface_ = std::move(t);
  note("typeface", typeface_ ? typeface_->to_string() : "null");
}

// Runs after TextView's constructor, so these values replace its input type of 0 and its top
// gravity.
EditText::EditText(Ref context) : TextView(std::move(context)) {
  input_type = 1;         // InputType.TYPE_CLASS_TEXT
  gravity = 8388627;      // Gravity.CENTER_VERTICAL | Gravity.START
}

Button::Button(Ref context) : TextView(std::move(context)) {
  gravity = 17;  // Gravity.CENTER
  clickable = true;
  focusable = true;
}

namespace {

using bridge::Declare;

// The view's TextPaint at its current text size.
const Ref& text_paint(TextView& self) {
  if (!self.paint) {
    // The object is a plain Paint that carries the Java class TextPaint. The class is looked up
    // once and reused for later views.
    static const bridge::Class* cls = &bridge::ClassRegistry::get("android.text.TextPaint");
    auto p = std::make_shared<Paint>();
    p->set_java_class(cls);
    p->flags = 1;  // Paint.ANTI_ALIAS_FLAG
    self.paint = p;
  }
  // Refreshed on every call because set_text_size does not touch the paint: after a change from 35
  // to 50 pixels, the next getPaint shows 50. The view's size thus wins over one set on the paint.
  // The cast relies on the paint field holding a Paint.
  static_cast<Paint&>(*self.paint).text_size = self.text_size();
  return self.paint;
}
using TruncateAt = bridge::Java<"android.text.TextUtils$TruncateAt">;
using TypefaceArg = std::shared_ptr<Typeface>;

std::string hex_color(int32_t c) { return int_text(c, true); }

// Registers the members on the declarator c. Overloads share a name and are told apart by their
// parameters, as setText is with characters or with a resource id.
template <typename D>
void text_members(D& c) {
  c.method("setText", [](TextView& self, bridge::CharSequence s) { set_text_notifying(self, s.text); });
  c.method("setText", [](TextView& self, int32_t resid) { set_text_notifying(self, app_resources()->get_string(resid)); });
  c.method("append", [](TextView& self, bridge::CharSequence s) {
    // An EditText is changed through its Editable: replacing the empty range at the end inserts
    // there and keeps what stands before it. Other views hold a plain string, so the whole joined
    // text is set anew.
    if (dynamic_cast<EditText*>(&self)) {
      auto e = editable_of(self);
      e->replace(e->length(), e->length(), s.text);
    } else {
      set_text_notifying(self, self.text() + s.text);
    }
  });
  // The text paint and its flags (anti-aliased at start, as the platform makes it).
  c.method("getPaint", [](TextView& self) { return bridge::Java<"android.text.TextPaint">{text_paint(self)}; });
  // Going through text_paint makes the paint if there is none yet, so the flags read 1 even before
  // the first getPaint.
  c.method("getPaintFlags", [](TextView& self) { return static_cast<Paint&>(*text_paint(self)).flags; });
  c.method("setPaintFlags", [](TextView& self, int32_t flags) {
    static_cast<Paint&>(*text_paint(self)).flags = flags;
    self.note("paintFlags", int_text(flags, true));
  });
  // Null is ignored. A watcher added twice is listed twice.
  c.method("addTextChangedListener", [](TextView& self, bridge::Java<"android.text.TextWatcher"> w) {
    if (w.value) self.text_watchers.push_back(w.value);
  });
  c.method("removeTextChangedListener", [](TextView& self, bridge::Java<"android.text.TextWatcher"> w) {
    auto& list = self.text_watchers;
    // Removes the first match alone, so a watcher added twice needs two removals. The loop must
    // end after erase, which invalidates the iterator. An unknown watcher changes nothing.
    for (auto it = list.begin(); it != list.end(); ++it)
      if (*it == w.value) {
        list.erase(it);
        break;
      }
  });
  c.method("getText", [](TextView& self) { return bridge::CharSequence{self.text()}; });
  c.method("length", [](TextView& self) { return static_cast<int32_t>(self.text().size()); });
  // The form without a unit takes sp; the one below takes the unit first.
  c.method("setTextSize", [](TextView& self, float size) { self.set_text_size(TypedValue::kComplexUnitSp, size); });
  c.method("setTextSize", &TextView::set_text_size);
  c.method("getTextSize", &TextView::text_size);
  c.method("setTextColor", [](TextView& self, int32_t color) {
    self.text_color = color;
    self.note("textColor", hex_color(color));
  });
  c.method("getCurrentTextColor", [](TextView& self) { return self.text_color; });
  c.method("setHintTextColor", [](TextView& self, int32_t color) {
    self.hint_text_color = color;
    self.note("hintTextColor", hex_color(color));
  });
  c.method("getCurrentHintTextColor", [](TextView& self) { return self.hint_text_color; });
  c.method("setHint", [](TextView& self, bridge::CharSequence s) {
    self.hint = s.text;
    self.note("hint", quoted(s.text));
  });
  // The string is looked up now and stored, so getHint returns text and never the id.
  c.method("setHint", [](TextView& self, int32_t resid) {
    self.hint = app_resources()->get_string(resid);
    self.note("hint", quoted(self.hint));
  });
  c.method("getHint", [](TextView& self) { return bridge::CharSequence{self.hint}; });
  c.method("setTypeface", [](TextView& self, TypefaceArg t) { self.set_typeface(t); });
  c.method("setTypeface", [](TextView& self, TypefaceArg t, int32_t style) {
    (void)t;
    self.set_typeface(Typeface::default_from_style(style));
  });
  c.method("getTypeface", [](TextView& self) {
    // The default is returned without being stored, so the view's own typeface stays null.
    // Wrapping it in Ref gives both branches the same type.
    return self.typeface() ? self.typeface() : Ref(Typeface::default_from_style(0));
  });
  c.method("setGravity", [](TextView& self, int32_t g) {
    self.gravity = g;
    self.note("gravity", std::to_string(g));
  });
  c.method("getGravity", [](TextView& self) { return self.gravity; });
  c.method("setInputType", [](TextView& self, int32_t t) {
    self.input_type = t;
    self.note("inputType", int_text(t, true));
  });
  c.method("getInputType", [](TextView& self) { return self.input_type; });
  c.method("setImeOptions", [](TextView& self, int32_t o) {
    self.ime_options = o;
    self.note("imeOptions", int_text(o, true));
  });
  c.method("getImeOptions", [](TextView& self) { return self.ime_options; });
  c.method("setAutoLinkMask", [](TextView& self, int32_t m) {
    self.auto_link_mask = m;
    self.note("autoLinkMask", std::to_string(m));
  });
  c.method("getAutoLinkMask", [](TextView& self) { return self.auto_link_mask; });
  c.method("setMaxLines", [](TextView& self, int32_t n) {
    self.max_lines = n;
    self.note("maxLines", std::to_string(n));
  });
  c.method("getMaxLines", [](TextView& self) { return self.max_lines; });
  c.method("setSingleLine", [](TextView& self, bool b) {
    self.single_line = b;
    self.note("singleLine", b ? "true" : "false");
  });
  c.method("setSingleLine", [](TextView& self) {
    self.single_line = true;
    self.note("singleLine", "true");
  });
  // Null turns ellipsizing off and is noted as "null".
  c.method("setEllipsize", [](TextView& self, TruncateAt where) {
    self.ellipsize = where.value;
    self.note("ellipsize", where.value ? where.value->to_string() : "null");
  });
  c.method("getEllipsize", [](TextView& self) { return TruncateAt{self.ellipsize}; });
  // Records the id alone; size, colour and typeface stay as they were. The context argument is not
  // used.
  c.method("setTextAppearance", [](TextView& self, ContextArg, int32_t id) {
    self.text_appearance = id;
    self.note("textAppearance", int_text(id, true));
  });
  c.method("setTextIsSelectable", [](TextView& self, bool b) {
    self.text_selectable = b;
    self.note("textIsSelectable", b ? "true" : "false");
  });
  c.method("isTextSelectable", [](TextView& self) { return self.text_selectable; });
  c.method("setTextAppearance", [](TextView& self, int32_t id) {
    self.text_appearance = id;
    self.note("textAppearance", int_text(id, true));
  });
}

const Declare<TextView> kTextView("android.widget.TextView", [](auto& c) {
  c.extends("android.view.View");
  view_constructors<TextView>(c);
  text_members(c);
});

const Declare<EditText> kEditText("android.widget.EditText", [](auto& c) {
  c.extends("android.widget.TextView");
  view_constructors<EditText>(c);
  // Declared again so that an EditText hands out its Editable, where TextView's getText gives a
  // copy of the characters.
  c.method("getText", [](EditText& self) { return bridge::Java<"android.text.Editable">{editable_of(self)}; });
});

const Declare<Button> kButton("android.widget.Button", [](auto& c) {
  c.extends("android.widget.TextView");
  view_constructors<Button>(c);
});

// Buttons with a checked state: a click toggles it before the click listener runs; a change
// of state tells the checked-change listener.
class CompoundButton : public Button {
 public:
  static constexpr const char* kJavaName = "android.widget.CompoundButton";
  using Button::Button;
  void set_checked(bool on) {
    // Setting the state it already has makes no note and no call, which also ends the recursion
    // when a listener sets the same value again.
    if (on == checked) return;
    checked = on;
    note("checked", on ? "true" : "false");
    // The new state is stored first, so a listener that asks isChecked sees it. shared_from_this
    // needs the button to be owned by a shared_ptr, so this must not run from a constructor.
    if (listener) bridge::call(listener, "onCheckedChanged", {Value(shared_from_this()), Value(on)});
  }
  bool checked = false;
  // A single listener: setting another replaces it, and null removes it.
  Ref listener;
};

using CheckedListener = bridge::Java<"android.widget.CompoundButton$OnCheckedChangeListener">;

const Declare<> kOnCheckedChangeListener("android.widget.CompoundButton$OnCheckedChangeListener", [](auto& c) {
  c.interface_class();
  // The name and the two parameters must match the call made in set_checked.
  c.add_abstract("onCheckedChanged", {"android.widget.CompoundButton", "boolean"});
});

const Declare<CompoundButton> kCompoundButton("android.widget.CompoundButton", [](auto& c) {
  c.extends("android.widget.Button");
  // Abstract, so no constructors are registered here; the concrete kinds below register their own.
  c.abstract_class();
  c.method("setChecked", &CompoundButton::set_checked);
  c.method("isChecked", [](CompoundButton& b) { return b.checked; });
  c.method("toggle", [](CompoundButton& b) { b.set_checked(!b.checked); });
  c.method("setOnCheckedChangeListener", [](CompoundButton& b, CheckedListener l) { b.listener = l.value; });
  // The result is that of perform_click and says nothing about the checked state.
  c.method("performClick", [](CompoundButton& b) {
    b.set_checked(!b.checked);
    return b.perform_click();
  });
});

// A radio button only checks itself on a click; unchecking is its group's business.
class RadioButton : public CompoundButton {
 public:
  static constexpr const char* kJavaName = "android.widget.RadioButton";
  using CompoundButton::CompoundButton;
};

// The check box, switch and toggle button differ in Java name alone, so all three use
// CompoundButton as their C++ class.
const Declare<CompoundButton> kCheckBox("android.widget.CheckBox", [](auto& c) {
  c.extends("android.widget.CompoundButton");
  view_constructors<CompoundButton>(c);
});

const Declare<CompoundButton> kSwitch("android.widget.Switch", [](auto& c) {
  c.extends("android.widget.CompoundButton");
  view_constructors<CompoundButton>(c);
});

const Declare<CompoundButton> kToggleButton("android.widget.ToggleButton", [](auto& c) {
  c.extends("android.widget.CompoundButton");
  view_constructors<CompoundButton>(c);
});

const Declare<RadioButton> kRadioButton("android.widget.RadioButton", [](auto& c) {
  c.extends("android.widget.CompoundButton");
  view_constructors<RadioButton>(c);
  // Replaces the inherited toggle, which would uncheck a checked button.
  c.method("toggle", [](RadioButton& b) {
    if (!b.checked) b.set_checked(true);
  });
  // A click on a checked radio button changes no state and calls no checked-change listener, but
  // it still reaches perform_click.
  c.method("performClick", [](RadioButton& b) {
    if (!b.checked) b.set_checked(true);
    return b.perform_click();
  });
});

const Declare<> kTextUtils("android.text.TextUtils", [](auto& c) {
  // Takes a raw Value so that null can be tested as well. A string of one space is not empty.
  c.static_method("isEmpty", [](Value v) {
    return v.is_null() || (v.kind() == Value::Kind::kString && v.as_string().empty());
  });
});

const Declare<> kTruncateAt("android.text.TextUtils$TruncateAt", [](auto& c) {
  declare_enum(c, {"START", "MIDDLE", "END", "MARQUEE"});
});

}  // namespace
}  // namespace korvane::platform
