/*
 * Checks the services around the application: message boxes, the run log, settings and folders,
 * the error log and the program's build time. Message boxes go to a scripted service that is in
 * place for one scope, so no test waits for a user. The exporter flag and the settings are shared
 * by the whole process, so the tests put them back or reset them around their checks.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "error_log_file.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "message_box.h"
#include "testsupport.h"
#include "update_check.h"
#include "utf.h"
#include "win_app.h"

namespace kdx {
namespace {

using platform::text::U16;
using platform::text::U8;

TEST(KdxAppTest, MessageBoxGoesThroughTheService) {
  auto service = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scope(service);
  // The answer has to be queued before the box is asked for, because the call returns at once with
  // it.
  service->QueueAnswer(platform::ui::kIdNo);
  EXPECT_EQ(AppMessageBox(u"Continue?", platform::ui::kMbYesNo | platform::ui::kMbIconQuestion, 0), platform::ui::kIdNo);
  ASSERT_EQ(service->Boxes().size(), 1u);
  EXPECT_EQ(service->Boxes()[0].text, u"Continue?");
  EXPECT_EQ(service->Boxes()[0].style, platform::ui::kMbYesNo | platform::ui::kMbIconQuestion);
  // Zero shows that the box used up the queued answer and did not fall back on one of the
  // service's own.
  EXPECT_EQ(service->UnscriptedCount(), 0);
}

TEST(KdxAppTest, MessageBoxCarriesTheApplicationsNameLikeTheFrameworksBoxes) {
  auto service = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scope(service);
  // The object only has to exist: constructing it supplies the name that both kinds of box use as
  // their caption.
  platform::framework::CWinApp app(u"Halcyra Office");
  AppMessageBox(u"Library box", 0, 0);
  platform::framework::AfxMessageBox(u"Framework box", platform::ui::kMbOk);
  ASSERT_EQ(service->Boxes().size(), 2u);
  EXPECT_EQ(service->Boxes()[0].caption, u"Halcyra Office");
  EXPECT_EQ(service->Boxes()[1].caption, u"Halcyra Office");
}

TEST(KdxAppTest, ExporterFlagAndRunLog) {
  EXPECT_FALSE(IsRunAsExporter());
  SetRunAsExporter(true);
  EXPECT_TRUE(IsRunAsExporter());
  // Put back because the flag outlives this test.
  SetRunAsExporter(false);

  ASSERT_TRUE(file_log::CreateLogFile(u"KdxLogTest", true));
  file_log::InitStdLog();
  file_log::DumpEnvorimentInfo();
  file_log::WriteLine(u"job opened");
  // The path must be taken while the log is open, since closing clears it.
  std::string path = U8(file_log::GetLogFilePath());
  ASSERT_FALSE(path.empty());
  file_log::CloseLogFile();
  EXPECT_EQ(file_log::GetLogFilePath(), u"");
  std::string text = testsupport::ReadFile(path);
  // The lines appear in order, with the closing line last.
  size_t opened = text.find("job opened"), finished = text.find("Logging finished");
  EXPECT_NE(text.find("Temporary folder: "), std::string::npos);
  // Both positions are asserted before they are compared: "not found" is the largest possible
  // value, so a missing closing line would otherwise pass as coming later.
  ASSERT_NE(opened, std::string::npos);
  ASSERT_NE(finished, std::string::npos);
  EXPECT_LT(opened, finished);
  std::filesystem::remove(path);
}

TEST(KdxAppTest, SettingsPersistAndFoldersExist) {
  // An empty configuration folder keeps the user's real settings out of the test and makes the
  // first load find nothing.
  testsupport::TempDir config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  ResetSystemSettingsForTesting();
  EXPECT_FALSE(LoadSystemSettings());
  EXPECT_EQ(GetAutoSaveInterval(), 10);
  SetAutoSaveInterval(0);
  SetUseProjectWizardFlag(1);
  SetLastOpenSaveJobDir(U16(testing::TempDir()) + u"job.kdx6");
  ASSERT_TRUE(SaveSystemSettings());
  // Drops the values held in memory, so what is read next can only come from the saved file.
  ResetSystemSettingsForTesting();
  EXPECT_TRUE(LoadSystemSettings());
  EXPECT_EQ(GetAutoSaveInterval(), 0);  // a stored 0 is a value
  EXPECT_EQ(GetUseProjectWizardFlag(), 1);
  // The expected folder has no trailing slash, so any at the end are removed here.
  std::u16string temp = U16(testing::TempDir());
  while (temp.size() > 1 && temp.back() == u'/') temp.pop_back();
  EXPECT_EQ(GetInitialOpenSaveJobDir(), temp);
  // A remembered folder that no longer exists must not be offered.
  SetLastOpenSaveJobDir(u"/no/such/folder/job.kdx6");
  EXPECT_NE(GetInitialOpenSaveJobDir(), u"/no/such/folder");

  // These folders end in a slash, so a file name can be appended directly; the library folder
  // checked below does not.
  for (const std::u16string& folder : {GetTempDir(false), GetDataDir(true), GetStartPathName()}) {
    EXPECT_EQ(folder.back(), u'/') << U8(folder);
    EXPECT_TRUE(std::filesystem::is_directory(U8(folder))) << U8(folder);
  }
  EXPECT_TRUE(std::filesystem::is_directory(U8(GetLibraryDir(true))));
  EXPECT_NE(GetLibraryDir(false).back(), u'/');
}

TEST(KdxAppTest, ErrorLogOpensExistingOrIsCreatedAndAppends) {
  testsupport::TempDir dir;
  const std::u16string path = U16((dir / "ErrorLog.txt").string());
  UErrorLogFile log;
  EXPECT_FALSE(log.Write(u"closed"));
  // What start-up does: open for writing at the end, else create.
  EXPECT_FALSE(log.Open(path));
  ASSERT_TRUE(log.Create(path));
  EXPECT_TRUE(log.Write(u"first run \u00e9\n"));
  log.Close();
  ASSERT_TRUE(log.Open(path));
  log.SeekToEnd();
  EXPECT_TRUE(log.Write(u"second run\n"));
  log.Close();
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(testsupport::ReadFile(dir / "ErrorLog.txt"), "first run \xc3\xa9\nsecond run\n");
  // Reopened without moving to the end, the text overwrites from the start.
  ASSERT_TRUE(log.Open(path));
  // Five characters replace five, and the rest of the file stays, which shows that opening does
  // not cut it off.
  EXPECT_TRUE(log.Write(u"FIRST"));
  log.Close();
  EXPECT_EQ(testsupport::ReadFile(dir / "ErrorLog.txt"), "FIRST run \xc3\xa9\nsecond run\n");
  // Logs opened through local objects do not register themselves as the global one.
  EXPECT_EQ(g_pErrorLogFile, nullptr);
}

TEST(KdxAppTest, BuildTimeIsTheProgramFilesWriteTimeAndStaysWhenUnreadable) {
  testsupport::TempDir dir;
  const std::filesystem::path program = dir.path() / "program";
  // The literal is in two pieces because E is a hexadecimal digit and would otherwise be read as
  // part of the escape.
  testsupport::WriteFile(program, "\x7f" "ELF");
  // 2024-03-01 12:00:00 UTC, as the linker would have left it.
  const struct timespec times[2] = {{1709294400, 0}, {1709294400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, program.c_str(), times, 0), 0);
  // A start value unlike the expected time shows that the call really stores its result.
  std::time_t time = 7;
  EXPECT_TRUE(ReadProgramBuildTime(U16(program.string()), time));
  EXPECT_EQ(time, 1709294400);
  // A missing file and a folder leave the time as it was.
  EXPECT_FALSE(ReadProgramBuildTime(U16((dir.path() / "missing").string()), time));
  // A folder has a write time too but is no program file, so it must be refused.
  EXPECT_FALSE(ReadProgramBuildTime(U16(dir.path().string()), time));
  EXPECT_EQ(time, 1709294400);
}

}  // namespace
}  // namespace kdx
