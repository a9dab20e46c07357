// The "Tools View" applications: their argument lists, the group's order, the program started
// last standing in while it runs, and the message when one cannot start; reports in the editor the
// user prefers, 3D views in the viewer.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "external_programs.h"
#include "kdx_settings.h"
#include "message_box.h"
#include "new_job_data_dlg.h"
#include "new_job_steps.h"
#include "recorder.h"
#include "testsupport.h"
#include "utf.h"

namespace office {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;

TEST(ExternalPrograms, CommandsBecomeArgumentLists) {
  ExternalPlaceholders values;
  values.processId = 4242;
  values.mainWindow = -17;
  const std::u16string folder = kdx::GetStartPathName();
  const struct {
    const char16_t* description;
    const char16_t* project;
    std::vector<std::u16string> argv;
  } cases[] = {
      {u"/opt/t/tool|$$ProcessID $$MainWindowHandle", u"", {u"/opt/t/tool", u"4242,-17"}},
      {u"/opt/t/tool|$$processid x $$PROJECTNAME", u"/jobs/a b.rvp", {u"/opt/t/tool", u"4242,x,/jobs/a b.rvp"}},
      {u"/opt/t/tool|$$ProjectName", u"", {u"/opt/t/tool", u"$$ProjectName"}},  // no job: kept as written
      {u"/opt/t/tool|a;rm -rf b", u"", {u"/opt/t/tool", u"a;rm,-rf,b"}},        // no shell sees it
      {u"/opt/t/tool", u"", {u"/opt/t/tool"}},
      {u"tool|x", u"", {folder + u"tool", u"x"}},  // a bare name lies in the program's folder
  };
  for (const auto& c : cases) {
    values.projectPath = c.project;
    EXPECT_EQ(ExternalCommandArguments(c.description, values), c.argv) << platform::text::U8(c.description);
  }
}

class ToolsView : public ::testing::Test {
 protected:
  void SetUp() override {
    kdx::ResetSystemSettingsForTesting();
    ForgetLaunchedApplication();
  }
  void TearDown() override {
    for (const char* name : {"first", "second"}) {
      const std::string pid = testsupport::ReadFile(dir_.path() / (std::string(name) + ".pid"));
      if (!pid.empty()) ::kill(std::stoi(pid), SIGKILL);
    }
    ForgetLaunchedApplication();
    kdx::ResetSystemSettingsForTesting();
  }
  // A program that records its argument and process id, then runs until it is killed.
  std::u16string Script(const std::string& name) {
    const fs::path path = dir_.path() / name;
    testsupport::WriteFile(path, "#!/bin/sh\necho \"$1\" > \"$0.arg\"\necho $$ > \"$0.pid\"\nexec sleep 60\n");
    ::chmod(path.c_str(), 0755);
    return U16(path.string());
  }
  void Configure(int n, const std::u16string& command, const std::u16string& group) {
    const std::u16string key = u"ExternalApplication" + U16(std::to_string(n));
    kdx::SetSettingText(key + u".Command", command);
    kdx::SetSettingText(key + u".Group", group);
  }
  bool Started(const std::string& name) {
    const fs::path pid = dir_.path() / (name + ".pid");
    for (int i = 0; i < 500 && !fs::exists(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(pid);
  }
  testsupport::TempDir dir_;
};

TEST_F(ToolsView, TheGroupStartsInOrderAndAProgramStillRunningStandsForTheNext) {
  Configure(1, Script("first") + u"|$$ProcessID", u"Tools View");
  Configure(2, Script("second"), u"Other");
  Configure(3, Script("second"), u"Tools View");
  ExternalPlaceholders values;
  values.processId = 77;
  EXPECT_TRUE(StartExternalApplication(u"Tools View", values));
  ASSERT_TRUE(Started("first"));
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "first.arg"), "77\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(dir_.path() / "second.pid"));          // the first still runs: it stands in
  EXPECT_TRUE(StartExternalApplication(u"tools view", values));  // the group name is compared with case
  EXPECT_TRUE(StartExternalApplication(u"Other", values));
  EXPECT_FALSE(fs::exists(dir_.path() / "second.pid"));
}

TEST_F(ToolsView, AProgramThatCannotStartStopsTheGroupAndTheUserIsTold) {
  Configure(1, U16((dir_.path() / "missing").string()), u"Tools View");
  Configure(2, Script("second"), u"Tools View");
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  EXPECT_FALSE(StartExternalApplication(u"Tools View", {}));
  ActOnNewProjectChoice(kNewJobTools, nullptr, {});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(fs::exists(dir_.path() / "second.pid"));
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  EXPECT_EQ(boxes->Boxes()[0].text, u"This option is not available for this product.");
  // A blank project, no choice and an empty group do nothing and say nothing.
  ActOnNewProjectChoice(kNewJobBlank, nullptr, {});
  ActOnNewProjectChoice(platform::ui::kIdCancel, nullptr, {});
  EXPECT_TRUE(StartExternalApplication(u"Nothing configured", {}));
  EXPECT_EQ(boxes->Boxes().size(), 1u);
}

TEST_F(ToolsView, ReportsGoToThePreferredEditorAnd3DViewsToTheViewer) {
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  const std::u16string editor = Script("first");
  const std::u16string missing = U16((dir_.path() / "missing").string());
  const struct {
    int preferred;
    const char16_t* path;
    std::u16string editor;
    bool opened;  // by the editor
    bool told;    // "External editor not found."
  } cases[] = {
      {0, u"/r/a.rep", editor, false, false},                // not preferred: the program opens it
      {1, u"/r/a.txt", editor, false, false},                // no report
      {1, u".rep", editor, false, false},                    // ".rep" only at the first character
      {1, u"/r/a.rep", missing, false, true},                // the editor is not there
      {1, u"/r/a.rep", u"  ", false, true},                  // none configured
      {1, u"/r/Levels.REP", u" " + editor + u" ", true, false},  // any case; the path as written
  };
  for (const auto& c : cases) {
    kdx::SetUsePreferredReportEditorFlag(c.preferred);
    const std::size_t before = boxes->Boxes().size();
    EXPECT_EQ(OpenInExternalReportEditor(c.path, c.editor), c.opened) << platform::text::U8(c.path);
    EXPECT_EQ(boxes->Boxes().size() - before, c.told ? 1u : 0u) << platform::text::U8(c.path);
    if (c.told) {
      EXPECT_EQ(boxes->Boxes().back().text, u"External editor not found.");
    }
  }
  ASSERT_TRUE(Started("first"));
  EXPECT_EQ(testsupport::ReadFile(dir_.path() / "first.arg"), "/r/Levels.REP\n");

  // 3D views: the viewer's answer, asked only for a path that holds ".w3d" after its first character.
  kdx::CallRecorder::Instance().Reset();
  kdx::CallRecorder::Instance().Script("Execute3DViewer", 1);
  EXPECT_TRUE(OpenIn3DViewer(u"/views.W3D/plan"));
  EXPECT_FALSE(OpenIn3DViewer(u"/r/plan.w3d"));  // the viewer did not take it (its default answer)
  EXPECT_FALSE(OpenIn3DViewer(u".w3d"));
  EXPECT_FALSE(OpenIn3DViewer(u"/r/plan.rep"));
  const auto calls = kdx::CallRecorder::Instance().CallsOf("Execute3DViewer");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].args, std::vector<std::u16string>{u"/views.W3D/plan"});
  kdx::CallRecorder::Instance().Reset();
}

}  // namespace
}  // namespace office
