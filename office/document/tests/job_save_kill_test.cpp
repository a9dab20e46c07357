// A job saved in place and killed with SIGKILL at moments spread over the whole save: every
// time, the job file opens with either the old content or the new one, and the backup is either
// not made yet or a whole copy of the old file. Each file left behind is read by our job reader
// and by outside readers (python's zipfile, olefile on the job storage inside, sqlite's
// integrity check on the job database inside).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db_objects.h"
#include "job_test_util.h"
#include "save_child.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::text::U16;
using testsupport::ReadFile;

constexpr int kKills = 50;  // kills that must land during a save
constexpr int kMaxRounds = 160;
constexpr int kBatch = 8;
constexpr char kNewPoint[] = "NEW";

class JobSaveKillTest : public JobTestBase {
 protected:
  // The old job: 1000 points and a 512 KB attachment, saved as a job archive.
  std::string MakeOldJob(const fs::path& job) {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    kdx::USurveyDoc* survey = doc->GetSurveyDocument();
    std::mt19937 random(7);
    for (int i = 0; i < 1000; ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(U16(std::to_string(i + 1)));
      p.SetPosition(random() % 100000 / 10.0, random() % 100000 / 10.0);
      EXPECT_TRUE(p.Save(1));
    }
    std::string attachment;
    while (attachment.size() < (512u << 10)) attachment += std::to_string(random()) + (random() % 5 ? "," : "\n");
    testsupport::WriteFile(Dir() / "scan.txt", attachment);
    doc->GetKdrxAttachments()->push_back({U16((Dir() / "scan.txt").string()), u"scan.txt"});
    doc->SetModified(1);
    EXPECT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
    return ReadFile(job);
  }

  // The child: opens the job, adds a point, tells the parent that the save starts, saves in place.
  [[noreturn]] static void SaveInChild(const fs::path& job, int ready) {
    auto* doc = new KdrxDoc;
    const std::u16string path = U16(job.string());
    bool ok = doc->OnOpenDocument(path);
    if (ok) {
      kdx::UDBPoint p(doc->GetSurveyDocument());
      p.SetName(U16(kNewPoint));
      p.SetPosition(1, 2);
      ok = p.Save(1);
      doc->SetModified(1);
    }
    const char byte = ok ? 1 : 0;
    if (::write(ready, &byte, 1) != 1) _exit(3);
    _exit(ok && doc->DoSave(path.c_str(), true) ? 0 : 1);
  }

  void ResetSlot(const fs::path& folder, const std::string& old) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    testsupport::WriteFile(folder / "job.rvp", old);
  }

  // Working folders that killed children left behind.
  void ClearWorkingFolders() {
    for (const auto& entry : fs::directory_iterator(WorkTmp())) fs::remove_all(entry.path());
  }
};

