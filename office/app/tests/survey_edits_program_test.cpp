// The survey view's edits in the running program and what follows them in the job: a moved point
// takes the plot window of the drawing that covered it along, the alignment text command labels
// the alignment, and the saved job keeps both.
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

// The texts linked to the alignment "Main Road" in the job database of a saved job archive, read
// with python's zipfile and sqlite3: their count, then each text on a line.
std::string AlignmentLabels(const fs::path& job) {
  const testsupport::ToolResult run = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import zipfile,sqlite3,sys,tempfile,os\n"
       "d=tempfile.mkdtemp()\n"
       "open(os.path.join(d,'HXO.db'),'wb').write(zipfile.ZipFile(sys.argv[1]).read('HXO.db'))\n"
       "c=sqlite3.connect(os.path.join(d,'HXO.db'))\n"
       "rows=c.execute(\"SELECT t.text FROM texts t JOIN links l ON l.linked_id=t.id JOIN alignments a ON \"\n"
       "  \"a.id=l.object_id WHERE a.name='Main Road' ORDER BY t.id\").fetchall()\n"
       "print(len(rows), end='')\n"
       "for r in rows: print('\\n'+r[0], end='')\n",
       job.string()});
  return run.exit_code == 0 ? run.output : "error: " + run.output;
}

// Move Point, run from the ribbon, asks for the new place of the point selected in the survey view;
// the drawing's plot window that covered the point is moved, after one question, to be centred on
// the new place (the window keeps its size and scale), and File Save writes it into the job. Then
// Alignment Text labels the alignment at its intervals and its end.
TEST(OfficeSurveyEdits, AMovedPointTakesItsPlotWindowAlongAndAlignmentTextLabelsTheAlignment) {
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

  // Alignment Text on the ribbon annotates the alignment: labels linked to it, saved with the job.
  ASSERT_EQ(AlignmentLabels(job), "0") << "no annotation before the command";
  ClickAt(window, 0.097, 0.095);
  // It asks for the cross-section chainages to label; OK with none chosen keeps the intervals.
  const unsigned long chainages = WaitForWindow(program.pid(), "^Select Cross Section Chainages$");
  ASSERT_NE(chainages, 0u) << box.Output();
  SendKeys(chainages, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Select Cross Section Chainages$")) << box.Output();
  SendKeys(window, {"ctrl+s"});
  std::string labels;
  for (int i = 0; i < 300; ++i) {
    labels = AlignmentLabels(job);
    if (labels != "0") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(labels,
            "16\n0+000.000\n0+020.000\n0+040.000\n0+060.000\n0+080.000\n0+100.000\n0+120.000\n0+140.000\n"
            "0+160.000\n0+180.000\n0+200.000\n0+220.000\n0+240.000\n0+260.000\n0+280.000\nEnd 0+300.000")
      << box.Output();
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
