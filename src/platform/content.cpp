/*
 * Implements the contexts scripts run in, the dex loader each context owns, and the table behind
 * getSystemService. Constructing a Context reads device() and asks a new DexLoader to load the
 * app's dex files, so the host has to fill in the device config first. Calls that would start
 * other components are written to records() and start nothing, while opening a page and finishing
 * reach the host through callbacks on the Activity. The service table is shared by the whole
 * process and guarded by a mutex. The Declare objects at the end bind the classes to their Java
 * names.
 */
#include "platform/content.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include "bridge/invoke.hpp"
#include "platform/device.hpp"
#include "platform/drawable.hpp"
#include "platform/intent.hpp"
#include "platform/package_manager.hpp"
#include "platform/page_host.hpp"
#include "platform/records.hpp"
#include "platform/resources.hpp"
#include "platform/runtime_widgets.hpp"
#include "platform/storage.hpp"
#include "platform/system_services.hpp"
#include "platform/window.hpp"

namespace korvane::platform {

namespace fs = std::filesystem;
using bridge::throw_java;

// The config is made on first use, so static initialisers in other files can call this in any
// order. Callers get a reference, and so see what the host changes later.
DeviceConfig& device() {
  static DeviceConfig config;
  return config;
}

// dex    := line*
// line   := "class" NAME ["extends" BASE] | "#" comment | blank
// NAME is a full class name ('$' before nested names); BASE a class of the platform
// (default java.lang.Object). Each class behaves as its base under its own name.
namespace {

// Dex files the simulated device carries itself, so that an app need not ship them: the
// debug console's horizontal list (its class is the platform's android.widget.HorizontalListView).
bool carried_by_device(const std::string& path) {
  // Matching the end of the path makes this independent of where the script folder lies. The
  // leading slash forces a whole folder name: "/app/simple_debug_helper/HorizontalListView.dex"
  // matches, "/app/my_simple_debug_helper/HorizontalListView.dex" does not.
  static constexpr std::string_view kCarried[] = {"/simple_debug_helper/HorizontalListView.dex"};
  for (std::string_view c : kCarried)
    if (path.ends_with(c)) return true;
  return false;
}

}  // namespace

// The whole file is parsed here, not at the first loadClass, so a missing file, a malformed line
// or an unknown base throws from the constructor and no loader object results.
DexClassLoader::DexClassLoader(std::string path) : path_(std::move(path)) {
  std::error_code ec;
  // A copy that the app does ship is parsed like any other file. Without one classes_ stays empty,
  // and load_class finds the class in the registry instead.
  if (carried_by_device(path_) && !fs::exists(path_, ec)) return;  // no classes of its own
  std::ifstream in(path_);
  if (!in) throw_java("java.io.FileNotFoundException", path_ + " (No such file or directory)");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string kw, name, ext, base = "java.lang.Object";
    // The test for a blank line comes first, so kw has at least one character when kw[0] is read.
    if (!(words >> kw) || kw[0] == '#') continue;
    bool ok = kw == "class" && static_cast<bool>(words >> name);
    // "class a.B" leaves ext unread and keeps java.lang.Object as the base. "class a.B extends"
    // fails because no base follows, and so does "class a.B with a.C".
    if (ok && (words >> ext)) ok = ext == "extends" && static_cast<bool>(words >> base);
    std::string rest;
    // Anything left after a complete line is an error too, so a comment cannot follow a class on
    // the same line.
    if (!ok || (words >> rest))
      throw_java("java.lang.ClassFormatError", path_ + ":" + std::to_string(number) + ": bad line");
    // Looking the base up now reports a missing one while the file is loaded, together with the
    // class that needs it, rather than when a script first uses that class.
    const bridge::Class* b = bridge::ClassRegistry::find(base);
    if (b == nullptr)
      throw_java("java.lang.NoClassDefFoundError", base + " (needed by " + name + ")");
    classes_[name] = bridge::ClassRegistry::define_subclass(name, b);
  }
}