TEST_F(JobSaveKillTest, KilledInPlaceSaveLeavesTheOldOrTheNewJobAndAWholeBackup) {
  kdx::SetCopyBeforeSaveFlag(1);
  const std::string old = MakeOldJob(Dir() / "origin.rvp");
  std::vector<fs::path> slots;
  for (int i = 0; i < kBatch; ++i) slots.push_back(Dir() / ("slot" + std::to_string(i)));

  // How long a save takes here in a full batch (the median), so that the kills cover it.
  std::vector<long> saves;
  {
    std::vector<std::pair<SaveChild, Clock::time_point>> children;
    for (const fs::path& slot : slots) {
      ResetSlot(slot, old);
      const SaveChild child = StartSaveChild(slot / "job.rvp", SaveInChild);
      children.push_back({child, AwaitSaveStart(child)});
    }
    for (auto& [child, started] : children) {
      int status = 0;
      ::waitpid(child.pid, &status, 0);
      saves.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ClearWorkingFolders();
  }
  std::sort(saves.begin(), saves.end());
  long span = std::max<long>(saves[saves.size() / 2], 2000);
  std::printf("a save in a full batch: %ld us (median)\n", span);

  int oldJobs = 0, newJobs = 0, broken = 0, backups = 0, landed = 0, rounds = 0;
  std::mt19937 jitter(99);
  const fs::path kept = Dir() / "kept";
  fs::create_directories(kept);
  for (int first = 0; landed < kKills && first < kMaxRounds; first += kBatch) {
    std::vector<SaveChild> children;
    std::vector<long> at;
    for (int slot = 0; slot < kBatch; ++slot) {
      ResetSlot(slots[slot], old);
      children.push_back(StartSaveChild(slots[slot] / "job.rvp", SaveInChild));
      const int round = first + slot;
      // Spread over the save and a little past its usual end, a step further each round, moved a
      // little at random.
      const int step = round % kKills;
      const long reach = span * 6 / 5;
      at.push_back(reach * step / kKills + static_cast<long>(jitter() % (reach / kKills + 1)));
    }
    std::vector<std::pair<Clock::time_point, pid_t>> kills;
    for (int slot = 0; slot < kBatch; ++slot)
      kills.push_back({AwaitSaveStart(children[slot]) + std::chrono::microseconds(at[slot]), children[slot].pid});
    std::sort(kills.begin(), kills.end());
    for (const auto& [when, pid] : kills) {
      std::this_thread::sleep_until(when);
      ::kill(pid, SIGKILL);
    }
    bool missed = false;
    for (int slot = 0; slot < kBatch; ++slot) {
      int status = 0;
      ::waitpid(children[slot].pid, &status, 0);
      if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++landed;
      else missed = true;
    }
    // A save ended before its kill: saves are quicker now than the measured ones (a warm cache,
    // a machine less busy), so the later kill points move in.
    if (missed) span = std::max<long>(span * 4 / 5, 2000);
    ClearWorkingFolders();
    for (int slot = 0; slot < kBatch; ++slot) {
      const int round = first + slot;
      ++rounds;
      const fs::path job = slots[slot] / "job.rvp";
      SCOPED_TRACE("round " + std::to_string(round) + ", kill at " + std::to_string(at[slot]) + " us");
      if (ReadFile(job) == old) {
        ++oldJobs;  // the old file byte for byte, which opened before
      } else {
        // Anything else must be the whole new job.
        auto* doc = new KdrxDoc;
        const bool opened = doc->OnOpenDocument(U16(job.string()));
        const bool whole = opened && doc->GetSurveyDocument()->GetPoint(U16(kNewPoint)) != 0 &&
                           doc->GetSurveyDocument()->GetPoint(u"1000") != 0;
        if (opened) doc->OnCloseDocument();
        else delete doc;
        if (whole) {
          ++newJobs;
        } else {
          ++broken;
          ADD_FAILURE() << "the job file is neither the old job nor the whole new one: " << Shown();
        }
      }
      const fs::path backup = slots[slot] / "BACKUP" / "job.rvp.bak";
      if (fs::exists(backup)) {
        ++backups;
        EXPECT_EQ(ReadFile(backup), old) << "the backup is a whole copy of the old job";
      }
      fs::copy_file(job, kept / (std::to_string(round) + ".rvp"));
    }
    ClearWorkingFolders();
  }
  std::printf("%d rounds, %d kills during the save: %d old jobs, %d new jobs, %d broken, %d backups made\n", rounds,
              landed, oldJobs, newJobs, broken, backups);
  EXPECT_GE(landed, kKills);
  EXPECT_EQ(broken, 0);
  EXPECT_GT(oldJobs, 0) << "the kills reach the start of the save";
  EXPECT_GT(newJobs, 0) << "and its end";

  // Outside readers over every job file left behind.
  const auto check = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import glob, io, os, sqlite3, sys, tempfile, zipfile, olefile\n"
       "for f in sorted(glob.glob(sys.argv[1] + '/*.rvp')):\n"
       "    z = zipfile.ZipFile(f)\n"
       "    assert z.testzip() is None, f\n"
       "    ole = olefile.OleFileIO(io.BytesIO(z.read('origin.kdx11')))\n"
       "    assert ole.openstream('Version').read().hex() == '02000800', f\n"
       "    with tempfile.TemporaryDirectory() as d:\n"
       "        db = os.path.join(d, 'HXO.db')\n"
       "        open(db, 'wb').write(z.read('HXO.db'))\n"
       "        c = sqlite3.connect(db)\n"
       "        assert c.execute('PRAGMA integrity_check').fetchone()[0] == 'ok', f\n"
       "        n = c.execute(\"SELECT count(*) FROM points WHERE number='NEW'\").fetchone()[0]\n"
       "        c.close()\n"
       "    print('new' if n else 'old')\n",
       kept.string()});
  ASSERT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(static_cast<int>(std::count(check.output.begin(), check.output.end(), '\n')), rounds);
  size_t count = 0;
  for (size_t at = check.output.find("new"); at != std::string::npos; at = check.output.find("new", at + 1)) ++count;
  EXPECT_EQ(static_cast<int>(count), newJobs) << "the outside readers see what our reader saw";
}

}  // namespace
}  // namespace office::testing
