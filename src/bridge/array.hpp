// JavaArray: a Java array (fixed length, 0-based) of one component class. Scripts index it
// from 0 and take its length with '#'. Not synchronised.
#pragma once

#include <vector>

#include "bridge/class.hpp"
#include "bridge/object.hpp"

namespace korvane::bridge {

class JavaArray : public Object, public ListLike {
 public:
  // array_class is an array class from ClassRegistry::array_of.
  JavaArray(const Class* array_class, std::vector<Value> items);

  const Class* component() const { return java_class()->component(); }
  int64_t length() const { return static_cast<int64_t>(items_.size()); }
  // Both throw java.lang.ArrayIndexOutOfBoundsException outside 0 .. length-1.
  const Value& get(int64_t index) const;
  void set(int64_t index, Value v);
  std::vector<Value> elements() const override { return items_; }
  const std::vector<Value>& items() const { return items_; }

  std::string to_string() const override;

 private:
  void check_index(int64_t index) const;
  std::vector<Value> items_;
};

// An Object[] holding values (for argument lists handed to the runtime).
std::shared_ptr<JavaArray> make_object_array(std::vector<Value> items);

// An array of the platform class component ("java.lang.String", "int", ...).
std::shared_ptr<JavaArray> make_array(std::string_view component, std::vector<Value> items);

}  // namespace korvane::bridge
