// A job archive killed in the middle of being written: a child process adds to or re-creates an
// archive and is killed with SIGKILL at moments spread over the whole operation. Every time, the
// archive left behind opens (with python's zipfile, `unzip -t` and our reader) and holds exactly
// the old entries or exactly the new ones (python's zipfile checks every archive left behind,
// `unzip -t` a sample of them).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include <algorithm>

#include "testsupport.h"
#include "unzipper.h"
#include "zip_files.h"
#include "zip_test_util.h"

namespace jobfile {
namespace {

namespace fs = std::filesystem;
using ziptest::P;

constexpr int kRounds = 200;

using EntrySet = std::set<std::string>;

// Text that deflate works on for a while: numbers from a fixed generator.
std::string Content(unsigned seed, size_t size) {
  std::mt19937 random(seed);
  std::string text;
  while (text.size() < size) text += std::to_string(random() % 1000003) + (random() % 7 ? "," : "\n");
  return text;
}

// The file entries our reader finds; nullopt-like empty set with `opened` false when it cannot open.
EntrySet OurEntries(const fs::path& archive, bool* opened) {
  EntrySet names;
  CUnzipper unzipper;
  *opened = unzipper.OpenArchive(P(archive));
  if (!*opened) return names;
  ZipEntryInfo info;
  for (bool ok = unzipper.SelectFirstEntry(); ok; ok = unzipper.SelectNextEntry()) {
    if (unzipper.ReadEntryInfo(info)) names.insert(platform::text::U8(info.name));
  }
  return names;
}

struct Outcome {
  int old_entries = 0;
  int new_entries = 0;
  int broken = 0;
};

// Runs `operation` (on the archive it is given) in a child `kRounds` times on a fresh copy of
// `before`, killing it at moments spread from its start to a little past its usual end, and checks
// what each kill left. Children run a batch at a time, each on its own archive in its own folder,
// so that the waits for the disk overlap.
template <typename Operation>
Outcome KillRepeatedly(const fs::path& dir, const std::string& before, const EntrySet& old_set,
                       const EntrySet& new_set, Operation operation) {
  constexpr int kBatch = 8;
  using Clock = std::chrono::steady_clock;
  std::vector<fs::path> archives;
  for (int slot = 0; slot < kBatch; ++slot) {
    fs::create_directories(dir / ("slot" + std::to_string(slot)));
    archives.push_back(dir / ("slot" + std::to_string(slot)) / "job.zip");
  }

  // How long one operation takes here in a full batch of children (the middle of three batches,
  // so that one stalled disk flush does not stretch the moments), so that the kills cover it all.
  std::vector<long> batches;
  for (int i = 0; i < 3; ++i) {
    std::vector<pid_t> children;
    const auto start = Clock::now();
    for (const fs::path& archive : archives) {
      testsupport::WriteFile(archive, before);
      const pid_t child = fork();
      if (child == 0) _exit(operation(archive) ? 0 : 1);
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    batches.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count());
  }
  std::sort(batches.begin(), batches.end());
  const long took = batches[1];
  bool opened_once = false;
  EXPECT_EQ(OurEntries(archives[0], &opened_once), new_set);
  const long span = std::max<long>(took * 3 / 2, 1000);
  std::printf("one batch of operations: %ld us\n", took);

  Outcome outcome;
  std::mt19937 jitter(12345);
  const fs::path kept = dir / "kept";
  fs::create_directories(kept);
  for (int first = 0; first < kRounds; first += kBatch) {
    struct Kill {
      pid_t child;
      Clock::time_point when;
      long at;
    };
    std::vector<Kill> kills;
    for (int round = first; round < std::min(first + kBatch, kRounds); ++round) {
      const fs::path& archive = archives[round - first];
      testsupport::WriteFile(archive, before);
      // Evenly spread moments, each moved a little at random.
      const long at = span * round / kRounds + static_cast<long>(jitter() % (span / kRounds + 1));
      const auto forked = Clock::now();
      const pid_t child = fork();
      if (child == 0) _exit(operation(archive) ? 0 : 1);
      kills.push_back({child, forked + std::chrono::microseconds(at), at});
    }
    std::vector<Kill> by_time = kills;
    std::sort(by_time.begin(), by_time.end(), [](const Kill& a, const Kill& b) { return a.when < b.when; });
    for (const Kill& k : by_time) {
      std::this_thread::sleep_until(k.when);
      kill(k.child, SIGKILL);
    }
    for (size_t slot = 0; slot < kills.size(); ++slot) {
      int status = 0;
      waitpid(kills[slot].child, &status, 0);
      const int round = first + static_cast<int>(slot);
      const fs::path& archive = archives[slot];
      bool opened = false;
      const EntrySet ours = OurEntries(archive, &opened);
      if (opened && ours == old_set) {
        ++outcome.old_entries;
      } else if (opened && ours == new_set) {
        ++outcome.new_entries;
      } else {
        ++outcome.broken;
        ADD_FAILURE() << "round " << round << " (kill at " << kills[slot].at << " us) left an archive our reader "
                      << (opened ? "lists differently" : "cannot open");
      }
      fs::copy_file(archive, kept / (std::to_string(round) + ".zip"));
      // A killed writer may leave its temporary sibling; nothing else may appear.
      for (const auto& entry : fs::directory_iterator(archive.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name == "job.zip") continue;
        EXPECT_EQ(name.rfind(".job.zip.tmp-", 0), 0u) << name;
        fs::remove(entry.path());
      }
    }
  }

  // The outside readers, in one run each over every archive left behind.
  if (testsupport::HaveTool(ziptest::kPython)) {
    const testsupport::ToolResult python = ziptest::RunPython(
        "import sys, zipfile, glob\n"
        "for f in sorted(glob.glob(sys.argv[1] + '/*.zip')):\n"
        "    with zipfile.ZipFile(f) as z:\n"
        "        bad = z.testzip()\n"
        "        print(f.rsplit('/', 1)[1], 'bad' if bad else 'ok', ','.join(sorted(z.namelist())))\n",
        {kept.string()});
    EXPECT_EQ(python.exit_code, 0) << python.output;
    std::string old_line, new_line;
    for (const auto& n : old_set) old_line += (old_line.empty() ? "" : ",") + n;
    for (const auto& n : new_set) new_line += (new_line.empty() ? "" : ",") + n;
    int lines = 0;
    size_t pos = 0;
    while (pos < python.output.size()) {
      const size_t end = python.output.find('\n', pos);
      const std::string line = python.output.substr(pos, end - pos);
      pos = end == std::string::npos ? python.output.size() : end + 1;
      const size_t ok = line.find(" ok ");
      EXPECT_NE(ok, std::string::npos) << line;
      if (ok == std::string::npos) continue;
      const std::string names = line.substr(ok + 4);
      EXPECT_TRUE(names == old_line || names == new_line) << line;
      ++lines;
    }
    EXPECT_EQ(lines, kRounds);
  }
  // And a second outside reader on a sample spread over the kill moments.
  if (testsupport::HaveTool("unzip")) {
    for (int round = 0; round < kRounds; round += 10) {
      const testsupport::ToolResult unzip =
          testsupport::RunTool({"unzip", "-tqq", (kept / (std::to_string(round) + ".zip")).string()});
      EXPECT_EQ(unzip.exit_code, 0) << "round " << round << ": " << unzip.output;
    }
  }
  return outcome;
}

void Report(const char* what, const Outcome& outcome) {
  std::printf("%s: %d kills, %d left the old entries, %d the new ones, %d a broken archive\n", what, kRounds,
              outcome.old_entries, outcome.new_entries, outcome.broken);
  ::testing::Test::RecordProperty(std::string(what) + "_old", outcome.old_entries);
  ::testing::Test::RecordProperty(std::string(what) + "_new", outcome.new_entries);
}

class ZipKill : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(dir_ / "src1.txt", Content(1, 60000));
    testsupport::WriteFile(dir_ / "src2.txt", Content(2, 60000));
    testsupport::WriteFile(dir_ / "src3.txt", Content(3, 60000));
  }
  testsupport::TempDir dir_;
};

