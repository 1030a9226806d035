/*
 * Checks spelling hints from the bare name match up to whole messages and package lookups. The
 * first test brings its own candidates; the others rely on the declared classes, Button and
 * ArrayList among them.
 */
#include "host/error_hint.hpp"

#include <gtest/gtest.h>

namespace korvane::host {
namespace {

// Up to three letters allow no edit, four or five allow one, longer names two. So "Lgo" fails
// though one swap would mend it, "Butt" is two edits from "Button" with one allowed, and "TxtViw"
// may gain two letters.
TEST(ErrorHint, closest_name_allows_more_slips_in_longer_names) {
  const std::vector<std::string> names = {"Button", "TextView", "Log", "View", "ListView"};
  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"Button", "Button"},     {"button", "Button"},     {"Buton", "Button"},
      {"Buttno", "Button"},     {"TextVeiw", "TextView"}, {"TxtViw", "TextView"},
      {"Lgo", ""},              {"Log", "Log"},           {"Vew", ""},
      {"Veiw", "View"},         {"Butt", ""},             {"ListVeiw", "ListView"},
      {"Xyzzy", ""},            {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(closest_name(c.name, names), c.want) << c.name;
}

TEST(ErrorHint, only_nil_globals_on_the_first_line_get_a_hint) {
  EXPECT_EQ(class_name_hint("m.lua:1: attempt to call a nil value (global 'Buton')"),
            "hint: did you mean Button? (import android.widget.*)");
  // java.util classes resolve once the import module has loaded, so the hint names that module and
  // not a wildcard import.
  EXPECT_EQ(class_name_hint("m.lua:1: attempt to index a nil value (global 'ArrayLst')"),
            "hint: did you mean ArrayList? (require \"import\")");
  EXPECT_EQ(class_name_hint("m.lua:1: attempt to call a nil value (field 'Buton')"), "");
  EXPECT_EQ(class_name_hint("m.lua:1: boom\nattempt to call a nil value (global 'Buton')"), "");
  EXPECT_EQ(with_hint("m.lua:1: attempt to call a nil value (global 'Buton')\nstack traceback:\n\tm.lua:1"),
            "m.lua:1: attempt to call a nil value (global 'Buton')\n"
            "hint: did you mean Button? (import android.widget.*)\nstack traceback:\n\tm.lua:1");
  EXPECT_EQ(with_hint("plain"), "plain");
}

TEST(ErrorHint, packages_with_classes_of_their_own) {
  EXPECT_TRUE(package_has_classes("android.widget."));
  EXPECT_FALSE(package_has_classes("android.widgt."));
  // Only classes directly in a package count, not those of packages below it.
  EXPECT_FALSE(package_has_classes("org."));
  EXPECT_EQ(closest_package("android.widgt."), "android.widget.");
  EXPECT_EQ(closest_package("org.example.nothing."), "");
}

}  // namespace
}  // namespace korvane::host
