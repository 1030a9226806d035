// Stored files, both JSON objects written whole on each change:
//
//   shared_prefs/<name>.json := { key: {"type": ptype, "value": v}, ... }
//     ptype := "string" | "int" | "long" | "float" | "boolean"
//   shared_data.json         := { key: {"type": dtype, "value": v}, ... }
//     dtype := "string" | "integer" | "real" | "boolean"
//
// A file that cannot be read or parsed counts as empty and is replaced on the next write.
// Texts are stored as UTF-8; bytes that are no UTF-8 become U+FFFD, as they would in the
// Java string a device makes of them.
#include "platform/storage.hpp"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/device.hpp"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;
using bridge::Value;
using json = nlohmann::json;
using Type = PrefValue::Type;

struct TypeName {
  Type type;
  const char* file_name;  // in the stored file
  const char* java_name;  // in ClassCastException messages
};

// Joins the three names of each type. The second column is part of the stored format:
// pref_from_json drops entries whose type it does not find here, so renaming one loses the values
// already saved under it.
constexpr TypeName kTypes[] = {
    {Type::kString, "string", "java.lang.String"}, {Type::kInt, "int", "java.lang.Integer"},
    {Type::kLong, "long", "java.lang.Long"},       {Type::kFloat, "float", "java.lang.Float"},
    {Type::kBoolean, "boolean", "java.lang.Boolean"},
};

const TypeName& type_name(Type t) {
  for (const TypeName& n : kTypes)
    if (n.type == t) return n;
  return kTypes[0];
}

std::optional<json> read_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // With exceptions turned off, a syntax error gives a discarded value instead of a throw. The
  // object check beside it matters because the loaders read entries by key.
  json j = json::parse(in, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

// Takes an entry when its value fits its declared type. A "float" may be written as 3, since any
// number will do, but a "long" written as 5.0 is refused because it is not an integer.
std::optional<PrefValue> pref_from_json(const json& e) {
  if (!e.is_object() || !e.contains("type") || !e.contains("value")) return std::nullopt;
  const json& v = e["value"];
  for (const TypeName& n : kTypes) {
    if (e["type"] != n.file_name) continue;
    switch (n.type) {
      case Type::kString:
        if (v.is_string()) return PrefValue{n.type, Value(v.get<std::string>())};
        // Leaves the switch, not the loop; no later row has the same name, so a mismatched value
        // ends at the nullopt below.
        break;
      case Type::kInt:
      case Type::kLong:
        if (v.is_number_integer()) return PrefValue{n.type, Value(v.get<int64_t>())};
        break;
      case Type::kFloat:
        if (v.is_number()) return PrefValue{n.type, Value(v.get<double>())};
        break;
      case Type::kBoolean:
        if (v.is_boolean()) return PrefValue{n.type, Value(v.get<bool>())};
        break;
    }
  }
  return std::nullopt;
}

// Int and long preferences both come out as JSON integers, which is why the type is stored beside
// the value.
json value_json(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::kString: return v.as_string();
    case Value::Kind::kInteger: return v.as_integer();
    case Value::Kind::kReal: return v.as_real();
    case Value::Kind::kBoolean: return v.as_bool();
    default: return nullptr;
  }
}

// For a package a.b started in /work this gives /work/.korvane/a.b.
std::string default_data_dir() {
  std::error_code ec;
  return (fs::current_path(ec) / ".korvane" / device().package_name).string();
}

}  // namespace

// Writes the bytes to a temporary file beside the target and then renames it over the target, so a
// reader finds either the old content or the new, not half of one. Missing parent folders are made
// first.
bool write_file_atomically(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  fs::path p(path);
  fs::create_directories(p.parent_path(), ec);
  // Staying in the target's folder keeps the rename within one file system; the process id keeps
  // two processes from writing to the same temporary file.
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail to reach the file only here, so the stream is tested after the
    // flush. The enclosing block closes it before the rename.
    out.flush();
    if (!out) {
      fs::remove(tmp, ec);
      return false;
    }
  }
  fs::rename(tmp, p, ec);
  if (ec) fs::remove(tmp, ec);
  return !ec;
}

// Worked out anew on each call: a folder set on the device wins over the default below the working
// directory.
std::string data_dir() { return device().data_dir.empty() ? default_data_dir() : device().data_dir; }

// Errors in making the folder are ignored and the path is returned regardless, so a caller learns
// of trouble when it uses the folder.
std::string app_folder(const std::string& sub) {
  fs::path p = fs::path(data_dir()) / sub;
  std::error_code ec;
  fs::create_directories(p, ec);
  return p.string();
}

