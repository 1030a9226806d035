// A listener the platform itself implements (a dialog's own button handler, say): an object
// of a listener interface whose every call runs one C++ function with the call's arguments.
// Used on the UI thread.
#pragma once

#include <functional>
#include <string>

#include "bridge/declare.hpp"

namespace korvane::platform {

class NativeListener : public bridge::Object {
 public:
  using Fn = std::function<bridge::Value(bridge::Args& args)>;
  explicit NativeListener(Fn fn) : fn_(std::move(fn)) {}
  bool dispatch(std::string_view method, bridge::Args& args, bridge::Value& result) override {
    if (method == "toString" || method == "hashCode" || method == "equals") return false;
    result = fn_(args);
    return true;
  }

 private:
  Fn fn_;
};

// A listener of the interface named iface that runs fn.
inline bridge::Ref native_listener(const char* iface, NativeListener::Fn fn) {
  auto l = std::make_shared<NativeListener>(std::move(fn));
  l->set_java_class(&bridge::ClassRegistry::get(iface));
  return l;
}

}  // namespace korvane::platform
