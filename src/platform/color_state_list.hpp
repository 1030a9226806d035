// android.content.res.ColorStateList: colours by view state (sets of state attribute ids),
// the first matching set wins, an empty set matches every state. Immutable; shared freely.
#pragma once

#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

class ColorStateList : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.res.ColorStateList";
  ColorStateList(std::vector<std::vector<int32_t>> states, std::vector<int32_t> colors);
  explicit ColorStateList(int32_t color) : ColorStateList({{}}, {color}) {}
  int32_t default_color() const { return default_color_; }
  bool is_stateful() const;
  int32_t color_for_state(const std::vector<int32_t>& state, int32_t fallback) const;
  std::string to_string() const override;

 private:
  std::vector<std::vector<int32_t>> states_;
  std::vector<int32_t> colors_;
  int32_t default_color_;
};

}  // namespace korvane::platform
