// The survey view's edits in the running program and what follows them in the job: a moved point
// takes the plot window of the drawing that covered it along, and the saved job keeps the window.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "program_sandbox.h"
#include "testsupport.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;

// The plot window of each drawing as the saved job archive holds it, read with python's zipfile
// and olefile: "<drawing> <x> <y> <scale> <visible>" per line.
std::string StoredPlotWindows(const fs::path& job) {
  const testsupport::ToolResult run = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import zipfile,olefile,io,sys\n"
       "z=zipfile.ZipFile(sys.argv[1])\n"
       "name=[n for n in z.namelist() if n.endswith('.kdx11')][0]\n"
       "f=olefile.OleFileIO(io.BytesIO(z.read(name)))\n"
       "for e in sorted(f.listdir()):\n"
       "  if len(e)==3 and e[0]=='Drawings' and e[2]=='Contents':\n"
       "    text=f.openstream(e).read().decode('utf-8')\n"
       "    values=dict(l.split('=',1) for l in text.split('[Survey]')[1].split('[')[0].split('\\n') if '=' in l)\n"
       "    print(e[1], round(float(values['X']),6), round(float(values['Y']),6), values['Scale'], "
       "values.get('PlotWindowVisible','1'))\n",
       job.string()});
  return run.exit_code == 0 ? run.output : "error: " + run.output;
}

// Move Point, run from the ribbon, asks for the new place of the point selected in the survey view;
// the drawing's plot window that covered the point is moved, after one question, to be centred on
// the new place (the window keeps its size and scale), and File Save writes it into the job.
TEST(OfficeSurveyEdits, AMovedPointTakesThePlotWindowThatCoveredItAlongIntoTheSavedJob) {
  OfficeSandbox box;
  box.UseKnownProfile();  // no first-run wizards over the main window
  const fs::path job = box.Dir() / "plots.rvp";
  ASSERT_TRUE(MakePlotWindowJobFile(job));
  ASSERT_EQ(StoredPlotWindows(job), "Sheet 1 0.0 0.0 250 1\n");
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^plots\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();

  // The point's line in the survey view, then Move Point on the ribbon's Survey tab; until the
  // view has listed its points the command finds no point selected and asks nothing.
  unsigned long prompt = 0;
  for (int attempt = 0; attempt < 30 && prompt == 0; ++attempt) {
    ClickAt(window, 0.05, 0.193);
    ClickAt(window, 0.052, 0.098);
    prompt = WaitForWindow(program.pid(), "^Move Point$", 1000);
  }
  ASSERT_NE(prompt, 0u) << box.Output();
  SendKeys(prompt, {"ctrl+a", "6", "0", "space", "4", "0", "Return"});
  const unsigned long question = WaitForWindow(program.pid(), "^Halcyra ?Office$");
  ASSERT_NE(question, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const fs::path shot = box.Dir() / "plot-window-question.png";
  if (SaveWindowPng(question, shot)) testsupport::SaveNamedArtifact(shot, "plot-window-question.png");
  SendKeys(question, {"Return"});  // Yes, the default
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Halcyra ?Office$")) << box.Output();
  EXPECT_EQ(StoredPlotWindows(job), "Sheet 1 0.0 0.0 250 1\n") << "nothing is written before the save";

  SendKeys(window, {"ctrl+s"});
  std::string stored;
  for (int i = 0; i < 300; ++i) {
    stored = StoredPlotWindows(job);
    if (stored == "Sheet 1 10.0 15.0 250 1\n") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(stored, "Sheet 1 10.0 15.0 250 1\n") << box.Output();
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
