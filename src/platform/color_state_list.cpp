/*
 * Keeps state sets and colours side by side and picks the colour that fits a view's current state.
 * Set i belongs to colour i, and entries beyond the shorter list are ignored when matching, so the
 * order given at construction decides the result. Scripts come in through the declaration at the
 * end, which turns Java arrays into plain vectors before the C++ class sees them.
 */
#include "platform/color_state_list.hpp"

#include <algorithm>

#include "bridge/array.hpp"

namespace korvane::platform {

ColorStateList::ColorStateList(std::vector<std::vector<int32_t>> states, std::vector<int32_t> colors)
    : states_(std::move(states)), colors_(std::move(colors)), default_color_(-65536) {
  // The default colour: that of the first empty state set, else the first colour.
  size_t n = std::min(states_.size(), colors_.size());
  for (size_t i = 0; i < n; ++i)
    if (states_[i].empty()) {
      // With states {{5}, {}} and colours {10, 20} the second set is empty, so the default is 20
      // and not 10.
      default_color_ = colors_[i];
      return;
    }
  // The preset -65536 survives only when there are no colours at all.
  if (!colors_.empty()) default_color_ = colors_[0];
}

// A single empty set, as valueOf builds, gives the same colour for each state and so is not
// stateful. Two or more sets count as stateful without a look at what they hold.
bool ColorStateList::is_stateful() const {
  return states_.size() > 1 || (states_.size() == 1 && !states_[0].empty());
}

// A set matches when each positive id is in state and no negated id (-id) is.
int32_t ColorStateList::color_for_state(const std::vector<int32_t>& state, int32_t fallback) const {
  size_t n = std::min(states_.size(), colors_.size());
  for (size_t i = 0; i < n; ++i) {
    bool match = true;
    // The set {16, -7} matches the state {16, 3} but not {16, 7}. An empty set never enters the
    // loop, so match stays true and the search ends there.
    for (int32_t s : states_[i]) {
      bool has = std::find(state.begin(), state.end(), s < 0 ? -s : s) != state.end();
      if (s < 0 ? has : !has) {
        match = false;
        break;
      }
    }
    if (match) return colors_[i];
  }
  return fallback;
}

std::string ColorStateList::to_string() const {
  std::string s = "ColorStateList{mColors=[";
  for (size_t i = 0; i < colors_.size(); ++i) s += (i ? ", " : "") + std::to_string(colors_[i]);
  return s + "], mDefaultColor=" + std::to_string(default_color_) + "}";
}

namespace {

using bridge::Declare;

// Null, or a value that is not a list, gives an empty vector, and an element that is not a number
// becomes 0, so positions still line up with the source array.
std::vector<int32_t> ints(const bridge::Value& v) {
  std::vector<int32_t> out;
  if (auto* l = dynamic_cast<bridge::ListLike*>(v.object_or_null().get()))
    for (const bridge::Value& e : l->elements()) out.push_back(e.is_number() ? static_cast<int32_t>(e.as_integer()) : 0);
  return out;
}

const Declare<ColorStateList> kColorStateList("android.content.res.ColorStateList", [](auto& c) {
  c.constructor([](bridge::Java<"int[][]", bridge::Value> states, bridge::Java<"int[]", bridge::Value> colors) {
    auto* l = dynamic_cast<bridge::ListLike*>(states.value.object_or_null().get());
    // The check has to come before the loop below, which uses l. A null inner array is accepted
    // and becomes an empty set through ints().
    if (l == nullptr || colors.value.is_null()) bridge::throw_java("java.lang.NullPointerException", "states or colors is null");
    std::vector<std::vector<int32_t>> sets;
    for (const bridge::Value& e : l->elements()) sets.push_back(ints(e));
    return std::make_shared<ColorStateList>(std::move(sets), ints(colors.value));
  });
  c.static_method("valueOf", [](int32_t color) { return bridge::make<ColorStateList>(color); });
  c.method("getDefaultColor", &ColorStateList::default_color);
  c.method("isStateful", &ColorStateList::is_stateful);
  // A null state reads as an empty one, so just the sets without positive ids can match it;
  // otherwise the script gets its fallback back.
  c.method("getColorForState", [](ColorStateList& self, bridge::Java<"int[]", bridge::Value> state, int32_t fallback) {
    return self.color_for_state(ints(state.value), fallback);
  });
});

}  // namespace
}  // namespace korvane::platform
