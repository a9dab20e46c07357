// The device stand-in's package tools, registry and folders, and the installer's steps on a
// controller: removal of an earlier installation through ".unload", the device package
// installation and the controller's display settings.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "DeviceCab.h"
#include "DeviceShortcut.h"
#include "FeatureShortcuts.h"
#include "DevicePackages.h"
#include "HalAccessLocal.h"
#include "HalAccessTargets.h"
#include "InstallerConfiguration.h"
#include "InstallerController.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "ProductRegistration.h"
#include "TestPackage.h"
#include "paths.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using platform::text::U8;

// The length handed over is that of the converted text: a character outside ASCII takes a
// different number of UTF-16 units than of bytes in `text`.
CQvsStringW W(const std::string& text) {
  const std::u16string wide = U16(text);
  return CQvsStringW(wide.c_str(), static_cast<int>(wide.size()));
}
std::string U(const CQvsStringW& text) { return U8(text.View()); }

// Keeps the system root and the temporary folder (where device folders are made) in the test's
// own folder.
class DeviceTest : public ::testing::Test {
 protected:
  // Both variables and the temporary folder must be in place before the device is made, since its
  // folder is created under TMPDIR.
  void SetUp() override {
    Save("HALCYRA_SYSTEM_ROOT", m_dir / "system");
    Save("TMPDIR", m_dir / "tmp");
    fs::create_directories(m_dir / "tmp");
    m_device = std::make_shared<HalAccessWinForDevice>(3);  // a platform-0 controller
  }
  void TearDown() override {
    // The device goes first, while the variables still point into the test's folder.
    m_device.reset();
    // Values are put back in the order they were saved, so a name may be saved once per test. Were
    // TMPDIR saved twice, the second entry would hold the test's own folder and would be the one
    // left behind.
    for (const auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  // Remembers the old value before replacing it. The text is copied because setenv() may
  // invalidate the pointer from getenv(), and nullopt keeps "was not set" apart from "was empty",
  // so that TearDown() can unset the name again.
  void Save(const std::string& name, const fs::path& value) {
    const char* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  // Asks the current device each time, because a test may put another one into m_device.
  fs::path DeviceFolder() const { return U(m_device->GetDeviceFolder()); }
  // Every run of the user meets the same device folder: a table case gets a temporary folder,
  // and so a device, of its own.
  void EmptyDevice() {
    // The names run tmp-case1, tmp-case2 and so on. The variable is set directly and not through
    // Save(), which would record a case folder as the value to restore. A case has to make its
    // device after this call for the new folder to count.
    const fs::path temp = m_dir / ("tmp-case" + std::to_string(++m_cases));
    fs::create_directories(temp);
    ::setenv("TMPDIR", temp.c_str(), 1);
  }

  // Writes the package into the device's temporary folder and runs the stand-in "wceload.exe".
  bool InstallPackage(const DeviceCab& cab) {
    // This is where the device path "\Temp\package.cab" in the command line below leads. A second
    // package in the same test overwrites the first.
    const fs::path file = DeviceFolder() / "Temp" / "package.cab";
    fs::create_directories(file.parent_path());
    const std::vector<uint8_t> bytes = WriteDeviceCab(cab);
    testsupport::WriteFile(file, std::string(bytes.begin(), bytes.end()));
    HalProcessInformation info;
    // The result tells whether the package was accepted and installed, so tests of bad packages
    // expect false here.
    return m_device->StartProcess(u"wceload.exe", u"/noui \"\\Temp\\package.cab\"", 0x20000, &info);
  }

  // Two files in two folders, so that the removal records have to deal with more than one
  // directory. Their order matters: tests look up the files by index, survey.exe at 0 and
  // codes.txt at 1.
  DeviceCab SurveyPackage() const {
    DeviceCab cab;
    cab.provider = u"Halcyra Devedu";
    cab.program = u"Field Survey";
    cab.files = {{u"\\Program Files\\Field Survey\\survey.exe", {'M', 'Z'}},
                 {u"\\Program Files\\Field Survey\\codes\\codes.txt", {'c'}}};
    return cab;
  }

  // Sets just the names of the earlier package. The current package's names stay unset, so the two
  // count as different until a test fills in kSettingCabProvider and kSettingCabProgramName.
  ProjectSettings OldNames(const std::string& provider, const std::string& program) const {
    ProjectSettings settings;
    settings.SetValue(kSettingOldMobileCabProvider, W(provider));
    settings.SetValue(kSettingOldMobileCabProgramName, W(program));
    return settings;
  }

  testsupport::TempDir m_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
  int m_cases = 0;
  std::shared_ptr<HalAccessWinForDevice> m_device;
};

// Follows one package through its whole life on a platform-0 controller: installed files,
// ".unload" record and registry key, then the search for the earlier installation, and last its
// removal, after which each of these must be gone.
TEST_F(DeviceTest, PackageInstallsAndItsUnloadRecordRemovesIt) {
  ASSERT_TRUE(InstallPackage(SurveyPackage()));
  const fs::path program = DeviceFolder() / "Program Files" / "Field Survey";
  EXPECT_EQ(testsupport::ReadFile(program / "survey.exe"), "MZ");
  EXPECT_EQ(testsupport::ReadFile(program / "codes" / "codes.txt"), "c");
  // The record's name is provider, a space, program and ".unload"; the registry key below uses the
  // same joined name.
  const fs::path unload = DeviceFolder() / "Windows" / "Halcyra Devedu Field Survey.unload";
  ASSERT_TRUE(fs::exists(unload));
  EXPECT_EQ(U(GetDeviceUnloadFilePath(*m_device, u"Halcyra Devedu", u"Field Survey")), unload.string());
  // The record is UTF-16 text an outside reader decodes.
  const testsupport::ToolResult decoded = testsupport::RunTool(
      {"/usr/bin/python3", "-c", "import sys; sys.stdout.write(open(sys.argv[1], encoding='utf-16').read())", unload.string()});
  // Each folder gives a "0" line, then its path and its file names, each indented by one space.
  // The paths are full host paths below the device folder, not the "\Program Files" form of the
  // package. Python's text mode turns "\r\n" into "\n", so this comparison says nothing about the
  // line endings in the record.
  EXPECT_EQ(decoded.output, "0\n " + program.string() + "\n survey.exe\n0\n " + (program / "codes").string() + "\n codes.txt\n");

  // The application's key lives in the controller's registry only.
  const CQvsStringW key = u"SOFTWARE\\Apps\\Halcyra Devedu Field Survey";
  uint32_t installed = 0;
  EXPECT_TRUE(m_device->ReadRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, u"Instl", &installed));
  EXPECT_EQ(installed, 1u);
  HalAccessWin32 computer;
  EXPECT_FALSE(computer.ReadRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, u"Instl", &installed));
  const testsupport::ToolResult hive = testsupport::RunTool(
      {"sqlite3", (DeviceFolder() / "registry.db").string(), "select count(*) from sqlite_master"});
  // Reading sqlite_master makes sqlite3 parse the file, so a registry.db in another format ends
  // with a non-zero exit code. The count itself does not matter.
  EXPECT_EQ(hive.exit_code, 0) << hive.output;

  // The earlier installation is found by its old names, unless they are the current package's.
  ProjectSettings settings = OldNames("Halcyra Devedu", "Field Survey");
  std::unique_ptr<PreviousInstallation> found;
  // The record exists and the old names fit, so it is the platform, 4, that rules the installation
  // out.
  EXPECT_FALSE(CreateDevicePreviousInstallation(4, m_device, settings, {}, &found));
  settings.SetValue(kSettingCabProvider, W("Halcyra Devedu"));
  settings.SetValue(kSettingCabProgramName, W("Field Survey"));
  // With `true`, old names equal to the current package's are refused. The search for platform 0
  // below still finds the installation with the very same settings, so that exclusion does not
  // apply there.
  EXPECT_FALSE(CreateDeviceUnloadUninstallOperation(m_device, settings, true, &found));
  ASSERT_TRUE(CreateDevicePreviousInstallation(0, m_device, settings, {}, &found));
  // The dynamic type shows which way of removal was chosen: the unload record for platform 0, the
  // application manager for platform 3 in the next test. `found` keeps the ownership; `operation`
  // is valid until `found` is assigned again.
  auto* operation = dynamic_cast<DeviceUnloadUninstallOperation*>(found.get());
  ASSERT_NE(operation, nullptr);
  ASSERT_EQ(operation->GetFiles().size(), 2u);
  // The operation joins each folder of the record with its file names, in the record's order, so
  // index 1 is the file in the subfolder.
  EXPECT_EQ(U(operation->GetFiles()[1]), (program / "codes" / "codes.txt").string());

  // An empty cancel callback is accepted and means that nobody can cancel.
  EXPECT_EQ(operation->Remove({}), kRemoved);
  EXPECT_FALSE(fs::exists(program / "survey.exe"));
  EXPECT_FALSE(fs::exists(program / "codes" / "codes.txt"));
  EXPECT_FALSE(fs::exists(unload));
  EXPECT_FALSE(m_device->ReadRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, u"Instl", &installed));
  EXPECT_EQ(operation->Cleanup(), 0);
}

