// The rules behind the program's dialogs: file names of the save prompt, the About line, the
// manual's topic.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>

#include "about_dlg.h"
#include "file_dialog.h"
#include "help_request.h"
#include "message_box.h"
#include "testsupport.h"
#include "u_file_dialog.h"
#include "utf.h"

namespace office {
namespace {

namespace fs = std::filesystem;
namespace fw = platform::framework;
using platform::text::U16;
using platform::text::U8;

TEST(FileNameRules, ValidAndEightDotThreeNames) {
  // The 8.3 limits show in pairs: "JOBNAME1" has eight characters and "JOBNAME12" nine, and "TOOL"
  // is one too long for an extension. A leading dot starts no extension: ".hidden" passes with
  // seven characters, ".toolong1" fails with nine. Blanks around a name are ignored, but a name of
  // blanks alone is invalid.
  const struct {
    const char* name;
    bool valid, dos83;
  } cases[] = {{"JOBNAME1.CFG", true, true},   {"JOBNAME12.CFG", true, false}, {"SHORT", true, true},
               {"NINECHARS", true, false},     {".hidden", true, true},        {".toolong1", true, false},
               {"A.B.C", true, true},          {"A.TOOL", true, false},        {"A.", true, false},
               {"  ", false, false},           {"a*b", false, false},          {"a:b", false, false},
               {"dir/x", false, false},        {"x|y", false, false},          {" JOB.CFG ", true, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidFileName(U16(c.name)), c.valid) << c.name;
    EXPECT_EQ(IsDos83FileName(U16(c.name)), c.dos83) << c.name;
  }
  EXPECT_FALSE(IsValidFileName(std::u16string(261, u'a')));
}

TEST(FileNameRules, AVersionFiveTypeAsksAgainUntilTheNameIsEightDotThree) {
  auto files = std::make_shared<fw::ScriptedFileDialogService>();
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scopedBoxes(boxes);
  // The setter returns the service it replaces; it is put back at the end so that later tests do
  // not meet this one's queue.
  auto previous = fw::SetFileDialogService(files);
  // The 2 selects the second filter entry, *.cfg, as types count from one. LONGJOBNAME has eleven
  // characters, so this answer is refused with a message and the dialog asks again, taking the
  // second answer.
  files->QueueAnswer({true, u"/jobs/LONGJOBNAME.cfg", 2});
  files->QueueAnswer({true, u"/jobs/JOB.cfg", 2});
  UFileDialog dialog(false, u"", u"", 0, u"Halcyra office file (*.rvp)|*.rvp|kestrad v5 Files (*.cfg)|*.cfg|");
  EXPECT_EQ(dialog.DoModal(), platform::ui::kIdOk);
  EXPECT_EQ(U8(dialog.GetPathName()), "/jobs/JOB.cfg");
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  EXPECT_EQ(U8(boxes->Boxes()[0].text), "Kestrad 5 file name must be in 8.3 format. Re-enter the file name.");
  // Under another type the long name is fine.
  EXPECT_TRUE(dialog.IsAcceptable(u"/jobs/LONGJOBNAME.rvp", 1));
  EXPECT_EQ(files->Requests().size(), 2u);
  EXPECT_EQ(U8(files->Requests()[0].title), "Save As");  // a dialog without a title of its own
  fw::SetFileDialogService(previous);
}

TEST(AboutLine, ProductDateBuildAndNewerVersion) {
  // Years count from 1900 and months from 0, so these fields mean 9 January 2024. Noon keeps the
  // day away from midnight, where a clock shift could change the date.
  std::tm built{};
  built.tm_year = 124;
  built.tm_mon = 0;
  built.tm_mday = 9;
  built.tm_hour = 12;
  const std::time_t buildTime = std::mktime(&built);
  // The product name is cut at its bracket, with or without a blank before it. A given date is
  // read as day, month, year; 31.2.2015 is no real day, so its numbers are shown unchanged.
  // Without a date the build time is used, an empty build number leaves its part out, and a newer
  // version is added after a star.
  const struct {
    const char* product;
    const char* date;
    const char* build;
    const char* latest;
    const char* line;
  } cases[] = {
      {"Halcyra Office (64-bit)", "5.3.2015", "1234", "", "Halcyra Office (Build 05/Mar/2015, build 1234)"},
      {"Halcyra Office(64-bit)", "31.2.2015", "", "", "Halcyra Office (Build 31/2/2015)"},
      {"Halcyra Office", "", "", "", "Halcyra Office (Build 09/Jan/2024)"},
      {"Halcyra Office (x)", "", "7", "5.8", "Halcyra Office (Build 09/Jan/2024, build 7) *5.8"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(U8(BuildAboutLine(U16(c.product), u"Build", U16(c.date), U16(c.build), buildTime, U16(c.latest))), c.line);
}

TEST(Manual, TopicFollowsTheViewAndTheHelpFileIsFoundByIt) {
  EXPECT_EQ(U8(ManualTopicPattern(3, u"URoadView")), "Roads.*");
  EXPECT_EQ(U8(ManualTopicPattern(6, u"UKerbView")), "Kerbs.*");
  EXPECT_EQ(U8(ManualTopicPattern(8, u"USurveyView")), "kestrad_help.*");
  // This call and the next differ only in the view's name, so with 0 the name decides the topic;
  // an unknown name gets the general help file.
  EXPECT_EQ(U8(ManualTopicPattern(0, u"UIntersectionPlanView")), "Intersection.*");
  EXPECT_EQ(U8(ManualTopicPattern(0, u"UOther")), "kestrad_help.*");

  testsupport::TempDir dir;
  const fs::path program = dir.path() / "bin";
  fs::create_directories(dir.path() / "Help");
  fs::create_directories(program / "manual");
  // Matches the pattern "Intersection.*" too, but must lose to the .CHM file, whose upper-case
  // extension has to be recognised.
  testsupport::WriteFile(dir.path() / "Help" / "Intersection.txt", "not help");
  testsupport::WriteFile(dir.path() / "Help" / "Intersection.CHM", "help");
  testsupport::WriteFile(program / "manual" / "default.html", "page");
  EXPECT_EQ(U8(FindManualFile(U16(program.string()), U16(dir.path().string()), u"Intersection.*")),
            (dir.path() / "Help" / "Intersection.CHM").string());
  // No help file matches Roads, so the search falls back to the default page in the manual folder
  // beside the program.
  EXPECT_EQ(U8(FindManualFile(U16(program.string()), U16(dir.path().string()), u"Roads.*")),
            (program / "manual" / "default.html").string());
}

}  // namespace
}  // namespace office
