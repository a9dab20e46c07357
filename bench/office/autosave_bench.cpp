// The automatic save of a job with 100,000 points (the working storage, the recovery marker and
// the recovery archive in the "AutoSave" folder) against "zip -6" of the same working files, in
// pairs of alternating order. Ours runs in this process on the user-interface thread with the
// event loop going, as the main window's timer runs it; while it runs, a 5 ms timer on that
// thread measures the longest time the thread did not answer (it must stay below 100 ms).
// Needs a display (run under xvfb-run).
//   bench_office_autosave [pairs] [points]
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "background_pack.h"
#include "db_objects.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "paired_compare.h"
#include "survey_doc.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kTickMs = 5;
constexpr double kLongestAllowedBlockMs = 100;

// Runs the event loop until `done` answers true, measuring the longest gap between the ticks of
// a 5 ms timer on this thread (from `start` on). Answers that gap in milliseconds.
double RunLoopMeasuringGaps(const std::function<bool()>& done, Clock::time_point start) {
  Clock::time_point last = start;
  double longest = 0;
  wxTimer tick;
  tick.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  });
  tick.Start(kTickMs);
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (!done()) {
    while (loop->Pending()) loop->Dispatch();
    loop->ProcessIdle();
    wxMilliSleep(1);
  }
  tick.Stop();
  const Clock::time_point now = Clock::now();
  return std::max(longest, std::chrono::duration<double, std::milli>(now - last).count());
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int points = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  benchsupport::ScratchFolder scratch("autosave-bench");
  fs::create_directories(scratch / "tmp");
  ::setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  wxApp::SetInstance(new wxApp);
  wxInitializer wx(argc, argv);
  if (!wx.IsOk()) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  platform::ui::SetMessageBoxService(std::make_shared<platform::ui::ScriptedMessageBoxService>());
  wxEventLoop loop;
  wxEventLoopActivator active(&loop);

  // The job: a saved job archive with the points, open with its working files.
  const std::u16string jobPath = platform::text::U16((scratch / "site.rvp").string());
  // Made on the heap: closing the document deletes it.
  office::KdrxDoc& job = *new office::KdrxDoc;
  if (!job.OnNewDocument()) return 1;
  {
    kdx::USurveyDoc* survey = job.GetSurveyDocument();
    kdx::UDBSQLiteTransaction transaction(survey);
    for (int i = 0; i < points; ++i) {
      kdx::UDBPoint p(survey);
      p.SetName(platform::text::U16(std::to_string(1000 + i)));
      p.SetPosition(1000.0 + (i % 1000) * 1.5, 2000.0 + (i / 1000) * 1.5);
      p.SetHeight(50.0 + (i % 37) * 0.25);
      p.SetCode(i % 3 == 0 ? u"TREE" : u"GROUND");
      if (!p.Save(1)) return 1;
    }
  }
  if (!job.SaveJobFile(jobPath, false)) return 1;
  job.SetPathName(jobPath, false);
  const fs::path recovery = scratch / "AutoSave" / "site.rvp";

  // The same working files for zip.
  std::vector<std::string> zipArgs = {"zip", "-6", "-q", "-j", (scratch / "zip.zip").string()};
  for (const std::u16string& file : {job.GetTempFileNameW(), job.GetSQLiteDatabaseFromJob()->path()})
    zipArgs.push_back(platform::text::U8(file));

  double worstBlockMs = 0;
  benchsupport::Side ours{"ours (automatic save)",
                          [&] {
                            job.SetModified(1);  // changed since the last recovery copy
                            const Clock::time_point start = Clock::now();
                            if (!job.DoSaveEx(jobPath.c_str(), false, true)) return false;
                            // The save answers at once; the archive is deflated and written meanwhile.
                            const double blocked = RunLoopMeasuringGaps(
                                [&] { return !jobfile::IsBackgroundPackRunning(platform::text::U16(recovery.string())); }, start);
                            worstBlockMs = std::max(worstBlockMs, blocked);
                            return fs::exists(recovery);
                          },
                          [&] { fs::remove(recovery); }};
  benchsupport::Side theirs{"zip -6", [&] { return benchsupport::RunProgram(zipArgs) == 0; },
                            [&] { fs::remove(scratch / "zip.zip"); }};
  benchsupport::PairedResult result;
  if (!benchsupport::ComparePaired(ours, theirs, pairs, &result)) return 1;
  std::uintmax_t bytes = 0;
  for (std::size_t i = 5; i < zipArgs.size(); ++i) bytes += fs::file_size(zipArgs[i]);
  benchsupport::PrintHeader();
  benchsupport::PrintPaired("automatic save of " + std::to_string(points) + " points", ours, theirs, result,
                            static_cast<double>(bytes) / 1e6);
  std::printf("longest time the interface thread did not answer: %.1f ms (allowed %.0f ms): %s\n", worstBlockMs,
              kLongestAllowedBlockMs, worstBlockMs < kLongestAllowedBlockMs ? "responsive" : "TOO LONG");
  job.OnCloseDocument();
  return worstBlockMs < kLongestAllowedBlockMs ? 0 : 2;
}
