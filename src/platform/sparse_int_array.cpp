// android.util.SparseIntArray: int keys to int values, kept in ascending key order (theme
// overlays by id, for one). Used by one thread at a time, as on Android.
#include <algorithm>
#include <string>
#include <vector>

#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

// Holds its pairs in one sorted vector with no key twice. Lookups are binary searches, while
// inserts and removals shift the entries behind them, so positions change with each.
class SparseIntArray : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.util.SparseIntArray";
  // find gives the first entry whose key is not below k, which is either k itself or the place
  // where k keeps the order. With keys 3 and 9, putting 7 inserts at position 1.
  void put(int32_t k, int32_t v) {
    auto it = find(k);
    if (it != entries_.end() && it->first == k) it->second = v;
    else entries_.insert(it, {k, v});
  }
  int32_t get(int32_t k, int32_t fallback) const {
    auto it = find(k);
    return it != entries_.end() && it->first == k ? it->second : fallback;
  }
  void remove(int32_t k) {
    auto it = find(k);
    if (it != entries_.end() && it->first == k) entries_.erase(it);
  }
  int32_t index_of_key(int32_t k) const {
    auto it = find(k);
    return it != entries_.end() && it->first == k ? static_cast<int32_t>(it - entries_.begin()) : -1;
  }
  int32_t size() const { return static_cast<int32_t>(entries_.size()); }
  // The reference points into the vector, so it must not be kept across a put or a removal.
  const std::pair<int32_t, int32_t>& at(int32_t i) const {
    if (i < 0 || i >= size())
      bridge::throw_java("java.lang.ArrayIndexOutOfBoundsException",
                         "index=" + std::to_string(i) + " length=" + std::to_string(size()));
    return entries_[static_cast<size_t>(i)];
  }
  void remove_at(int32_t i) {
    // Called for its range check alone: erasing at a position outside the vector would be
    // undefined.
    at(i);
    entries_.erase(entries_.begin() + i);
  }
  void clear() { entries_.clear(); }
  std::string to_string() const override {
    if (entries_.empty()) return "{}";
    std::string s = "{";
    for (size_t i = 0; i < entries_.size(); ++i)
      s += (i ? ", " : "") + std::to_string(entries_[i].first) + "=" + std::to_string(entries_[i].second);
    return s + "}";
  }

 private:
  using Entries = std::vector<std::pair<int32_t, int32_t>>;
  // The result may be end() or a larger key, so callers test both before using the entry.
  Entries::const_iterator find(int32_t k) const {
    return std::lower_bound(entries_.begin(), entries_.end(), k, [](const auto& e, int32_t key) { return e.first < key; });
  }
  Entries::iterator find(int32_t k) {
    return std::lower_bound(entries_.begin(), entries_.end(), k, [](const auto& e, int32_t key) { return e.first < key; });
  }
  Entries entries_;
};

const bridge::Declare<SparseIntArray> kSparseIntArray("android.util.SparseIntArray", [](auto& c) {
  c.template constructor<>();
  // The capacity is accepted and ignored; the vector grows as needed.
  c.constructor([](int32_t) { return std::make_shared<SparseIntArray>(); });
  c.method("put", &SparseIntArray::put);
  // Sharing put keeps the order even when the appended key is not the largest.
  c.method("append", &SparseIntArray::put);
  // A missing key reads as 0, the same as a stored 0; the two-argument get tells them apart
  // through its fallback.
  c.method("get", [](SparseIntArray& self, int32_t k) { return self.get(k, 0); });
  c.method("get", &SparseIntArray::get);
  c.method("delete", &SparseIntArray::remove);
  c.method("removeAt", &SparseIntArray::remove_at);
  c.method("indexOfKey", &SparseIntArray::index_of_key);
  c.method("size", &SparseIntArray::size);
  c.method("keyAt", [](SparseIntArray& self, int32_t i) { return self.at(i).first; });
  c.method("valueAt", [](SparseIntArray& self, int32_t i) { return self.at(i).second; });
  c.method("clear", &SparseIntArray::clear);
});

}  // namespace
}  // namespace korvane::platform
