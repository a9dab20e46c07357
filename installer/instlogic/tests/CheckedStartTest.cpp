// Starting a downloaded program after its digest check while another user swaps the file for a
// link to a program of theirs: only what was checked ever runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>

#include "InstallerRelaunch.h"
#include "Sha1.h"
#include "attacker.h"
#include "process.h"
#include "testsupport.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace {

CQvsStringW W(const fs::path& path) { return CQvsStringW(std::u16string_view(platform::text::U16(path.string()))); }

CQvsStringW Sha1Text(const std::string& bytes) {
  Sha1 sha;
  sha.Update(static_cast<uint32_t>(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()));
  return sha.FinalHex(20);
}

class ScopedTmpDir {
 public:
  explicit ScopedTmpDir(const fs::path& folder) {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", folder.c_str(), 1);
  }
  ~ScopedTmpDir() {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }

 private:
  std::optional<std::string> saved_;
};

TEST(CheckedStart, OnlyTheCheckedProgramRunsWhileAnotherUserSwapsItsFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to be played";
  testsupport::TempDir dir;
  ::chmod(dir.path().c_str(), 0711);  // the other user may pass through to a folder of theirs
  fs::create_directories(dir / "tmp");
  const ScopedTmpDir tmp(dir / "tmp");
  const fs::path out = dir / "out.txt";
  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), testsupport::kNobodyUid, testsupport::kNobodyUid), 0);
  const std::string good = "#!/bin/sh\necho checked >> '" + out.string() + "'\n";
  testsupport::WriteFile(theirs / "run", good);
  ::chmod((theirs / "run").c_str(), 0755);
  testsupport::WriteFile(theirs / "planted", "#!/bin/sh\necho planted >> '" + out.string() + "'\n");
  ::chmod((theirs / "planted").c_str(), 0755);
  ASSERT_EQ(::chown((theirs / "planted").c_str(), testsupport::kNobodyUid, testsupport::kNobodyUid), 0);
  const CQvsStringW digest = Sha1Text(good);

  int started = 0;
  {
    testsupport::LinkSwapper attacker(theirs / "run", theirs / "planted", testsupport::kNobodyUid);
    attacker.WaitForRounds(1);
    // 300 rounds, and on a loaded machine (where the swapper may win every round for a while) on
    // until one checked start went through, for at most 30 s.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int round = 0; round < 300 || (started == 0 && std::chrono::steady_clock::now() < until); ++round) {
      platform::process::Process child;
      if (!instlogic::StartCheckedProgram(W(theirs / "run"), digest, {}, false, u"mismatch", u"checked program", &child)) continue;
      ++started;
      child.Wait(platform::process::kInfinite);
    }
    attacker.WaitForRounds(100);
  }
  // The attacker may have stopped in the middle of a swap: put the checked file back.
  if (fs::exists(theirs / "run.aside")) {
    fs::remove(theirs / "run");
    fs::rename(theirs / "run.aside", theirs / "run");
  }
  EXPECT_GT(started, 0);
  std::istringstream lines(testsupport::ReadFile(out));
  int checked = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line, "checked");
    ++checked;
  }
  EXPECT_EQ(checked, started);

  // A file that another user owns, or that others may write, could change after its check.
  ASSERT_EQ(::chown((theirs / "run").c_str(), testsupport::kNobodyUid, testsupport::kNobodyUid), 0);
  EXPECT_FALSE(instlogic::StartCheckedProgram(W(theirs / "run"), digest, {}, false, u"mismatch", u"checked program"));
  ASSERT_EQ(::chown((theirs / "run").c_str(), 0, 0), 0);
  ::chmod((theirs / "run").c_str(), 0757);
  EXPECT_FALSE(instlogic::StartCheckedProgram(W(theirs / "run"), digest, {}, false, u"mismatch", u"checked program"));
}

}  // namespace
