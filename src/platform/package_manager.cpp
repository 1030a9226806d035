/*
 * Keeps one process-wide list of installed packages behind a mutex and answers Android's package
 * queries from it. Lookups take the lock, seed the list with the app on first use and return
 * copies, so objects built from them do not change when a package is later replaced or removed.
 * Installing and uninstalling edit the same list by package name. The Java declarations below
 * expose the copies, computing most fields when they are read. The device has to be configured
 * before the first call, because the app's name is read once, at seeding.
 */
#include "platform/package_manager.hpp"

#include <cstdio>
#include <mutex>

#include "bridge/array.hpp"
#include "bridge/declare.hpp"
#include "platform/content.hpp"
#include "platform/device.hpp"
#include "platform/intent.hpp"
#include "platform/java_util.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

// The app's own signature: a stable char string derived from its package name.
std::string app_signature(const std::string& package) {
  // A fixed prefix, then two hex digits per byte of the name: "ab" gives 3082016162. The bytes are
  // read as unsigned because a negative char would print as eight digits and be cut off by the
  // four-byte buffer.
  std::string hex = "308201";
  char buf[4];
  for (unsigned char ch : package) {
    std::snprintf(buf, sizeof buf, "%02x", ch);
    hex += buf;
  }
  return hex;
}

// The list and its lock. The mutex guards both seeded and packages, and seed_locked() expects the
// caller to hold it already.
struct Installed {
  std::mutex mu;
  bool seeded = false;
  std::vector<Package> packages;  // in installation order, the app first

  // The app is there from the start (its name is known once the device is configured).
  void seed_locked() {
    // A flag, not a test for an empty list, so an app that was uninstalled is not brought back by
    // the next lookup.
    if (seeded) return;
    seeded = true;
    Package app;
    app.name = device().package_name;
    app.signatures = {app_signature(app.name)};
    // Each function that reaches the list seeds it first, so it is still empty at this point and
    // the app becomes its first entry.
    packages.insert(packages.begin(), std::move(app));
  }
};

// Built on first use, which avoids depending on the initialisation order of statics in other
// source files.
Installed& installed() {
  static Installed i;
  return i;
}

// Returns a copy made under the lock. A pointer into the vector could dangle as soon as another
// thread installs or removes a package.
std::optional<Package> find_package(const std::string& name) {
  Installed& in = installed();
  std::lock_guard<std::mutex> lock(in.mu);
  in.seed_locked();
  for (const Package& p : in.packages)
    if (p.name == name) return p;
  return std::nullopt;
}

// Copies the whole list so that callers can loop over it, and create Java objects, without holding
// the lock.
std::vector<Package> all_packages() {
  Installed& in = installed();
  std::lock_guard<std::mutex> lock(in.mu);
  in.seed_locked();
  return in.packages;
}

// Marked noreturn so that a lambda such as getPermissionInfo can end with this call and needs no
// return value after it.
[[noreturn]] void not_found(const std::string& name) {
  bridge::throw_java("android.content.pm.PackageManager$NameNotFoundException", name);
}

std::string label_of(const Package& p) { return p.label.empty() ? p.name : p.label; }

}  // namespace

// Falls back to the package name in two cases: the app has no label, or it has been uninstalled
// and is no longer found.
std::string app_label() {
  std::optional<Package> p = find_package(device().package_name);
  return p ? label_of(*p) : device().package_name;
}

void install_package(Package p) {
  Installed& in = installed();
  std::lock_guard<std::mutex> lock(in.mu);
  in.seed_locked();
  // Reinstalling overwrites the old entry whole, label, permissions and signatures included, and
  // keeps its position. A new name goes to the end.
  for (Package& old : in.packages)
    if (old.name == p.name) {
      old = std::move(p);
      return;
    }
  in.packages.push_back(std::move(p));
}

bool uninstall_package(const std::string& name) {
  Installed& in = installed();
  std::lock_guard<std::mutex> lock(in.mu);
  in.seed_locked();
  // erase_if returns how many entries it removed; 0 means the name was not installed.
  return std::erase_if(in.packages, [&](const Package& p) { return p.name == name; }) > 0;
}

namespace {

using bridge::Declare;

// Holds no state: its methods go to the shared list on each call, so they see installs and
// removals made after the object was obtained.
class PackageManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.app.ApplicationPackageManager";
};

class ApplicationInfo : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.pm.ApplicationInfo";
  explicit ApplicationInfo(Package p) : package(std::move(p)) {}
  // A copy taken when the object was made; the fields and loadLabel read this, not the current
  // list.
  Package package;
};

class PackageInfo : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.pm.PackageInfo";
  PackageInfo(Package p, int32_t f) : package(std::move(p)), flags(f) {}
  Package package;
  // The flags passed to the query, kept because the signatures field is worked out only when it is
  // read.
  int32_t flags;
};

