// A compound job file with its pictures file beside it, saved in place and killed with SIGKILL at
// moments spread over the whole save: every time, the job opens as one whole generation, the old
// job with the old pictures or the new job with the new pictures, never a mix. An outside reader
// (python's olefile) checks the same on the files left behind: the job's generation mark is
// carried by the pictures file or by the pictures a save left pending.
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
#include "image_container.h"
#include "job_test_util.h"
#include "save_child.h"
#include "kdrx_doc.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using platform::text::U16;
using testsupport::ReadFile;

// Kills that must land during a save. The sanitizer build runs every save several times slower,
// so it spreads fewer kills over the same save.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kKills = 64;
#else
constexpr int kKills = 200;
#endif
constexpr int kMaxRounds = kKills * 12 / 5;
constexpr int kBatch = 8;
constexpr char kNewPoint[] = "NEW";

std::string Picture(char fill, size_t size) {
  std::string bytes(size, fill);
  for (size_t i = 0; i < size; i += 4096) bytes[i] = static_cast<char>(i / 4096);
  return bytes;
}

const std::string kOldFront = Picture('o', 1 << 20);
const std::string kNewFront = Picture('n', 1 << 20);

class JobPicturesKillTest : public JobTestBase {
 protected:
  // The old job: 300 points and two pictures, saved as a compound job file.
  void MakeOldJob(const fs::path& job) {
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnNewDocument());
    kdx::USurveyDoc* survey = doc->GetSurveyDocument();
    for (int i = 0; i < 300; ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(U16(std::to_string(i + 1)));
      p.SetPosition(i, 2.0 * i);
      ASSERT_TRUE(p.Save(1));
    }
    doc->GetImageContainer()->AddImage(u"front", kOldFront);
    doc->GetImageContainer()->AddImage(u"back", "back picture");
    doc->SetModified(1);
    ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
  }

  // The child: opens the job, adds a point and changes a picture, tells the parent that the save
  // starts, saves in place.
  [[noreturn]] static void SaveInChild(const fs::path& job, int ready) {
    auto* doc = new KdrxDoc;
    const std::u16string path = U16(job.string());
    bool ok = doc->OnOpenDocument(path);
    if (ok) {
      kdx::UDBPoint p(doc->GetSurveyDocument());
      p.SetName(U16(kNewPoint));
      p.SetPosition(1, 2);
      ok = p.Save(1);
      doc->GetImageContainer()->AddImage(u"front", kNewFront);
      doc->SetModified(1);
    }
    const char byte = ok ? 1 : 0;
    if (::write(ready, &byte, 1) != 1) _exit(3);
    _exit(ok && doc->DoSave(path.c_str(), true) ? 0 : 1);
  }

  static void ResetSlot(const fs::path& folder, const fs::path& origin) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(origin / "job.kdx11", folder / "job.kdx11");
    fs::copy_file(origin / "job.kdxi", folder / "job.kdxi");
  }

  void ClearWorkingFolders() {
    for (const auto& entry : fs::directory_iterator(WorkTmp())) fs::remove_all(entry.path());
  }
};

