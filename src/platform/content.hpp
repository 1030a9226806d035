// Host contexts: android.content.Context and its two kinds the host runs scripts in,
// android.app.Activity (also the page host "TesselActivity") and android.app.Service, with
// the runtime's dex loader. Objects live as long as the run; used on the UI thread.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/declare.hpp"
#include "platform/java_util.hpp"

namespace korvane::platform {

class Intent;

// One loaded dex file: the classes it defines, by full name.
class DexClassLoader : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "dalvik.system.DexClassLoader";
  // Reads a dex file (see README: "class NAME [extends BASE]" lines); throws Java exceptions.
  explicit DexClassLoader(std::string path);
  const std::string& path() const { return path_; }
  // The class, else the platform's class of that name; throws ClassNotFoundException.
  const bridge::Class* load_class(const std::string& name) const;
  std::string to_string() const override { return "dalvik.system.DexClassLoader[" + path_ + "]"; }

 private:
  std::string path_;
  std::map<std::string, const bridge::Class*> classes_;
};

// The runtime's dex loader of a host context: the dex files loaded so far, in order, and the
// native libraries of the app (libs/lib<name>.so in the script folder).
class DexLoader : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "com.vintra.DexLoader";
  explicit DexLoader(std::string script_dir);
  std::shared_ptr<ArrayList> class_loaders() const;
  std::shared_ptr<HashMap> libraries() const;
  // Loads the dex file name (absolute, or relative to the script folder, ".dex" optional);
  // a file loaded before gives its loader again.
  std::shared_ptr<DexClassLoader> load_dex(const std::string& name);

 private:
  std::string script_dir_;
  std::vector<std::shared_ptr<DexClassLoader>> loaders_;
};

// getSystemService(name): each service family registers a factory for its name (during
// static initialisation, with SystemServiceRegistration, or later); an unknown name gives
// null, as on Android. The factory decides whether the service is one object per run.
using SystemServiceFactory = std::function<Value()>;
void register_system_service(const std::string& name, SystemServiceFactory factory);
Value system_service(const std::string& name);

struct SystemServiceRegistration {
  SystemServiceRegistration(const char* name, SystemServiceFactory factory) {
    register_system_service(name, std::move(factory));
  }
};

// The factory of a service that is one T for the whole run, made on first use.
template <typename T>
Value one_service() {
  static const bridge::Ref service = bridge::make<T>();
  return Value(service);
}

class Context : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.Context";
  Context();
  std::string package_name() const;
  std::string script_dir() const;
  const std::shared_ptr<DexLoader>& dex_loader() const { return dex_loader_; }

 private:
  std::shared_ptr<DexLoader> dex_loader_;
};

class Activity : public Context {
 public:
  static constexpr const char* kJavaName = "android.app.Activity";
  void finish();
  bool is_finishing() const { return finishing_; }
  // The page opener: records the page, then lets the host open it.
  void open(const std::string& page, const Value& arg);
  // Also makes the view the first child of the window's decor view (window.cpp).
  void set_content_view(bridge::Ref view);
  const bridge::Ref& content_view() const { return content_view_; }
  void set_title(std::string t) { title_ = std::move(t); }
  const std::string& title() const { return title_; }

  // Called once when the activity finishes (the host ends its run).
  std::function<void()> on_finish;
  // The page host's auto-load list (TesselActivity only).
  std::vector<std::string> autoload;

  // Results and the lifecycle. Calls the global function name of the activity's main script
  // with args, when the script defines one (set by the host; the UI thread only). Returns
  // false when there is none.
  std::function<bool(const std::string& name, const std::vector<Value>& args)> call_script;
  // The page opener behind newActivity(name[, arg]) (set by the host).
  std::function<void(const std::string& name, const Value& arg)> open_page;
  int32_t theme_res_id = 0;  // setTheme
  std::shared_ptr<Intent> intent;                          // getIntent: ACTION_MAIN until set
  std::pair<int32_t, std::shared_ptr<Intent>> result{0, nullptr};  // setResult (RESULT_CANCELED)
  bridge::Ref page_host;     // the page host's UiManager (TesselActivity only), made on first use
  // Window, requested orientation and support action bar (window.cpp).
  bridge::Ref window;
  int32_t requested_orientation = -1;
  bridge::Ref action_bar;

 private:
  bool finishing_ = false;
  bridge::Ref content_view_;
  std::string title_;
};

class Service : public Context {
 public:
  static constexpr const char* kJavaName = "android.app.Service";
};

}  // namespace korvane::platform
