// The layout value converter: constant names, '|' flag combinations, colours, dimensions and
// fractions of the screen written as text in layout tables, converted to numbers. One
// LayoutValues per interpreter holds the screen size and display metrics read when the layout
// loader first loads (they are never read again); immutable after construction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/class.hpp"
#include "platform/resources.hpp"

struct lua_State;

namespace korvane::modules {

// The result of converting a text: nothing, a boolean, an integer, a real, or a failure
// (a number part that is not a number) carrying its message.
struct Converted {
  enum class Kind { kNothing, kBoolean, kInteger, kReal, kError };
  Kind kind = Kind::kNothing;
  bool boolean = false;
  int64_t integer = 0;
  double real = 0;
  std::string error;

  static Converted Boolean(bool b) { Converted c; c.kind = Kind::kBoolean; c.boolean = b; return c; }
  static Converted Integer(int64_t i) { Converted c; c.kind = Kind::kInteger; c.integer = i; return c; }
  static Converted Real(double d) { Converted c; c.kind = Kind::kReal; c.real = d; return c; }
  static Converted Error(std::string m) { Converted c; c.kind = Kind::kError; c.error = std::move(m); return c; }
  bool nothing() const { return kind == Kind::kNothing; }
};

// A dimension text split into its number (absent when the number part is not a number) and
// its unit code (absent when the two letters are not a unit).
struct Dimension {
  std::optional<double> number;
  std::optional<int32_t> unit;
};

class LayoutValues {
 public:
  // scroll_flags: the app-bar scroll flags as the platform defines them, in the order
  // enterAlways, scroll, noScroll, snap, exitUntilCollapsed, enterAlwaysCollapsed, snapMargins.
  LayoutValues(int32_t width, int32_t height, std::shared_ptr<platform::DisplayMetrics> metrics,
               const int64_t (&scroll_flags)[7]);

  // checkNumber: the conversion of a text by the first rule that applies, or nothing.
  Converted check_number(std::string_view s) const;
  // checkint: the OR of a '|' combination of constant names, or nothing.
  std::optional<int64_t> check_int(std::string_view s) const;
  // checkPercent: "50%w" and the like in pixels; nothing when s has another form.
  Converted check_percent(std::string_view s) const;
  // checkType: number and unit code of "16dp" and the like; nothing when s has another form.
  std::optional<Dimension> check_type(std::string_view s) const;
  // A '#' colour as a signed 32-bit ARGB value; nothing when s is not one.
  static std::optional<int64_t> check_color(std::string_view s);

  const bridge::NameMap<int64_t>& constants() const { return constants_; }
  // The gravity names and values.
  static const bridge::NameMap<int64_t>& gravities();
  static const bridge::NameMap<int32_t>& units();
  static const bridge::NameMap<int32_t>& scale_types();
  static const bridge::NameMap<int32_t>& rules();

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  const platform::DisplayMetrics& metrics() const { return *metrics_; }

 private:
  int32_t width_;
  int32_t height_;
  std::shared_ptr<platform::DisplayMetrics> metrics_;
  bridge::NameMap<int64_t> constants_;
};

// The number of "[-]digits-or-dots" at the start of s, and the number it spells.
struct NumberPart {
  size_t length = 0;
  std::optional<double> value;
};
NumberPart number_part(std::string_view s);

// The project image resolver of the interpreter's host context: the path the page loader
// gives for name, or nothing when there is no page loader or it has no such image.
std::optional<std::string> project_image_path(lua_State* L, const std::string& name);

// loadbitmap(path): the module function of `loadbitmap`.
int loadbitmap(lua_State* L);

}  // namespace korvane::modules