// Controllers of the other platforms: the application manager's record lists the files, and an
// uninstaller package from the installer archive deletes the marker it is waited on by.
TEST_F(DeviceTest, ApplicationManagerRecordAndUninstallerPackageRemoveIt) {
  // Has to be replaced before the package is installed, because the device type decides which
  // record gets written: type 3 leaves a ".unload" file, type 5 a folder below Windows/AppMgr.
  m_device = std::make_shared<HalAccessWinForDevice>(5);  // platform 3
  ASSERT_TRUE(InstallPackage(SurveyPackage()));
  const fs::path record = DeviceFolder() / "Windows" / "AppMgr" / "Halcyra Devedu Field Survey";
  ASSERT_TRUE(fs::is_directory(record));
  ProjectSettings settings = OldNames("Halcyra Devedu", "Field Survey");
  DeviceCab uninstaller;
  // The marker is the one thing this package touches. It has no files and does not name the
  // program's files.
  uninstaller.deletes = {u"\\Temp\\hji_uninst_done.txt"};
  const std::vector<uint8_t> uninstallerBytes = WriteDeviceCab(uninstaller);
  std::vector<std::string> asked;
  // Stands in for the installer archive. It notes each name it is asked for, so the test can prove
  // that exactly one entry was requested, and reports success for the legacy uninstaller alone,
  // although the bytes are filled in for any name.
  const ArchiveEntryReader reader = [&](const CQvsStringW& entry, std::vector<uint8_t>* bytes) {
    asked.push_back(U(entry));
    *bytes = uninstallerBytes;
    return entry == u"CabUninstallerLegacy";
  };
  std::unique_ptr<PreviousInstallation> found;
  ASSERT_TRUE(CreateDevicePreviousInstallation(3, m_device, settings, reader, &found));
  auto* operation = dynamic_cast<DeviceAppMgrUninstallOperation*>(found.get());
  ASSERT_NE(operation, nullptr);
  const fs::path program = DeviceFolder() / "Program Files" / "Field Survey";
  ASSERT_EQ(operation->GetFiles().size(), 2u);
  EXPECT_EQ(U(operation->GetFiles()[0]), (program / "survey.exe").string());
  EXPECT_EQ(operation->Remove({}), kRemoved);
  EXPECT_EQ(asked, std::vector<std::string>{"CabUninstallerLegacy"});
  EXPECT_FALSE(fs::exists(DeviceFolder() / "Temp" / "hji_uninst_done.txt"));
  EXPECT_EQ(operation->Cleanup(), 0);
  // Looked at after Cleanup(). The uninstaller package lists just the marker, so the program's
  // files have to go through the operation's own file list.
  EXPECT_FALSE(fs::exists(program / "survey.exe"));
  EXPECT_FALSE(fs::exists(program / "codes" / "codes.txt"));

  // The names of the package being installed take the new uninstaller (signed on platform 0).
  settings.SetValue(kSettingCabProvider, W("Halcyra Devedu"));
  settings.SetValue(kSettingCabProgramName, W("Field Survey"));
  // Assigning `found` destroys the earlier operation, so `operation` must not be used from here
  // on. Old names that differ from the current ones gave "CabUninstallerLegacy" on platform 3;
  // equal names on platform 0 give "SignedCabUninstallerNew".
  ASSERT_TRUE(CreateDeviceAppMgrUninstallOperation(m_device, settings, false, 0, reader, &found));
  EXPECT_EQ(U(dynamic_cast<DeviceAppMgrUninstallOperation&>(*found).UninstallerEntry()), "SignedCabUninstallerNew");
  EXPECT_EQ(found->Remove({}), kRemovalFailed);  // the archive lacks that entry
  // The same names with `true` are refused before any uninstaller is chosen, as with the unload
  // operation.
  EXPECT_FALSE(CreateDeviceAppMgrUninstallOperation(m_device, settings, true, 3, reader, &found));
}

