// android.graphics.Typeface: a family name and a style. The default typefaces of each style
// are single objects made once (defaultFromStyle gives them). Immutable; shareable.
#pragma once

#include <string>

#include "bridge/declare.hpp"

namespace korvane::platform {

class Typeface : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.graphics.Typeface";
  static constexpr int32_t kNormal = 0, kBold = 1, kItalic = 2, kBoldItalic = 3;
  Typeface(std::string family, int32_t style) : family_(std::move(family)), style_(style) {}
  const std::string& family() const { return family_; }
  int32_t style() const { return style_; }
  std::string to_string() const override;

  // The default family's typeface of style (0..3; others give the normal one).
  static std::shared_ptr<Typeface> default_from_style(int32_t style);

 private:
  std::string family_;
  int32_t style_;
};

}  // namespace korvane::platform
