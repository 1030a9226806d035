// android.graphics.Color: colour constants, packing and unpacking of ARGB ints, and
// parseColor as Android reads "#RRGGBB", "#AARRGGBB" and the named colours.
#include <cctype>
#include <cstdint>
#include <string>
#include <utility>

#include "bridge/declare.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;

// Converts between colour names, hex strings, separate channels and packed ints with alpha in the
// top byte. The work is done on unsigned values and cast to a signed int at the end, as Java
// expects, so opaque colours come out negative. Nothing is kept between calls. Names in this table
// must be lower case, since parse_color lowers its input before comparing.
const std::pair<const char*, uint32_t> kNamed[] = {
    {"black", 0xFF000000}, {"darkgray", 0xFF444444}, {"gray", 0xFF888888}, {"lightgray", 0xFFCCCCCC},
    {"white", 0xFFFFFFFF}, {"red", 0xFFFF0000},      {"green", 0xFF00FF00}, {"blue", 0xFF0000FF},
    {"yellow", 0xFFFFFF00}, {"cyan", 0xFF00FFFF},    {"magenta", 0xFFFF00FF}, {"aqua", 0xFF00FFFF},
    {"fuchsia", 0xFFFF00FF}, {"darkgrey", 0xFF444444}, {"grey", 0xFF888888}, {"lightgrey", 0xFFCCCCCC},
    {"lime", 0xFF00FF00},  {"maroon", 0xFF800000},   {"navy", 0xFF000080}, {"olive", 0xFF808000},
    {"purple", 0xFF800080}, {"silver", 0xFFC0C0C0},  {"teal", 0xFF008080},
};

// A leading '#' selects hex parsing, with no fallback to names on failure. Anything else, the
// empty string included, is looked up as a name in any letter case.
int32_t parse_color(const std::string& s) {
  if (!s.empty() && s[0] == '#') {
    std::string hex = s.substr(1);
    bool ok = (hex.size() == 6 || hex.size() == 8);
    // Each digit is checked before std::stoul, which would accept a sign or a "0x" prefix:
    // "#0x12AB" has six characters after the '#' but must be refused.
    for (char c : hex) ok = ok && std::isxdigit(static_cast<unsigned char>(c));
    if (!ok) bridge::throw_java("java.lang.IllegalArgumentException", "Unknown color");
    uint32_t v = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    // Six digits carry no alpha, so the colour is made opaque: "#336699" becomes 0xFF336699, while
    // "#80336699" keeps its alpha of 0x80.
    if (hex.size() == 6) v |= 0xFF000000u;
    return static_cast<int32_t>(v);
  }
  std::string lower;
  for (char c : s) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  for (const auto& [name, v] : kNamed)
    if (lower == name) return static_cast<int32_t>(v);
  bridge::throw_java("java.lang.IllegalArgumentException", "Unknown color");
}

// Channels are masked to their low byte, not clamped: 256 becomes 0 and -1 becomes 255. Alpha is
// shifted as unsigned because 255 << 24 does not fit in a signed int.
int32_t pack(int32_t a, int32_t r, int32_t g, int32_t b) {
  return static_cast<int32_t>((static_cast<uint32_t>(a & 0xff) << 24) | ((r & 0xff) << 16) | ((g & 0xff) << 8) | (b & 0xff));
}

const Declare<> kColor("android.graphics.Color", [](auto& c) {
  const std::pair<const char*, uint32_t> constants[] = {
      {"BLACK", 0xFF000000}, {"DKGRAY", 0xFF444444}, {"GRAY", 0xFF888888}, {"LTGRAY", 0xFFCCCCCC},
      {"WHITE", 0xFFFFFFFF}, {"RED", 0xFFFF0000},    {"GREEN", 0xFF00FF00}, {"BLUE", 0xFF0000FF},
      {"YELLOW", 0xFFFFFF00}, {"CYAN", 0xFF00FFFF},  {"MAGENTA", 0xFFFF00FF}, {"TRANSPARENT", 0},
  };
  for (const auto& [name, v] : constants) c.constant(name, Value(static_cast<int32_t>(v)));
  c.static_method("parseColor", [](std::string s) { return parse_color(s); });
  c.static_method("argb", [](int32_t a, int32_t r, int32_t g, int32_t b) { return pack(a, r, g, b); });
  c.static_method("rgb", [](int32_t r, int32_t g, int32_t b) { return pack(255, r, g, b); });
  // The shift must be unsigned: opaque black is -16777216, and a signed shift would give -1
  // instead of 255.
  c.static_method("alpha", [](int32_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v) >> 24); });
  c.static_method("red", [](int32_t v) { return (v >> 16) & 0xff; });
  c.static_method("green", [](int32_t v) { return (v >> 8) & 0xff; });
  c.static_method("blue", [](int32_t v) { return v & 0xff; });
});

}  // namespace
}  // namespace korvane::platform
