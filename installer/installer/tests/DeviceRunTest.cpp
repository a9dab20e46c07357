// A controller installation run by the real installer against the device stand-in folder
// (`use_hal_win`), then removed from the computer by the uninstall command the computer keeps
// (`formobile uninstall_mode`), each a separate process in a sandbox, checked file by file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "Platforms.h"
#include "ResourceArchive.h"
#include "HalAccessLocal.h"
#include "VersionedPackage.h"
#include "WindowsCommandLine.h"
#include "utf.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

constexpr char kDeviceProgram[] = "controller installer program";

const char* kDeviceRegistry =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"HalcyraSurveyDevice\" Flag=\"Automatic\">"
    "<Value Name=\"Ready\" Format=\"Dword\" Data=\"1\"/></Key></Key></HKEY_LOCAL_MACHINE></Registry>";

// A package for the Kr310j controller only, with its own installer program for the controller.
bool WriteDevicePackage(const fs::path& file) {
  const std::vector<FeaturePayload> features = {
      {"Core",
       {Folder(u"<TARGETDIR>", {Folder(u"bin", {File(u"survey.exe", "device program")}), File(u"readme.txt", "device readme")}),
        Record(u"__REGISTRY__", kDeviceRegistry)},
       "<Shortcut Name=\"Field Survey\" LinkPos=\"MenuPrograms\" LinkedTo=\"&lt;TARGETDIR&gt;\\bin\\survey.exe\"/>"}};
  return WriteVersionedPackage(file, "1.0", features, {}, {{u"DeviceInstaller_Kr310j", kDeviceProgram}},
                               PlatformToMask(kPlatformKr310j));
}

// Every file below `root` with its content, by relative path.
std::map<std::string, std::string> Files(const fs::path& root) {
  std::map<std::string, std::string> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) out[fs::relative(e.path(), root).string()] = testsupport::ReadFile(e.path());
  }
  return out;
}

// The paths below `root`, folders and files, sorted.
std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) out.push_back(fs::relative(e.path(), root).string());
  std::sort(out.begin(), out.end());
  return out;
}

// The folders of the user's temporary folder that stand in for a device.
std::vector<fs::path> DeviceFolders(const fs::path& temp) {
  std::vector<fs::path> found;
  const fs::path own = temp / ("hal-" + std::to_string(::geteuid()));
  if (!fs::exists(own)) return found;
  for (const auto& e : fs::directory_iterator(own)) {
    if (e.is_directory() && e.path().filename().string().rfind("device", 0) == 0) found.push_back(e.path());
  }
  return found;
}

std::map<std::string, std::string> WithoutHive(std::map<std::string, std::string> files) {
  files.erase("registry.db");
  return files;
}

ino_t Inode(const fs::path& file) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

void ExpectWellFormed(const fs::path& xml) {
  const auto lint = testsupport::RunTool({"xmllint", "--noout", xml.string()});
  EXPECT_EQ(lint.exit_code, 0) << xml << lint.output;
}

InstallerConfiguration ReadInstallerInfo(const fs::path& archivePath) {
  instlogic::ResourceArchive archive(std::make_shared<HalAccessWin32>());
  InstallerConfiguration configuration;
  int code = 0;
  std::vector<uint8_t> bytes;
  if (archive.Open(CQvsStringW(archivePath.string().c_str(), 65001u), &code) && archive.ReadEntryToBuffer(u"InstallerInfo", &bytes)) {
    EXPECT_TRUE(configuration.Load(bytes));
  }
  return configuration;
}

}  // namespace