// The setup document's file list: only file operations, only translated entries, no deletions.
TEST(SetupDocument, ListsTheFilesOfTheFirstFileOperation) {
  // What should happen to each entry: "/r" belongs to the registry part and is left out; "/a" and
  // the nested "/a/b.exe" are taken; "Delete" is left out despite its translation; "/c" has no
  // translation. "/late" would qualify, but it follows a second FileOperation and is dropped even
  // though the outer one is still open. The lower-case "fileoperation" has to match as well.
  const std::string xml =
      "<wap-provisioningdoc><characteristic type=\"Registry\"><characteristic type=\"/r\" translation=\"install\"/>"
      "</characteristic><characteristic type=\"fileoperation\"><characteristic type=\"/a\" translation=\"install\">"
      "<characteristic type=\"/a/b.exe\" translation=\"install\"></characteristic>"
      "<characteristic type=\"Delete\" translation=\"x\"></characteristic><characteristic type=\"/c\"></characteristic>"
      "</characteristic><characteristic type=\"FileOperation\"></characteristic>"
      "<characteristic type=\"/late\" translation=\"install\"></characteristic></characteristic></wap-provisioningdoc>";
  std::vector<std::string> files;
  for (const CQvsStringW& file : ParseSetupDocument(std::vector<uint8_t>(xml.begin(), xml.end()))) files.push_back(U(file));
  EXPECT_EQ(files, (std::vector<std::string>{"/a", "/a/b.exe"}));
  std::vector<uint8_t> wide;
  // The text is plain ASCII, so a zero after each byte makes it UTF-16 little-endian: '<' becomes
  // 3C 00. There is no byte order mark, so the parser has to recognise the encoding from the
  // content.
  for (const char c : xml) wide.insert(wide.end(), {static_cast<uint8_t>(c), 0});
  EXPECT_EQ(ParseSetupDocument(wide).size(), 2u);
}

// Goes through the missing pieces one at a time: no provider, no program, both names but no
// record. `found` is shared by the calls and must still be null at the end, so a refused search
// leaves nothing behind.
TEST_F(DeviceTest, NoEarlierInstallationWithoutNamesOrRecord) {
  std::unique_ptr<PreviousInstallation> found;
  EXPECT_FALSE(CreateDevicePreviousInstallation(0, m_device, OldNames("", "Field Survey"), {}, &found));
  EXPECT_FALSE(CreateDevicePreviousInstallation(0, m_device, OldNames("Halcyra Devedu", ""), {}, &found));
  EXPECT_FALSE(CreateDevicePreviousInstallation(0, m_device, OldNames("Halcyra Devedu", "Field Survey"), {}, &found));
  // A folder in the record's place is no record.
  fs::create_directories(DeviceFolder() / "Windows" / "Halcyra Devedu Field Survey.unload");
  EXPECT_FALSE(CreateDevicePreviousInstallation(0, m_device, OldNames("Halcyra Devedu", "Field Survey"), {}, &found));
  EXPECT_EQ(found, nullptr);
}

