/*
 * Turns the texts found in layout tables into numbers. check_number tries its rules in a fixed
 * order (booleans, one constant name, a share of the screen, a '|' combination, a '#' colour, a
 * dimension with a unit), and the first that applies decides the result. number_part does the
 * splitting for the percentage and dimension rules, and tells "no number here" apart from "a
 * number that cannot be read"; the first lets later rules try, the second ends in an error. The
 * constants of an instance are filled in by its constructor, while the gravity, unit, scale-type
 * and rule maps are built once and shared by all instances.
 */
#include "modules/layout_values.hpp"

#include <cstdlib>

namespace korvane::modules {
namespace {

struct Named {
  const char* name;
  int64_t value;
};

// The constant table apart from the app-bar scroll flags, which come from the platform.
const Named kConstants[] = {
    // drawing-cache quality, accessibility, layer type
    {"auto", 0}, {"low", 1}, {"high", 2}, {"yes", 1}, {"no", 2}, {"none", 0}, {"software", 1},
    {"hardware", 2},
    // layout direction
    {"ltr", 0}, {"rtl", 1}, {"locale", 3},
    // scroll-bar style
    {"insideOverlay", 0x0}, {"insideInset", 0x01000000}, {"outsideOverlay", 0x02000000},
    {"outsideInset", 0x03000000},
    // visibility
    {"visible", 0}, {"invisible", 4}, {"gone", 8},
    // sizes
    {"wrap_content", -2}, {"fill_parent", -1}, {"match_parent", -1}, {"wrap", -2}, {"fill", -1},
    {"match", -1},
    // auto-link
    {"web", 0x01}, {"email", 0x02}, {"phon", 0x04}, {"map", 0x08}, {"all", 0x0f},
    // orientation
    {"vertical", 1}, {"horizontal", 0},
    // text alignment
    {"inherit", 0}, {"gravity", 1}, {"textStart", 2}, {"textEnd", 3}, {"textCenter", 4},
    {"viewStart", 5}, {"viewEnd", 6},
    // input type
    {"text", 0x1}, {"textCapCharacters", 0x1001}, {"textCapWords", 0x2001},
    {"textCapSentences", 0x4001}, {"textAutoCorrect", 0x8001}, {"textAutoComplete", 0x10001},
    {"textMultiLine", 0x20001}, {"textImeMultiLine", 0x40001}, {"textNoSuggestions", 0x80001},
    {"textUri", 0x11}, {"textEmailAddress", 0x21}, {"textEmailSubject", 0x31},
    {"textShortMessage", 0x41}, {"textLongMessage", 0x51}, {"textPersonName", 0x61},
    {"textPostalAddress", 0x71}, {"textPassword", 0x81}, {"textVisiblePassword", 0x91},
    {"textWebEditText", 0xa1}, {"textFilter", 0xb1}, {"textPhonetic", 0xc1},
    {"textWebEmailAddress", 0xd1}, {"textWebPassword", 0xe1}, {"number", 0x2},
    {"numberSigned", 0x1002}, {"numberDecimal", 0x2002}, {"numberPassword", 0x12}, {"phone", 0x3},
    {"datetime", 0x4}, {"date", 0x14}, {"time", 0x24},
    // editor options
    {"normal", 0}, {"actionUnspecified", 0}, {"actionNone", 1}, {"actionGo", 2},
    {"actionSearch", 3}, {"actionSend", 4}, {"actionNext", 5}, {"actionDone", 6},
    {"actionPrevious", 7}, {"flagNoFullscreen", 0x2000000}, {"flagNavigatePrevious", 0x4000000},
    {"flagNavigateNext", 0x8000000}, {"flagNoExtractUi", 0x10000000},
    {"flagNoAccessoryAction", 0x20000000}, {"flagNoEnterAction", 0x40000000},
    {"flagForceAscii", 0x80000000LL},
};

// The gravity names (no "fill": in this table fill is the size constant -1).
const Named kGravity[] = {
    {"axis_clip", 8}, {"axis_pull_after", 4}, {"axis_pull_before", 2}, {"axis_specified", 1},
    {"axis_x_shift", 0}, {"axis_y_shift", 4}, {"bottom", 80}, {"center", 17},
    {"center_horizontal", 1}, {"center_vertical", 16}, {"clip_horizontal", 8},
    {"clip_vertical", 128}, {"display_clip_horizontal", 16777216},
    {"display_clip_vertical", 268435456}, {"fill_horizontal", 7}, {"fill_vertical", 112},
    {"horizontal_gravity_mask", 7}, {"left", 3}, {"no_gravity", 0},
    {"relative_horizontal_gravity_mask", 8388615}, {"relative_layout_direction", 8388608},
    {"right", 5}, {"start", 8388611}, {"top", 48}, {"vertical_gravity_mask", 112},
    {"end", 8388613},
};

// Parallel to the scroll_flags array given to the constructor: entry i names scroll_flags[i], so
// both orders must change together.
const char* const kScrollFlagNames[7] = {"enterAlways",  "scroll",           "noScroll",
                                         "snap",         "exitUntilCollapsed", "enterAlwaysCollapsed",
                                         "snapMargins"};

template <typename V>
bridge::NameMap<V> table(std::initializer_list<std::pair<const char*, V>> rows) {
  bridge::NameMap<V> m;
  for (const auto& [k, v] : rows) m.emplace(k, v);
  return m;
}

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string bad_number(std::string_view part, std::string_view whole) {
  return "invalid number \"" + std::string(part) + "\" in \"" + std::string(whole) + "\"";
}

}  // namespace

// Takes an optional '-' and the longest run of digits and dots after it. "-1.5in" gives length 4
// and -1.5; "1.2.3dp" gives length 5 and no value, because of its second dot; "dp" and a lone "-"
// give length 0.
NumberPart number_part(std::string_view s) {
  NumberPart p;
  size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  // start lies after the sign, so a '-' with nothing behind it still counts as no number part.
  size_t digits = 0, dots = 0, start = i;
  for (; i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == '.'); ++i)
    s[i] == '.' ? ++dots : ++digits;
  if (i == start) return p;  // not one digit or dot: no number part at all
  p.length = i;
  // strtod needs a terminated string, which a view into a longer text is not, hence the copy of
  // just the number part.
  if (digits > 0 && dots <= 1) p.value = std::strtod(std::string(s.substr(0, i)).c_str(), nullptr);
  return p;
}