TEST_F(ZipKill, AddingToAnArchiveLeavesTheOldOrTheNewEntries) {
  const fs::path archive = dir_ / "job.zip";
  ASSERT_TRUE(ZipFilesAtRoot(P(archive), {P(dir_ / "src1.txt"), P(dir_ / "src2.txt")}));
  const std::string before = testsupport::ReadFile(archive);
  const Outcome outcome = KillRepeatedly(
      dir_.path(), before, {"src1.txt", "src2.txt"}, {"src1.txt", "src2.txt", "src3.txt"},
      [&](const fs::path& target) { return AddFileToExistingZip(P(target), P(dir_ / "src3.txt"), true); });
  Report("add", outcome);
  EXPECT_EQ(outcome.broken, 0);
  // The spread reaches both sides of the commit.
  EXPECT_GT(outcome.old_entries, 0);
  EXPECT_GT(outcome.new_entries, 0);
}

TEST_F(ZipKill, ReCreatingAnArchiveLeavesTheOldOrTheNewEntries) {
  const fs::path archive = dir_ / "job.zip";
  ASSERT_TRUE(ZipFilesAtRoot(P(archive), {P(dir_ / "src1.txt")}));
  const std::string before = testsupport::ReadFile(archive);
  const Outcome outcome = KillRepeatedly(dir_.path(), before, {"src1.txt"}, {"src2.txt", "src3.txt"},
                                         [&](const fs::path& target) {
                                           return ZipFilesAtRoot(P(target), {P(dir_ / "src2.txt"), P(dir_ / "src3.txt")});
                                         });
  Report("create", outcome);
  EXPECT_EQ(outcome.broken, 0);
  EXPECT_GT(outcome.old_entries, 0);
  EXPECT_GT(outcome.new_entries, 0);
}

}  // namespace
}  // namespace jobfile
