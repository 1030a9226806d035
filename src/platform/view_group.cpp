/*
 * Keeps a group's ordered list of children and each child's link back to the group in step. Every
 * insertion goes through add_view(), which checks the child, settles its layout parameters,
 * inserts it, links it and asks for a new layout; removal clears the link, drops the child and
 * asks for a layout too. The parameter classes are plain holders of sizes and margins, converted
 * by generate_layout_params() when a child brings a kind the group does not take. The Declare
 * objects at the end bind these operations to the Android class and method names.
 */
#include "platform/view_group.hpp"

#include <algorithm>

#include "platform/layout_pass.hpp"

namespace korvane::platform {
namespace {

// Only the two marker values get a name; any other number is printed as it stands, so -1 gives
// "match_parent" and 48 gives "48".
std::string size_text(int32_t v) {
  if (v == LayoutParams::kMatchParent) return "match_parent";
  if (v == LayoutParams::kWrapContent) return "wrap_content";
  return std::to_string(v);
}

}  // namespace

std::string LayoutParams::describe() const { return size_text(width) + " x " + size_text(height); }

// The dynamic type of source decides what is copied: plain parameters leave the margins at 0 and
// the relative ones unset.
MarginLayoutParams::MarginLayoutParams(const LayoutParams& source) : LayoutParams(source.width, source.height) {
  if (auto* m = dynamic_cast<const MarginLayoutParams*>(&source)) {
    left_margin = m->left_margin;
    top_margin = m->top_margin;
    right_margin = m->right_margin;
    bottom_margin = m->bottom_margin;
    // The raw fields are copied, not the results of margin_start() and margin_end(), so an unset
    // side stays unset and goes on following the left or right margin.
    start_margin = m->start_margin;
    end_margin = m->end_margin;
  }
}

// Leaves the relative margins alone, so one set earlier still wins: after set_margin_start(8),
// set_margins(4, 0, 4, 0) gives margin_start() 8 and margin_end() 4.
void MarginLayoutParams::set_margins(int32_t l, int32_t t, int32_t r, int32_t b) {
  left_margin = l;
  top_margin = t;
  right_margin = r;
  bottom_margin = b;
}

void MarginLayoutParams::set_margin_start(int32_t m) { start_margin = m; }
void MarginLayoutParams::set_margin_end(int32_t m) { end_margin = m; }

std::string MarginLayoutParams::describe() const {
  std::string s = LayoutParams::describe();
  if (left_margin || top_margin || right_margin || bottom_margin)
    s += " margins=" + std::to_string(left_margin) + "," + std::to_string(top_margin) + "," +
         std::to_string(right_margin) + "," + std::to_string(bottom_margin);
  // Compared with the marker and not with 0, because a start margin of 0 is a real setting that
  // overrides the left margin.
  if (start_margin != kDefaultRelative) s += " marginStart=" + std::to_string(start_margin);
  if (end_margin != kDefaultRelative) s += " marginEnd=" + std::to_string(end_margin);
  return s;
}

// This base version carries over width and height only. A group whose params_class() names another
// class has to override it as well, since add_view() stores the result without checking it again.
Ref ViewGroup::generate_layout_params(const LayoutParams& p) const {
  return bridge::make<LayoutParams>(p.width, p.height);
}

// The checks on the child come before the first change, so a rejected child leaves the group and
// the child as they were. The walk up the parents starts at this group itself, which also refuses
// adding a group to itself.
void ViewGroup::add_view(const Ref& child, int32_t index, Ref params) {
  auto* v = dynamic_cast<View*>(child.get());
  if (v == nullptr) bridge::throw_java("java.lang.IllegalArgumentException", "Cannot add a null child view to a ViewGroup");
  if (v->parent_ref())
    bridge::throw_java("java.lang.IllegalStateException",
                       "The specified child already has a parent. You must call removeView() on the "
                       "child's parent first.");
  // A group inside its own child would make the tree a loop that every walk (layout pass,
  // tree printer) follows forever.
  for (Ref up = shared_from_this(); up; up = static_cast<View*>(up.get())->parent_ref())
    if (up == child)
      bridge::throw_java("java.lang.IllegalArgumentException", "Cannot add a view to one of its own descendants");
  // Parameters given by the caller win over those the child already holds.
  if (!params) params = v->layout_params();
  const bridge::Class* wanted = bridge::ClassRegistry::find(params_class());
  auto* lp = dynamic_cast<LayoutParams*>(params.get());
  // With nothing usable the child gets wrap_content both ways. Parameters of a class the group
  // does not accept are rebuilt as its own kind; if the registry does not know the wanted class,
  // they are taken unchanged.
  if (lp == nullptr) params = generate_layout_params(LayoutParams(LayoutParams::kWrapContent, LayoutParams::kWrapContent));
  else if (wanted && !wanted->is_assignable_from(params->java_class())) params = generate_layout_params(*lp);
  v->set_layout_params(params);
  // Keeps insert() inside the list: with 3 children, -1 and 7 both become 3, the end.
  if (index < 0 || index > child_count()) index = child_count();
  children_.insert(children_.begin() + index, child);
  // The link is weak because the group already owns the child; a strong one would be a cycle that
  // keeps both alive.
  v->parent() = weak_from_this();
  request_layout();
}

void ViewGroup::remove_view(const Ref& child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return;
  // Done before the erase, because child may be a reference to this very element of children_ and
  // would no longer name it afterwards.
  if (auto* v = dynamic_cast<View*>(child.get())) v->parent().reset();
  children_.erase(it);
  request_layout();
}

void ViewGroup::remove_all_views() {
  // Each link is cleared while the list still reaches the child; a child left with a parent would
  // be refused by the next add_view().
  for (const Ref& c : children_)
    if (auto* v = dynamic_cast<View*>(c.get())) v->parent().reset();
  children_.clear();
  request_layout();
}

Ref ViewGroup::child_at(int32_t index) const {
  if (index < 0 || index >= child_count()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int32_t ViewGroup::index_of_child(const Ref& child) const {
  auto it = std::find(children_.begin(), children_.end(), child);
  return it == children_.end() ? -1 : static_cast<int32_t>(it - children_.begin());
}

namespace {

using bridge::Declare;
using ViewArg = std::shared_ptr<View>;
using ParamsArg = bridge::Java<"android.view.ViewGroup$LayoutParams">;

const Declare<ViewGroup> kViewGroup("android.view.ViewGroup", [](auto& c) {
  c.method("setLayoutAnimation", [](ViewGroup& g, bridge::Java<"android.view.animation.LayoutAnimationController"> l) {
    g.layout_animation = l.value;
  });
  c.method("getLayoutAnimation", [](ViewGroup& g) { return bridge::Value(g.layout_animation); });
  c.extends("android.view.View");
  c.abstract_class();
  c.method("addView", [](ViewGroup& self, ViewArg v) { self.add_view(v, -1, nullptr); });
  c.method("addView", [](ViewGroup& self, ViewArg v, int32_t i) { self.add_view(v, i, nullptr); });
  c.method("addView", [](ViewGroup& self, ViewArg v, ParamsArg p) { self.add_view(v, -1, p.value); });
  c.method("addView", [](ViewGroup& self, ViewArg v, int32_t i, ParamsArg p) { self.add_view(v, i, p.value); });
  c.method("addView", [](ViewGroup& self, ViewArg v, int32_t w, int32_t h) {
    // Built by the group's own generate_layout_params(), so the parameters already have the kind
    // this group makes.
    self.add_view(v, -1, self.generate_layout_params(LayoutParams(w, h)));
  });
  c.method("removeView", [](ViewGroup& self, ViewArg v) { self.remove_view(v); });
  c.method("removeAllViews", &ViewGroup::remove_all_views);
  c.method("getChildCount", &ViewGroup::child_count);
  c.method("getChildAt", &ViewGroup::child_at);
  c.method("indexOfChild", [](ViewGroup& self, ViewArg v) { return self.index_of_child(v); });
});

const Declare<LayoutParams> kLayoutParams("android.view.ViewGroup$LayoutParams", [](auto& c) {
  c.template constructor<int32_t, int32_t>();
  c.constructor([](std::shared_ptr<LayoutParams> p) {
    if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
    // Takes width and height alone, so margin parameters passed here give plain ones.
    return std::make_shared<LayoutParams>(p->width, p->height);
  });
  c.constant("MATCH_PARENT", Value(LayoutParams::kMatchParent));
  c.constant("FILL_PARENT", Value(LayoutParams::kMatchParent));
  c.constant("WRAP_CONTENT", Value(LayoutParams::kWrapContent));
  c.field("width", &LayoutParams::width);
  c.field("height", &LayoutParams::height);
});

const Declare<MarginLayoutParams> kMarginLayoutParams("android.view.ViewGroup$MarginLayoutParams", [](auto& c) {
  c.extends("android.view.ViewGroup$LayoutParams");
  c.template constructor<int32_t, int32_t>();
  c.constructor([](std::shared_ptr<LayoutParams> p) {
    if (!p) bridge::throw_java("java.lang.NullPointerException", "source is null");
    return std::make_shared<MarginLayoutParams>(*p);
  });
  c.field("leftMargin", &MarginLayoutParams::left_margin);
  c.field("topMargin", &MarginLayoutParams::top_margin);
  c.field("rightMargin", &MarginLayoutParams::right_margin);
  c.field("bottomMargin", &MarginLayoutParams::bottom_margin);
  c.method("setMargins", &MarginLayoutParams::set_margins);
  c.method("setMarginStart", &MarginLayoutParams::set_margin_start);
  c.method("setMarginEnd", &MarginLayoutParams::set_margin_end);
  // These getters resolve an unset side to leftMargin or rightMargin, which the plain fields above
  // do not do.
  c.method("getMarginStart", &MarginLayoutParams::margin_start);
  c.method("getMarginEnd", &MarginLayoutParams::margin_end);
});

}  // namespace
}  // namespace korvane::platform