const bridge::Class* DexClassLoader::load_class(const std::string& name) const {
  // The classes of this file are tried before the registry, so a name defined here wins over a
  // registered class of the same name.
  if (auto it = classes_.find(name); it != classes_.end()) return it->second;
  // Parent first, as Android's class loaders delegate to the app's own loader.
  if (const bridge::Class* c = bridge::ClassRegistry::find(name)) return c;
  throw_java("java.lang.ClassNotFoundException",
             "Didn't find class \"" + name + "\" on path: " + path_);
}

DexLoader::DexLoader(std::string script_dir) : script_dir_(std::move(script_dir)) {}

// The list is a new copy, so a script that adds or removes entries does not change loaders_. The
// loaders in it are the shared ones.
std::shared_ptr<ArrayList> DexLoader::class_loaders() const {
  std::vector<Value> items(loaders_.begin(), loaders_.end());
  return bridge::make<ArrayList>(std::move(items));
}

std::shared_ptr<HashMap> DexLoader::libraries() const {
  auto map = bridge::make<HashMap>();
  // With an error code a missing libs folder gives an empty iteration, and so an empty map,
  // instead of an exception.
  std::error_code ec;
  fs::path libs = fs::path(script_dir_) / "libs";
  std::vector<std::pair<std::string, std::string>> found;
  for (const auto& e : fs::directory_iterator(libs, ec)) {
    std::string file = e.path().filename().string();
    // "libfoo.so" has 9 characters, and substr(3, 3) gives "foo". The size test drops "lib.so",
    // whose name would be empty.
    if (file.size() > 6 && file.starts_with("lib") && file.ends_with(".so"))
      found.emplace_back(file.substr(3, file.size() - 6), e.path().string());
  }
  // Directory order is unspecified, so sorting makes the order of the put calls the same on each
  // run.
  std::sort(found.begin(), found.end());
  for (auto& [name, path] : found) map->put(Value(name), Value(path));
  return map;
}

std::shared_ptr<DexClassLoader> DexLoader::load_dex(const std::string& name) {
  fs::path p = name;
  // A relative name is resolved against the script folder, not the working folder of the process.
  if (p.is_relative()) p = fs::path(script_dir_) / p;
  std::error_code ec;
  // The suffix is added only when nothing exists under the name as given: "libs/foo" becomes
  // "libs/foo.dex" unless libs/foo itself exists. A file that is still missing is reported by the
  // DexClassLoader constructor.
  if (!fs::exists(p, ec) && p.extension() != ".dex") p += ".dex";
  // The cleaned-up path is the key for finding a loader again, so "libs/a.dex" and
  // "libs/../libs/a.dex" share one loader. If cleaning fails, the joined path serves as the key.
  std::string path = fs::weakly_canonical(p, ec).string();
  if (ec) path = p.string();
  for (const auto& l : loaders_)
    if (l->path() == path) return l;
  auto loader = bridge::make<DexClassLoader>(path);
  // The loader is added only once its constructor has succeeded, so a file that failed to load can
  // be tried again later.
  loaders_.push_back(loader);
  return loader;
}

Context::Context() : dex_loader_(bridge::make<DexLoader>(device().script_dir)) {
  // The dex files the app ships (libs/*.dex) are loaded with the context, in name order.
  std::error_code ec;
  // Paths are collected first and sorted before any loading, because the iterator gives them in no
  // fixed order. A missing libs folder leaves the list empty.
  std::vector<std::string> dexes;
  for (const auto& e : fs::directory_iterator(fs::path(device().script_dir) / "libs", ec))
    if (e.path().extension() == ".dex") dexes.push_back(e.path().string());
  std::sort(dexes.begin(), dexes.end());
  for (const std::string& d : dexes) dex_loader_->load_dex(d);
}

std::string Context::package_name() const { return device().package_name; }
std::string Context::script_dir() const { return device().script_dir; }

void Activity::open(const std::string& page, const Value& arg) {
  // The page is recorded before the host is called, so it is on record even when no open_page
  // callback is set.
  records().pages.push_back({page, arg});
  if (open_page) open_page(page, arg);
}

