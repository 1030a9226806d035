// Host contexts: android.content.Context and its two kinds the host runs scripts in,
// android.app.Activity (also the page host "TesselActivity") and android.app.Service, with
// the runtime's dex loader. Objects live as long as the run; used on the UI thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bridge/declare.hpp"
#include "platform/java_util.hpp"

namespace korvane::platform {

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
  // Also makes the view the first child of the window's decor view (window.cpp).
  void set_content_view(bridge::Ref view);
  const bridge::Ref& content_view() const { return content_view_; }
  void set_title(std::string t) { title_ = std::move(t); }
  const std::string& title() const { return title_; }

  // Called once when the activity finishes (the host ends its run).
  std::function<void()> on_finish;
  // The page host's auto-load list (TesselActivity only).
  std::vector<std::string> autoload;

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
