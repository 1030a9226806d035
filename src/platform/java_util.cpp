/*
 * Keeps lists and maps in plain vectors, a map as key and value pairs, and finds things by
 * scanning with java_equals, so a lookup costs time in proportion to the size and needs no hash
 * codes. The list and map operations here hold the object's recursive mutex while they touch its
 * vector. Iterators, enumerations, keySet and values work on copies taken under that lock, so
 * later changes to the collection do not disturb them. The declarations at the end bind the
 * methods to their Java names, with Vector reusing ArrayList's.
 */
#include "platform/java_util.hpp"

#include "bridge/array.hpp"

namespace korvane::platform {

bool java_equals(const Value& a, const Value& b) {
  // Identity is tested first, which settles the same object without calling its equals.
  if (a.kind() == Value::Kind::kObject && b.kind() == Value::Kind::kObject)
    return a.as_object() == b.as_object() || a.as_object()->equals(*b.as_object());
  // Numbers compare by value whatever their kind, so an entry put under the integer 1 is found
  // again with 1.0.
  if (a.is_number() && b.is_number()) return a.as_real() == b.as_real();
  return a == b;
}

// Throws unless 0 <= index < limit. Callers hold the lock already, and size() takes it again to
// build the message, which is one reason the mutex must be recursive.
void ArrayList::check(int32_t index, int32_t limit) const {
  if (index < 0 || index >= limit)
    bridge::throw_java("java.lang.IndexOutOfBoundsException",
                       "Index: " + std::to_string(index) + ", Size: " + std::to_string(size()));
}

void ArrayList::insert(int32_t index, Value v) {
  Lock lock(mu_);
  // One past the end is allowed and appends: in a list of three, index 3 passes and 4 throws.
  check(index, size() + 1);
  items_.insert(items_.begin() + index, std::move(v));
}

Value ArrayList::get(int32_t index) const {
  Lock lock(mu_);
  check(index, size());
  return items_[static_cast<size_t>(index)];
}

Value ArrayList::set(int32_t index, Value v) {
  Lock lock(mu_);
  check(index, size());
  Value old = std::move(items_[static_cast<size_t>(index)]);
  items_[static_cast<size_t>(index)] = std::move(v);
  return old;
}

Value ArrayList::remove_at(int32_t index) {
  Lock lock(mu_);
  check(index, size());
  // The value is moved out first, since erase shifts the later elements down over its slot.
  Value old = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  return old;
}

int32_t ArrayList::index_of(const Value& v) const {
  Lock lock(mu_);
  // Returns the first match. An object's equals may run while the lock is held; the recursive
  // mutex lets it read this same list on this thread.
  for (size_t i = 0; i < items_.size(); ++i)
    if (java_equals(items_[i], v)) return static_cast<int32_t>(i);
  return -1;
}

std::string ArrayList::to_string() const {
  Lock lock(mu_);
  std::string out = "[";
  for (size_t i = 0; i < items_.size(); ++i) {
    if (i) out += ", ";
    // Null is written as a word before any conversion to a string is tried, so a list of a and
    // null prints as [a, null].
    out += items_[i].is_null() ? "null" : bridge::Conv<std::string>::from(items_[i]);
  }
  return out + "]";
}

// Replacing a value keeps the entry's first key object and its position, so the iteration order
// does not change. The old value is returned, or null for a new key.
Value HashMap::put(Value k, Value v) {
  Lock lock(mu_);
  for (auto& [key, val] : entries_)
    if (java_equals(key, k)) {
      Value old = std::move(val);
      val = std::move(v);
      return old;
    }
  entries_.emplace_back(std::move(k), std::move(v));
  return Value();
}

// Null means either a missing key or a key mapped to null; contains_key tells them apart.
Value HashMap::get(const Value& k) const {
  Lock lock(mu_);
  for (const auto& [key, val] : entries_)
    if (java_equals(key, k)) return val;
  return Value();
}

Value HashMap::remove(const Value& k) {
  Lock lock(mu_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it)
    if (java_equals(it->first, k)) {
      Value old = std::move(it->second);
      entries_.erase(it);
      return old;
    }
  return Value();
}

bool HashMap::contains_key(const Value& k) const {
  Lock lock(mu_);
  for (const auto& [key, val] : entries_)
    if (java_equals(key, k)) return true;
  return false;
}

Value ListIterator::next() {
  // The index operator below does no bounds check, so this test is what stops a read past the
  // snapshot.
  if (!has_next()) bridge::throw_java("java.util.NoSuchElementException", "");
  return items_[next_++];
}

Value ElementEnumeration::next_element() {
  if (!has_more()) bridge::throw_java("java.util.NoSuchElementException", "");
  return items_[next_++];
}

namespace {

using bridge::Declare;

std::shared_ptr<ArrayList> list_of(std::vector<Value> items) {
  return bridge::make<ArrayList>(std::move(items));
}

const Declare<> kIterable("java.lang.Iterable", [](auto& c) {
  c.interface_class();
  c.add_abstract("iterator", {}, "java.util.Iterator");
});
const Declare<> kCollection("java.util.Collection", [](auto& c) {
  c.interface_class().implements("java.lang.Iterable");
});
const Declare<> kList("java.util.List", [](auto& c) { c.interface_class().implements("java.util.Collection"); });
const Declare<> kMap("java.util.Map", [](auto& c) { c.interface_class(); });
const Declare<> kIterator("java.util.Iterator", [](auto& c) {
  c.interface_class();
  c.add_abstract("hasNext", {}, "boolean");
  c.add_abstract("next", {}, "java.lang.Object");
});
const Declare<> kEnumeration("java.util.Enumeration", [](auto& c) {
  c.interface_class();
  c.add_abstract("hasMoreElements", {}, "boolean");
  c.add_abstract("nextElement", {}, "java.lang.Object");
});

const Declare<ListIterator> kListIterator("java.util.ArrayList$Itr", [](auto& c) {
  c.implements("java.util.Iterator");
  c.method("hasNext", &ListIterator::has_next);
  c.method("next", &ListIterator::next);
});

const Declare<ElementEnumeration> kElementEnumeration("java.util.Collections$Enumeration", [](auto& c) {
  c.implements("java.util.Enumeration");
  c.method("hasMoreElements", &ElementEnumeration::has_more);
  c.method("nextElement", &ElementEnumeration::next_element);
});


const Declare<ArrayList> kArrayList("java.util.ArrayList", [](auto& c) {
  c.implements("java.util.List");
  c.template constructor<>();
  // The argument is Java's initial capacity, which changes nothing a script can see, so it is
  // ignored.
  c.constructor([](int32_t) { return bridge::make<ArrayList>(); });
  c.method("add", &ArrayList::add);
  c.method("add", &ArrayList::insert);
  c.method("get", &ArrayList::get);
  c.method("set", &ArrayList::set);
  c.method("remove", &ArrayList::remove_at);
  // Shares its name with the removal by index above, as in Java: that one returns the removed
  // value, this one whether an equal element was found. Only the first match goes.
  c.method("remove", [](ArrayList& self, Value v) {
    int32_t i = self.index_of(v);
    if (i < 0) return false;
    self.remove_at(i);
    return true;
  });
  c.method("size", &ArrayList::size);
  c.method("isEmpty", [](ArrayList& self) { return self.size() == 0; });
  c.method("contains", [](ArrayList& self, Value v) { return self.index_of(v) >= 0; });
  c.method("indexOf", &ArrayList::index_of);
  c.method("clear", &ArrayList::clear);
  c.method("iterator", [](ArrayList& self) { return bridge::make<ListIterator>(self.elements()); });
  c.method("toArray", [](ArrayList& self) { return bridge::make_object_array(self.elements()); });
});

const Declare<Vector> kVector("java.util.Vector", [](auto& c) {
  c.implements("java.util.List");
  c.template constructor<>();
  c.method("add", &ArrayList::add);
  c.method("addElement", [](Vector& self, Value v) { self.add(std::move(v)); });
  c.method("get", &ArrayList::get);
  c.method("elementAt", &ArrayList::get);
  c.method("size", &ArrayList::size);
  // Scripts get an Enumeration from elements(), while the C++ method of that name returns the
  // vector copy it runs over.
  c.method("elements", [](Vector& self) { return bridge::make<ElementEnumeration>(self.elements()); });
  c.method("iterator", [](Vector& self) { return bridge::make<ListIterator>(self.elements()); });
});

const Declare<HashMap> kHashMap("java.util.HashMap", [](auto& c) {
  c.implements("java.util.Map");
  c.template constructor<>();
  c.method("put", &HashMap::put);
  c.method("get", &HashMap::get);
  c.method("remove", &HashMap::remove);
  c.method("containsKey", &HashMap::contains_key);
  c.method("size", &HashMap::size);
  c.method("isEmpty", [](HashMap& self) { return self.size() == 0; });
  c.method("clear", &HashMap::clear);
  c.method("keySet", [](HashMap& self) {
    std::vector<Value> keys;
    // put keeps the keys distinct under java_equals, so this list needs no search for duplicates.
    for (auto& [k, v] : self.entries()) keys.push_back(k);
    return list_of(std::move(keys));
  });
  c.method("values", [](HashMap& self) {
    std::vector<Value> values;
    for (auto& [k, v] : self.entries()) values.push_back(v);
    return list_of(std::move(values));
  });
});

const Declare<> kCollections("java.util.Collections", [](auto& c) {
  c.static_method("enumeration", [](Ref coll) {
    // The cast gives null both for a null argument and for an object that is no list, such as a
    // HashMap, so one test refuses both.
    auto* list = dynamic_cast<bridge::ListLike*>(coll.get());
    if (!list) bridge::throw_java("java.lang.IllegalArgumentException", "not a collection");
    return bridge::make<ElementEnumeration>(list->elements());
  });
});

}  // namespace
}  // namespace korvane::platform
