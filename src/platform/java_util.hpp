// java.util collections the platform passes around: ArrayList, Vector, HashMap, their
// iterators and an Enumeration. Not synchronised, like their Java counterparts.
#pragma once

#include <mutex>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {

using bridge::Ref;
using bridge::Value;

class ArrayList : public bridge::Object, public bridge::ListLike {
 public:
  static constexpr const char* kJavaName = "java.util.ArrayList";
  ArrayList() = default;
  explicit ArrayList(std::vector<Value> items) : items_(std::move(items)) {}

  bool add(Value v) {
    Lock lock(mu_);
    items_.push_back(std::move(v));
    return true;
  }
  void insert(int32_t index, Value v);
  Value get(int32_t index) const;
  Value set(int32_t index, Value v);
  Value remove_at(int32_t index);
  int32_t size() const {
    Lock lock(mu_);
    return static_cast<int32_t>(items_.size());
  }
  int32_t index_of(const Value& v) const;
  void clear() {
    Lock lock(mu_);
    items_.clear();
  }

  std::vector<Value> elements() const override {
    Lock lock(mu_);
    return items_;
  }
  // The elements themselves, for platform code on the UI thread.
  std::vector<Value>& items() { return items_; }
  std::string to_string() const override;

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;
  void check(int32_t index, int32_t limit) const;
  // Scripts of several threads may share a list: a race gives Java's outcomes, never a torn
  // vector.
  mutable std::recursive_mutex mu_;
  std::vector<Value> items_;
};

// java.util.Vector: the synchronised list of old APIs; elements() gives an Enumeration.
class Vector : public ArrayList {
 public:
  static constexpr const char* kJavaName = "java.util.Vector";
};

class HashMap : public bridge::Object, public bridge::MapLike {
 public:
  static constexpr const char* kJavaName = "java.util.HashMap";

  Value put(Value k, Value v);
  Value get(const Value& k) const;
  Value remove(const Value& k);
  bool contains_key(const Value& k) const;
  int32_t size() const {
    Lock lock(mu_);
    return static_cast<int32_t>(entries_.size());
  }
  void clear() {
    Lock lock(mu_);
    entries_.clear();
  }

  // Insertion order (a simplification of Java's hash order that keeps tests repeatable).
  std::vector<std::pair<Value, Value>> entries() const override {
    Lock lock(mu_);
    return entries_;
  }

 private:
  using Lock = std::lock_guard<std::recursive_mutex>;
  mutable std::recursive_mutex mu_;  // shared between threads as a list is
  std::vector<std::pair<Value, Value>> entries_;
};

// java.util.Iterator over a snapshot of a collection's elements.
class ListIterator : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.util.ArrayList$Itr";
  explicit ListIterator(std::vector<Value> items) : items_(std::move(items)) {}
  bool has_next() const { return next_ < items_.size(); }
  Value next();

 private:
  std::vector<Value> items_;
  size_t next_ = 0;
};

// java.util.Enumeration over a snapshot (what Vector.elements and Collections.enumeration give).
class ElementEnumeration : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "java.util.Collections$Enumeration";
  explicit ElementEnumeration(std::vector<Value> items) : items_(std::move(items)) {}
  bool has_more() const { return next_ < items_.size(); }
  Value next_element();

 private:
  std::vector<Value> items_;
  size_t next_ = 0;
};

// Java's equals for values held in collections.
bool java_equals(const Value& a, const Value& b);

}  // namespace korvane::platform