void Activity::finish() {
  if (finishing_) return;
  // The flag is set before the callback runs, so a finish() made from inside on_finish returns at
  // once and the callback runs a single time.
  finishing_ = true;
  if (on_finish) on_finish();
}

namespace {

// A function-local static, because SystemServiceRegistration objects in several files add entries
// during static initialisation, whose order between files is not defined. A plain global table
// might not be constructed yet.
std::map<std::string, SystemServiceFactory>& services() {
  static std::map<std::string, SystemServiceFactory> table;
  return table;
}

// Local to a function for the same reason as the table: registration may need it before this
// file's own globals are set up.
std::mutex& services_mutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace

// Registering a name again replaces the earlier factory.
void register_system_service(const std::string& name, SystemServiceFactory factory) {
  std::lock_guard<std::mutex> lock(services_mutex());
  services()[name] = std::move(factory);
}

Value system_service(const std::string& name) {
  // The factory is copied under the lock and called after its release. The mutex is not recursive,
  // so a factory that itself looks up or registers a service would deadlock if it ran with the
  // lock held.
  SystemServiceFactory factory;
  {
    std::lock_guard<std::mutex> lock(services_mutex());
    auto it = services().find(name);
    // An unknown name gives a null Value, which scripts see as null rather than as an exception.
    if (it == services().end()) return Value();
    factory = it->second;
  }
  return factory();
}

namespace {

using bridge::Declare;
using View = bridge::Java<"android.view.View">;
using IntentRef = std::shared_ptr<Intent>;

// The names getSystemService knows on Android, as Context constants.
constexpr std::pair<const char*, const char*> kServiceNames[] = {
    {"WINDOW_SERVICE", "window"},
    {"CLIPBOARD_SERVICE", "clipboard"},
    {"CONNECTIVITY_SERVICE", "connectivity"},
    {"WIFI_SERVICE", "wifi"},
    {"POWER_SERVICE", "power"},
    {"DOWNLOAD_SERVICE", "download"},
    {"TELEPHONY_SERVICE", "phone"},
    {"INPUT_METHOD_SERVICE", "input_method"},
    {"LAYOUT_INFLATER_SERVICE", "layout_inflater"},
    {"ACTIVITY_SERVICE", "activity"},
    {"ALARM_SERVICE", "alarm"},
    {"AUDIO_SERVICE", "audio"},
    {"NOTIFICATION_SERVICE", "notification"},
    {"VIBRATOR_SERVICE", "vibrator"},
    {"LOCATION_SERVICE", "location"},
    {"SENSOR_SERVICE", "sensor"},
    {"KEYGUARD_SERVICE", "keyguard"},
    {"STORAGE_SERVICE", "storage"},
    {"CAMERA_SERVICE", "camera"},
    {"BATTERY_SERVICE", "batterymanager"},
    {"WALLPAPER_SERVICE", "wallpaper"},
};

// The lambda puts off window_manager() until a script asks for "window"; during static
// initialisation only the factory is stored.
const SystemServiceRegistration kWindowService("window", [] { return Value(window_manager()); });



const Declare<DexClassLoader> kDexClassLoader("dalvik.system.DexClassLoader", [](auto& c) {
  c.extends("java.lang.ClassLoader");
  c.method("loadClass", [](DexClassLoader& self, std::string name) {
    return bridge::class_object(self.load_class(name));
  });
});

const Declare<> kClassLoader("java.lang.ClassLoader", [](auto& c) { c.abstract_class(); });

const Declare<DexLoader> kDexLoader("com.vintra.DexLoader", [](auto& c) {
  c.method("getClassLoaders", &DexLoader::class_loaders);
  c.method("getLibraries", &DexLoader::libraries);
  c.method("loadDex", &DexLoader::load_dex);
});

const Declare<Context> kContext("android.content.Context", [](auto& c) {
  // Scripts cannot construct a bare Context; the concrete kinds are Activity and Service below.
  c.abstract_class();
  c.method("getPackageName", &Context::package_name);
  c.method("getScriptDir", &Context::script_dir);
  c.method("getDexLoader", &Context::dex_loader);
  // There is no separate application object: the context serves as its own application context.
  c.method("getApplicationContext", [](Context& self) { return self.shared_from_this(); });
  // Context.WIFI_SERVICE becomes "wifi", for example. A constant does not imply a service:
  // getSystemService still gives null when no factory is registered under that name.
  for (const auto& [constant, service] : kServiceNames) c.constant(constant, Value(service));
  c.method("getResources", [](Context&) { return app_resources(); });
  c.method("getSystemService", [](Context&, std::string name) { return system_service(name); });
  // Storage: the data folder, shared preferences, the shared-data store, external storage.
  c.constant("MODE_PRIVATE", Value(int64_t{0}));
  c.constant("MODE_APPEND", Value(int64_t{0x8000}));
  // The mode argument is accepted so that calls written for Android fit, but it has no effect
  // here.
  c.method("getSharedPreferences", [](Context&, std::string name, int32_t) { return shared_preferences(name); });
  c.method("getSharedData", [](Context&, std::string key) { return shared_data(key); });
  c.method("setSharedData", [](Context&, std::string key, Value v) { set_shared_data(key, v); });
  if (device().sdk >= 24) c.method("getDataDir", [](Context&) { return make_file(app_folder("")); });
  c.method("getFilesDir", [](Context&) { return make_file(app_folder("files")); });
  c.method("getCacheDir", [](Context&) { return make_file(app_folder("cache")); });
  c.method("getDir", [](Context&, std::string name, int32_t) {
    // The name becomes one folder directly in the data folder: "cfg" gives "app_cfg". A slash
    // would name a nested path, so it is refused.
    if (name.find('/') != std::string::npos)
      bridge::throw_java("java.lang.IllegalArgumentException", "File app_" + name + " contains a path separator");
    return make_file(app_folder("app_" + name));
  });
  c.method("getDrawable", [](Context&, int32_t id) { return drawable_for_id(id); });
  c.method("getContentResolver", [](Context&) {
    return bridge::Java<"android.content.ContentResolver">{content_resolver()};
  });
  c.method("getDatabasePath", [](Context&, std::string name) {
    return make_file((fs::path(app_folder("databases")) / name).string());
  });
  c.method("getExternalFilesDir", [](Context&, Value type) {
    // A null type stands for the top external files folder and is passed on as an empty string,
    // because converting a null Value to text is not wanted here.
    return make_file(external_files_dir(type.is_null() ? "" : bridge::Conv<std::string>::from(type)));
  });
  c.method("getExternalCacheDir", [](Context&) { return make_file(external_cache_dir()); });
  c.method("getPackageManager", [](Context&) {
    return bridge::Java<"android.content.pm.PackageManager">{package_manager()};
  });
  c.method("getApplicationInfo", [](Context&) {
    return bridge::Java<"android.content.pm.ApplicationInfo">{application_info()};
  });
  // Starting other components: recorded, nothing starts.
  c.method("startActivity", [](Context&, IntentRef i) { records().intents.push_back({i, -1}); });
  // The -1 fills the place where startActivityForResult stores its request code, as in
  // startActivity.
  c.method("startService", [](Context&, IntentRef i) {
    records().intents.push_back({i, -1});
    // A null intent is still recorded, but it has no component to report, so the result is null.
    return i ? Value(i->component_) : Value();
  });
  c.method("sendBroadcast", [](Context&, IntentRef i) { records().broadcasts.push_back(i); });
  declare_context_theme_members(c);
});

const Declare<Activity> kActivity("android.app.Activity", [](auto& c) {
  c.extends("android.content.Context");
  // The template keyword is required because c is the parameter of a generic lambda and its type
  // depends on the instantiation.
  c.template constructor<>();
  c.method("finish", &Activity::finish);
  c.method("isFinishing", &Activity::is_finishing);
  c.method("setContentView", [](Activity& self, View v) { self.set_content_view(v.value); });
  c.method("setTitle", [](Activity& self, bridge::CharSequence t) { self.set_title(t.text); });
  c.method("getTitle", [](Activity& self) { return self.title(); });
  c.method("getWindowManager", [](Activity&) {
    return bridge::Java<"android.view.WindowManager", Ref>{window_manager()};
  });
  // Activities, results, transitions and the page opener.
  c.constant("RESULT_OK", Value(int64_t{-1}));
  c.constant("RESULT_CANCELED", Value(int64_t{0}));
  c.constant("RESULT_FIRST_USER", Value(int64_t{1}));
  // The request code is kept next to the intent, which is how the record differs from a plain
  // startActivity.
  c.method("startActivityForResult", [](Activity&, IntentRef i, int32_t code) {
    records().intents.push_back({i, code});
  });
  c.method("recreate", [](Activity&) {
    // The call is noted twice, as a running count and as an entry in the pagehost log, which keeps
    // its place among the other logged calls. Both need to stay in step.
    ++records().recreations;
    records().pagehost.push_back({Value("recreate")});
  });
  c.method("moveTaskToBack", [](Activity&, bool non_root) {
    records().moved_to_back.push_back(non_root);
    // The answer is true whatever the argument; the argument itself is only recorded.
    return true;
  });
  c.method("overridePendingTransition", [](Activity&, int32_t enter, int32_t exit) {
    records().transitions.emplace_back(enter, exit);
    records().pagehost.push_back({Value("overridePendingTransition"), Value(enter), Value(exit)});
  });
  c.method("getIntent", [](Activity& self) {
    // The default intent is stored on first request, so later calls return the same object with
    // any extras a script has put on it. Setting null with setIntent brings a new default on the
    // next call.
    if (!self.intent) self.intent = make_intent("android.intent.action.MAIN");
    return self.intent;
  });
  c.method("setIntent", [](Activity& self, IntentRef i) { self.intent = i; });
  // Assigning the whole pair also clears data left by an earlier setResult(code, intent).
  c.method("setResult", [](Activity& self, int32_t code) { self.result = {code, nullptr}; });
  c.method("setResult", [](Activity& self, int32_t code, IntentRef data) { self.result = {code, data}; });
  c.method("setTheme", [](Activity& self, int32_t id) { self.theme_res_id = id; });
  c.method("getThemeResId", [](Activity& self) { return self.theme_res_id; });
  // The form without an argument passes a null Value, so the host callback has one signature for
  // both forms.
  c.method("newActivity", [](Activity& self, std::string name) { self.open(name, Value()); });
  c.method("newActivity", [](Activity& self, std::string name, Value arg) { self.open(name, arg); });
  declare_activity_window_members(c);
});

// The same C++ Activity serves under a second Java name. The extra methods read fields that each
// Activity has, such as autoload.
const Declare<Activity> kTesselActivity("com.android.korvane.core.TesselActivity", [](auto& c) {
  c.extends("android.app.Activity");
  c.method("getAutoLoadModuleNameList", [](Activity& self) {
    // Scripts receive a fresh list of the names, so editing it leaves autoload as it was.
    std::vector<Value> names(self.autoload.begin(), self.autoload.end());
    return bridge::make<ArrayList>(std::move(names));
  });
  // The page loader; its getImagePath resolves project images.
  c.add_field("loader", PageLoader::kJavaName, [](const Ref&) { return Value(page_loader()); });
  // Calls the same page_loader() as the loader field above, so scripts can use either form.
  c.method("getLoader", [](Activity&) { return page_loader(); });
  c.method("getUiManager", [](Activity& self) { return page_host_of(self.shared_from_this()); });
  // This only logs the page, unlike newActivity, which goes on to the host's open_page callback.
  c.method("startTesselActivity", [](Activity&, std::string page) {
    records().pagehost.push_back({Value("startTesselActivity"), Value(page)});
  });
});

const Declare<Service> kService("android.app.Service", [](auto& c) {
  c.extends("android.content.Context");
  c.template constructor<>();
  c.method("stopSelf", [](Service&) {});
});

}  // namespace
}  // namespace korvane::platform
