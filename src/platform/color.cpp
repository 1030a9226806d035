// android.graphics.Color: colour constants, the channel helpers and parseColor, colours as
// Java's signed ints.
#include <cctype>

#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

using bridge::Value;

int32_t signed_color(uint32_t c) { return static_cast<int32_t>(c); }

// The named colours parseColor knows, with their values.
constexpr std::pair<const char*, uint32_t> kNamed[] = {
    {"black", 0xff000000},     {"darkgray", 0xff444444}, {"gray", 0xff888888},   {"lightgray", 0xffcccccc},
    {"white", 0xffffffff},     {"red", 0xffff0000},      {"green", 0xff00ff00},  {"blue", 0xff0000ff},
    {"yellow", 0xffffff00},    {"cyan", 0xff00ffff},     {"magenta", 0xffff00ff}, {"aqua", 0xff00ffff},
    {"fuchsia", 0xffff00ff},   {"darkgrey", 0xff444444}, {"grey", 0xff888888},   {"lightgrey", 0xffcccccc},
    {"lime", 0xff00ff00},      {"maroon", 0xff800000},   {"navy", 0xff000080},   {"olive", 0xff808000},
    {"purple", 0xff800080},    {"silver", 0xffc0c0c0},   {"teal", 0xff008080},
};

// "#RRGGBB", "#AARRGGBB" or a colour name (any case); IllegalArgumentException otherwise.
int32_t parse_color(const std::string& s) {
  if (!s.empty() && s[0] == '#') {
    if (s.size() != 7 && s.size() != 9) bridge::throw_java("java.lang.IllegalArgumentException", "Unknown color");
    uint32_t c = 0;
    for (size_t i = 1; i < s.size(); ++i) {
      if (!std::isxdigit(static_cast<unsigned char>(s[i]))) bridge::throw_java("java.lang.NumberFormatException", "For input string: \"" + s.substr(1) + "\"");
      c = c * 16 + static_cast<uint32_t>(std::stoi(std::string(1, s[i]), nullptr, 16));
    }
    if (s.size() == 7) c |= 0xff000000u;
    return signed_color(c);
  }
  std::string lower;
  for (char ch : s) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (const auto& [name, value] : kNamed)
    if (lower == name) return signed_color(value);
  bridge::throw_java("java.lang.IllegalArgumentException", "Unknown color");
}

int32_t pack(int32_t a, int32_t r, int32_t g, int32_t b) {
  return signed_color((static_cast<uint32_t>(a & 0xff) << 24) | (static_cast<uint32_t>(r & 0xff) << 16) |
                      (static_cast<uint32_t>(g & 0xff) << 8) | static_cast<uint32_t>(b & 0xff));
}

const bridge::Declare<> kColor("android.graphics.Color", [](auto& c) {
  const std::pair<const char*, uint32_t> constants[] = {
      {"BLACK", 0xff000000}, {"DKGRAY", 0xff444444}, {"GRAY", 0xff888888},    {"LTGRAY", 0xffcccccc},
      {"WHITE", 0xffffffff}, {"RED", 0xffff0000},    {"GREEN", 0xff00ff00},   {"BLUE", 0xff0000ff},
      {"YELLOW", 0xffffff00}, {"CYAN", 0xff00ffff},  {"MAGENTA", 0xffff00ff}, {"TRANSPARENT", 0}};
  for (const auto& [name, v] : constants) c.constant(name, Value(signed_color(v)));
  c.static_method("parseColor", [](std::string s) { return parse_color(s); });
  c.static_method("rgb", [](int32_t r, int32_t g, int32_t b) { return pack(255, r, g, b); });
  c.static_method("argb", [](int32_t a, int32_t r, int32_t g, int32_t b) { return pack(a, r, g, b); });
  c.static_method("alpha", [](int32_t color) { return (color >> 24) & 0xff; });
  c.static_method("red", [](int32_t color) { return (color >> 16) & 0xff; });
  c.static_method("green", [](int32_t color) { return (color >> 8) & 0xff; });
  c.static_method("blue", [](int32_t color) { return color & 0xff; });
});

}  // namespace
}  // namespace korvane::platform