std::string external_root() {
  if (!device().external_dir.empty()) return device().external_dir;
  std::error_code ec;
  return fs::current_path(ec).string();
}

std::string external_files_dir(const std::string& type) {
  fs::path p = fs::path(external_root()) / "Android" / "data" / device().package_name / "files";
  // "Music" gives .../files/Music. An empty type is skipped because joining an empty part would
  // leave a trailing separator.
  if (!type.empty()) p /= type;
  std::error_code ec;
  fs::create_directories(p, ec);
  return p.string();
}

std::string external_cache_dir() {
  fs::path p = fs::path(external_root()) / "Android" / "data" / device().package_name / "cache";
  std::error_code ec;
  fs::create_directories(p, ec);
  return p.string();
}

// ---------------------------------------------------------------- shared preferences

SharedPreferences::SharedPreferences(std::string file) : file_(std::move(file)) {
  auto j = read_json(file_);
  if (!j) return;
  // Entries are judged one by one, so a malformed one is left out while its neighbours load.
  for (auto it = j->begin(); it != j->end(); ++it)
    if (auto v = pref_from_json(it.value())) entries_[it.key()] = *v;
}

// Returns a copy, so the caller can walk the entries without holding the lock.
std::map<std::string, PrefValue> SharedPreferences::snapshot() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

bool SharedPreferences::contains(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_.count(key) != 0;
}

// Gives nullopt for a missing key, but a key stored under another type throws. An int read as a
// string reports "java.lang.Integer cannot be cast to java.lang.String".
std::optional<PrefValue> SharedPreferences::get(const std::string& key, Type wanted) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  if (it->second.type != wanted)
    bridge::throw_java("java.lang.ClassCastException", std::string(type_name(it->second.type).java_name) +
                                                           " cannot be cast to " + type_name(wanted).java_name);
  return it->second;
}

// Applies one edit under one lock, so other threads see none or all of it. An empty optional
// stands for a removal. The entries in memory keep the changes whatever the write reports.
bool SharedPreferences::apply(bool clear, const std::map<std::string, std::optional<PrefValue>>& changes) {
  std::lock_guard<std::mutex> lock(mu_);
  // Clearing comes before the changes, so an edit that both clears and puts a key ends with that
  // key present.
  if (clear) entries_.clear();
  for (const auto& [key, v] : changes) {
    if (v) entries_[key] = *v;
    else entries_.erase(key);
  }
  return write_locked();
}

// The caller must hold mu_, as the entries are read here without locking.
bool SharedPreferences::write_locked() const {
  json j = json::object();
  for (const auto& [key, v] : entries_)
    j[key] = {{"type", type_name(v.type).file_name}, {"value", value_json(v.value)}};
  // Indents by one space and leaves non-ASCII text as it is. The replace handler keeps a badly
  // encoded string from throwing in the middle of a save.
  return write_file_atomically(file_, j.dump(1, ' ', false, json::error_handler_t::replace) + "\n");
}

// Only records the change; a second put of the same key replaces the first, and the preferences
// see nothing until commit.
void SharedPreferencesEditor::put(const std::string& key, PrefValue v) { changes_[key] = std::move(v); }

bool SharedPreferencesEditor::commit() {
  bool ok = prefs_->apply(clear_, changes_);
  // The editor starts afresh after a commit, so using it again does not replay the earlier edit.
  changes_.clear();
  clear_ = false;
  return ok;
}

// Hands out one shared object per name. Two objects for the same file would each hold their own
// entries, and each whole-file write would undo the other's changes.
std::shared_ptr<SharedPreferences> shared_preferences(const std::string& name) {
  static std::mutex mu;
  static std::map<std::string, std::shared_ptr<SharedPreferences>> all;
  // The name becomes a file name, so a slash would lead into another folder.
  if (name.find('/') != std::string::npos)
    bridge::throw_java("java.lang.IllegalArgumentException",
                       "File " + name + ".xml contains a path separator");
  std::lock_guard<std::mutex> lock(mu);
  auto& p = all[name];
  // Made while mu is held, so two threads asking for a new name cannot both build it. The path is
  // fixed at this moment, even if data_dir() later changes.
  if (!p) p = bridge::make<SharedPreferences>((fs::path(data_dir()) / "shared_prefs" / (name + ".json")).string());
  return p;
}

// ---------------------------------------------------------------- shared-data store

