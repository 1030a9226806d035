// android.graphics.Color: parseColor for "#RRGGBB", "#AARRGGBB" and the colour names Android
// knows; colours are signed 32-bit ARGB ints.
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

constexpr std::pair<const char*, uint32_t> kNamed[] = {
    {"black", 0xFF000000},   {"darkgray", 0xFF444444}, {"gray", 0xFF888888},
    {"lightgray", 0xFFCCCCCC}, {"white", 0xFFFFFFFF},  {"red", 0xFFFF0000},
    {"green", 0xFF00FF00},   {"blue", 0xFF0000FF},     {"yellow", 0xFFFFFF00},
    {"cyan", 0xFF00FFFF},    {"magenta", 0xFFFF00FF},  {"aqua", 0xFF00FFFF},
    {"fuchsia", 0xFFFF00FF}, {"darkgrey", 0xFF444444}, {"grey", 0xFF888888},
    {"lightgrey", 0xFFCCCCCC}, {"lime", 0xFF00FF00},   {"maroon", 0xFF800000},
    {"navy", 0xFF000080},    {"olive", 0xFF808000},    {"purple", 0xFF800080},
    {"silver", 0xFFC0C0C0},  {"teal", 0xFF008080},
};

int32_t parse_color(const std::string& text) {
  if (!text.empty() && text[0] == '#') {
    size_t n = text.size() - 1;
    bool hex = n == 6 || n == 8;
    for (size_t i = 1; hex && i < text.size(); ++i) hex = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    if (!hex) bridge::throw_java("java.lang.IllegalArgumentException", "Unknown color");
    uint32_t v = static_cast<uint32_t>(std::stoul(text.substr(1), nullptr, 16));
    if (n == 6) v |= 0xFF000000u;
    return static_cast<int32_t>(v);
  }
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const auto& [name, v] : kNamed)
    if (lower == name) return static_cast<int32_t>(v);
  bridge::throw_java("java.lang.IllegalArgumentException", "Unknown color");
}

const bridge::Declare<> kColor("android.graphics.Color", [](auto& c) {
  c.static_method("parseColor", [](std::string text) { return parse_color(text); });
});

}  // namespace
}  // namespace korvane::platform