class Signature : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.pm.Signature";
  explicit Signature(std::string chars) : chars_(std::move(chars)) {}
  const std::string& chars() const { return chars_; }
  std::string to_string() const override { return "android.content.pm.Signature@" + std::to_string(hash_code()); }
  // Two signatures are equal when their characters are. This matters because reading the
  // signatures field creates new objects each time, so identity would not match.
  bool equals(const bridge::Object& o) const override {
    auto* s = dynamic_cast<const Signature*>(&o);
    return s != nullptr && s->chars_ == chars_;
  }
  int32_t hash_code() const override {
    // Summed as unsigned so that overflow wraps instead of being undefined. "ab" gives 31 * 97 +
    // 98 = 3105. It uses the same characters as equals, so equal signatures have equal hashes.
    uint32_t h = 0;
    for (unsigned char ch : chars_) h = 31 * h + ch;
    return static_cast<int32_t>(h);
  }

 private:
  std::string chars_;
};

class PermissionInfo : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.pm.PermissionInfo";
  PermissionInfo(std::string n, std::string l, std::string p)
      : name(std::move(n)), label(std::move(l)), package(std::move(p)) {}
  std::string name, label, package;
};

constexpr int32_t kGetSignatures = 64;

// An unchecked downcast: the reference must be non-null and really hold a T, as with a field
// getter that runs on an object of its own declared class.
template <typename T>
T& self(const bridge::Ref& r) {
  return static_cast<T&>(*r);
}

// Builds the intent a launcher would send, with an explicit component. The caller has to make sure
// launch_activity is not empty.
std::shared_ptr<Intent> launch_intent(const Package& p) {
  auto i = make_intent("android.intent.action.MAIN");
  i->categories_.insert("android.intent.category.LAUNCHER");
  i->flags_ = 0x10000000;  // FLAG_ACTIVITY_NEW_TASK
  i->package_ = Value(p.name);
  i->component_ = bridge::make<ComponentName>(p.name, p.launch_activity);
  return i;
}

// Carries the constants only; the methods are declared on the concrete class that extends it.
const Declare<> kPackageManagerBase("android.content.pm.PackageManager", [](auto& c) {
  c.abstract_class();
  c.constant("GET_ACTIVITIES", Value(int64_t{1}));
  c.constant("GET_SIGNATURES", Value(int64_t{kGetSignatures}));
  c.constant("GET_META_DATA", Value(int64_t{128}));
  c.constant("GET_PERMISSIONS", Value(int64_t{4096}));
  c.constant("PERMISSION_GRANTED", Value(int64_t{0}));
  c.constant("PERMISSION_DENIED", Value(int64_t{-1}));
});

const Declare<PackageManager> kPackageManager("android.app.ApplicationPackageManager", [](auto& c) {
  c.extends("android.content.pm.PackageManager");
  c.method("getPackageInfo", [](PackageManager&, std::string name, int32_t flags) {
    auto p = find_package(name);
    // An unknown name raises NameNotFoundException, so the dereference after it always has a
    // package.
    if (!p) not_found(name);
    return bridge::make<PackageInfo>(*p, flags);
  });
  c.method("getApplicationInfo", [](PackageManager&, std::string name, int32_t) {
    auto p = find_package(name);
    if (!p) not_found(name);
    return bridge::make<ApplicationInfo>(*p);
  });
  c.method("getApplicationLabel", [](PackageManager&, std::shared_ptr<ApplicationInfo> info) {
    if (!info) bridge::throw_java("java.lang.NullPointerException", "info");
    // Uses the label stored in the info object, so it stays the same even if the package has since
    // been replaced.
    return bridge::CharSequence{label_of(info->package)};
  });
  c.method("getInstalledApplications", [](PackageManager&, int32_t) {
    std::vector<Value> list;
    // Moving out of p is fine because the loop runs over a private copy of the list, which lives
    // until the loop ends.
    for (Package& p : all_packages()) list.emplace_back(bridge::make<ApplicationInfo>(std::move(p)));
    return bridge::make<ArrayList>(std::move(list));
  });
  c.method("getInstalledPackages", [](PackageManager&, int32_t flags) {
    std::vector<Value> list;
    for (Package& p : all_packages()) list.emplace_back(bridge::make<PackageInfo>(std::move(p), flags));
    return bridge::make<ArrayList>(std::move(list));
  });
  c.method("getPermissionInfo", [](PackageManager&, std::string name, int32_t) {
    // Searches in installation order, so when two packages define the same permission the earlier
    // one is reported.
    for (const Package& p : all_packages())
      for (const auto& [perm, label] : p.permissions)
        if (perm == name) return bridge::make<PermissionInfo>(perm, label, p.name);
    not_found(name);
  });
  // The return type is spelled out because nullptr and a shared_ptr could not be deduced to one
  // type. An unknown package gives null, as does one without a launch activity; neither raises an
  // exception.
  c.method("getLaunchIntentForPackage", [](PackageManager&, std::string name) -> std::shared_ptr<Intent> {
    auto p = find_package(name);
    if (!p || p->launch_activity.empty()) return nullptr;
    return launch_intent(*p);
  });
  // A permission counts as granted once the package requests it: 0 when it is in the list, -1 when
  // it is not, when the package is unknown or when it has no request list.
  c.method("checkPermission", [](PackageManager&, std::string perm, std::string name) {
    auto p = find_package(name);
    if (!p || !p->requested_permissions) return int32_t{-1};
    for (const std::string& r : *p->requested_permissions)
      if (r == perm) return int32_t{0};
    return int32_t{-1};
  });
});

