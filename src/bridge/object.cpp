/*
 * Gives bridged objects their default text, hash and dispatch, and builds the exceptions that
 * carry a Java class name.
 */
#include "bridge/object.hpp"

#include <cstdio>
#include <functional>

#include "bridge/class.hpp"

namespace korvane::bridge {

std::string Object::to_string() const {
  char hex[24];
  std::snprintf(hex, sizeof hex, "@%x", static_cast<uint32_t>(hash_code()));
  return (class_ ? class_->name() : std::string("java.lang.Object")) + hex;
}

int32_t Object::hash_code() const {
  auto p = reinterpret_cast<uintptr_t>(this);
  // Drops the low four address bits and folds the high ones into the 32 kept.
  return static_cast<int32_t>((p >> 4) ^ (p >> 36));
}

bool Object::dispatch(std::string_view, std::vector<Value>&, Value&) { return false; }

// The base is initialised first, so class_name is still whole when the text is built.
JavaException::JavaException(std::string class_name, const std::string& message)
    : std::runtime_error(message.empty() ? class_name : class_name + ": " + message),
      class_name_(std::move(class_name)),
      message_(message) {}

void throw_java(const std::string& class_name, const std::string& message) {
  throw JavaException(class_name, message);
}

}  // namespace korvane::bridge
