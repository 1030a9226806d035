// The simulated package manager: the packages installed on the device (the app itself from
// the start, others through `headless.installPackage`) and android.content.pm's
// PackageManager, PackageInfo, ApplicationInfo, PermissionInfo and Signature over them.
// The package list is one per process, guarded by a mutex; the info objects handed out are
// snapshots.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/value.hpp"

namespace korvane::platform {

struct Package {
  std::string name;
  std::string version_name = "1.0";
  std::string label;            // empty: the package name
  std::string launch_activity;  // empty: no launch intent
  std::optional<std::vector<std::string>> requested_permissions;  // nullopt: none
  std::vector<std::pair<std::string, std::string>> permissions;   // defined ones: name, label
  std::vector<std::string> signatures;                             // char strings (hex)
};

// Installs p, replacing the package of that name.
void install_package(Package p);
// Removes the package of that name (the app's own too); false when none was installed.
bool uninstall_package(const std::string& name);

// The app's own label as the launcher shows it (its package name when it has none).
std::string app_label();

// Context.getPackageManager() (one per run) and Context.getApplicationInfo() (a snapshot).
bridge::Ref package_manager();
bridge::Ref application_info();

}  // namespace korvane::platform