TEST(DeviceRunTest, ControllerInstallationOnTheStandInThenRemovedFromTheComputer) {
  if (!testsupport::HaveTool("xmllint") || !testsupport::HaveTool("sqlite3")) GTEST_SKIP() << "xmllint or sqlite3 missing";
  InstallerSandbox box;
  const fs::path temp = box.Root() / "tmp";
  fs::create_directories(temp);
  box.SetVariable("TMPDIR", temp.string());
  const fs::path package = box.Root() / "survey-device.hjires";
  ASSERT_TRUE(WriteDevicePackage(package));

  RunResult r = box.Run({"silent_mode", "use_hal_win", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  const std::vector<fs::path> devices = DeviceFolders(temp);
  ASSERT_EQ(devices.size(), 1u);
  const fs::path device = devices[0];

  // The device: the program files, the shortcut in its own text form, and the product copy
  // (the package's controller installer and an archive without payloads) with the log.
  const fs::path target = device / "Program Files" / "Halcyra Survey";
  const fs::path data = device / "Windows" / "_QuorvaneSuperInstaller" / kSurveyUuid;
  const std::string linkTarget = (target / "bin" / "survey.exe").string();
  std::map<std::string, std::string> deviceFiles = Files(device);
  const std::string installFile = deviceFiles["Program Files/Halcyra Survey/_install.xml"];
  EXPECT_NE(installFile.find("<Path>" + (data / "setup.exe").string() + "</Path>"), std::string::npos) << installFile;
  const std::string installedLog = deviceFiles["Windows/_QuorvaneSuperInstaller/" + std::string(kSurveyUuid) + "/InstalledLog.xml"];
  EXPECT_NE(installedLog.find("survey.exe"), std::string::npos);
  for (const std::string& checked : {std::string("Program Files/Halcyra Survey/_install.xml"),
                                     "Windows/_QuorvaneSuperInstaller/" + std::string(kSurveyUuid) + "/InstalledLog.xml",
                                     "Windows/_QuorvaneSuperInstaller/" + std::string(kSurveyUuid) + "/setup.hjires",
                                     std::string("registry.db")}) {
    EXPECT_EQ(deviceFiles.erase(checked), 1u) << checked;
  }
  const std::map<std::string, std::string> expectedDevice = {
      {"Program Files/Halcyra Survey/bin/survey.exe", "device program"},
      {"Program Files/Halcyra Survey/readme.txt", "device readme"},
      {"Windows/Start Menu/Programs/Field Survey.lnk", std::to_string(linkTarget.size() + 2) + "#\"" + linkTarget + "\""},
      {"Windows/_QuorvaneSuperInstaller/" + std::string(kSurveyUuid) + "/setup.exe", kDeviceProgram},
  };
  EXPECT_EQ(deviceFiles, expectedDevice);
  ExpectWellFormed(target / "_install.xml");
  ExpectWellFormed(data / "InstalledLog.xml");
  EXPECT_EQ(ArchiveEntryNames(data / "setup.hjires"), (std::vector<std::string>{"Data", "InstallerInfo"}));
  const InstallerConfiguration deviceInfo = ReadInstallerInfo(data / "setup.hjires");
  EXPECT_EQ(deviceInfo.installerPlatform, 1);
  EXPECT_EQ(deviceInfo.targetPlatformMask, PlatformToMask(kPlatformKr310j));
  // The package's registry went into the device's hive, not the computer's.
  const auto deviceKeys = testsupport::RunTool({"sqlite3", (device / "registry.db").string(),
                                                "SELECT count(*) FROM reg_keys WHERE name = 'HalcyraSurveyDevice';"});
  EXPECT_EQ(deviceKeys.output, "1\n");
  EXPECT_EQ(HiveValues(device / "registry.db", "SOFTWARE", "HalcyraSurveyDevice")["Ready"], "1");
  const fs::path machineHive = box.SystemRoot() / "registry" / "machine.db";
  if (fs::exists(machineHive)) {
    EXPECT_TRUE(HiveValues(machineHive, "SOFTWARE", "HalcyraSurveyDevice").empty());
  }

  // The computer: nothing installed, only the "-forMobile" copy (this computer's installer and
  // its archive) with the previous settings, and the uninstall entry of the user.
  EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey")));
  const fs::path installers = box.SystemRoot() / "common-appdata" / "Quorvane" / "_QuorvaneSuperInstaller";
  const fs::path forMobile = installers / (std::string(kSurveyUuid) + "-forMobile");
  const std::string uuid = kSurveyUuid;
  EXPECT_EQ(Tree(installers), (std::vector<std::string>{uuid + "-forMobile", uuid + "-forMobile/PreviousSettings.xml",
                                                        uuid + "-forMobile/setup.exe", uuid + "-forMobile/setup.hjires"}));
  EXPECT_EQ(testsupport::ReadFile(forMobile / "setup.exe"), testsupport::ReadFile(INSTALLER_PROGRAM));
  EXPECT_EQ(ArchiveEntryNames(forMobile / "setup.hjires"), (std::vector<std::string>{"Data", "InstallerInfo"}));
  EXPECT_EQ(ReadInstallerInfo(forMobile / "setup.hjires").installerPlatform, 0);
  ExpectWellFormed(forMobile / "PreviousSettings.xml");
  const fs::path userHive = box.Root() / "config" / "halcyra" / "registry" / "user.db";
  const std::string entryKey = std::string(kSurveyUuid) + "forMobile";
  std::map<std::string, std::string> entry = HiveValues(userHive, "Uninstall", entryKey);
  EXPECT_EQ(entry["DisplayName"], "Halcyra Survey for Mobile");
  EXPECT_EQ(entry["DisplayVersion"], "1.0");
  EXPECT_EQ(entry.count("ModifyPath"), 0u);
  EXPECT_EQ(entry["UninstallString"], "\"" + (forMobile / "setup.exe").string() + "\" formobile uninstall_mode");
  EXPECT_TRUE(HiveValues(userHive, "Uninstall", kSurveyUuid).empty());

  // 1.0 again on the same device: the run finds the controller installation and takes the
  // maintenance decision, which rewrites no file of the device.
  const std::map<std::string, std::string> installedOnDevice = WithoutHive(Files(device));
  const ino_t programBefore = Inode(target / "bin" / "survey.exe");
  r = box.Run({"silent_mode", "use_hal_win", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_NE(box.AllLogs().find("The installed features are up to date"), std::string::npos) << box.AllLogs();
  EXPECT_EQ(WithoutHive(Files(device)), installedOnDevice);
  EXPECT_EQ(Inode(target / "bin" / "survey.exe"), programBefore);
  EXPECT_EQ(DeviceFolders(temp), devices);

  // The stored command as an argument list: the computer's copy runs from its own archive.
  std::vector<std::string> command = {"--program"};
  for (const std::u16string& part : SplitWindowsCommandLine(platform::text::U16(entry["UninstallString"]))) command.push_back(Utf8(part));
  ASSERT_EQ(command.size(), 4u);
  const std::map<std::string, std::string> deviceBefore = Files(device);

  // Without uninstall_mode the run has nothing to do.
  r = box.Run({command[0], command[1], command[2]});
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_TRUE(fs::exists(forMobile / "setup.hjires"));
  EXPECT_FALSE(HiveValues(userHive, "Uninstall", entryKey).empty());
  // Without formobile the copy named "setup" finds no installed-product log beside it and stops.
  r = box.Run({command[0], command[1], "silent_mode"});
  EXPECT_EQ(r.exitCode, 0x40000000u | 208u) << r.output << box.AllLogs();
  EXPECT_EQ(Tree(installers).size(), 4u);
  EXPECT_FALSE(HiveValues(userHive, "Uninstall", entryKey).empty());

  r = box.Run(command);
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_TRUE(HiveValues(userHive, "Uninstall", entryKey).empty());
  // Nothing of the product remains on the computer.
  EXPECT_FALSE(fs::exists(installers));
  EXPECT_TRUE(box.FindFile("PreviousSettings.xml").empty());
  // What lies on the controller is the controller's: the computer's run leaves it alone.
  EXPECT_EQ(Files(device), deviceBefore);
  EXPECT_EQ(DeviceFolders(temp), devices);

  // An uninstall run on the same device finds the controller installation and removes it.
  r = box.Run({"silent_mode", "use_hal_win", "uninstall_mode", "use_full_installer", package.string()});
  ASSERT_EQ(r.exitCode, 0u) << r.output << box.AllLogs();
  EXPECT_EQ(WithoutHive(Files(device)), (std::map<std::string, std::string>{})) << ::testing::PrintToString(Tree(device));
  EXPECT_TRUE(HiveValues(device / "registry.db", "SOFTWARE", "HalcyraSurveyDevice").empty());
  EXPECT_FALSE(fs::exists(installers));
}
