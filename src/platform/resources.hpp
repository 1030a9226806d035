// android.content.res.Resources and the screen's facts as the platform reports them:
// android.util.DisplayMetrics, android.util.TypedValue (dimension conversion), the window
// manager with its default display, and the resource classes android.R.* that
// Resources.getIdentifier resolves. Values come from platform::device(); used on the UI thread.
#pragma once

#include <string>

#include "bridge/declare.hpp"

namespace korvane::platform {

class DisplayMetrics : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.util.DisplayMetrics";
  // The device's current metrics.
  DisplayMetrics();
  int32_t width_pixels = 0;
  int32_t height_pixels = 0;
  float density = 1;
  float scaled_density = 1;
  float xdpi = 160;
  float ydpi = 160;
  int32_t density_dpi = 160;
};

// TypedValue's complex units and applyDimension, computed in float as the platform does.
struct TypedValue {
  static constexpr int32_t kComplexUnitPx = 0;
  static constexpr int32_t kComplexUnitDip = 1;
  static constexpr int32_t kComplexUnitSp = 2;
  static constexpr int32_t kComplexUnitPt = 3;
  static constexpr int32_t kComplexUnitIn = 4;
  static constexpr int32_t kComplexUnitMm = 5;
  static float apply_dimension(int32_t unit, float value, const DisplayMetrics& metrics);
};

// A TypedValue object as resolveAttribute fills it (public fields, as on Android).
class TypedValueObject : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.util.TypedValue";
  static constexpr int32_t kTypeNull = 0, kTypeReference = 1;
  int32_t type = kTypeNull;
  int32_t data = 0;
  int32_t resource_id = 0;
  int32_t asset_cookie = 0;
  int32_t changing_configurations = 0;
  int32_t density = 0;
};

class Resources : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.content.res.Resources";
  std::shared_ptr<DisplayMetrics> display_metrics();
  // "package:type/entry" (or parts from def_type, def_package); 0 when there is none.
  int32_t get_identifier(const std::string& name, const std::string& def_type,
                         const std::string& def_package) const;
  // Text resources: the platform ships none, so every id is unknown.
  [[noreturn]] std::string get_string(int32_t id) const;

 private:
  std::shared_ptr<DisplayMetrics> metrics_;
};

// The resources of the app (one per process).
std::shared_ptr<Resources> app_resources();

// The window manager's default display.
class Display : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.Display";
  int32_t width() const;
  int32_t height() const;
  void get_metrics(DisplayMetrics& out) const;
};

class WindowManager : public bridge::Object {
 public:
  static constexpr const char* kJavaName = "android.view.WindowManagerImpl";
  std::shared_ptr<Display> default_display();

 private:
  std::shared_ptr<Display> display_;
};

// The window service of the process.
std::shared_ptr<WindowManager> window_manager();

}  // namespace korvane::platform