// Registers a String field whose getter runs on every read.
void string_field(bridge::ClassBuilder& c, const char* name, std::function<Value(const bridge::Ref&)> get) {
  c.add_field(name, "java.lang.String", std::move(get));
}

const Declare<PackageInfo> kPackageInfo("android.content.pm.PackageInfo", [](auto& c) {
  string_field(c, "packageName", [](const bridge::Ref& r) { return Value(self<PackageInfo>(r).package.name); });
  string_field(c, "versionName", [](const bridge::Ref& r) { return Value(self<PackageInfo>(r).package.version_name); });
  c.add_field("versionCode", "int", [](const bridge::Ref&) { return Value(int64_t{1}); });
  c.add_field("requestedPermissions", "java.lang.String[]", [](const bridge::Ref& r) -> Value {
    const auto& perms = self<PackageInfo>(r).package.requested_permissions;
    // No request list gives null, while a list that is present but empty gives an array of length
    // 0; scripts can tell the two apart.
    if (!perms) return Value();
    std::vector<Value> items(perms->begin(), perms->end());
    return Value(bridge::make_array("java.lang.String", std::move(items)));
  });
  c.add_field("signatures", "android.content.pm.Signature[]", [](const bridge::Ref& r) -> Value {
    const PackageInfo& info = self<PackageInfo>(r);
    // Signatures are given only when asked for: flags 4160 (4096 + 64) contains the bit and yields
    // the array, 4096 alone yields null.
    if (!(info.flags & kGetSignatures)) return Value();
    std::vector<Value> items;
    for (const std::string& s : info.package.signatures) items.emplace_back(bridge::make<Signature>(s));
    return Value(bridge::make_array(Signature::kJavaName, std::move(items)));
  });
  // Each read builds a new ApplicationInfo from this snapshot, so two reads give different objects
  // with the same contents.
  c.add_field("applicationInfo", ApplicationInfo::kJavaName, [](const bridge::Ref& r) {
    return Value(bridge::make<ApplicationInfo>(self<PackageInfo>(r).package));
  });
  c.add_field("firstInstallTime", "long", [](const bridge::Ref&) { return Value(int64_t{0}); });
  c.add_field("lastUpdateTime", "long", [](const bridge::Ref&) { return Value(int64_t{0}); });
});

const Declare<ApplicationInfo> kApplicationInfo("android.content.pm.ApplicationInfo", [](auto& c) {
  c.extends("android.content.pm.PackageItemInfo");
  string_field(c, "packageName", [](const bridge::Ref& r) { return Value(self<ApplicationInfo>(r).package.name); });
  string_field(c, "processName", [](const bridge::Ref& r) { return Value(self<ApplicationInfo>(r).package.name); });
  // The path is formed from the name alone: com.a gives /data/app/com.a/base.apk. No such file is
  // created by this code.
  string_field(c, "sourceDir", [](const bridge::Ref& r) {
    return Value("/data/app/" + self<ApplicationInfo>(r).package.name + "/base.apk");
  });
  string_field(c, "dataDir", [](const bridge::Ref& r) {
    return Value("/data/user/0/" + self<ApplicationInfo>(r).package.name);
  });
  // Always 0, so testing against FLAG_SYSTEM or FLAG_DEBUGGABLE finds neither bit set.
  c.add_field("flags", "int", [](const bridge::Ref&) { return Value(int64_t{0}); });
  c.add_field("enabled", "boolean", [](const bridge::Ref&) { return Value(true); });
  c.constant("FLAG_SYSTEM", Value(int64_t{1}));
  c.constant("FLAG_DEBUGGABLE", Value(int64_t{2}));
  c.method("loadLabel", [](ApplicationInfo& info, bridge::Java<"android.content.pm.PackageManager">) {
    return bridge::CharSequence{label_of(info.package)};
  });
});

// Has no members of its own; it gives the info classes that extend it their common Java
// superclass.
const Declare<> kPackageItemInfo("android.content.pm.PackageItemInfo", [](auto&) {});

