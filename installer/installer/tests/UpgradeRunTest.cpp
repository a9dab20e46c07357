// Runs of the real installer over an installed product: the same version again (maintenance,
// and repair when files are missing), a newer version over an older one with a feature added
// and one dropped, another program's installation removed first, and the final uninstall.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <sstream>

#include "HalAccessLocal.h"
#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "VersionedPackage.h"
#include "ResourceArchive.h"
#include "WindowsCommandLine.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

const char* kToolsRegistry =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"QuorvaneTools\" Flag=\"Automatic\">"
    "<Value Name=\"Enabled\" Format=\"Dword\" Data=\"1\"/></Key></Key></HKEY_LOCAL_MACHINE></Registry>";

const char* kReadmeShortcut =
    "<Shortcut Name=\"Survey Readme\" LinkPos=\"MenuPrograms\" FolderName=\"Halcyra Survey\" LinkedTo=\"&lt;TARGETDIR&gt;\\readme.txt\"/>";

// The desktop entries below the sandbox, by file name; each one passes desktop-file-validate.
std::vector<std::string> DesktopEntries(const InstallerSandbox& box) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(box.Root())) {
    if (e.path().extension() != ".desktop") continue;
    names.push_back(e.path().filename().string());
    if (testsupport::HaveTool("desktop-file-validate")) {
      const auto check = testsupport::RunTool({"desktop-file-validate", e.path().string()});
      EXPECT_EQ(check.exit_code, 0) << e.path() << check.output;
      testsupport::SaveArtifact(e.path());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<FeaturePayload> Version1() {
  return {{"Core",
           {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 1\n"), Folder(u"bin", {File(u"survey", "program 1")}),
                                    Folder(u"docs", {File(u"old guide.txt", "guide 1")})})},
           kReadmeShortcut},
          {"Tools", {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "convert 1")})}), Record(u"__REGISTRY__", kToolsRegistry)},
           "<Shortcut Name=\"Survey Convert\" LinkPos=\"Desktop\" LinkedTo=\"&lt;TARGETDIR&gt;\\tools\\convert\"/>"}};
}

// Core changes (a file dropped, one added), Tools is gone, Extras is new.
std::vector<FeaturePayload> Version2() {
  return {{"Core", {Folder(u"<TARGETDIR>", {File(u"readme.txt", "version 2\n"), Folder(u"bin", {File(u"survey", "program 2"), File(u"survey-cli", "cli 2")})})},
           kReadmeShortcut},
          {"Extras", {Folder(u"<TARGETDIR>", {Folder(u"extras", {File(u"symbols.dat", "symbols 2")})})}, ""}};
}

std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    std::string rel = fs::relative(e.path(), root).string();
    if (rel == "_install.xml") continue;  // the installer's own record, checked on its own
    if (e.is_regular_file()) rel += "=" + testsupport::ReadFile(e.path());
    out.push_back(rel);
  }
  std::sort(out.begin(), out.end());
  return out;
}

ino_t Inode(const fs::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

void ExpectWellFormed(const fs::path& xml) {
  const auto lint = testsupport::RunTool({"xmllint", "--noout", xml.string()});
  EXPECT_EQ(lint.exit_code, 0) << xml << lint.output;
}

// The values of the uninstall entry in the machine hive.
std::map<std::string, std::string> UninstallEntry(const InstallerSandbox& box) {
  return HiveValues(box.SystemRoot() / "registry" / "machine.db", "Uninstall", "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}");
}

}  // namespace

