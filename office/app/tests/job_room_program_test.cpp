// The office program opening a job while its temporary folder's disk is full: the question with
// Retry and Cancel comes up before any working copy is made, and the job opens once room was made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "program_sandbox.h"
#include "small_disk.h"
#include "testsupport.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;

TEST(OfficeJobRoom, AFullTemporaryDiskAsksForRoomAndRetryOpensTheJob) {
  OfficeSandbox box;
  box.UseKnownProfile();  // no first-run wizards over the main window
  const fs::path job = box.Dir() / "room.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3000));
  const std::size_t size = fs::file_size(job);
  // The program's temporary folder on a small disk of its own.
  if (!testsupport::MountSmallDisk(box.Tmp(), 32 << 20)) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
  platform::process::Process program = box.Start({});
  const unsigned long window = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();

  const fs::path filler = box.Tmp() / "filler";
  ASSERT_TRUE(testsupport::FillDiskLeaving(box.Tmp(), filler, size / 2));
  // The question has no caption: it is the program's own two-button dialog.
  const std::vector<unsigned long> before = VisibleWindows(program.pid(), "^$");
  ASSERT_EQ(box.Run({job.string()}).exit_code, 0u) << box.Output();
  const unsigned long question = WaitForNewWindow(program.pid(), "^$", before);
  ASSERT_NE(question, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  const fs::path shot = box.Dir() / "job-open-room-question.png";
  ASSERT_TRUE(SaveWindowPng(question, shot));
  testsupport::SaveNamedArtifact(shot, "job-open-room-question.png");
  EXPECT_EQ(VisibleWindows(program.pid(), "^room\\.rvp - Halcyra Office$").size(), 0u) << "opened before the answer";
  EXPECT_EQ(box.WorkingFolderCount(), 1) << "only the working folder, no copy in it yet";

  // Room made, Retry (the first button, the default one) opens the job.
  fs::remove(filler);
  SendKeys(question, {"Return"});
  EXPECT_NE(WaitForWindow(program.pid(), "^room\\.rvp - Halcyra Office$"), 0u) << box.Output();
  const std::vector<unsigned long> after = VisibleWindows(program.pid(), "^$");
  EXPECT_EQ(std::find(after.begin(), after.end(), question), after.end()) << "the question is gone";
  program.Kill();
  program.Wait(platform::process::kInfinite);
  testsupport::UnmountSmallDisk(box.Tmp());
}

}  // namespace
}  // namespace officetest
