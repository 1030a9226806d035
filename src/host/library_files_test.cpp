/*
 * Checks the search order as seen by a program using the source tree's share folder, where the
 * repository root is a second root, and the form of the autoload path.
 */
#include "host/library_files.hpp"

#include <gtest/gtest.h>

namespace korvane::host {
namespace {

TEST(LibraryFilesTest, ShareFolderFirstThenRepositoryRoot) {
  std::vector<std::string> roots = library_roots();
  // Fatal, because the lines below index both entries.
  ASSERT_EQ(roots.size(), 2u);
  EXPECT_TRUE(roots[0].ends_with("/share/korvane")) << roots[0];
  // A file only the repository root has is found there.
  EXPECT_EQ(library_file("CMakeLists.txt"), roots[1] + "/CMakeLists.txt");
  EXPECT_EQ(library_file("templates/no-such-template/main.lua"), "");
  EXPECT_EQ(library_file("src"), "") << "folders are no library files";
}

TEST(LibraryFilesTest, AutoloadPathStartsWithTheScriptFolder) {
  std::string path = autoload_search_path("/proj");
  EXPECT_EQ(path.rfind("/proj/modules/?/_autoload;/proj/modules/?.lua;", 0), 0u) << path;
  // The separators stand between templates, with none left at the end.
  EXPECT_NE(path.back(), ';');
}

}  // namespace
}  // namespace korvane::host
