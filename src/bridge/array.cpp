/*
 * Holds a Java array as a vector of values plus its array class, and gives it Java's index errors
 * and text form. get and set both pass through check_index before they touch the vector. The two
 * factories look up the array class from the component and move the items in.
 */
#include "bridge/array.hpp"

namespace korvane::bridge {

JavaArray::JavaArray(const Class* array_class, std::vector<Value> items) : items_(std::move(items)) {
  set_java_class(array_class);
}

void JavaArray::check_index(int64_t index) const {
  // Tested while still signed, so -1 is caught before the cast to size_t could turn it into a huge
  // index.
  if (index < 0 || index >= length())
    throw_java("java.lang.ArrayIndexOutOfBoundsException",
               "length=" + std::to_string(length()) + "; index=" + std::to_string(index));
}

const Value& JavaArray::get(int64_t index) const {
  check_index(index);
  return items_[static_cast<size_t>(index)];
}

void JavaArray::set(int64_t index, Value v) {
  check_index(index);
  items_[static_cast<size_t>(index)] = std::move(v);
}

std::string JavaArray::to_string() const {
  // Java's form: "[" + element type code + "@" + hash, e.g. "[Ljava.lang.String;@1b2c3d".
  const Class* c = component();
  std::string code;
  if (c->is_primitive()) {
    static const char* const kCodes[][2] = {{"boolean", "Z"}, {"byte", "B"}, {"char", "C"},
                                            {"short", "S"},   {"int", "I"},  {"long", "J"},
                                            {"float", "F"},   {"double", "D"}};
    for (const auto& kc : kCodes)
      if (c->name() == kc[0]) code = kc[1];
  } else {
    code = "L" + c->name() + ";";
  }
  char hex[16];
  // Unsigned, so a hash of -1 prints as "@ffffffff"; with the terminator that is 10 characters at
  // most.
  std::snprintf(hex, sizeof hex, "@%x", static_cast<uint32_t>(hash_code()));
  return "[" + code + hex;
}

std::shared_ptr<JavaArray> make_object_array(std::vector<Value> items) {
  // Looked up once and kept, as the component is fixed here.
  static const Class* cls = ClassRegistry::array_of(&ClassRegistry::get("java.lang.Object"));
  return std::make_shared<JavaArray>(cls, std::move(items));
}

std::shared_ptr<JavaArray> make_array(std::string_view component, std::vector<Value> items) {
  const Class* cls = ClassRegistry::array_of(&ClassRegistry::get(component));
  return std::make_shared<JavaArray>(cls, std::move(items));
}

}  // namespace korvane::bridge
