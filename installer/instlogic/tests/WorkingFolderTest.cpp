// The working folder: a fresh private folder each time, removed at the end, and a mutex held by
// another process delays its making only as long as the wait limit.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "WorkingFolder.h"

using namespace instlogic;
namespace fs = std::filesystem;

namespace {

std::u16string TestMutexName() {
  const std::string pid = std::to_string(::getpid());
  return u"hcy_test_tmp_fld_mutex_" + std::u16string(pid.begin(), pid.end());
}

}  // namespace

TEST(WorkingFolderTest, EachRunGetsAPrivateFolderThatGoesAtTheEnd) {
  const std::u16string name = TestMutexName();
  std::string first;
  {
    WorkingFolder a;
    WorkingFolder b;
    ASSERT_TRUE(a.Create(name, 1000));
    EXPECT_TRUE(a.HoldsMutex());
    first = a.Path();
    struct stat st {};
    ASSERT_EQ(::lstat(first.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u);
    EXPECT_NE(fs::path(first).filename().string().find("HalcyraInstaller" + std::to_string(::getpid())), std::string::npos);
    fs::create_directories(fs::path(first) / "sub");
    std::ofstream(fs::path(first) / "sub" / "file") << "x";
    // A second one in the same process never shares the folder.
    ASSERT_TRUE(b.Create(name, 0));
    EXPECT_NE(b.Path(), first);
  }
  EXPECT_FALSE(fs::exists(first));
}

TEST(WorkingFolderTest, AMutexHeldByAnotherProcessIsWaitedForOnlyUntilTheLimit) {
  const std::u16string name = TestMutexName() + u"_held";
  int ready[2], stop[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(stop), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(ready[0]);
    ::close(stop[1]);
    platform::process::NamedMutex held;
    platform::process::CreateMutex(name, true, &held);
    const char ok = held.valid() ? '1' : '0';
    (void)!::write(ready[1], &ok, 1);
    char c;
    (void)!::read(stop[0], &c, 1);  // holds the mutex until the parent closes the pipe
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(stop[0]);
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  {
    WorkingFolder folder;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(folder.Create(name, 300));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
    // The run goes on without the mutex, with its folder all the same.
    EXPECT_FALSE(folder.HoldsMutex());
    EXPECT_TRUE(fs::is_directory(folder.Path()));
  }
  ::close(stop[1]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(ready[0]);
  // Once the holder is gone the mutex is taken at once.
  WorkingFolder after;
  ASSERT_TRUE(after.Create(name, 10000));
  EXPECT_TRUE(after.HoldsMutex());
}
