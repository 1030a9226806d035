// android.text.format.Formatter: file sizes as the system writes them at the device's
// level. From level 26 the units are powers of 1000 ("kB"), before that of 1024 ("KB");
// from level 24 a size below the first unit shows no decimals.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bridge/declare.hpp"
#include "platform/device.hpp"

namespace korvane::platform {
namespace {

// Java's String.format("%.Nf", v): the shortest decimal digits that give back v (those of
// Double.toString), rounded half up to N places. printf rounds the binary value instead, so
// 1.125 would come out as "1.12" where Java writes "1.13".
std::string java_fixed(double v, int places) {
  std::string sign = v < 0 ? "-" : "";
  v = std::fabs(v);
  char buf[64];
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  std::string text = buf;  // d.ddde[+-]XX
  size_t e = text.find('e');
  std::string digits = text.substr(0, 1) + (e > 2 ? text.substr(2, e - 2) : "");
  int point = std::atoi(text.c_str() + e + 1) + 1;  // digits before the decimal point
  if (point <= 0) {
    digits.insert(0, static_cast<size_t>(1 - point), '0');
    point = 1;
  }
  size_t keep = static_cast<size_t>(point + places);
  if (digits.size() <= keep) digits.append(keep + 1 - digits.size(), '0');
  bool up = digits[keep] >= '5';
  digits.resize(keep);
  for (size_t i = keep; up && i-- > 0;) {
    if (digits[i] == '9') {
      digits[i] = '0';
    } else {
      ++digits[i];
      up = false;
    }
  }
  if (up) {
    digits.insert(0, 1, '1');
    ++point;
  }
  std::string whole = digits.substr(0, static_cast<size_t>(point));
  size_t first = whole.find_first_not_of('0');
  whole = first == std::string::npos ? "0" : whole.substr(first);
  std::string out = sign + whole;
  if (places > 0) out += "." + digits.substr(static_cast<size_t>(point));
  if (out == "-0" || (out.starts_with("-") && out.find_first_not_of("-0.") == std::string::npos)) out.erase(0, 1);
  return out;
}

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
  int places;
  if ((suffix == 0 && level >= 24) || result >= 100) places = 0;
  else if (result < 1) places = 2;
  else if (result < 10) places = shorter ? 1 : 2;
  else places = shorter ? 0 : 2;
  if (negative) result = -result;
  return java_fixed(static_cast<double>(result), places) + " " + names[suffix];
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
