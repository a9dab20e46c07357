// Temporary siblings that killed writers leave: recognised by their name, removed by the next
// writer in the folder, while the siblings of writers at work stay.
#include "stale_siblings.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "atomic_file.h"
#include "testsupport.h"

namespace platform::files {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A child that rewrites `target` with a large content, over and over, until it is killed.
pid_t StartRewriter(const fs::path& target) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  const std::string content(1 << 18, 'k');
  for (;;) {
    AtomicFileWriter writer;
    if (writer.Create(target.string()) != 0) ::_exit(2);
    for (int i = 0; i < 8; ++i) writer.Append(content);
    writer.Commit();
  }
}

// Waits (up to ten seconds) until the folder holds a sibling made by `writer`.
void WaitForSiblingOf(const fs::path& folder, pid_t writer) {
  const std::string mark = ".tmp-" + std::to_string(writer) + "-";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    for (const std::string& name : Names(folder))
      if (name.find(mark) != std::string::npos) return;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

TEST(StaleSiblings, NamesCarryTheProcessAndAreRecognised) {
  const std::string path = TemporarySiblingPath("/some/folder/site plan.rvp");
  const std::string prefix = "/some/folder/.site plan.rvp.tmp-" + std::to_string(::getpid()) + "-";
  ASSERT_EQ(path.rfind(prefix, 0), 0u) << path;
  EXPECT_EQ(path.size(), prefix.size() + 8);
  long pid = 0;
  EXPECT_TRUE(ParseTemporarySiblingName(fs::path(path).filename().string(), &pid));
  EXPECT_EQ(pid, ::getpid());
  EXPECT_EQ(TemporarySiblingPath("/f/" + std::string(300, 'n')).size(), std::string("/f/.").size() + 200 + 5 + std::to_string(::getpid()).size() + 9);
  for (const char* name : {"x.tmp-12-abcdefgh", ".x.tmp-abcdefgh", ".x.tmp-12-abcdefg", ".x.tmp--abcdefgh",
                           ".x.tmp-12-abcdefg!", ".x.tmp-12345678901-abcdefgh", ".x.tmp-12-abcdefghi"}) {
    EXPECT_FALSE(ParseTemporarySiblingName(name, &pid)) << name;
  }
}

// Writers killed at any moment leave at most their sibling, which the next writer in the folder
// removes; the file holds the whole old or new content throughout. The siblings of writers at
// work stay, and so does everything that only looks like a sibling.
TEST(StaleSiblings, WhatKilledWritersLeftIsRemovedByTheNextWriter) {
  testsupport::TempDir dir;
  const fs::path target = dir / "archive.rvp";
  std::mt19937 random(7);
  int leftBehind = 0;
  for (int kill = 0; kill < 60; ++kill) {
    const pid_t child = StartRewriter(target);
    // Kill it once it is at work: on a loaded machine a child may not run at all within a fixed wait.
    WaitForSiblingOf(dir.path(), child);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 6000));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Each writer removed what the killed one before it left.
    const std::vector<std::string> names = Names(dir.path());
    ASSERT_LE(names.size(), 2u) << ::testing::PrintToString(names);
    leftBehind += static_cast<int>(names.size()) - (fs::exists(target) ? 1 : 0);
    if (fs::exists(target)) {
      EXPECT_EQ(fs::file_size(target), size_t{8} << 18);
    }
  }
  EXPECT_GT(leftBehind, 0) << "no kill landed within a write";

  // Look-alikes that are not siblings, or not files, stay; so does one without a process id.
  const std::vector<std::string> kept = {".a.tmp-1-abcdefgh.d", ".b.tmp-99999999-link0000", "c.tmp-1-abcdefgh",
                                         ".d.tmp-abcdefgh"};
  fs::create_directory(dir / kept[0]);
  fs::create_symlink("/nonexistent", dir / kept[1]);
  testsupport::WriteFile(dir / kept[2], "x");
  testsupport::WriteFile(dir / kept[3], "x");
  // A sibling older than the process that now has its id was made by a process that ended.
  const fs::path reused = dir / (".e.tmp-" + std::to_string(::getpid()) + "-reused00");
  testsupport::WriteFile(reused, "x");
  const timespec old[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 10 * 86400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, reused.c_str(), old, 0), 0);

  AtomicFileWriter next;
  ASSERT_EQ(next.Create(target.string()), 0u);
  // A writer at work in the same folder keeps its sibling, whoever looks.
  AtomicFileWriter busy;
  ASSERT_EQ(busy.Create((dir / "other.txt").string()), 0u);
  EXPECT_EQ(RemoveStaleSiblings(dir.path().string()), 0);
  ASSERT_EQ(next.Append("new"), 0u);
  ASSERT_EQ(next.Commit(), 0u);
  std::vector<std::string> expected = kept;
  expected.push_back("archive.rvp");
  expected.push_back(fs::path(busy.SiblingPath()).filename().string());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(testsupport::ReadFile(target), "new");
}

}  // namespace
}  // namespace platform::files
