// The app's storage: its data folder (shared preferences, the host's shared-data store, the
// files and cache folders) and the external storage root, all real folders of this machine.
// android.content.SharedPreferences and its Editor, android.os.Environment. Preferences and
// the shared-data store are one object per name for the whole process and may be used from
// any thread (each guards its entries with a mutex); what they hold outlives the run in the
// data folder.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "bridge/declare.hpp"
#include "platform/java_io_file.hpp"
#include "platform/java_util.hpp"

namespace korvane::platform {

// One typed preference value, as Android keeps it.
struct PrefValue {
  enum class Type { kString, kInt, kLong, kFloat, kBoolean };
  Type type = Type::kString;
  bridge::Value value;  // text, integer, real or boolean
};

class SharedPreferences : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.SharedPreferencesImpl";
  // The preferences stored in file (read now when it exists).
  explicit SharedPreferences(std::string file);
  std::map<std::string, PrefValue> snapshot() const;
  bool contains(const std::string& key) const;
  // The value under key, or nullopt. Throws ClassCastException for a value of another type.
  std::optional<PrefValue> get(const std::string& key, PrefValue::Type wanted) const;
  // Applies an editor's changes (clear first, then puts and removes) and writes the file.
  // False when the file could not be written (the entries are changed all the same).
  bool apply(bool clear, const std::map<std::string, std::optional<PrefValue>>& changes);

 private:
  bool write_locked() const;
  std::string file_;
  mutable std::mutex mu_;
  std::map<std::string, PrefValue> entries_;
};

class SharedPreferencesEditor : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.SharedPreferencesImpl$EditorImpl";
  explicit SharedPreferencesEditor(std::shared_ptr<SharedPreferences> prefs) : prefs_(std::move(prefs)) {}
  void put(const std::string& key, PrefValue v);
  void remove(const std::string& key) { changes_[key] = std::nullopt; }
  void clear() { clear_ = true; }
  bool commit();

 private:
  std::shared_ptr<SharedPreferences> prefs_;
  std::map<std::string, std::optional<PrefValue>> changes_;
  bool clear_ = false;
};

// The preferences of that name (one object per name for the process).
std::shared_ptr<SharedPreferences> shared_preferences(const std::string& name);

// The host context's shared-data store: plain values (text, number, boolean) by key, kept in
// the data folder. A null value removes the key.
bridge::Value shared_data(const std::string& key);
void set_shared_data(const std::string& key, const bridge::Value& v);

// Folders of the app, made when asked for (as Android does): files, cache, app_<name>,
// the external files folder (type empty: its root).
std::string data_dir();
std::string external_root();
std::string app_folder(const std::string& sub);
std::string external_files_dir(const std::string& type);
std::string external_cache_dir();

// Writes bytes to path through a temporary file and a rename, making the parent folders.
bool write_file_atomically(const std::string& path, const std::string& bytes);

}  // namespace korvane::platform