namespace {

// The store behind shared_data and set_shared_data. The methods ending in _locked expect the
// caller to hold mu, which is not recursive.
struct SharedData {
  std::mutex mu;
  bool loaded = false;
  std::map<std::string, Value> values;

  std::string file() const { return (fs::path(data_dir()) / "shared_data.json").string(); }

  void load_locked() {
    if (loaded) return;
    // Set before reading, so a missing or unreadable file counts as an empty store and is not
    // tried again on every call.
    loaded = true;
    auto j = read_json(file());
    if (!j) return;
    for (auto it = j->begin(); it != j->end(); ++it) {
      const json& e = it.value();
      if (!e.is_object() || !e.contains("type") || !e.contains("value")) continue;
      const json& v = e["value"];
      if (e["type"] == "string" && v.is_string()) values[it.key()] = Value(v.get<std::string>());
      else if (e["type"] == "integer" && v.is_number_integer()) values[it.key()] = Value(v.get<int64_t>());
      else if (e["type"] == "real" && v.is_number()) values[it.key()] = Value(v.get<double>());
      else if (e["type"] == "boolean" && v.is_boolean()) values[it.key()] = Value(v.get<bool>());
    }
  }

  void write_locked() const {
    json j = json::object();
    for (const auto& [key, v] : values) {
      // The last case can name booleans because set_shared_data refuses objects and turns nulls
      // into removals.
      const char* t = v.kind() == Value::Kind::kString    ? "string"
                      : v.kind() == Value::Kind::kInteger ? "integer"
                      : v.kind() == Value::Kind::kReal    ? "real"
                                                          : "boolean";
      j[key] = {{"type", t}, {"value", value_json(v)}};
    }
    if (!write_file_atomically(file(), j.dump(1, ' ', false, json::error_handler_t::replace) + "\n"))
      bridge::throw_java("java.io.IOException", "cannot write " + file());
  }
};

SharedData& store() {
  // Made on first use, with the language guarding against two threads making it at once.
  static SharedData s;
  return s;
}

}  // namespace

// An absent key gives a null Value, which matches set_shared_data treating null as a removal.
Value shared_data(const std::string& key) {
  SharedData& s = store();
  std::lock_guard<std::mutex> lock(s.mu);
  s.load_locked();
  auto it = s.values.find(key);
  return it == s.values.end() ? Value() : it->second;
}

void set_shared_data(const std::string& key, const Value& v) {
  // Refused before the lock is taken or anything is loaded, so the store stays as it was.
  if (v.kind() == Value::Kind::kObject)
    bridge::throw_java("java.lang.IllegalArgumentException",
                       "shared data holds texts, numbers and booleans, not " + v.as_object()->to_string());
  SharedData& s = store();
  std::lock_guard<std::mutex> lock(s.mu);
  // Needed before a write too: the file is written whole, so saving without first loading would
  // drop the keys already stored.
  s.load_locked();
  if (v.is_null()) s.values.erase(key);
  else s.values[key] = v;
  s.write_locked();
}

// ---------------------------------------------------------------- declarations

