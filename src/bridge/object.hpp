// Object: the base of every Java object the bridge simulates. Objects are shared through
// Ref (std::shared_ptr); their Java class is set once, when the bridge constructs them.
// JavaException: a Java exception crossing C++ code; the Lua binding turns it into an error.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/value.hpp"

namespace korvane::bridge {

class Class;

class Object : public std::enable_shared_from_this<Object> {
 public:
  static constexpr const char* kJavaName = "java.lang.Object";

  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  const Class* java_class() const { return class_; }
  void set_java_class(const Class* c) { class_ = c; }

  // java.lang.Object's contract.
  virtual std::string to_string() const;
  virtual bool equals(const Object& other) const { return this == &other; }
  virtual int32_t hash_code() const;

  // Objects that implement interfaces dynamically (script listeners) answer calls here;
  // returns false when the object has no such method of its own.
  virtual bool dispatch(std::string_view method, std::vector<Value>& args, Value& result);

 private:
  const Class* class_ = nullptr;
};

class JavaException : public std::runtime_error {
 public:
  // class_name is the exception's Java class, e.g. "java.lang.IllegalArgumentException".
  JavaException(std::string class_name, const std::string& message);
  const std::string& class_name() const { return class_name_; }
  const std::string& message() const { return message_; }

 private:
  std::string class_name_;
  std::string message_;
};

[[noreturn]] void throw_java(const std::string& class_name, const std::string& message);

// Collections the bridge can turn into Lua tables (bridge.astable, iteration helpers).
class ListLike {
 public:
  virtual ~ListLike() = default;
  virtual std::vector<Value> elements() const = 0;
};

class MapLike {
 public:
  virtual ~MapLike() = default;
  virtual std::vector<std::pair<Value, Value>> entries() const = 0;
};

}  // namespace korvane::bridge