// The three sources share no name: 7 scroll flags, 85 constants and 26 gravities make the 118
// entries the test counts, so a new name has to raise that count too.
LayoutValues::LayoutValues(int32_t width, int32_t height, std::shared_ptr<platform::DisplayMetrics> metrics,
                           const int64_t (&scroll_flags)[7])
    : width_(width), height_(height), metrics_(std::move(metrics)) {
  for (int i = 0; i < 7; ++i) constants_.emplace(kScrollFlagNames[i], scroll_flags[i]);
  for (const Named& n : kConstants) constants_.emplace(n.name, n.value);
  for (const Named& n : kGravity) constants_.emplace(n.name, n.value);
}

const bridge::NameMap<int64_t>& LayoutValues::gravities() {
  static const bridge::NameMap<int64_t> m = [] {
    bridge::NameMap<int64_t> r;
    for (const Named& n : kGravity) r.emplace(n.name, n.value);
    return r;
  }();
  return m;
}

// The codes are what TypedValue::apply_dimension and the two-argument setTextSize take as unit.
// The lookup is exact: "DP" is no unit.
const bridge::NameMap<int32_t>& LayoutValues::units() {
  static const auto m = table<int32_t>({{"px", 0}, {"dp", 1}, {"sp", 2}, {"pt", 3}, {"in", 4}, {"mm", 5}});
  return m;
}

// Kept apart from the constants because names overlap: "center" is 5 here but the gravity 17
// there. The loader uses the number as an index into what ImageView.ScaleType.values() returns.
const bridge::NameMap<int32_t>& LayoutValues::scale_types() {
  static const auto m = table<int32_t>({{"matrix", 0}, {"fitXY", 1}, {"fitStart", 2}, {"fitCenter", 3},
                                        {"fitEnd", 4}, {"center", 5}, {"centerCrop", 6},
                                        {"centerInside", 7}});
  return m;
}

// The number is the first argument of addRule, alone when the attribute is true, or followed by
// the id of the view it names.
const bridge::NameMap<int32_t>& LayoutValues::rules() {
  static const auto m = table<int32_t>({
      {"layout_toLeftOf", 0}, {"layout_toRightOf", 1}, {"layout_above", 2}, {"layout_below", 3},
      {"layout_alignBaseline", 4}, {"layout_alignLeft", 5}, {"layout_alignTop", 6},
      {"layout_alignRight", 7}, {"layout_alignBottom", 8}, {"layout_alignParentLeft", 9},
      {"layout_alignParentTop", 10}, {"layout_alignParentRight", 11},
      {"layout_alignParentBottom", 12}, {"layout_centerInParent", 13},
      {"layout_centerHorizontal", 14}, {"layout_centerVertical", 15}, {"layout_toStartOf", 16},
      {"layout_toEndOf", 17}, {"layout_alignStart", 18}, {"layout_alignEnd", 19},
      {"layout_alignParentStart", 20}, {"layout_alignParentEnd", 21},
      {"layout_alignWithParentIfMissing", 0},
  });
  return m;
}