// Two ends of Remove() other than success: the caller cancels while the marker is still there, or
// the uninstaller cannot be started at all.
TEST_F(DeviceTest, RemovalEndsAtOnceOnCancelAndFailsWithoutAnUninstaller) {
  ASSERT_TRUE(InstallPackage(SurveyPackage()));
  // Nothing in the package touches this file, so a wait for it to disappear cannot end by itself.
  const CQvsStringW marker = W((DeviceFolder() / "Temp" / "still-here.txt").string());
  testsupport::WriteFile(U(marker), "x");
  DeviceUnloadUninstallOperation waiting(m_device, u"Halcyra Devedu", u"Field Survey", marker, {});
  const auto start = std::chrono::steady_clock::now();
  // The callback asks for cancellation from its first call. The result must be kRemovalCancelled
  // and not kRemovalFailed, since callers can tell the two apart.
  EXPECT_EQ(waiting.Remove([] { return true; }), kRemovalCancelled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));  // before the first marker check
  // Nothing installed under that name: "unload.exe" has nothing to run.
  DeviceUnloadUninstallOperation missing(m_device, u"Other", u"Tool", marker, {});
  EXPECT_EQ(missing.Remove({}), kRemovalFailed);
}

// Names that come from a package or a command line are turned into paths below the device folder,
// so ".." has to be refused in file entries, in deletions and in the argument of "unload.exe".
TEST_F(DeviceTest, PackagesCannotReachOutsideTheDevice) {
  DeviceCab hostile;
  // One path uses backslashes and the other slashes, because both count as separators. The
  // deletion is relative and aims at the registry file.
  hostile.files = {{u"\\..\\..\\escaped.txt", {'x'}}, {u"/Program Files/../../escaped2.txt", {'x'}}};
  hostile.deletes = {u"..\\registry.db"};
  EXPECT_FALSE(InstallPackage(hostile));
  EXPECT_FALSE(fs::exists(DeviceFolder().parent_path() / "escaped.txt"));
  EXPECT_FALSE(fs::exists(DeviceFolder().parent_path().parent_path() / "escaped2.txt"));
  HalProcessInformation info;
  // The name becomes part of the record's path, as in "Windows/<name>.unload", so a name with
  // separators and ".." could lead to another folder.
  EXPECT_FALSE(m_device->StartProcess(u"unload.exe", u"..", 0x20000, &info));
  EXPECT_FALSE(m_device->StartProcess(u"unload.exe", u"a/../../b", 0x20000, &info));

  // Damaged package files are refused as a whole.
  const std::vector<uint8_t> good = WriteDeviceCab(SurveyPackage());
  DeviceCab read;
  // The undamaged bytes must be readable first; otherwise the refusals below would prove nothing
  // about the damage.
  ASSERT_TRUE(ReadDeviceCab(good, &read));
  EXPECT_EQ(read.files.size(), 2u);
  EXPECT_EQ(read.program, u"Field Survey");
  const std::string text(good.begin(), good.end());
  // The five damages are: the last byte cut off, another format version, an unknown line after a
  // complete package, a file size too large for 64 bits (about 1.0e20 against a limit of about
  // 1.8e19), and a file line without a path. `read` still holds the good package, so the return
  // value is what counts.
  for (const std::string& damaged :
       {text.substr(0, text.size() - 1), std::string("HALCYRA-DEVICE-PACKAGE 2\n"), text + "unknown x\n",
        std::string("HALCYRA-DEVICE-PACKAGE 1\nfile 99999999999999999999 \\a\n"), std::string("HALCYRA-DEVICE-PACKAGE 1\nfile 5\n")}) {
    EXPECT_FALSE(ReadDeviceCab(std::vector<uint8_t>(damaged.begin(), damaged.end()), &read)) << damaged;
  }
}

