/*
 * Gives LinearLayout, RelativeLayout, FrameLayout and AbsoluteLayout their Java side, along with
 * the params class that belongs to each. The Declare objects list the constructors, constants,
 * methods and fields scripts can reach, and the lambdas in them read and write the C++ fields
 * directly. Setters on the layouts also pass the new value as text to note, while the params build
 * their text on demand in describe, starting from the base class's text. Measuring and placing
 * children is not done here; these classes hold the inputs for it.
 */
#include "platform/layout_widgets.hpp"

#include "bridge/array.hpp"

namespace korvane::platform {
namespace {

// Indexed by verb number, so the order has to match the verbs list in kRelativeLayout: index 3 is
// "below" here and BELOW there.
const char* const kVerbNames[RelativeParams::kVerbCount] = {
    "toLeftOf",        "toRightOf",        "above",           "below",
    "alignBaseline",   "alignLeft",        "alignTop",        "alignRight",
    "alignBottom",     "alignParentLeft",  "alignParentTop",  "alignParentRight",
    "alignParentBottom", "centerInParent", "centerHorizontal", "centerVertical",
    "toStartOf",       "toEndOf",          "alignStart",      "alignEnd",
    "alignParentStart", "alignParentEnd"};

// -1 is the default of the gravity fields and prints nothing; 0 is a value like others and gives "
// gravity=0".
std::string gravity_part(int32_t g) { return g == -1 ? "" : " gravity=" + std::to_string(g); }

}  // namespace

std::string LinearParams::describe() const {
  std::string s = MarginLayoutParams::describe();
  if (weight != 0) s += " weight=" + float_text(weight);
  return s + gravity_part(gravity);
}

// Each verb has one slot, so a second rule for the same verb replaces the first. The range check
// comes before the write because verb arrives unchecked from scripts and indexes a fixed array.
void RelativeParams::add_rule(int32_t verb, int32_t subject) {
  if (verb < 0 || verb >= kVerbCount)
    bridge::throw_java("java.lang.IllegalArgumentException", "Unknown rule " + std::to_string(verb));
  rules_[static_cast<size_t>(verb)] = subject;
}

// Lists the rules in verb order, not in the order they were added. With rule 9 set to kTrue the
// text gains " alignParentLeft"; a rule with another subject gets "=" and that subject after its
// name.
std::string RelativeParams::describe() const {
  std::string s = MarginLayoutParams::describe();
  for (int i = 0; i < kVerbCount; ++i) {
    int32_t r = rules_[static_cast<size_t>(i)];
    // 0 stands for no rule, which is also what remove_rule stores.
    if (r == 0) continue;
    s += std::string(" ") + kVerbNames[i];
    if (r != kTrue) s += "=" + int_text(r, true);
  }
  return s;
}

std::string FrameParams::describe() const { return MarginLayoutParams::describe() + gravity_part(gravity); }

// Starts from LayoutParams, not MarginLayoutParams, since absolute params carry no margins; x and
// y are printed even when 0.
std::string AbsoluteParams::describe() const {
  return LayoutParams::describe() + " x=" + std::to_string(x) + " y=" + std::to_string(y);
}

// Converts params of another kind into this layout's own. The converting constructor sees p only
// as a LayoutParams, so weight and gravity start at their defaults; the three functions below work
// the same way for their own fields.
Ref LinearLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<LinearParams>(p); }
Ref RelativeLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<RelativeParams>(p); }
Ref FrameLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<FrameParams>(p); }
Ref AbsoluteLayout::generate_layout_params(const LayoutParams& p) const { return bridge::make<AbsoluteParams>(p); }

namespace {

using bridge::Declare;
using Source = std::shared_ptr<LayoutParams>;

// Turns a null source into a Java exception before it is dereferenced. The reference points into
// the object p holds, so it is good only while the caller keeps p.
const LayoutParams& checked(const Source& p) {
  if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
  return *p;
}

const Declare<LinearLayout> kLinearLayout("android.widget.LinearLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<LinearLayout>(c);
  c.constant("HORIZONTAL", Value(int32_t{0}));
  c.constant("VERTICAL", Value(int32_t{1}));
  c.method("setOrientation", [](LinearLayout& self, int32_t o) {
    self.orientation = o;
    // Values other than 0 and 1 are stored as they come and noted as plain numbers, so 2 is noted
    // as "2".
    self.note("orientation", o == 1 ? "vertical" : o == 0 ? "horizontal" : std::to_string(o));
  });
  c.method("getOrientation", [](LinearLayout& self) { return self.orientation; });
  c.method("setGravity", [](LinearLayout& self, int32_t g) {
    self.gravity = g;
    self.note("gravity", std::to_string(g));
  });
  c.method("getGravity", [](LinearLayout& self) { return self.gravity; });
  c.method("setWeightSum", [](LinearLayout& self, float w) {
    self.weight_sum = w;
    self.note("weightSum", float_text(w));
  });
  c.method("getWeightSum", [](LinearLayout& self) { return self.weight_sum; });
});