TEST_F(JobPicturesKillTest, KilledSaveLeavesTheOldOrTheNewJobEachWithItsOwnPictures) {
  const fs::path origin = Dir() / "origin";
  fs::create_directories(origin);
  MakeOldJob(origin / "job.kdx11");
  ASSERT_TRUE(fs::exists(origin / "job.kdxi"));
  std::vector<fs::path> slots;
  for (int i = 0; i < kBatch; ++i) slots.push_back(Dir() / ("slot" + std::to_string(i)));

  // How long a save takes here in a full batch (the median), so that the kills cover it.
  std::vector<long> saves;
  {
    std::vector<std::pair<SaveChild, Clock::time_point>> children;
    for (const fs::path& slot : slots) {
      ResetSlot(slot, origin);
      const SaveChild child = StartSaveChild(slot / "job.kdx11", SaveInChild);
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

  int oldJobs = 0, newJobs = 0, mixed = 0, unopened = 0, landed = 0, rounds = 0;
  std::mt19937 jitter(29);
  const fs::path kept = Dir() / "kept";
  for (int first = 0; landed < kKills && first < kMaxRounds; first += kBatch) {
    std::vector<SaveChild> children;
    std::vector<long> at;
    for (int slot = 0; slot < kBatch; ++slot) {
      ResetSlot(slots[slot], origin);
      children.push_back(StartSaveChild(slots[slot] / "job.kdx11", SaveInChild));
      // Spread over the save and a little past its usual end, a step further each round, moved a
      // little at random.
      const int step = (first + slot) % kKills;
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
    // A save ended before its kill: saves are quicker now than the measured ones, so the later
    // kill points move in.
    if (missed) span = std::max<long>(span * 4 / 5, 2000);
    ClearWorkingFolders();
    for (int slot = 0; slot < kBatch; ++slot) {
      const int round = first + slot;
      ++rounds;
      SCOPED_TRACE("round " + std::to_string(round) + ", kill at " + std::to_string(at[slot]) + " us");
      auto* doc = new KdrxDoc;
      if (!doc->OnOpenDocument(U16((slots[slot] / "job.kdx11").string()))) {
        delete doc;
        ++unopened;
        ADD_FAILURE() << "the job does not open: " << Shown();
        continue;
      }
      const bool isNew = doc->GetSurveyDocument()->GetPoint(U16(kNewPoint)) != 0;
      const bool whole = doc->GetSurveyDocument()->GetPoint(u"300") != 0;
      std::string front, back;
      const bool pictures = doc->GetImageContainer()->GetImage(u"front", front) &&
                            doc->GetImageContainer()->GetImage(u"back", back) && back == "back picture";
      doc->OnCloseDocument();
      if (whole && pictures && front == (isNew ? kNewFront : kOldFront)) {
        ++(isNew ? newJobs : oldJobs);
      } else {
        ++mixed;
        ADD_FAILURE() << (isNew ? "the new job" : "the old job") << " opened with "
                      << (!pictures ? "no pictures" : front == kNewFront ? "the new pictures" : "the old pictures");
      }
      const fs::path keep = kept / std::to_string(round);
      fs::create_directories(keep);
      for (const auto& entry : fs::directory_iterator(slots[slot]))
        if (entry.is_regular_file()) fs::copy_file(entry.path(), keep / entry.path().filename());
    }
    ClearWorkingFolders();
  }
  std::printf("%d rounds, %d kills during the save: %d old jobs, %d new jobs, %d mixed, %d not opened\n", rounds, landed,
              oldJobs, newJobs, mixed, unopened);
  EXPECT_GE(landed, kKills);
  EXPECT_EQ(mixed + unopened, 0);
  EXPECT_GT(oldJobs, 0) << "the kills reach the start of the save";
  EXPECT_GT(newJobs, 0) << "and its end";

  // The outside reader: each job's generation mark is carried by its pictures or by the pictures
  // left pending, and those hold the pictures of the job's own save.
  const auto check = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import glob, os, sys, olefile\n"
       "old = new = 0\n"
       "for d in sorted(glob.glob(sys.argv[1] + '/*')):\n"
       "    job = olefile.OleFileIO(os.path.join(d, 'job.kdx11'))\n"
       "    mark = job.openstream('PicturesGeneration').read()\n"
       "    found = None\n"
       "    for name in ('job.kdxi', 'job.kdxi.new'):\n"
       "        path = os.path.join(d, name)\n"
       "        if os.path.exists(path):\n"
       "            pictures = olefile.OleFileIO(path)\n"
       "            if pictures.exists('PicturesGeneration') and pictures.openstream('PicturesGeneration').read() == mark:\n"
       "                found = pictures\n"
       "                break\n"
       "    assert found is not None, d\n"
       "    fronts = [found.openstream(s).read()[1:2] for s in ('Image0', 'Image1')]\n"
       "    if b'n' in fronts: new += 1\n"
       "    else: old += 1\n"
       "print(old, new)\n",
       kept.string()});
  ASSERT_EQ(check.exit_code, 0) << check.output;
  EXPECT_EQ(check.output, std::to_string(oldJobs) + " " + std::to_string(newJobs) + "\n")
      << "the outside reader sees what our reader saw";
}

}  // namespace
}  // namespace office::testing