// The controller's display settings: colours and animation set, other devices left alone.
TEST_F(DeviceTest, ControllerSettingsSetTheColourTable) {
  // `colour17` is the entry whose value depends on the device type. For type 15 it is not looked
  // at, because that case leaves the loop early.
  struct Case {
    int32_t type;
    bool changed;
    uint32_t colour17;
  } cases[] = {{5, true, 0x808080}, {3, true, 0xC0C0C0}, {15, false, 0}};
  for (const Case& c : cases) {
    auto device = std::make_shared<HalAccessWinForDevice>(c.type);
    const CQvsStringW gwe = u"System\\GWE";
    // Starts at 1 so that switching the animation off shows up as a change to 0.
    ASSERT_TRUE(device->WriteRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, u"Animate", 1));
    HalKey key = 0;
    ASSERT_TRUE(device->RegOpenKey(kHalKeyLocalMachine, gwe, kRegViewDefault, kRegModeWrite, &key));
    // 120 bytes are 30 entries of four bytes. An entry that was not touched reads as 0x11111111
    // afterwards, a value none of the expected colours has.
    std::vector<uint8_t> colours(120, 0x11);
    ASSERT_TRUE(device->RegSetValue(key, u"SysColor", 3, colours.data(), static_cast<uint32_t>(colours.size())));
    ApplyControllerSettings(*device);
    // `size` goes in as the room in the buffer and comes back as the length of the value. It must
    // still be 120: entries are changed in place and the table is neither cut nor extended.
    uint32_t type = 0, size = 256;
    uint8_t after[256] = {};
    ASSERT_TRUE(device->RegQueryValue(key, u"SysColor", &type, after, &size));
    device->RegCloseKey(key);
    EXPECT_EQ(type, 3u);
    ASSERT_EQ(size, 120u);
    // Puts four bytes together, lowest first. Entry 13 starts at byte 52, and DF 92 0A 00 gives
    // 0x0A92DF. The last byte is widened to unsigned before its shift by 24, since a high bit
    // would not fit in an int. Valid indexes are 0 to 29.
    const auto entry = [&](int index) {
      return after[index * 4] | (after[index * 4 + 1] << 8) | (after[index * 4 + 2] << 16) |
             (static_cast<uint32_t>(after[index * 4 + 3]) << 24);
    };
    uint32_t animate = 0;
    ASSERT_TRUE(device->ReadRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, u"Animate", &animate));
    SCOPED_TRACE(c.type);
    if (!c.changed) {
      EXPECT_EQ(entry(13), 0x11111111u);
      EXPECT_EQ(animate, 1u);
      continue;
    }
    // The expected values have a zero top byte, so all four bytes of an entry must be rewritten; a
    // leftover 0x11 in the fourth would show.
    EXPECT_EQ(entry(0), 0x808080u);
    EXPECT_EQ(entry(8), 0x515151u);
    EXPECT_EQ(entry(13), 0x0A92DFu);
    EXPECT_EQ(entry(14), 0xFFFFFFu);
    EXPECT_EQ(entry(15), 0x808080u);
    EXPECT_EQ(entry(17), c.colour17);
    // An entry between the changed ones keeps its filling, so the table is not replaced as a
    // whole.
    EXPECT_EQ(entry(1), 0x11111111u);
    // The colours change on types 3 and 5, but the animation is switched off on type 5 alone.
    EXPECT_EQ(animate, c.type == 5 ? 0u : 1u);
  }
  // A computer has no such key: nothing is written.
  HalAccessWin32 computer;
  ApplyControllerSettings(computer);
  bool empty = false;
  // A false result here means the key could not be found. `empty` is just the required output and
  // is not checked.
  EXPECT_FALSE(computer.RegKeyIsEmpty(kHalKeyLocalMachine, u"System\\GWE", kRegViewDefault, &empty));
}

// The closing step writes the archive's device package and the controller installs it.
TEST_F(DeviceTest, DevicePackageStepInstallsTheArchivesPackage) {
  const std::vector<uint8_t> cab = WriteDeviceCab(SurveyPackage());
  const fs::path archive = m_dir / "setup.bin";
  // The archive holds this single entry, so the second device below has nothing else to fall back
  // on.
  ASSERT_TRUE(testpackage::WriteArchive(archive, {{u"SignedCabInstallationFile", 0, cab, cab.size()}}));
  InstallerController controller(InstallerOptions(), std::make_shared<HalAccessWin32>());
  int code = 0;
  // Opening the archive is enough for this step; neither LoadInstallerData() nor PrepareRun() is
  // needed.
  ASSERT_TRUE(controller.GetArchive().Open(W(archive.string()), &code));
  const CQvsStringW dataFolder = W((DeviceFolder() / "Program Files" / "Data").string());
  // Two things must come of this: the package is written to the data folder under a fixed name,
  // and the controller then runs it, which brings survey.exe into place.
  ASSERT_TRUE(InstallDeviceCab(controller, *m_device, dataFolder));
  EXPECT_TRUE(fs::exists(DeviceFolder() / "Program Files" / "Data" / "HalcyraInstaller.cab"));
  EXPECT_EQ(testsupport::ReadFile(DeviceFolder() / "Program Files" / "Field Survey" / "survey.exe"), "MZ");

  // A platform-1 controller takes the unsigned entry, which this archive lacks.
  auto other = std::make_shared<HalAccessWinForDevice>(15);
  EXPECT_FALSE(InstallDeviceCab(controller, *other, dataFolder));
}

// Every file below the device folder, relative, with its text.
std::map<std::string, std::string> DeviceFiles(const fs::path& folder) {
  // Directories are left out, so empty folders that stay after a removal do not count. The folder
  // itself must exist, as the iterator throws otherwise.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file()) files[fs::relative(e.path(), folder).string()] = testsupport::ReadFile(e.path());
  return files;
}

