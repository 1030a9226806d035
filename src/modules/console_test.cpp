/*
 * Checks layout_chunk_name against a table of paths, reporting the path of a failing case.
 */
#include "modules/console.hpp"

#include <gtest/gtest.h>

namespace korvane::modules {
namespace {

TEST(LayoutChunkName, is_folder_and_file_name_or_the_file_name_alone) {
  // Doubled and leading slashes give no empty component, while "." counts as a folder name.
  struct Case {
    const char* path;
    const char* name;
  } cases[] = {
      {"/sdcard/p/layout/main.aly", "layout/main.aly"},
      {"layout/main.aly", "layout/main.aly"},
      {"/sdcard/p//layout//main.aly", "layout/main.aly"},
      {"./main.aly", "./main.aly"},
      {"main.aly", "main.aly"},
      {"/main.aly", "main.aly"},
  };
  for (const Case& c : cases) EXPECT_EQ(layout_chunk_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace korvane::modules
