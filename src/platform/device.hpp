// The simulated device's fixed facts (screen, density, platform level, app package, script
// folder, data and external storage folders), set once by the host before the first
// interpreter starts; only the screen size changes after that (headless.resize, on the UI
// thread).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace korvane::platform {

struct DeviceConfig {
  std::string package_name = "com.korvane.app";
  std::string script_dir = ".";
  int screen_width = 1080;
  int screen_height = 1920;
  double density = 3.0;
  double scaled_density = 3.0;
  double xdpi = 480.0;
  int sdk = 33;
  std::string data_dir;      // the app's data folder (absolute); made on first write
  std::string external_dir;  // the external storage root (absolute): the run's working folder
};

DeviceConfig& device();

}  // namespace korvane::platform
