/*
 * Carries script calls on android.view.View into the C++ object and keeps a printable record of
 * them. A typical setter writes its field and then calls note(), which requests a layout and
 * stores a text under the property's name; the getter reads the field, not the text. The
 * declaration near the end binds script names to these methods, to the setter and getter pairs
 * made by kept(), and to members that other families add through the declare_view_* calls. Click
 * and touch listeners run the other way, from the view back into script code.
 */
#include "platform/view.hpp"

#include <cstdio>

#include "bridge/invoke.hpp"
#include "platform/drawable.hpp"
#include "platform/layout_pass.hpp"
#include "platform/view_animation.hpp"

namespace korvane::platform {

// The hex form keeps the low 32 bits, so a negative int prints as its bit pattern: -1 gives
// 0xffffffff and 255 gives 0x000000ff.
std::string int_text(int64_t v, bool hex) {
  if (!hex) return std::to_string(v);
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08x", static_cast<uint32_t>(v));
  return buf;
}

std::string float_text(double v) { return bridge::java_double_text(v); }

// Works on bytes. UTF-8 text passes through unchanged, because no byte of a multi-byte character
// equals one of the four escaped ones.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char ch : s) {
    switch (ch) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default: out += ch;
    }
  }
  return out + "\"";
}

// Keeps one entry per name. A repeated set replaces the text but not the position: padding, alpha,
// padding again still lists padding first. The layout request comes before the search so that both
// exits have made it.
void View::note(const std::string& name, std::string text) {
  request_layout();
  for (auto& [n, t] : noted_)
    if (n == name) {
      t = std::move(text);
      return;
    }
  noted_.emplace_back(name, std::move(text));
}

void View::set_id(int32_t id) { id_ = id; }

void View::set_style_attr(int32_t s) {
  style_attr_ = s;
  note("style", int_text(s, true));
}

// Throws before anything is stored, so the old parameters survive a null. Code that wants none
// calls reset_layout_params instead.
void View::set_layout_params(Ref params) {
  if (!params) bridge::throw_java("java.lang.NullPointerException", "Layout parameters cannot be null");
  layout_params_ = std::move(params);
  request_layout();
}

void View::set_padding(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  padding_[0] = left;
  padding_[1] = top;
  padding_[2] = right;
  padding_[3] = bottom;
  note("padding", std::to_string(left) + "," + std::to_string(top) + "," + std::to_string(right) +
                      "," + std::to_string(bottom));
}

// Start and end become left and right here, with the direction in force at the call; set the
// layout direction first. Right to left, (10, 0, 20, 0) is stored as left 20 and right 10.
void View::set_padding_relative(int32_t start, int32_t top, int32_t end, int32_t bottom) {
  if (rtl()) set_padding(end, top, start, bottom);
  else set_padding(start, top, end, bottom);
}

// A drawable and a resource id exclude each other: setting one clears the other, here and in
// set_background_resource. The cast also yields null for a null background, which leads to the
// text "null".
void View::set_background(Ref drawable) {
  background_ = std::move(drawable);
  background_resource_ = 0;
  auto* d = dynamic_cast<Drawable*>(background_.get());
  note("background", d ? d->describe() : background_ ? background_->to_string() : "null");
}

void View::set_background_color(int32_t color) { set_background(bridge::make<ColorDrawable>(color)); }

void View::set_background_resource(int32_t id) {
  background_ = nullptr;
  background_resource_ = id;
  note("background", "resource " + int_text(id, true));
}

// A listener makes the view clickable, but removing it leaves clickable as it is. The field is
// written directly, so no "clickable" text is noted.
void View::set_on_click_listener(Ref l) {
  click_listener_ = std::move(l);
  if (click_listener_) clickable = true;
  note("onClick", click_listener_ ? "listener" : "null");
}

// The clickable and enabled flags are not consulted; only the listener decides. The view must be
// owned by a shared pointer, or shared_from_this throws.
bool View::perform_click() {
  if (!click_listener_) return false;
  bridge::call(click_listener_, "onClick", {Value(shared_from_this())});
  return true;
}

// The substr drops the 0x prefix, so id 0x7f010001 shows as #7f010001. A view without an id or an
// id name leaves that part out.
std::string View::to_string() const {
  char hash[16];
  std::snprintf(hash, sizeof hash, "%x", static_cast<uint32_t>(hash_code()));
  std::string s = (java_class() ? java_class()->name() : std::string(kJavaName)) + "{" + hash;
  if (id_ != kNoId) s += " #" + int_text(id_, true).substr(2);
  if (!id_name_.empty()) s += " app:id/" + id_name_;
  return s + "}";
}

