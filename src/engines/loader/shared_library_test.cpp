/*
 * Exercises the loader against the real C library and a library name that should not exist, then
 * checks the error texts. It needs a system whose C library is called libc.so.6.
 */
#include "engines/loader/shared_library.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace korvane::loader {
namespace {

TEST(SharedLibrary, OpensALibraryAndFindsItsFunctions) {
  void* handle = nullptr;
  ASSERT_TRUE(open_library("libc.so.6", &handle).ok());
  void* f = nullptr;
  ASSERT_TRUE(find_symbol(handle, "libc.so.6", "strlen", &f).ok());
  // Calling through the pointer proves that the symbol found is a working strlen, not merely a
  // non-null address.
  EXPECT_EQ(reinterpret_cast<size_t (*)(const char*)>(f)("four"), 4u);
}

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamedInTheError) {
  void* handle = nullptr;
  Status st = open_library("libkorvane-absent.so.9", &handle);
  EXPECT_EQ(st.kind(), Status::Kind::kIoError);
  EXPECT_EQ(handle, nullptr);
  // rfind with position 0 matches only at the start, making this a prefix test.
  EXPECT_EQ(st.message().rfind("cannot load libkorvane-absent.so.9 (", 0), 0u) << st.message();
  EXPECT_NE(st.message().find("No such file"), std::string::npos) << st.message();

  ASSERT_TRUE(open_library("libc.so.6", &handle).ok());
  void* f = nullptr;
  st = find_symbol(handle, "libc.so.6", "korvane_no_such_function", &f);
  EXPECT_EQ(st.kind(), Status::Kind::kNotFound);
  EXPECT_EQ(st.message(), "libc.so.6 has no korvane_no_such_function (a version older than the "
                          "one this program was built for)");
}

TEST(SharedLibraryDeathTest, ALibraryAPartCannotDoWithoutEndsTheProgramWithItsName) {
  // EXPECT_EXIT runs the call in a child process, so the test program survives it. The message is
  // matched as a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(exit_unavailable("zip archives",
                               Status::IoError("cannot load libzip.so.4 (not found)")),
              testing::ExitedWithCode(127),
              "korvane: zip archives unavailable: cannot load libzip.so.4 \\(not found\\)");
}

}  // namespace
}  // namespace korvane::loader