TEST_F(DeviceTest, ShortcutFilesFollowTheDeviceType) {
  const CQvsStringW target = u"\\Program Files\\Field Survey\\survey.exe";
  // The number before '#' is the length of the quoted target: 38 characters of path plus 2 quotes
  // make 40. It has to change together with the path.
  const std::string link = "40#\"\\Program Files\\Field Survey\\survey.exe\"";
  // The "%s" is a plain placeholder that withNotification() replaces with ON or OFF; the text is
  // not used as a format string.
  const std::string launcher = "[Launcher]\r\nview_name=Field Survey\r\nexe_path=\\Program Files\\Field Survey\\survey.exe\r\n"
                               "end_notification=%s\r\ndisplay_order = 2\r\nfull_screen=ON\r\n";
  const auto withNotification = [&](const std::string& value) {
    std::string text = launcher;
    return text.replace(text.find("%s"), 2, value);
  };
  // `files` is the complete content expected on the device. Types 5 and 20 get a second copy in
  // another tree, and type 20 adds the folder name there for the start menu. Type 9 puts a desktop
  // link into the start menu. Types 16 and 17 get an ini file instead of a link, with the space in
  // the name turned into an underscore, and differ in the notification value.
  const struct {
    int type;
    int linkPos;
    std::map<std::string, std::string> files;
  } cases[] = {
      {3, kLinkPosStartMenu, {{"Windows/Start Menu/Programs/Field Survey.lnk", link}}},
      {9, kLinkPosDesktop, {{"Windows/Start Menu/Programs/Field Survey.lnk", link}}},
      {5, kLinkPosDesktop,
       {{"Windows/Desktop/Field Survey.lnk", link}, {"SystemCF/TTStartup/ColdBootCopy/Windows/Desktop/Field Survey.lnk", link}}},
      {5, kLinkPosStartMenu,
       {{"Windows/Start Menu/Programs/Field Survey.lnk", link},
        {"SystemCF/TTStartup/ColdBootCopy/Windows/Programs/Field Survey.lnk", link}}},
      {20, kLinkPosStartMenu,
       {{"Windows/Start Menu/Programs/Field Survey.lnk", link}, {"HARDDISK/Windows/BOOT/Programs/Halcyra/Field Survey.lnk", link}}},
      {20, kLinkPosDesktop, {{"Windows/Desktop/Field Survey.lnk", link}, {"HARDDISK/Windows/BOOT/DESKTOP/Field Survey.lnk", link}}},
      {16, kLinkPosStartMenu, {{"ROMDisk2/INI/Field_Survey.ini", withNotification("OFF")}}},
      {17, kLinkPosDesktop, {{"ROMDisk2/INI/Field_Survey.ini", withNotification("ON")}}},
  };
  // The cases share one device folder, since EmptyDevice() is not called here. Each comparison
  // therefore relies on the case before it having removed its files.
  for (const auto& c : cases) {
    SCOPED_TRACE("device type " + std::to_string(c.type) + ", position " + std::to_string(c.linkPos));
    HalAccessWinForDevice device(c.type);
    ShortcutLink shortcut;
    shortcut.linkPos = c.linkPos;
    shortcut.name = u"Field Survey";
    shortcut.folderName = u"Halcyra";
    ASSERT_TRUE(device.CreateShortcut(shortcut, true, target));
    const fs::path folder = U(device.GetDeviceFolder());
    EXPECT_EQ(DeviceFiles(folder), c.files);
    ASSERT_TRUE(device.DeleteShortcut(shortcut, true));
    // No file may be left, so the second copies on types 5 and 20 have to be deleted too.
    EXPECT_TRUE(DeviceFiles(folder).empty());
    // Gone already: the removal says so.
    EXPECT_FALSE(device.DeleteShortcut(shortcut, true));
  }
}

// First a shortcut without a name, which can be neither made nor deleted, then one whose folder
// name climbs out of the device.
TEST_F(DeviceTest, ShortcutsWithoutANameOrLeavingTheDeviceAreRefused) {
  ShortcutLink shortcut;
  shortcut.linkPos = kLinkPosDesktop;
  EXPECT_FALSE(m_device->CreateShortcut(shortcut, true, u"\\a.exe"));
  EXPECT_FALSE(m_device->DeleteShortcut(shortcut, true));
  // Type 20 is needed because its start menu copy has the folder name in its path.
  HalAccessWinForDevice device(20);
  shortcut.linkPos = kLinkPosStartMenu;
  shortcut.name = u"Survey";
  // The copy goes below HARDDISK/Windows/BOOT/Programs. Four steps up from there reach the device
  // folder, and the fifth reaches its parent, where the last check of this test looks for
  // "outside".
  shortcut.folderName = u"..\\..\\..\\..\\..\\outside";
  EXPECT_FALSE(device.CreateShortcut(shortcut, true, u"\\a.exe"));
  EXPECT_FALSE(fs::exists(m_dir / "outside"));
  EXPECT_FALSE(fs::exists(fs::path(U(device.GetDeviceFolder())).parent_path() / "outside"));
}

