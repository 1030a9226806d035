// android.os.Build, Build.VERSION and Build.VERSION_CODES of the simulated device: the
// platform level comes from --sdk; a version code names the level it stands for, so one
// above the device's level is missing, as on a device of that level.
#include <string>

#include "bridge/array.hpp"
#include "bridge/declare.hpp"
#include "platform/device.hpp"

namespace korvane::platform {
namespace {

using bridge::Declare;
using bridge::Value;

// One row of the table below, found by its position. Only row 0 is null, a placeholder that makes
// index and level equal, so a new level must be appended at the end without a gap.
struct Level {
  const char* code;     // Build.VERSION_CODES name
  const char* release;  // Build.VERSION.RELEASE at that level
};

// Index = level. Several levels share one release text, as on Android.
constexpr Level kLevels[] = {
    {nullptr, nullptr},
    {"BASE", "1.0"},
    {"BASE_1_1", "1.1"},
    {"CUPCAKE", "1.5"},
    {"DONUT", "1.6"},
    {"ECLAIR", "2.0"},
    {"ECLAIR_0_1", "2.0.1"},
    {"ECLAIR_MR1", "2.1"},
    {"FROYO", "2.2"},
    {"GINGERBREAD", "2.3"},
    {"GINGERBREAD_MR1", "2.3.3"},
    {"HONEYCOMB", "3.0"},
    {"HONEYCOMB_MR1", "3.1"},
    {"HONEYCOMB_MR2", "3.2"},
    {"ICE_CREAM_SANDWICH", "4.0"},
    {"ICE_CREAM_SANDWICH_MR1", "4.0.3"},
    {"JELLY_BEAN", "4.1"},
    {"JELLY_BEAN_MR1", "4.2"},
    {"JELLY_BEAN_MR2", "4.3"},
    {"KITKAT", "4.4"},
    {"KITKAT_WATCH", "4.4W"},
    {"LOLLIPOP", "5.0"},
    {"LOLLIPOP_MR1", "5.1"},
    {"M", "6.0"},
    {"N", "7.0"},
    {"N_MR1", "7.1.1"},
    {"O", "8.0.0"},
    {"O_MR1", "8.1.0"},
    {"P", "9"},
    {"Q", "10"},
    {"R", "11"},
    {"S", "12"},
    {"S_V2", "12"},
    {"TIRAMISU", "13"},
    {"UPSIDE_DOWN_CAKE", "14"},
    {"VANILLA_ICE_CREAM", "15"},
    {"BAKLAVA", "16"},
};
// The table has 37 rows and the first is the placeholder, so this is 36.
constexpr int kHighestLevel = static_cast<int>(sizeof kLevels / sizeof kLevels[0]) - 1;

int level() { return device().sdk; }

// Clamps at both ends. Below 1 the placeholder's null must not become a std::string; above the
// table the last known text is used, so level 40 reports "16".
std::string release() {
  int l = level();
  if (l < 1) return "1.0";
  return kLevels[l > kHighestLevel ? kHighestLevel : l].release;
}

const Declare<> kBuild("android.os.Build", [](auto& c) {
  c.constant("MODEL", Value("Korvane Virtual Device"));
  c.constant("MANUFACTURER", Value("korvane"));
  c.constant("BRAND", Value("korvane"));
  c.constant("DEVICE", Value("korvane"));
  c.constant("PRODUCT", Value("korvane"));
  c.constant("BOARD", Value("korvane"));
  c.constant("HARDWARE", Value("korvane"));
  c.constant("ID", Value("KRV1"));
  c.constant("DISPLAY", Value("KRV1"));
  c.constant("TYPE", Value("user"));
  c.constant("TAGS", Value("release-keys"));
  c.constant("USER", Value("korvane"));
  c.constant("HOST", Value("korvane"));
  c.constant("UNKNOWN", Value("unknown"));
  c.constant("SERIAL", Value("unknown"));
  c.constant("CPU_ABI", Value("x86_64"));
  // Repeats the ID, TYPE and TAGS values set above, so they must be changed together. At level 34
  // it reads "korvane/korvane/korvane:14/KRV1/1:user/release-keys".
  c.constant("FINGERPRINT", Value("korvane/korvane/korvane:" + release() + "/KRV1/1:user/release-keys"));
  // Defined only from level 21 on; below that the field does not exist at all.
  if (level() >= 21)
    c.constant("SUPPORTED_ABIS", Value(bridge::make_array("java.lang.String", {Value("x86_64")})));
});

const Declare<> kVersion("android.os.Build$VERSION", [](auto& c) {
  // The level is given unclamped, unlike RELEASE: a device set to 40 has SDK_INT 40 with RELEASE
  // "16".
  c.constant("SDK_INT", Value(static_cast<int64_t>(level())));
  c.constant("SDK", Value(std::to_string(level())));
  c.constant("RELEASE", Value(release()));
  c.constant("CODENAME", Value("REL"));
  c.constant("INCREMENTAL", Value("1"));
  if (level() >= 23) c.constant("SECURITY_PATCH", Value("2024-01-01"));
  if (level() >= 23) c.constant("BASE_OS", Value(""));
  if (level() >= 23) c.constant("PREVIEW_SDK_INT", Value(int64_t{0}));
});

const Declare<> kVersionCodes("android.os.Build$VERSION_CODES", [](auto& c) {
  // Starts at 1 to skip the null row and stops at the table's end or the device's level, whichever
  // is lower. Level 4 defines BASE to DONUT.
  for (int l = 1; l <= kHighestLevel && l <= level(); ++l)
    c.constant(kLevels[l].code, Value(static_cast<int64_t>(l)));
  if (level() >= 4) c.constant("CUR_DEVELOPMENT", Value(int64_t{10000}));
});

}  // namespace
}  // namespace korvane::platform
