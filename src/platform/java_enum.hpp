// Java enums of the platform (ImageView.ScaleType, TextUtils.TruncateAt ...): one EnumValue
// object per constant, made when its class is built and kept for the process's life.
// declare_enum gives a class its constants, values() and valueOf(). Immutable; shareable.
#pragma once

#include <string>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

class EnumValue : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.lang.Enum";
  EnumValue(std::string name, int32_t ordinal) : name_(std::move(name)), ordinal_(ordinal) {}
  const std::string& name() const { return name_; }
  int32_t ordinal() const { return ordinal_; }
  std::string to_string() const override { return name_; }

 private:
  std::string name_;
  int32_t ordinal_;
};

// Declares the constants names (in declaration order) on the class being built by b, with
// the static methods values() and valueOf(String).
void declare_enum(bridge::ClassBuilder& b, const std::vector<std::string>& names);

// The constant name of the enum class class_name (throws IllegalArgumentException if none).
bridge::Ref enum_constant(const char* class_name, const std::string& name);

}  // namespace korvane::platform