// A run for a controller also leaves traces on the computer: a copy of the installer and an
// uninstall entry, both kept apart from those the same product would have as a computer program.
TEST_F(DeviceTest, AControllerInstallationIsListedOnTheComputerWithItsOwnCopy) {
  auto computer = std::make_shared<HalAccessWin32>();
  InstallerController controller(InstallerOptions(), computer);
  ProjectSettings& settings = controller.GetPackage().GetSettings();
  settings.SetProgramName(W("Field Survey"));
  settings.SetProgramVersion(W("4.2.1"));
  settings.SetProgramUuid(W("{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}"));
  controller.SetTargetPlatform(kPlatformWm6);
  ASSERT_FALSE(controller.IsTargetWindows());
  // The folder name ends in "-forMobile" with a hyphen, while the registry key below ends in
  // "forMobile" without one. Both spellings are fixed, and an entry under another name would not
  // be found again.
  const CQvsStringW folder = controller.GetTargetProductDataFolder();
  EXPECT_EQ(U(folder), U(JoinPath(computer->GetInstallerPath(), W("{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}-forMobile"))));

  // The folder is converted to the host's path form, which the file checks and the expected
  // uninstall command need.
  const std::string local = platform::paths::ToPosixPath(folder.View());

  ProductRegistration registration(controller);
  // The copy comes before the entry, because the entry's size is worked out from the two files
  // written here.
  ASSERT_TRUE(registration.WriteComputerCopyForDevice());
  ASSERT_TRUE(fs::is_regular_file(local + "/setup.exe"));
  ASSERT_TRUE(fs::is_regular_file(local + "/setup.hjires"));
  ASSERT_TRUE(registration.WriteUninstallEntry());

  const CQvsStringW key = W("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}forMobile");
  CQvsStringW text;
  ASSERT_TRUE(computer->ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"UninstallString", &text));
  // The path is quoted because it may contain spaces; the two words after it tell the kept
  // installer what to remove.
  EXPECT_EQ(U(text), "\"" + local + "/setup.exe\" formobile uninstall_mode");
  ASSERT_TRUE(computer->ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"DisplayName", &text));
  EXPECT_EQ(U(text), "Field Survey for Mobile");
  // The entry counts what the computer keeps for the controller.
  uint32_t size = 0;
  ASSERT_TRUE(computer->ReadRegistryDwordValue(kHalKeyCurrentUser, key, kRegViewDefault, u"EstimatedSize", &size));
  // The sizes are added before the division, so rounding down happens once: two files of 1000
  // bytes give 1, not 0 + 0.
  EXPECT_EQ(size, (fs::file_size(local + "/setup.exe") + fs::file_size(local + "/setup.hjires")) / 1024);
  EXPECT_FALSE(computer->ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"ModifyPath", &text));
  // Nothing goes to the computer product's own entry.
  EXPECT_FALSE(computer->ReadRegistryStringValue(kHalKeyCurrentUser, UninstallKeyPath(settings.GetProgramUuid()),
                                                 kRegViewDefault, u"DisplayName", &text));

  registration.DeleteUninstallEntry();
  EXPECT_FALSE(computer->ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"DisplayName", &text));
}

// Runs a whole package for one controller platform, with and without that platform's own program
// in the archive, and looks at what is kept on the device: the program, if there is one, and a
// reduced archive.
TEST_F(DeviceTest, TheProductCopyOnTheControllerComesFromThePackage) {
  const std::string xml = testpackage::PackageXml("Field Survey", {"Core"});
  const std::vector<uint8_t> data(xml.begin(), xml.end());
  const std::vector<uint8_t> program = {'c', 't', 'l'}, theme = {'t'};
  InstallerConfiguration configuration;
  // The mask names a single platform, so PrepareRun() can settle on it without being told which
  // one to use.
  configuration.targetPlatformMask = PlatformToMask(kPlatformKr310j);
  std::vector<uint8_t> info;
  ASSERT_TRUE(WriteInstallerConfiguration(configuration, &info));
  const struct {
    bool hasProgram;
  } cases[] = {{true}, {false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hasProgram ? "with the controller's program" : "without it");
    // Without a fresh device, the setup.exe from the first case would still be there when the
    // second expects none.
    EmptyDevice();
    std::vector<testpackage::Entry> entries = {{u"Data", kEntryStored, data, data.size()},
                                               {u"InstallerInfo", kEntryStored, info, info.size()},
                                               {u"Theme", kEntryStored, theme, theme.size()},
                                               {u"Theme_ppc", kEntryStored, theme, theme.size()},
                                               {u"Theme_ic", kEntryStored, theme, theme.size()}};
    // The entry's name carries the platform. Its bytes, "ctl", are what has to turn up as
    // setup.exe on the device.
    if (c.hasProgram) entries.push_back({u"DeviceInstaller_Kr310j", kEntryStored, program, program.size()});
    const fs::path archive = m_dir / (c.hasProgram ? "with.bin" : "without.bin");
    ASSERT_TRUE(testpackage::WriteArchive(archive, entries));
    InstallerOptions options;
    options.useHalWin = true;
    auto computer = std::make_shared<HalAccessWin32>();
    InstallerController controller(options, computer);
    int code = 0;
    ASSERT_TRUE(controller.LoadInstallerData(W(archive.string()), &code)) << code;
    ASSERT_TRUE(controller.PrepareRun(&code)) << code;
    // The one controller platform of the installer, on the stand-in folder.
    EXPECT_EQ(controller.GetTargetPlatform(), kPlatformKr310j);
    EXPECT_TRUE(controller.IsDeviceRun());
    // Output must go through another object than the computer's. This is checked before the
    // static_cast below, which does not verify the type by itself.
    ASSERT_NE(controller.GetHalOut(), controller.GetHalIn());
    const fs::path device = U(static_cast<HalAccessWinForDevice&>(*controller.GetHalOut()).GetDeviceFolder());
    const fs::path folder = U(controller.GetProductDataFolder());
    EXPECT_EQ(folder, device / "Windows" / "_QuorvaneSuperInstaller" / "{5a1b7c3e-0d2f-4e6a-9b8c-1d2e3f4a5b6c}");

    ProductRegistration registration(controller);
    ASSERT_TRUE(registration.WriteKeptInstaller());
    EXPECT_EQ(fs::exists(folder / "setup.exe"), c.hasProgram);
    if (c.hasProgram) {
      EXPECT_EQ(testsupport::ReadFile(folder / "setup.exe"), "ctl");
    }
    // The device folder is an ordinary folder of this computer, so the computer's access object
    // can open the copy.
    ResourceArchive copy(computer);
    ASSERT_TRUE(copy.Open(W((folder / "setup.hjires").string()), &code)) << code;
    std::vector<std::string> names;
    for (int i = 0; i < copy.GetEntryCount(); ++i) names.push_back(U(copy.GetEntry(i).name));
    // The stand-in answers as this computer: the themes of its screens, not the controller's.
    EXPECT_EQ(names, (std::vector<std::string>{"Data", "InstallerInfo", "Theme_ppc", "Theme_ic"}));
    std::vector<uint8_t> bytes;
    // The copied entry must still load as a configuration and keep the mask, so that the kept
    // installer knows which platform it belongs to.
    ASSERT_TRUE(copy.ReadEntryToBuffer(u"InstallerInfo", &bytes));
    InstallerConfiguration kept;
    ASSERT_TRUE(kept.Load(bytes));
    EXPECT_EQ(kept.installerPlatform, 1);
    EXPECT_EQ(kept.targetPlatformMask, PlatformToMask(kPlatformKr310j));
  }
}

