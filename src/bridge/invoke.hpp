// Calling Java methods from C++ by name (platform code calling listeners and callbacks),
// with the overload chosen from the argument values. Classes as objects (java.lang.Class).
#pragma once

#include <string_view>

#include "bridge/class.hpp"

namespace korvane::bridge {

// How well v fits a parameter of type t: 0 is exact, larger is looser, -1 does not fit.
int value_cost(const Value& v, const TypeRef& t);

// The best overload of methods for args, or nullptr.
const Method* choose_overload(const std::vector<Method>& methods, const Args& args);

// Calls the method name of obj; throws java.lang.NoSuchMethodError when none fits.
Value call(const Ref& obj, std::string_view name, Args args);

// java.lang.Class: a class seen as an object.
class ClassObject : public Object {
 public:
  static constexpr const char* kJavaName = "java.lang.Class";
  explicit ClassObject(const Class* c) : class_(c) {}
  const Class* value() const { return class_; }
  std::string to_string() const override;
  bool equals(const Object& o) const override;

 private:
  const Class* class_;
};

// The one ClassObject of c.
std::shared_ptr<ClassObject> class_object(const Class* c);

}  // namespace korvane::bridge
