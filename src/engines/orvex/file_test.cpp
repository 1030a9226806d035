#include "engines/orvex/file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

namespace korvane::orvex {
namespace {

class FileViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orvex-view-XXXXXX";
    dir_ = mkdtemp(tmpl);
    path_ = dir_ + "/main";
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_, path_;
};

// Another process may cut a file shorter between the size this one saw and a read through
// its view; the page past the new end must read as zeros, not end the process.
TEST_F(FileViewTest, AFileCutShorterUnderItsViewReadsAsZerosAndAsksForANewView) {
  const long page = ::sysconf(_SC_PAGESIZE);
  std::unique_ptr<File> f;
  ASSERT_TRUE(posix_env()->open(path_, OpenMode::kCreate, &f).ok());
  const std::string bytes(size_t(3 * page), 'x');
  ASSERT_TRUE(f->write_at(0, bytes.data(), bytes.size()).ok());
  const char* view = f->map(1 << 20);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[2 * page], 'x');
  EXPECT_FALSE(f->view_spoiled());

  int other = ::open(path_.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::ftruncate(other, page), 0);  // not through File: no change count moves
  ::close(other);
  volatile const char* v = view;
  EXPECT_EQ(v[0], 'x') << "the page still inside the file";
  EXPECT_EQ(v[2 * page + 5], 0) << "a page past the new end";
  EXPECT_TRUE(f->view_spoiled());

  view = f->map(1 << 20);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(f->view_spoiled()) << "a new view is whole";
  EXPECT_EQ(view[page - 1], 'x');
  ASSERT_TRUE(f->close().ok());
}

// Faults outside the views stay what they were: the process ends with SIGBUS.
TEST_F(FileViewTest, OtherBusFaultsStillEndTheProcess) {
  std::unique_ptr<File> f;
  ASSERT_TRUE(posix_env()->open(path_, OpenMode::kCreate, &f).ok());
  ASSERT_NE(f->map(1 << 20), nullptr);  // the handler is installed
  EXPECT_EXIT(
      {
        int fd = ::open((path_ + ".other").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::ftruncate(fd, 0) != 0) ::_exit(2);
        auto* p = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
        if (p == MAP_FAILED) ::_exit(3);
        char c = p[0];
        ::_exit(c == 0 ? 4 : 5);
      },
      ::testing::KilledBySignal(SIGBUS), "");
}

}  // namespace
}  // namespace korvane::orvex