const Declare<> kComponentInfo("android.content.pm.ComponentInfo", [](auto& c) {
  c.extends("android.content.pm.PackageItemInfo");
});

// The orientation values setRequestedOrientation takes, and the configuration-change bits.
const Declare<> kActivityInfo("android.content.pm.ActivityInfo", [](auto& c) {
  c.extends("android.content.pm.ComponentInfo");
  // Three separate groups in one table. Orientation and launch values are plain choices and may
  // share a number, while the CONFIG values are single bits meant to be combined: orientation with
  // screen size is 0x0080 | 0x0400 = 0x0480.
  static const std::pair<const char*, int32_t> kConstants[] = {
      {"SCREEN_ORIENTATION_UNSPECIFIED", -1},
      {"SCREEN_ORIENTATION_LANDSCAPE", 0},
      {"SCREEN_ORIENTATION_PORTRAIT", 1},
      {"SCREEN_ORIENTATION_USER", 2},
      {"SCREEN_ORIENTATION_BEHIND", 3},
      {"SCREEN_ORIENTATION_SENSOR", 4},
      {"SCREEN_ORIENTATION_NOSENSOR", 5},
      {"SCREEN_ORIENTATION_SENSOR_LANDSCAPE", 6},
      {"SCREEN_ORIENTATION_SENSOR_PORTRAIT", 7},
      {"SCREEN_ORIENTATION_REVERSE_LANDSCAPE", 8},
      {"SCREEN_ORIENTATION_REVERSE_PORTRAIT", 9},
      {"SCREEN_ORIENTATION_FULL_SENSOR", 10},
      {"SCREEN_ORIENTATION_USER_LANDSCAPE", 11},
      {"SCREEN_ORIENTATION_USER_PORTRAIT", 12},
      {"SCREEN_ORIENTATION_FULL_USER", 13},
      {"SCREEN_ORIENTATION_LOCKED", 14},
      {"CONFIG_MCC", 0x0001},
      {"CONFIG_MNC", 0x0002},
      {"CONFIG_LOCALE", 0x0004},
      {"CONFIG_TOUCHSCREEN", 0x0008},
      {"CONFIG_KEYBOARD", 0x0010},
      {"CONFIG_KEYBOARD_HIDDEN", 0x0020},
      {"CONFIG_NAVIGATION", 0x0040},
      {"CONFIG_ORIENTATION", 0x0080},
      {"CONFIG_SCREEN_LAYOUT", 0x0100},
      {"CONFIG_UI_MODE", 0x0200},
      {"CONFIG_SCREEN_SIZE", 0x0400},
      {"CONFIG_SMALLEST_SCREEN_SIZE", 0x0800},
      {"CONFIG_DENSITY", 0x1000},
      {"CONFIG_LAYOUT_DIRECTION", 0x2000},
      {"CONFIG_FONT_SCALE", 0x40000000},
      {"LAUNCH_MULTIPLE", 0},
      {"LAUNCH_SINGLE_TOP", 1},
      {"LAUNCH_SINGLE_TASK", 2},
      {"LAUNCH_SINGLE_INSTANCE", 3},
  };
  for (const auto& [name, value] : kConstants) c.constant(name, Value(value));
});

const Declare<PermissionInfo> kPermissionInfo("android.content.pm.PermissionInfo", [](auto& c) {
  c.extends("android.content.pm.PackageItemInfo");
  string_field(c, "name", [](const bridge::Ref& r) { return Value(self<PermissionInfo>(r).name); });
  string_field(c, "packageName", [](const bridge::Ref& r) { return Value(self<PermissionInfo>(r).package); });
  c.method("loadLabel", [](PermissionInfo& info, bridge::Java<"android.content.pm.PackageManager">) {
    // A permission defined without a label shows its own name.
    return bridge::CharSequence{info.label.empty() ? info.name : info.label};
  });
});

const Declare<Signature> kSignature("android.content.pm.Signature", [](auto& c) {
  // Scripts can build a signature from a character string and compare it with an installed one
  // through equals.
  c.template constructor<std::string>();
  c.method("toCharsString", &Signature::chars);
  c.method("hashCode", [](Signature& s) { return s.hash_code(); });
});

}  // namespace

// The same object is returned for the life of the process, so references obtained at different
// times compare as identical.
bridge::Ref package_manager() {
  static const bridge::Ref pm = bridge::make<PackageManager>();
  return pm;
}

bridge::Ref application_info() {
  auto p = find_package(device().package_name);
  if (!p) {  // uninstalled by a test: the running app still knows its own name
    // The empty package keeps its defaults: version "1.0", no label, no signatures and no
    // requested permissions. Only the name is filled in next.
    p.emplace();
    p->name = device().package_name;
  }
  return bridge::make<ApplicationInfo>(std::move(*p));
}

}  // namespace korvane::platform