// The scope object changes the policy in its constructor and puts it back in its destructor, so
// each case is read once inside the inner block and once after it.
TEST_F(DeviceTest, TheInstallPolicyIsOpenedForTheRunOnlyWhenItWasClosed) {
  const CQvsStringW key = u"\\Security\\Policies\\Policies";
  const auto policy = [&](HalAccess& hal) {
    uint32_t value = 99;
    // A failed read becomes -1, the mark the table uses for "no value", so a missing value and a
    // stored 0 stay distinct.
    return hal.ReadRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, u"0000101A", &value) ? int(value) : -1;
  };
  // Just a stored 0 on the controller platform is raised to 1. Another value stays, a missing
  // value is not created, and for a Win32 target even a 0 is left alone.
  const struct {
    int before;  // -1: no value
    int platform;
    int during;
  } cases[] = {{0, kPlatformWm6, 1}, {2, kPlatformWm6, 2}, {-1, kPlatformWm6, -1}, {0, kPlatformWin32, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " on platform " + std::to_string(c.platform));
    EmptyDevice();
    // Made after EmptyDevice(), so the registry starts without the policy. The third case depends
    // on that, because it writes nothing and expects no value.
    HalAccessWinForDevice device(3);
    if (c.before >= 0) {
      ASSERT_TRUE(device.WriteRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, u"0000101A", uint32_t(c.before)));
    }
    {
      const DeviceSecurityPolicyScope scope(device, c.platform);
      EXPECT_EQ(policy(device), c.during);
    }
    // After the block the old state must be back, including "no value" where there was none.
    EXPECT_EQ(policy(device), c.before);
  }
}

TEST_F(DeviceTest, AWindowsMobileShortcutGetsItsIconKey) {
  // Type 3 gets the key and type 15 does not. Each has a device of its own, or the key written for
  // type 3 would still be found for type 15.
  for (const int type : {3, 15}) {
    SCOPED_TRACE("device type " + std::to_string(type));
    EmptyDevice();
    auto device = std::make_shared<HalAccessWinForDevice>(type);
    InstallerController controller(InstallerOptions(), device);
    Feature feature;
    auto shortcut = std::make_shared<Shortcut>();
    ASSERT_TRUE(shortcut->SetName(u"Field Survey"));
    shortcut->SetLinkPos(kLinkPosStartMenu);
    shortcut->SetLinkedTo(u"\\Program Files\\Field Survey\\survey.exe");
    // Given with slashes on purpose; the registry value must come out with backslashes.
    shortcut->SetIconPath(u"/Program Files/Field Survey/survey.ico");
    ASSERT_TRUE(feature.AddShortcut(shortcut));
    std::vector<Ref<Shortcut>> made;
    CreateFeatureShortcuts(controller, feature, &made);
    // Holds for both types, so a missing key on type 15 cannot be put down to a shortcut that was
    // not made.
    ASSERT_EQ(made.size(), 1u);
    CQvsStringW icon;
    const bool found = device->ReadRegistryStringValue(
        kHalKeyLocalMachine, u"Security\\Shell\\StartInfo\\Start\\Field Survey.lnk", kRegViewDefault, u"Icon", &icon);
    EXPECT_EQ(found, type == 3);
    if (found) {
      EXPECT_EQ(U(icon), "\\Program Files\\Field Survey\\survey.ico");
    }
  }
}

}  // namespace
}  // namespace instlogic
