// android.text.format.Formatter: file sizes as the system writes them at the device's
// level. From level 26 the units are powers of 1000 ("kB"), before that of 1024 ("KB");
// from level 24 a size below the first unit shows no decimals.
#include <cmath>
#include <cstdio>
#include <string>

#include "bridge/declare.hpp"
#include "platform/device.hpp"

namespace korvane::platform {
namespace {

constexpr const char* kUnitsSi[] = {"B", "kB", "MB", "GB", "TB", "PB"};
constexpr const char* kUnitsOld[] = {"B", "KB", "MB", "GB", "TB", "PB"};

std::string format_size(int64_t bytes, bool shorter) {
  const int level = device().sdk;
  const float unit = level >= 26 ? 1000.0f : 1024.0f;
  const char* const* names = level >= 26 ? kUnitsSi : kUnitsOld;
  const bool negative = bytes < 0;
  float result = negative ? -static_cast<float>(bytes) : static_cast<float>(bytes);  // float, as the system computes
  int suffix = 0;
  while (result > 900 && suffix < 5) {
    result /= unit;
    ++suffix;
  }
  const char* format;
  if ((suffix == 0 && level >= 24) || result >= 100) format = "%.0f";
  else if (result < 1) format = "%.2f";
  else if (result < 10) format = shorter ? "%.1f" : "%.2f";
  else format = shorter ? "%.0f" : "%.2f";
  if (negative) result = -result;
  char buf[64];
  std::snprintf(buf, sizeof buf, format, static_cast<double>(result));
  return std::string(buf) + " " + names[suffix];
}

const bridge::Declare<> kFormatter("android.text.format.Formatter", [](auto& c) {
  c.static_method("formatFileSize", [](bridge::Java<"android.content.Context">, int64_t bytes) {
    return format_size(bytes, false);
  });
  c.static_method("formatShortFileSize", [](bridge::Java<"android.content.Context">, int64_t bytes) {
    return format_size(bytes, true);
  });
});

}  // namespace
}  // namespace korvane::platform