TEST(UpgradeRunTest, MaintenanceRepairUpgradeAndUninstall) {
  if (!testsupport::HaveTool("xmllint") || !testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "xmllint or sqlite3 missing";
  InstallerSandbox box;
  const fs::path target = box.TargetFolder("Halcyra Survey");
  const fs::path v1 = box.Root() / "survey-1.0.hjires";
  const fs::path v2 = box.Root() / "survey-2.0.hjires";
  ASSERT_TRUE(WriteVersionedPackage(v1, "1.0", Version1()));
  ASSERT_TRUE(WriteVersionedPackage(v2, "2.0", Version2()));
  const std::vector<std::string> installed1 = {"bin", "bin/survey=program 1", "docs", "docs/old guide.txt=guide 1",
                                               "readme.txt=version 1\n", "tools", "tools/convert=convert 1"};

  // Install 1.0.
  RunResult r = box.Run({"silent_mode", "use_full_installer", v1.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(Tree(target), installed1);
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(installedLog.empty());
  EXPECT_EQ(DesktopEntries(box), (std::vector<std::string>{"Survey Convert.desktop", "Survey Readme.desktop"}));

  // The product data folder keeps a runnable installer: the program and an archive without
  // payloads. The uninstall entry and "_install.xml" name that one copy.
  const fs::path data = installedLog.parent_path();
  const fs::path kept = data / "setup.exe";
  EXPECT_EQ(testsupport::ReadFile(kept), testsupport::ReadFile(INSTALLER_PROGRAM));
  const fs::perms keptMode = fs::status(kept).permissions();
  EXPECT_NE(keptMode & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(keptMode & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);
  EXPECT_EQ(ArchiveEntryNames(data / "setup.hjires"), (std::vector<std::string>{"Data", "InstallerInfo"}));
  ExpectWellFormed(target / "_install.xml");
  EXPECT_NE(testsupport::ReadFile(target / "_install.xml").find("<Path>" + kept.string() + "</Path>"), std::string::npos);
  std::map<std::string, std::string> entry = UninstallEntry(box);
  EXPECT_EQ(entry["DisplayName"], "Halcyra Survey");
  EXPECT_EQ(entry["DisplayVersion"], "1.0");
  EXPECT_EQ(entry["Publisher"], "Quorvane");
  EXPECT_EQ(entry["ModifyPath"], "\"" + kept.string() + "\"");
  EXPECT_EQ(entry["UninstallString"], "\"" + kept.string() + "\" uninstall_mode");
  EXPECT_EQ(entry["VersionMajor"], "1");
  EXPECT_EQ(entry["VersionMinor"], "0");
  EXPECT_EQ(entry["WindowsInstaller"], "0");
  EXPECT_EQ(entry["InstallDate"].size(), 8u);
  // Without an icon of its own: the program of the first desktop shortcut.
  EXPECT_EQ(entry["DisplayIcon"], (target / "tools/convert").string());

  // 1.0 again: maintenance finds everything in place and rewrites no file; a kept copy that an
  // interrupted run left half written is written again.
  const ino_t before = Inode(target / "readme.txt");
  fs::remove(kept);
  testsupport::WriteFile(data / "setup.hjires.hcy-new", "half");
  r = box.Run({"silent_mode", "use_full_installer", v1.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(testsupport::ReadFile(kept), testsupport::ReadFile(INSTALLER_PROGRAM));
  EXPECT_FALSE(fs::exists(data / "setup.hjires.hcy-new"));
  EXPECT_EQ(Tree(target), installed1);
  EXPECT_EQ(Inode(target / "readme.txt"), before);
  EXPECT_NE(box.AllLogs().find("The installed features are up to date"), std::string::npos);

  // A missing file makes the same run a repair that brings it back.
  fs::remove(target / "tools/convert");
  r = box.Run({"silent_mode", "use_full_installer", v1.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(Tree(target), installed1);
  EXPECT_NE(box.AllLogs().find("Missing installed file " + (target / "tools/convert").string()), std::string::npos);

  // 2.0 over 1.0: Core replaced (its dropped file gone), Tools and its registry removed, Extras added.
  r = box.Run({"silent_mode", "use_full_installer", v2.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(Tree(target), (std::vector<std::string>{"bin", "bin/survey-cli=cli 2", "bin/survey=program 2", "extras",
                                                    "extras/symbols.dat=symbols 2", "readme.txt=version 2\n"}));
  const auto rows = testsupport::RunTool({"sqlite3", (box.SystemRoot() / "registry" / "machine.db").string(),
                                          "SELECT name FROM reg_keys WHERE name LIKE '%QuorvaneTools%';"});
  EXPECT_EQ(rows.output, "");
  EXPECT_EQ(DesktopEntries(box), (std::vector<std::string>{"Survey Readme.desktop"}));
  ExpectWellFormed(installedLog);
  const std::string logText = testsupport::ReadFile(installedLog);
  EXPECT_NE(logText.find("<InstalledProgramVersion>2.0</InstalledProgramVersion>"), std::string::npos) << logText;
  for (const char* gone : {"Name=\"Tools\"", "old guide.txt", "Name=\"convert\""}) EXPECT_EQ(logText.find(gone), std::string::npos) << gone;
  for (const char* kept : {"Name=\"Core\"", "Name=\"Extras\"", "Name=\"survey-cli\""}) EXPECT_NE(logText.find(kept), std::string::npos) << kept;
  // The previous settings name the target and the features now installed, for the next run.
  const fs::path settings = installedLog.parent_path() / "PreviousSettings.xml";
  ExpectWellFormed(settings);
  const std::string settingsText = testsupport::ReadFile(settings);
  for (const std::string& part : {"TargetDir=\"" + target.string() + "\"", std::string("<Feature>Feature/Core</Feature>"),
                                  std::string("<Feature>Feature/Extras</Feature>"), std::string("WizardMode=\"6\"")}) {
    EXPECT_NE(settingsText.find(part), std::string::npos) << part << "\n" << settingsText;
  }
  EXPECT_EQ(settingsText.find("Tools"), std::string::npos);

  EXPECT_EQ(UninstallEntry(box)["DisplayVersion"], "2.0");
  EXPECT_EQ(ArchiveEntryNames(data / "setup.hjires"), (std::vector<std::string>{"Data", "InstallerInfo"}));

  // Uninstall through the uninstall entry's command, split as an argument list and run exactly as
  // stored (without a display): the kept copy runs from its own archive, and nothing of the
  // product remains.
  std::vector<std::string> command = {"--program"};
  for (const std::u16string& part : SplitWindowsCommandLine(platform::text::U16(UninstallEntry(box)["UninstallString"]))) {
    command.push_back(Utf8(part));
  }
  ASSERT_EQ(command.size(), 3u);
  r = box.Run(command);
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_TRUE(UninstallEntry(box).empty());
  EXPECT_FALSE(fs::exists(data));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());
  EXPECT_TRUE(box.FindFile("PreviousSettings.xml").empty());
  EXPECT_TRUE(DesktopEntries(box).empty());
  EXPECT_FALSE(fs::exists(installedLog.parent_path()));
}

TEST(UpgradeRunTest, AnotherProgramsInstallationIsRemovedFirstByItsUninstaller) {
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Version1()));
  RunResult r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(installedLog.empty());
  // Make the log another program's and keep an uninstaller for it that records its arguments.
  std::string text = testsupport::ReadFile(installedLog);
  const std::string ours = "<InstalledProgramName>Halcyra Survey</InstalledProgramName>";
  ASSERT_NE(text.find(ours), std::string::npos);
  text.replace(text.find(ours), ours.size(), "<InstalledProgramName>Other Program</InstalledProgramName>");
  testsupport::WriteFile(installedLog, text);
  const fs::path uninstaller = installedLog.parent_path() / "setup.exe";
  const fs::path calls = box.Root() / "uninstaller calls";

  // An uninstaller that fails stops the installation before anything is placed.
  testsupport::WriteFile(uninstaller, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + calls.string() + "'\nexit 3\n");
  fs::permissions(uninstaller, fs::perms::owner_all);
  fs::remove_all(box.TargetFolder("Halcyra Survey"));
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output << box.AllLogs();
  EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "readme.txt"));
  EXPECT_EQ(testsupport::ReadFile(calls), "uninstall_mode|dont_check_unique_instance|no_welcome|silent_mode|") << box.AllLogs();

  // One that succeeds (and takes its log along) lets the installation go on.
  testsupport::WriteFile(uninstaller, "#!/bin/sh\nrm -f '" + installedLog.string() + "'\nexit 0\n");
  r = box.Run({"silent_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_EQ(testsupport::ReadFile(box.TargetFolder("Halcyra Survey") / "readme.txt"), "version 1\n");
  EXPECT_NE(testsupport::ReadFile(installedLog).find("Halcyra Survey</InstalledProgramName>"), std::string::npos);
}

TEST(UpgradeRunTest, AnotherUsersPreviousSettingsAreNeitherTrustedNorRewritten) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the shared settings to another user";
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  InstallerSandbox box;
  const fs::path package = box.Root() / "survey.hjires";
  ASSERT_TRUE(WriteVersionedPackage(package, "1.0", Version1()));
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", package.string()}).exitCode, 0u);
  const fs::path shared = box.FindFile("PreviousSettings.xml");
  ASSERT_FALSE(shared.empty());
  const fs::path own = box.Root() / "config/halcyra/installer" / kSurveyUuid / "PreviousSettings.xml";
  EXPECT_FALSE(fs::exists(own));

  // The shared file now belongs to another user: this user's run keeps its own copy.
  ASSERT_EQ(::chown(shared.c_str(), 65534, 65534), 0);
  const std::string sharedText = testsupport::ReadFile(shared);
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", package.string()}).exitCode, 0u) << box.AllLogs();
  EXPECT_EQ(testsupport::ReadFile(shared), sharedText);
  EXPECT_NE(box.AllLogs().find("The previous settings are not used: " + shared.string() + ": it belongs to another user"),
            std::string::npos) << box.AllLogs();
  ExpectWellFormed(own);
  EXPECT_EQ(fs::status(own).permissions() & (fs::perms::group_write | fs::perms::others_write), fs::perms::none);

  // The own copy is read first: a choice only it holds is carried into the next save.
  std::string ownText = testsupport::ReadFile(own);
  const std::string online = "UseOnlineFeature=\"Yes\"";
  ASSERT_NE(ownText.find(online), std::string::npos) << ownText;
  ownText.replace(ownText.find(online), online.size(), "UseOnlineFeature=\"No\"");
  testsupport::WriteFile(own, ownText);
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", package.string()}).exitCode, 0u);
  EXPECT_NE(testsupport::ReadFile(own).find("UseOnlineFeature=\"No\""), std::string::npos);

  // A copy others may write is not trusted either.
  fs::permissions(own, fs::perms::others_write, fs::perm_options::add);
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", package.string()}).exitCode, 0u);
  EXPECT_NE(box.AllLogs().find("The previous settings are not used: " + own.string() + ": others may write it"), std::string::npos);

  // A product data folder of another user is refused whole: the run writes nothing there.
  ASSERT_EQ(::chown(shared.parent_path().c_str(), 65534, 65534), 0);
  EXPECT_EQ(box.Run({"silent_mode", "use_full_installer", package.string()}).exitCode, 1u);
  EXPECT_NE(box.AllLogs().find(shared.parent_path().string() + ": another user can change this folder"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(shared), sharedText);
  EXPECT_FALSE(fs::exists(shared.parent_path() / "InstallJournal.txt"));

  // The uninstallation takes both away.
  ASSERT_EQ(::chown(shared.parent_path().c_str(), 0, 0), 0);
  ASSERT_EQ(::chown(shared.c_str(), 0, 0), 0);
  ASSERT_EQ(box.Run({"silent_mode", "uninstall_mode", "use_full_installer", package.string()}).exitCode, 0u);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(shared));
}