// The text has to be a number part followed by exactly '%' and 'w' or 'h'. On a screen 720 wide
// "50%w" is 50 * 720 / 100 = 360.
Converted LayoutValues::check_percent(std::string_view s) const {
  NumberPart n = number_part(s);
  if (n.length == 0 || s.size() != n.length + 2 || s[n.length] != '%') return Converted();
  char axis = s[n.length + 1];
  if (axis != 'w' && axis != 'h') return Converted();
  // Reached after the whole form has matched, so "..%w" is an error while "..%q" is nothing and
  // goes on to the later rules.
  if (!n.value) return Converted::Error(bad_number(s.substr(0, n.length), s));
  return Converted::Real(*n.value * (axis == 'w' ? width_ : height_) / 100);
}

// One unknown segment rejects the whole text. "top|left" is 48 | 3 = 51; "|top" and "top||left"
// fail on their empty segment.
std::optional<int64_t> LayoutValues::check_int(std::string_view s) const {
  int64_t flags = 0;
  size_t start = 0;
  while (start < s.size()) {
    size_t bar = s.find('|', start);
    std::string_view segment = s.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
    auto it = constants_.find(segment);
    if (it == constants_.end()) return std::nullopt;
    flags |= it->second;
    if (bar == std::string_view::npos) break;
    // After a final bar start equals the size and the loop ends, so "top|" is 48 and not a
    // failure.
    start = bar + 1;
  }
  return flags;
}

// Up to six digits are taken as a plain number with full alpha: subtracting 0x1000000 sets the top
// byte to ff in 32 bits, so "#ff0000" is -65536. Short forms are not widened: "#fff" is 0x000fff,
// not white. Seven or eight digits carry their own alpha.
std::optional<int64_t> LayoutValues::check_color(std::string_view s) {
  if (s.size() < 2 || s[0] != '#') return std::nullopt;
  uint64_t c = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    if (!is_hex(s[i])) return std::nullopt;
    // Stopping after eight digits keeps c within 32 bits; further digits are still checked, and
    // the length test below then refuses the text.
    if (i <= 8) c = c * 16 + static_cast<uint64_t>(std::strtol(std::string(1, s[i]).c_str(), nullptr, 16));
  }
  size_t n = s.size() - 1;
  if (n <= 6) return static_cast<int64_t>(c) - 0x1000000;
  // The cast through int32_t gives the sign Java's int would have: "#80ff0000" becomes
  // -2130771968.
  if (n <= 8) return static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(c)));
  return std::nullopt;
}

// Accepts two letters of whatever kind after the number part. "10xy" therefore gives a Dimension
// with a number and no unit, and the caller has to look at both fields.
std::optional<Dimension> LayoutValues::check_type(std::string_view s) const {
  NumberPart n = number_part(s);
  if (n.length == 0 || s.size() != n.length + 2 || !is_letter(s[n.length]) || !is_letter(s[n.length + 1]))
    return std::nullopt;
  Dimension d;
  d.number = n.value;
  auto unit = units().find(s.substr(n.length));
  if (unit != units().end()) d.unit = unit->second;
  return d;
}

// A bare number such as "12" matches no rule here and gives nothing; check_value in the loader
// reads those before it calls this.
Converted LayoutValues::check_number(std::string_view s) const {
  if (s == "true") return Converted::Boolean(true);
  if (s == "false") return Converted::Boolean(false);
  if (auto it = constants_.find(s); it != constants_.end()) return Converted::Integer(it->second);
  // An error is not nothing, so a malformed percentage is returned at once.
  if (Converted p = check_percent(s); !p.nothing()) return p;
  if (auto flags = check_int(s)) return Converted::Integer(*flags);
  if (auto color = check_color(s)) return Converted::Integer(*color);
  // The unit is tested before the number: "1.2.3xy" is simply no dimension, whereas "1.2.3dp" is
  // an error.
  if (auto d = check_type(s); d && d->unit) {
    if (!d->number) return Converted::Error(bad_number(s.substr(0, s.size() - 2), s));
    return Converted::Real(platform::TypedValue::apply_dimension(*d->unit, static_cast<float>(*d->number), *metrics_));
  }
  return Converted();
}

}  // namespace korvane::modules
