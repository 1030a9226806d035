/*
 * Runs the file tree calls against real files in a scratch folder that is emptied before each test
 * and removed after it. Names are relative to that folder; put() and get() wrap write_file and
 * read_file, so those two calls carry the set-up and checks of the other tests too. Archives with
 * names that leave the folder are built with libzip directly, because zip_tree starts every entry
 * with the source's own name.
 */
#include "engines/archive/file_tree.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include "engines/zip/libzip.hpp"

#include <filesystem>
#include <fstream>
#include <string>

namespace korvane::archive {
namespace {

namespace fs = std::filesystem;

class FileTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time apart; tests within one process
    // share the folder, so leftovers are removed first.
    dir_ = fs::temp_directory_path() / ("korvane_file_tree_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  // A failed ASSERT returns from put() only, so the calling test still runs on after recording the
  // failure.
  void put(const std::string& rel, const std::string& text) { ASSERT_TRUE(write_file(path(rel), text).ok()); }
  // The marker makes an unreadable file differ from an empty one.
  std::string get(const std::string& rel) const {
    std::string s;
    return read_file(path(rel), &s).ok() ? s : "<none>";
  }

  fs::path dir_;
};

TEST_F(FileTreeTest, FolderRoundTripsThroughZipUnderItsOwnName) {
  put("src/a.txt", "A");
  // The explicit length is needed because the text starts with a zero byte, where a plain C string
  // would end.
  put("src/inner/deep/b.bin", std::string("\0\1\2", 3));
  ASSERT_TRUE(zip_tree(path("src"), path("out.zip")).ok());
  ASSERT_TRUE(unzip_tree(path("out.zip"), path("un")).ok());
  EXPECT_EQ(get("un/src/a.txt"), "A");
  EXPECT_EQ(get("un/src/inner/deep/b.bin"), std::string("\0\1\2", 3));
  ASSERT_TRUE(zip_tree(path("src/"), path("slash.zip")).ok()) << "a trailing slash names the same folder";
  ASSERT_TRUE(unzip_tree(path("slash.zip"), path("un2")).ok());
  EXPECT_EQ(get("un2/src/a.txt"), "A");
}

TEST_F(FileTreeTest, CopyMakesTheTargetTheCopy) {
  put("src/inner/x.txt", "x");
  // old.txt has no counterpart in src, so it shows that copying merges into an existing folder
  // instead of emptying it first.
  put("target/old.txt", "kept");
  ASSERT_TRUE(copy_tree(path("src"), path("target")).ok());
  EXPECT_EQ(get("target/inner/x.txt"), "x");
  EXPECT_EQ(get("target/old.txt"), "kept");
  Status s = copy_tree(path("missing"), path("t2"));
  EXPECT_FALSE(s.ok());
  EXPECT_NE(s.message().find("missing"), std::string::npos) << s.message();
}

TEST_F(FileTreeTest, BadArchivesFailNamingTheProblem) {
  put("src/a.txt", std::string(10000, 'a'));
  ASSERT_TRUE(zip_tree(path("src"), path("good.zip")).ok());
  std::string bytes = get("good.zip");
  // A zip keeps its directory of entries at the end, so the first half alone cannot be opened.
  put("truncated.zip", bytes.substr(0, bytes.size() / 2));
  put("text.zip", "not a zip");
  struct Case {
    const char* archive;
    const char* message;
  } cases[] = {{"truncated.zip", "cannot open archive"}, {"text.zip", "cannot open archive"},
               {"none.zip", "cannot open archive"}};
  for (const Case& c : cases) {
    Status s = unzip_tree(path(c.archive), path("out"));
    EXPECT_FALSE(s.ok()) << c.archive;
    EXPECT_NE(s.message().find(c.message), std::string::npos) << c.archive << ": " << s.message();
  }
  EXPECT_FALSE(fs::exists(path("out/src")));
  EXPECT_EQ(zip_tree(path("nothing"), path("n.zip")).kind(), Status::Kind::kNotFound);
  EXPECT_FALSE(fs::exists(path("n.zip")));
}

TEST_F(FileTreeTest, EntriesLeavingTheFolderAreRefusedBeforeAnyWrite) {
  // The last name starts inside the folder and leaves it only at the second "..", so looking at
  // the start of a name is not enough.
  for (const char* name : {"../escape.txt", "/abs.txt", "ok/../../escape.txt"}) {
    std::string archive = path("evil.zip");
    int err = 0;
    zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_NE(z, nullptr);
    // libzip reads the buffer when the archive is closed, not when the entry is added, so the data
    // must outlive zip_close.
    static const char kData[] = "bad";
    // The good entry comes first, so unpacking that checked names one by one while writing would
    // leave first.txt behind.
    zip_file_add(z, "first.txt", zip_source_buffer(z, kData, 3, 0), 0);
    zip_file_add(z, name, zip_source_buffer(z, kData, 3, 0), 0);
    ASSERT_EQ(zip_close(z), 0);
    Status s = unzip_tree(archive, path("out"));
    EXPECT_EQ(s.kind(), Status::Kind::kInvalidArgument) << name;
    EXPECT_FALSE(fs::exists(path("out/first.txt"))) << name;
    EXPECT_FALSE(fs::exists(path("escape.txt"))) << name;
  }
}

TEST_F(FileTreeTest, ReadAndWriteFiles) {
  put("a/b/c.txt", "one");
  put("a/b/c.txt", "two");
  EXPECT_EQ(get("a/b/c.txt"), "two");
  std::string s;
  // The earlier writes made "a" a folder, which is neither readable nor writable as a file.
  EXPECT_EQ(read_file(path("a"), &s).kind(), Status::Kind::kNotFound);
  EXPECT_EQ(write_file(path("a"), "x").kind(), Status::Kind::kIoError);
}

}  // namespace
}  // namespace korvane::archive