const Declare<LinearParams> kLinearParams("android.widget.LinearLayout$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.constructor([](int32_t w, int32_t h) { return std::make_shared<LinearParams>(w, h); });
  c.constructor([](int32_t w, int32_t h, float weight) { return std::make_shared<LinearParams>(w, h, weight); });
  // checked hands over a LayoutParams reference, so this picks the converting constructor even
  // when the source is a LinearParams.
  c.constructor([](Source p) { return std::make_shared<LinearParams>(checked(p)); });
  c.field("weight", &LinearParams::weight);
  c.field("gravity", &LinearParams::gravity);
});

const Declare<RelativeLayout> kRelativeLayout("android.widget.RelativeLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<RelativeLayout>(c);
  c.constant("TRUE", Value(RelativeParams::kTrue));
  // The position in this list is the constant's value, and add_rule uses that value as its index.
  // It needs kVerbCount entries in the order of kVerbNames.
  const char* const verbs[] = {"LEFT_OF", "RIGHT_OF", "ABOVE", "BELOW", "ALIGN_BASELINE", "ALIGN_LEFT",
                               "ALIGN_TOP", "ALIGN_RIGHT", "ALIGN_BOTTOM", "ALIGN_PARENT_LEFT",
                               "ALIGN_PARENT_TOP", "ALIGN_PARENT_RIGHT", "ALIGN_PARENT_BOTTOM",
                               "CENTER_IN_PARENT", "CENTER_HORIZONTAL", "CENTER_VERTICAL", "START_OF",
                               "END_OF", "ALIGN_START", "ALIGN_END", "ALIGN_PARENT_START",
                               "ALIGN_PARENT_END"};
  for (int32_t i = 0; i < RelativeParams::kVerbCount; ++i) c.constant(verbs[i], Value(i));
  c.method("setGravity", [](RelativeLayout& self, int32_t g) {
    self.gravity = g;
    self.note("gravity", std::to_string(g));
  });
  c.method("getGravity", [](RelativeLayout& self) { return self.gravity; });
});

const Declare<RelativeParams> kRelativeParams("android.widget.RelativeLayout$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](Source p) { return std::make_shared<RelativeParams>(checked(p)); });
  // The form without a subject is for verbs that relate to the parent; it stores kTrue.
  c.method("addRule", [](RelativeParams& self, int32_t verb) { self.add_rule(verb, RelativeParams::kTrue); });
  c.method("addRule", &RelativeParams::add_rule);
  c.method("removeRule", &RelativeParams::remove_rule);
  c.method("getRules", [](RelativeParams& self) {
    // Copies the rules, so a script that writes to the returned array does not change the params.
    std::vector<Value> items(self.rules().begin(), self.rules().end());
    const bridge::Class* ints = bridge::ClassRegistry::array_of(&bridge::ClassRegistry::get("int"));
    // The "int[]" in the wrapper type states the Java type of the result, which Ref alone would
    // not tell.
    return bridge::Java<"int[]", Ref>{std::make_shared<bridge::JavaArray>(ints, std::move(items))};
  });
  c.field("alignWithParent", &RelativeParams::align_with_parent);
});

const Declare<FrameLayout> kFrameLayout("android.widget.FrameLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<FrameLayout>(c);
});

const Declare<FrameParams> kFrameParams("android.widget.FrameLayout$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$MarginLayoutParams");
  c.template constructor<int32_t, int32_t>();
  // FrameParams has no constructor with a gravity, so it is set after construction.
  c.constructor([](int32_t w, int32_t h, int32_t g) {
    auto p = std::make_shared<FrameParams>(w, h);
    p->gravity = g;
    return p;
  });
  c.constructor([](Source p) { return std::make_shared<FrameParams>(checked(p)); });
  c.field("gravity", &FrameParams::gravity);
});

const Declare<AbsoluteLayout> kAbsoluteLayout("android.widget.AbsoluteLayout", [](auto& c) {
  c.extends("android.view.ViewGroup");
  view_constructors<AbsoluteLayout>(c);
});

// Extends the plain LayoutParams to match the C++ base class, so there are no margin fields to
// inherit.
const Declare<AbsoluteParams> kAbsoluteParams("android.widget.AbsoluteLayout$LayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.template constructor<int32_t, int32_t, int32_t, int32_t>();
  c.constructor([](Source p) { return std::make_shared<AbsoluteParams>(checked(p)); });
  c.field("x", &AbsoluteParams::x);
  c.field("y", &AbsoluteParams::y);
});

}  // namespace
}  // namespace korvane::platform