namespace {

using bridge::Declare;
using DrawableArg = std::shared_ptr<Drawable>;
using Listener = bridge::Java<"android.view.View$OnClickListener">;

// Has no members: the view constructors take an AttributeSet for their signature and read nothing
// from it.
const Declare<> kAttributeSet("android.util.AttributeSet", [](auto& c) { c.interface_class(); });

const Declare<> kOnClickListener("android.view.View$OnClickListener", [](auto& c) {
  c.interface_class();
  c.add_abstract("onClick", {"android.view.View"});
});

// A property kept as a data member, with its setter noting the value for the tree printer.
template <typename D, typename V>
void kept(D& c, const char* setter, const char* getter, const char* name, V View::*m) {
  // Both closures keep the member pointer, and the setter keeps the name pointer too, so name must
  // outlive the declaration; string literals do.
  c.method(setter, [m, name](View& self, V v) {
    self.*m = v;
    // The bool case needs its own branch because std::to_string(true) would give "1"; the
    // floating-point case goes through float_text for Java's notation instead of six fixed
    // decimals.
    if constexpr (std::is_same_v<V, bool>) self.note(name, v ? "true" : "false");
    else if constexpr (std::is_floating_point_v<V>) self.note(name, float_text(v));
    else self.note(name, std::to_string(v));
  });
  c.method(getter, [m](View& self) { return self.*m; });
}

const Declare<View> kView("android.view.View", [](auto& c) {
  view_constructors<View>(c);
  c.constant("VISIBLE", Value(View::kVisible));
  c.constant("INVISIBLE", Value(View::kInvisible));
  c.constant("GONE", Value(View::kGone));
  c.constant("NO_ID", Value(View::kNoId));
  c.constant("LAYOUT_DIRECTION_LTR", Value(int32_t{0}));
  c.constant("LAYOUT_DIRECTION_RTL", Value(int32_t{1}));
  c.constant("LAYOUT_DIRECTION_INHERIT", Value(int32_t{2}));
  c.constant("LAYOUT_DIRECTION_LOCALE", Value(int32_t{3}));
  c.method("getContext", &View::context);
  c.method("setId", [](View& self, int32_t id) { self.set_id(id); });
  c.method("getId", &View::id);
  c.method("setLayoutParams", [](View& self, bridge::Java<"android.view.ViewGroup$LayoutParams"> p) {
    self.set_layout_params(p.value);
  });
  c.method("getLayoutParams", &View::layout_params);
  c.method("getParent", [](View& self) { return self.parent_ref(); });
  c.method("setPadding", &View::set_padding);
  c.method("setPaddingRelative", &View::set_padding_relative);
  c.method("getPaddingLeft", [](View& self) { return self.padding(0); });
  c.method("getPaddingTop", [](View& self) { return self.padding(1); });
  c.method("getPaddingRight", [](View& self) { return self.padding(2); });
  c.method("getPaddingBottom", [](View& self) { return self.padding(3); });
  c.method("getPaddingStart", &View::padding_start);
  c.method("getPaddingEnd", &View::padding_end);
  c.method("setBackground", [](View& self, DrawableArg d) { self.set_background(d); });
  c.method("setBackgroundDrawable", [](View& self, DrawableArg d) { self.set_background(d); });
  c.method("getBackground", &View::background);
  c.method("setBackgroundColor", &View::set_background_color);
  c.method("setBackgroundResource", &View::set_background_resource);
  c.method("setOnClickListener", [](View& self, Listener l) { self.set_on_click_listener(l.value); });
  c.method("hasOnClickListeners", &View::has_on_click_listeners);
  c.method("performClick", &View::perform_click);
  // Going through these setters notes the text and requests a layout, even for alpha or rotation.
  // C++ code that assigns the public field directly does neither.
  kept(c, "setVisibility", "getVisibility", "visibility", &View::visibility);
  kept(c, "setEnabled", "isEnabled", "enabled", &View::enabled);
  kept(c, "setClickable", "isClickable", "clickable", &View::clickable);
  kept(c, "setFocusable", "isFocusable", "focusable", &View::focusable);
  kept(c, "setAlpha", "getAlpha", "alpha", &View::alpha);
  kept(c, "setElevation", "getElevation", "elevation", &View::elevation);
  kept(c, "setLayoutDirection", "getLayoutDirection", "layoutDirection", &View::layout_direction_);
  kept(c, "setTextAlignment", "getTextAlignment", "textAlignment", &View::text_alignment);
  kept(c, "setScrollBarStyle", "getScrollBarStyle", "scrollBarStyle", &View::scroll_bar_style);
  kept(c, "setMinimumWidth", "getMinimumWidth", "minimumWidth", &View::minimum_width);
  kept(c, "setMinimumHeight", "getMinimumHeight", "minimumHeight", &View::minimum_height);
  kept(c, "setTranslationX", "getTranslationX", "translationX", &View::translation_x);
  kept(c, "setTranslationY", "getTranslationY", "translationY", &View::translation_y);
  kept(c, "setScaleX", "getScaleX", "scaleX", &View::scale_x);
  kept(c, "setScaleY", "getScaleY", "scaleY", &View::scale_y);
  kept(c, "setRotation", "getRotation", "rotation", &View::rotation);
  declare_view_drawing_members(c);
  declare_view_animation_members(c);
  // Touch: dispatchTouchEvent hands the event to the touch listener and returns its answer.
  c.method("setOnTouchListener", [](View& self, bridge::Java<"android.view.View$OnTouchListener"> l) {
    self.touch_listener = l.value;
  });
  c.method("dispatchTouchEvent", [](View& self, bridge::Java<"android.view.MotionEvent"> e) {
    if (!self.touch_listener) return false;
    Value r = bridge::call(self.touch_listener, "onTouch", {Value(self.shared_from_this()), Value(e.value)});
    // A listener that returns something other than a boolean counts as not having handled the
    // event.
    return r.kind() == Value::Kind::kBoolean && r.as_bool();
  });
  c.method("setTag", [](View& self, Value v) {
    self.tag = v;
    // A string tag is quoted so that the text "5" can be told from the number 5 in the tree;
    // getTag returns the value itself.
    self.note("tag", v.kind() == Value::Kind::kString ? quoted(v.as_string()) : bridge::Conv<std::string>::from(v));
  });
  c.method("getTag", [](View& self) { return self.tag; });
  c.method("setContentDescription", [](View& self, bridge::CharSequence s) {
    self.content_description = s.text;
    self.note("contentDescription", quoted(s.text));
  });
  c.method("getContentDescription", [](View& self) { return self.content_description; });
  declare_view_layout_members(c);
  declare_view_window_members(c);
});

}  // namespace
}  // namespace korvane::platform