namespace {

using bridge::Declare;
using Prefs = std::shared_ptr<SharedPreferences>;
using Editor = std::shared_ptr<SharedPreferencesEditor>;

// getString and the other typed getters: the stored value, else the default.
template <Type T, typename D>
void getter(bridge::ClassDecl<SharedPreferences>& c, const char* name) {
  c.method(name, [](SharedPreferences& p, std::string key, D def) -> Value {
    // The default serves for a missing key alone; a key of another type throws from get.
    auto v = p.get(key, T);
    return v ? v->value : bridge::Conv<D>::to(def);
  });
}

template <Type T, typename V>
void putter(bridge::ClassDecl<SharedPreferencesEditor>& c, const char* name) {
  // T is the type recorded and V the type taken from the script. Both are needed because int and
  // long values are loaded alike as 64-bit integers, so the recorded type is what later tells
  // getInt from getLong. Returning the same editor lets calls be chained.
  c.method(name, [](SharedPreferencesEditor& e, std::string key, V v) {
    e.put(key, PrefValue{T, bridge::Conv<V>::to(v)});
    return std::static_pointer_cast<SharedPreferencesEditor>(e.shared_from_this());
  });
}

const Declare<> kSharedPreferencesIface("android.content.SharedPreferences", [](auto& c) {
  c.interface_class();
});

const Declare<> kEditorIface("android.content.SharedPreferences$Editor", [](auto& c) { c.interface_class(); });

const Declare<SharedPreferences> kSharedPreferences("android.app.SharedPreferencesImpl", [](auto& c) {
  c.implements("android.content.SharedPreferences");
  c.method("contains", &SharedPreferences::contains);
  getter<Type::kString, bridge::Java<"java.lang.String", Value>>(c, "getString");
  getter<Type::kInt, int32_t>(c, "getInt");
  getter<Type::kLong, int64_t>(c, "getLong");
  getter<Type::kFloat, float>(c, "getFloat");
  getter<Type::kBoolean, bool>(c, "getBoolean");
  // The map is filled from a snapshot, so putting into it does not change the preferences.
  c.method("getAll", [](SharedPreferences& p) {
    auto map = bridge::make<HashMap>();
    for (auto& [key, v] : p.snapshot()) map->put(Value(key), v.value);
    return map;
  });
  // Each call gives a new editor, so pending changes in one are not seen by another.
  c.method("edit", [](SharedPreferences& p) {
    return bridge::make<SharedPreferencesEditor>(std::static_pointer_cast<SharedPreferences>(p.shared_from_this()));
  });
});

const Declare<SharedPreferencesEditor> kEditor("android.app.SharedPreferencesImpl$EditorImpl", [](auto& c) {
  c.implements("android.content.SharedPreferences$Editor");
  putter<Type::kString, bridge::Java<"java.lang.String", Value>>(c, "putString");
  putter<Type::kInt, int32_t>(c, "putInt");
  putter<Type::kLong, int64_t>(c, "putLong");
  putter<Type::kFloat, float>(c, "putFloat");
  putter<Type::kBoolean, bool>(c, "putBoolean");
  c.method("remove", [](SharedPreferencesEditor& e, std::string key) {
    e.remove(key);
    return std::static_pointer_cast<SharedPreferencesEditor>(e.shared_from_this());
  });
  c.method("clear", [](SharedPreferencesEditor& e) {
    e.clear();
    return std::static_pointer_cast<SharedPreferencesEditor>(e.shared_from_this());
  });
  c.method("commit", &SharedPreferencesEditor::commit);
  // The same work as commit with the result dropped: the file is written before this returns,
  // whereas Android writes it in the background.
  c.method("apply", [](SharedPreferencesEditor& e) { e.commit(); });
});

struct PublicDir {
  const char* constant;
  const char* folder;
  int since = 8;  // the level that brought it
};

constexpr PublicDir kPublicDirs[] = {
    {"DIRECTORY_MUSIC", "Music"},         {"DIRECTORY_PODCASTS", "Podcasts"},
    {"DIRECTORY_RINGTONES", "Ringtones"}, {"DIRECTORY_ALARMS", "Alarms"},
    {"DIRECTORY_NOTIFICATIONS", "Notifications"}, {"DIRECTORY_PICTURES", "Pictures"},
    {"DIRECTORY_MOVIES", "Movies"},       {"DIRECTORY_DOWNLOADS", "Download"},
    {"DIRECTORY_DCIM", "DCIM"},           {"DIRECTORY_DOCUMENTS", "Documents", 19},
};

// Folder constants depend on the device's level: below 19, DIRECTORY_DOCUMENTS is not declared,
// while the others need 8.
const Declare<> kEnvironment("android.os.Environment", [](auto& c) {
  for (const PublicDir& d : kPublicDirs)
    if (device().sdk >= d.since) c.constant(d.constant, Value(d.folder));
  c.constant("MEDIA_MOUNTED", Value("mounted"));
  c.constant("MEDIA_UNMOUNTED", Value("unmounted"));
  c.constant("MEDIA_MOUNTED_READ_ONLY", Value("mounted_ro"));
  c.static_method("getExternalStorageDirectory", []() { return make_file(external_root()); });
  c.static_method("getExternalStoragePublicDirectory",
                  [](std::string type) { return make_file((fs::path(external_root()) / type).string()); });
  // Equals MEDIA_MOUNTED, so a script that checks the state first goes on to use the storage.
  c.static_method("getExternalStorageState", []() { return std::string("mounted"); });
  // This and the two below are fixed device paths, unrelated to data_dir().
  c.static_method("getDataDirectory", []() { return make_file("/data"); });
  c.static_method("getRootDirectory", []() { return make_file("/system"); });
  c.static_method("getDownloadCacheDirectory", []() { return make_file("/data/cache"); });
});

}  // namespace
}  // namespace korvane::platform
