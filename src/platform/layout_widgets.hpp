// The platform's layout containers: LinearLayout (orientation, gravity, weights),
// RelativeLayout (rules), FrameLayout and AbsoluteLayout (x, y), each with its nested
// LayoutParams class. Used on the UI thread; children are owned by the group.
#pragma once

#include <array>

#include "platform/view_group.hpp"

namespace korvane::platform {

// Adds a weight and a gravity to the margins. The Java field declarations point straight at these
// members, so scripts change them without passing through a setter.
class LinearParams : public MarginLayoutParams {
 public:
  static constexpr const char* kJavaName = "android.widget.LinearLayout$LayoutParams";
  LinearParams(int32_t w, int32_t h, float weight_ = 0) : MarginLayoutParams(w, h), weight(weight_) {}
  // Takes from p what MarginLayoutParams takes; weight stays 0 and gravity -1.
  explicit LinearParams(const LayoutParams& p) : MarginLayoutParams(p) {}
  float weight = 0;
  // -1 means not set, and describe leaves it out.
  int32_t gravity = -1;
  std::string describe() const override;
};

// Holds the settings scripts make through the Java setters; they are stored unchecked and can be
// read back through the getters.
class LinearLayout : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "android.widget.LinearLayout";
  using ViewGroup::ViewGroup;
  int32_t total_length = 0;  // of the last measure, padding included
  int32_t orientation = 0;
  int32_t gravity = 8388659;  // Gravity.START | Gravity.TOP
  // -1 until setWeightSum is called, which is also what getWeightSum returns until then.
  float weight_sum = -1;
  // Names the class that generate_layout_params creates; the two have to stay in step.
  const char* params_class() const override { return LinearParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;
};

// Keeps one int per verb: 0 for no rule, kTrue for a rule without a subject, otherwise the subject
// given to add_rule.
class RelativeParams : public MarginLayoutParams {
 public:
  static constexpr const char* kJavaName = "android.widget.RelativeLayout$LayoutParams";
  // Sizes rules_ and bounds the loops over the name tables in the .cpp file, so a new verb needs
  // an entry in both tables as well.
  static constexpr int kVerbCount = 22;
  // The value of Android's RelativeLayout.TRUE; it differs from 0, so such a rule is not taken for
  // an empty slot.
  static constexpr int32_t kTrue = -1;
  RelativeParams(int32_t w, int32_t h) : MarginLayoutParams(w, h) {}
  explicit RelativeParams(const LayoutParams& p) : MarginLayoutParams(p) {}
  // Throws IllegalArgumentException for a verb outside 0..21.
  void add_rule(int32_t verb, int32_t subject);
  // Goes through add_rule to get the same range check, so a bad verb throws here too.
  void remove_rule(int32_t verb) { add_rule(verb, 0); }
  // A reference to the live array, not a copy: later add_rule calls show through it.
  const std::array<int32_t, kVerbCount>& rules() const { return rules_; }
  bool align_with_parent = false;
  // Edges worked out by the layout pass, in the parent's coordinates (kUnset: not yet).
  static constexpr int32_t kUnset = INT32_MIN;
  // The marker is INT32_MIN because 0 and small negative numbers are possible edges.
  int32_t m_left = kUnset, m_top = kUnset, m_right = kUnset, m_bottom = kUnset;
  std::string describe() const override;

 private:
  // The braces zero the array, so new params start without rules.
  std::array<int32_t, kVerbCount> rules_{};
};

class RelativeLayout : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "android.widget.RelativeLayout";
  using ViewGroup::ViewGroup;
  // The same default as LinearLayout's: 0x800033, that is START (0x800003) with TOP (0x30).
  int32_t gravity = 8388659;
  const char* params_class() const override { return RelativeParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;
};

class FrameParams : public MarginLayoutParams {
 public:
  static constexpr const char* kJavaName = "android.widget.FrameLayout$LayoutParams";
  FrameParams(int32_t w, int32_t h) : MarginLayoutParams(w, h) {}
  explicit FrameParams(const LayoutParams& p) : MarginLayoutParams(p) {}
  // -1 means not set, as in LinearParams.
  int32_t gravity = -1;
  std::string describe() const override;
};

class FrameLayout : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "android.widget.FrameLayout";
  using ViewGroup::ViewGroup;
  const char* params_class() const override { return FrameParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;
};

// Positions a child by x and y alone, so it derives from LayoutParams and has no margins.
class AbsoluteParams : public LayoutParams {
 public:
  static constexpr const char* kJavaName = "android.widget.AbsoluteLayout$LayoutParams";
  AbsoluteParams(int32_t w, int32_t h, int32_t x_, int32_t y_) : LayoutParams(w, h), x(x_), y(y_) {}
  // Copies only the two dimensions; x and y stay 0.
  explicit AbsoluteParams(const LayoutParams& p) : LayoutParams(p.width, p.height) {}
  int32_t x = 0;
  int32_t y = 0;
  std::string describe() const override;
};

class AbsoluteLayout : public ViewGroup {
 public:
  static constexpr const char* kJavaName = "android.widget.AbsoluteLayout";
  using ViewGroup::ViewGroup;
  const char* params_class() const override { return AbsoluteParams::kJavaName; }
  Ref generate_layout_params(const LayoutParams& p) const override;

 protected:
  void on_measure(int32_t width_spec, int32_t height_spec) override;
  void on_layout(int32_t l, int32_t t, int32_t r, int32_t b) override;
};

}  // namespace korvane::platform
