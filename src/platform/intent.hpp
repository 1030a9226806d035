// android.content.Intent and what it carries: android.net.Uri, android.os.Bundle,
// android.content.ComponentName. Plain values as on Android: not synchronised, so an
// intent is built and read on one thread (the UI thread, as a rule).
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

using bridge::Ref;
using bridge::Value;

// A URI reference kept as its text, split as android.net.Uri splits a hierarchical one:
// [scheme ":"] ["//" authority] path ["?" query] ["#" fragment].
class Uri : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.net.Uri";
  explicit Uri(std::string text);
  const std::string& text() const { return text_; }
  std::string scheme() const;  // empty when relative
  // "tel:123", "mailto:a@b": a scheme and no '/' after it; such a URI has no authority,
  // path, query or fragment parts, only its scheme-specific part.
  bool opaque() const;
  std::string authority() const;  // empty when none
  std::string path() const;
  std::string query() const;
  std::string fragment() const;
  std::string to_string() const override { return text_; }
  bool equals(const bridge::Object& o) const override;
  int32_t hash_code() const override;

 private:
  struct Parts {
    size_t scheme_end = std::string::npos;  // index of ':'
    size_t auth_begin = std::string::npos, auth_end = std::string::npos;
    size_t path_begin = 0, path_end = 0;
    size_t query_begin = std::string::npos, fragment_begin = std::string::npos;
  };
  Parts split() const;
  std::string text_;
};

std::shared_ptr<Uri> make_uri(std::string text);

// String keys to values in insertion order.
class Bundle : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.os.Bundle";
  Value get(const std::string& key) const;
  bool contains(const std::string& key) const;
  void put(const std::string& key, Value v);
  void remove(const std::string& key);
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  const std::vector<std::pair<std::string, Value>>& entries() const { return entries_; }
  std::string to_string() const override;

 private:
  std::vector<std::pair<std::string, Value>> entries_;
};

class ComponentName : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.ComponentName";
  ComponentName(std::string package, std::string cls) : package_(std::move(package)), class_(std::move(cls)) {}
  const std::string& package_name() const { return package_; }
  const std::string& class_name() const { return class_; }
  std::string flatten() const { return package_ + "/" + class_; }
  std::string to_string() const override { return "ComponentInfo{" + flatten() + "}"; }
  bool equals(const bridge::Object& o) const override;

 private:
  std::string package_, class_;
};

class Intent : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.Intent";
  Intent() = default;
  explicit Intent(std::string action) : action_(std::move(action)) {}
  std::string to_string() const override;

  Value action_;       // text or null
  Value data_;         // Uri or null
  Value type_;         // text or null
  Value package_;      // text or null
  int32_t flags_ = 0;
  std::set<std::string> categories_;
  std::shared_ptr<ComponentName> component_;
  std::shared_ptr<Bundle> extras_;  // null until the first extra

  Bundle& extras();
};

// The intents the platform's own code builds (the package manager's launch intent ...).
std::shared_ptr<Intent> make_intent(const std::string& action);
// Intent.createChooser(target, title).
std::shared_ptr<Intent> create_chooser(const std::shared_ptr<Intent>& target, const Value& title);

}  // namespace korvane::platform
