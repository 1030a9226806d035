// Value: a Java value as the bridge passes it around: null, boolean, integral, floating,
// string (java.lang.String is kept as text) or an object reference. Copyable; a Value holding
// an object shares it. Not synchronised: share between threads only what is immutable.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace korvane::bridge {

class Object;
using Ref = std::shared_ptr<Object>;

class Value {
 public:
  enum class Kind { kNull, kBoolean, kInteger, kReal, kString, kObject };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int32_t i) : v_(static_cast<int64_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  Value(float f) : v_(static_cast<double>(f)) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(Ref r) {
    if (r) v_ = std::move(r);
  }
  template <typename T, typename = std::enable_if_t<std::is_base_of_v<Object, T>>>
  Value(std::shared_ptr<T> r) : Value(Ref(std::move(r))) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::kNull; }
  bool is_number() const { return kind() == Kind::kInteger || kind() == Kind::kReal; }

  bool as_bool() const { return std::get<bool>(v_); }
  int64_t as_integer() const {
    return kind() == Kind::kReal ? static_cast<int64_t>(std::get<double>(v_)) : std::get<int64_t>(v_);
  }
  double as_real() const {
    return kind() == Kind::kInteger ? static_cast<double>(std::get<int64_t>(v_)) : std::get<double>(v_);
  }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Ref& as_object() const { return std::get<Ref>(v_); }
  // The object, or null for any other kind.
  Ref object_or_null() const { return kind() == Kind::kObject ? std::get<Ref>(v_) : nullptr; }

  bool operator==(const Value& o) const { return v_ == o.v_; }

 private:
  std::variant<std::monostate, bool, int64_t, double, std::string, Ref> v_;
};

}  // namespace korvane::bridge
