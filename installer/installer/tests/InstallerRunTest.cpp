// The installer program installs a package built by our archive writer in a silent run, and an
// uninstall run removes exactly what it placed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "HalAccessLocal.h"
#include "InstallerApp.h"
#include "InstallerConfiguration.h"
#include "InstallerSandbox.h"
#include "ResourceArchive.h"

using namespace installertest;
using namespace testpackage;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Text that compresses like real program data, not like zeros.
std::string LargeData(size_t size) {
  // The fixed seed gives the same bytes on each call, so a package can be built again with equal
  // content.
  std::mt19937 random(42);
  static const char* words[] = {"station ", "offset ", "chainage ", "level ", "bearing ", "0.125 ", "17.5 ", "\n"};
  std::string s;
  s.reserve(size);
  while (s.size() < size) s += words[random() % 8];
  // The last word may run past the requested size and is cut: for size 10, "chainage " followed by
  // "level " ends as "chainage l".
  s.resize(size);
  return s;
}

const char* kCoreRegistry =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"Quorvane\" Flag=\"Automatic\">"
    "<Key Name=\"Survey\" Flag=\"Automatic\" DefaultValue=\"main\">"
    "<Value Name=\"InstallPath\" Format=\"String\" Data=\"&lt;TARGETDIR&gt;\"/>"
    "<Value Name=\"Count\" Format=\"Dword\" Data=\"3\"/>"
    "<Value Name=\"Expanded\" Format=\"Expand\" Data=\"%HOME%/x\"/>"
    "</Key></Key></Key></HKEY_LOCAL_MACHINE></Registry>";
// Each feature brings its own registry record, so the tests can tell that both were applied and
// both were taken back.
const char* kToolsRegistry =
    "<Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Persistent\"><Key Name=\"QuorvaneTools\" Flag=\"Automatic\">"
    "<Value Name=\"Enabled\" Format=\"Dword\" Data=\"1\"/></Key></Key></HKEY_LOCAL_MACHINE></Registry>";

struct Package {
  std::vector<Node> core;
  std::vector<Node> tools;
};

// The tree gathers the awkward cases: an empty file, folders that hold only folders, a name
// outside ASCII and one large file. shared.cfg alone is given an extra attribute value, and it is
// the file later looked for under SharedDLLs.
Package SamplePackage(size_t largeSize) {
  Package p;
  p.core = {Folder(u"<TARGETDIR>",
                   {File(u"readme.txt", "Halcyra Survey\n"), File(u"empty.dat", ""),
                    Folder(u"bin", {File(u"survey", LargeData(largeSize)), File(u"shared.cfg", "[shared]\n", 0x11)}),
                    Folder(u"docs", {Folder(u"deep", {Folder(u"nested", {File(u"Überblick – Straße.txt", "Ä Ö Ü\n")})})})}),
            Record(u"__REGISTRY__", kCoreRegistry)};
  p.tools = {Folder(u"<TARGETDIR>", {Folder(u"tools", {File(u"convert", "convert tool"), File(u"export", "export tool")})}),
             Record(u"__REGISTRY__", kToolsRegistry)};
  return p;
}

// Builds by hand the tree an installation should give, so it can be compared with the target by
// hash. Calling it for both features with one root merges them, since existing folders are
// accepted.
void WriteExpected(const fs::path& root, const std::vector<Node>& nodes) {
  for (const Node& n : nodes) {
    // Names that begin with two underscores are records such as the registry, which leave no file
    // in the target.
    if (n.name.rfind(u"__", 0) == 0) continue;
    // The placeholder stands for the root itself: readme.txt goes to root/readme.txt and not into
    // a folder named after the placeholder.
    const fs::path here = n.name == u"<TARGETDIR>" ? root : root / Utf8(n.name);
    if (n.isFile) {
      std::ofstream(here, std::ios::binary) << n.data;
    } else {
      // The folder has to exist before its children are written, because opening an output file
      // does not create missing folders.
      fs::create_directories(here);
      WriteExpected(here, n.children);
    }
  }
}

// Data as a zlib entry, the configuration stored, one feature in each LZMA-alone size form.
bool WritePackage(const fs::path& file, const Package& p) {
  const std::vector<uint8_t> data = Bytes(PackageXml("Halcyra Survey", {"Core", "Tools"}));
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  if (!WriteInstallerConfiguration(configuration, &info)) return false;
  // BuildPayload reports the unpacked sizes, which the archive entries need beside the packed
  // bytes.
  uint64_t coreSize = 0, toolsSize = 0;
  const std::vector<uint8_t> core = BuildPayload(p.core, &coreSize);
  const std::vector<uint8_t> tools = BuildPayload(p.tools, &toolsSize);
  return WriteArchive(file, {{u"Data", instlogic::kEntryZlib, EncodeZlib(data), data.size()},
                             {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
                             {u"Feature/Core", instlogic::kEntryLzma, EncodeLzmaAlone(core, true), coreSize},
                             {u"Feature/Tools", instlogic::kEntryLzma, EncodeLzmaAlone(tools, false), toolsSize}});
}

// Gives one line for each value as key|name|type|hex data, with only the last part of the key's
// path. The join leaves out keys without values, so a missing row says that the value is gone, not
// that the key is.
std::string RegistryRows(const fs::path& systemRoot) {
  const auto r = testsupport::RunTool({"sqlite3", (systemRoot / "registry" / "machine.db").string(),
                                       "SELECT k.name || '|' || v.name || '|' || v.type || '|' || hex(v.data) FROM reg_values v "
                                       "JOIN reg_keys k ON v.key_id = k.id ORDER BY k.name, v.name;"});
  return r.output;
}

}  // namespace

TEST(InstallerRunTest, SilentInstallThenUninstallRemovesExactlyWhatWasPlaced) {
  // Checked before anything is built, because the results below are read with these tools and a
  // missing one should skip the test, not fail it.
  for (const char* tool : {"xmllint", "sqlite3", "sha1sum"}) {
    if (!testsupport::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  }
  InstallerSandbox box;
  // 12 << 20 makes the large file 12,582,912 bytes, so unpacking has to deal with far more than
  // the few bytes of the other files.
  const Package package = SamplePackage(12 << 20);
  ASSERT_TRUE(WritePackage(box.PackagePath(), package));
  const fs::path target = box.TargetFolder("Halcyra Survey");

  const RunResult run = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
  ASSERT_EQ(run.exitCode, 0u) << run.output;

  // Every file in place, with the bytes the package holds.
  WriteExpected(box.Root() / "expected", package.core);
  WriteExpected(box.Root() / "expected", package.tools);
  // Beside them only the installer's record of its kept copy.
  auto placed = HashTree(target);
  // The record must be there, but the package does not hold it. It is taken out of the list so
  // that the rest can be compared for equality, which catches missing, changed and surplus files
  // alike.
  const auto record = std::find_if(placed.begin(), placed.end(), [](const auto& f) { return f.first == "_install.xml"; });
  ASSERT_NE(record, placed.end());
  placed.erase(record);
  EXPECT_EQ(placed, HashTree(box.Root() / "expected"));
  // Folders are checked too, which the hash comparison passes over. lstat looks at the entry
  // itself and not at what a link leads to. The mask 022 holds the two write bits: 0755 gives 0,
  // 0775 gives 020.
  for (const auto& e : fs::recursive_directory_iterator(target)) {
    struct stat st {};
    ASSERT_EQ(::lstat(e.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u) << e.path();  // nothing writable by group or others
  }
  EXPECT_EQ(fs::status(target / "bin/shared.cfg").permissions() & fs::perms::others_read, fs::perms::others_read);

  // Registry values in the machine hive, read with sqlite3.
  const std::string rows = RegistryRows(box.SystemRoot());
  // A Dword is stored with its lowest byte first, so the 3 of the package reads 03000000. The
  // types 4, 1 and 2 are the registry's numbers for Dword, String and Expand.
  EXPECT_NE(rows.find("Survey|Count|4|03000000"), std::string::npos) << rows;
  EXPECT_NE(rows.find("Survey|InstallPath|1|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("Survey|Expanded|2|"), std::string::npos) << rows;
  EXPECT_NE(rows.find("QuorvaneTools|Enabled|4|01000000"), std::string::npos) << rows;
  // The shared file is counted once.
  EXPECT_NE(rows.find("SharedDLLs|"), std::string::npos) << rows;
  // The value's name is a path, so only its end is matched. The data is the use count, here 1.
  EXPECT_NE(rows.find("shared.cfg|4|01000000"), std::string::npos) << rows;

  // The installed-product log: well-formed, and it lists what was placed.
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(installedLog.empty());
  testsupport::SaveArtifact(installedLog);
  // xmllint judges whether the log is well-formed; the text searches below would also succeed in a
  // broken document.
  const auto lint = testsupport::RunTool({"xmllint", "--noout", installedLog.string()});
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  const std::string logText = testsupport::ReadFile(installedLog);
  for (const char* name : {"Name=\"survey\"", "Name=\"empty.dat\"", "Name=\"Überblick – Straße.txt\"", "Name=\"convert\"",
                           "<InstallationTargetDir>", "QuorvaneTools"}) {
    EXPECT_NE(logText.find(name), std::string::npos) << name;
  }

  // The log lines of the run.
  const auto logs = box.LogFiles();
  // The list is sorted by time with the oldest first, so the last entry is the newest log.
  ASSERT_FALSE(logs.empty());
  const std::string lines = testsupport::ReadFile(logs.back());
  testsupport::SaveArtifact(logs.back(), "installer.log.txt");
  for (const std::string& line : std::vector<std::string>{"<--- Starting installation of Feature/Core", "<--- Installation of Feature/Core successfull",
                                 "<--- Installation of Feature/Tools successfull", "Created folder " + (target / "bin").string(),
                                 "Created file " + (target / "empty.dat").string()}) {
    EXPECT_NE(lines.find(line), std::string::npos) << line;
  }

  // A file of the user's own in the target folder survives the uninstall, and so does its folder.
  testsupport::WriteFile(target / "bin" / "my notes.txt", "mine");
  // The uninstall is given the same package, and the user's file has been placed in a folder the
  // installer created, so that folder can't simply be removed whole.
  const RunResult un = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", box.PackagePath().string()});
  ASSERT_EQ(un.exitCode, 0u) << un.output;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(target)) left.push_back(fs::relative(e.path(), target).string());
  std::sort(left.begin(), left.end());
  // "bin" stays only because it still holds the user's file. The other folders and the installer's
  // own _install.xml are gone.
  EXPECT_EQ(left, (std::vector<std::string>{"bin", "bin/my notes.txt"}));
  const std::string after = RegistryRows(box.SystemRoot());
  // The bar ends the key's name in a row, so this finds values directly in the Survey key. In the
  // shared.cfg search below the bar ends the value's name instead.
  EXPECT_EQ(after.find("Survey|"), std::string::npos) << after;
  EXPECT_EQ(after.find("QuorvaneTools|"), std::string::npos) << after;
  EXPECT_EQ(after.find("shared.cfg|"), std::string::npos) << after;
  EXPECT_TRUE(box.FindFile("InstalledLog.xml").empty());
  // Nothing above the installation folder is removed.
  EXPECT_TRUE(fs::is_directory(target.parent_path()));
}

TEST(InstallerRunTest, ARunStopsOnAnotherUsersInstallationOrARunningProgram) {
  InstallerSandbox box;
  ASSERT_TRUE(WritePackage(box.PackagePath(), SamplePackage(1000)));
  const fs::path target = box.TargetFolder("Halcyra Survey");
  ASSERT_EQ(box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()}).exitCode, 0u);
  const fs::path installedLog = box.FindFile("InstalledLog.xml");
  ASSERT_FALSE(installedLog.empty());
  // The untouched log is kept so that it can be put back after the first half. Otherwise the
  // uninstall below could be refused for the owner and not for the running program.
  const std::string mine = testsupport::ReadFile(installedLog);
  const size_t from = mine.find("<Owner>"), to = mine.find("</Owner>");
  ASSERT_TRUE(from != std::string::npos && to != std::string::npos);

  // Installed for one other user only: refused before anything changes.
  std::string other = mine.substr(0, from) + "<Owner>someone-else" + mine.substr(to);
  const size_t all = other.find("<InstalledForAllUsers>Yes<");
  // 26 is the length of the searched text, from the opening bracket through the one after Yes.
  // With the entry left at Yes, the other owner alone would not make it an installation for one
  // user only.
  if (all != std::string::npos) other.replace(all, 26, "<InstalledForAllUsers>No<");
  testsupport::WriteFile(installedLog, other);
  // Another installation would overwrite this file, so its text shows whether the refusal came
  // before any change.
  testsupport::WriteFile(target / "readme.txt", "changed by the user");
  RunResult r = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(r.output.find("Error - The installation requires administrative rights"), std::string::npos) << r.output;
  EXPECT_EQ(testsupport::ReadFile(target / "readme.txt"), "changed by the user");
  testsupport::WriteFile(installedLog, mine);

  // A program of the installation that runs (held open without sharing writes) stops the uninstall.
  testsupport::WriteFile(target / "bin" / "viewer.EXE", "program");
  // The handle is held by the test's own process, so the installer meets it as a file in use by
  // someone else. viewer.EXE does not come from the package.
  HalAccessWin32 hal;
  bool created = false;
  const HalHandle held = hal.OpenFileWithFlags(CQvsStringW((target / "bin" / "viewer.EXE").c_str(), 65001u),
                                               kHalOpenExisting | kHalAccessRead | kHalDenyWrite, &created);
  ASSERT_NE(held, kHalNoHandle);
  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", box.PackagePath().string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  // The program's other files and the log must still be there: the run has to stop before it
  // removes the first of them.
  EXPECT_TRUE(fs::exists(target / "bin" / "survey"));
  EXPECT_FALSE(box.FindFile("InstalledLog.xml").empty());
  // Nothing but the handle changes between the two runs, so the success of the second shows that
  // it was the obstacle.
  hal.CloseFile(held);
  r = box.Run({"silent_mode", "uninstall_mode", "use_full_installer", box.PackagePath().string()});
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_FALSE(fs::exists(target / "bin" / "survey"));
}

TEST(InstallerRunTest, DamagedPackagesFailWithTheirCodeAndPlaceNothing) {
  InstallerSandbox box;
  ASSERT_TRUE(WritePackage(box.PackagePath(), SamplePackage(1000)));
  std::string bytes = testsupport::ReadFile(box.PackagePath());
  // The cases fail at different points. Cutting 7 bytes changes the length, while the XOR with 4
  // flips a single bit and keeps it. Empty bytes mean that no file is written at all. The expected
  // exit code joins the load error with the detail by a bitwise or.
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t code;
  } cases[] = {
      {"truncated", bytes.substr(0, bytes.size() - 7), installer::kExitLoadError | 202},
      {"directory checksum", [&] { std::string b = bytes; b[b.size() - 60] ^= 4; return b; }(), installer::kExitLoadError | 201},
      {"missing", "", installer::kExitLoadError | 100},
  };
  for (const Case& c : cases) {
    // The file of the previous case has to go first, or the "missing" case would find it.
    fs::remove(box.PackagePath());
    if (!c.bytes.empty()) testsupport::WriteFile(box.PackagePath(), c.bytes);
    const RunResult r = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
    EXPECT_EQ(r.exitCode, c.code) << c.what << r.output;
    // Not even the parent of the target folder may appear, which also leaves the sandbox unused
    // for the next case.
    EXPECT_FALSE(fs::exists(box.SystemRoot() / "program-files")) << c.what;
  }
}

TEST(InstallerRunTest, AFeatureThatFailsRollsTheTargetBack) {
  // The second feature's payload holds a name that would leave the target folder: the run fails
  // and the first feature's files go again, while a file that was there before comes back.
  InstallerSandbox box;
  Package p = SamplePackage(1000);
  // The harmless ok.txt stands beside the bad name, so a file of the failing feature itself must
  // not remain either.
  p.tools = {Folder(u"<TARGETDIR>", {File(u"ok.txt", "fine"), File(u"..", "escape")})};
  ASSERT_TRUE(WritePackage(box.PackagePath(), p));
  const fs::path target = box.TargetFolder("Halcyra Survey");
  fs::create_directories(target);
  // The package has a readme.txt too. The first feature replaces this one, and the rollback has to
  // bring the old text back.
  testsupport::WriteFile(target / "readme.txt", "older readme");
  const RunResult r = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(box.SystemRoot() / "program-files")) {
    left.push_back(fs::relative(e.path(), box.SystemRoot() / "program-files").string());
  }
  // Both folder and file remain because they were there before the run. The list needs no sorting:
  // a folder is visited before its content, and there is one of each.
  EXPECT_EQ(left, (std::vector<std::string>{"Halcyra Survey", "Halcyra Survey/readme.txt"}));
  EXPECT_EQ(testsupport::ReadFile(target / "readme.txt"), "older readme");
  EXPECT_EQ(RegistryRows(box.SystemRoot()).find("Survey|"), std::string::npos);
}

TEST(InstallerRunTest, TakeTimesWritesOneTimingLinePerFeature) {
  InstallerSandbox box;
  ASSERT_TRUE(WritePackage(box.PackagePath(), SamplePackage(1000)));
  const fs::path times = box.Root() / "data/Halcyra Installer/times.csv";
  RunResult run = box.Run({"silent_mode", "use_full_installer", box.PackagePath().string()});
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  EXPECT_FALSE(fs::exists(times));  // only with take_times
  // The first installation is removed so that the timed run starts from the same state.
  ASSERT_EQ(box.Run({"silent_mode", "uninstall_mode", "use_full_installer", box.PackagePath().string()}).exitCode, 0u);

  run = box.Run({"silent_mode", "take_times", "use_full_installer", box.PackagePath().string()});
  ASSERT_EQ(run.exitCode, 0u) << run.output;
  // Two features: start and end after the first start, and each feature's bytes.
  const std::string text = testsupport::ReadFile(times);
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    unsigned start = 0, end = 0, bytes = 0;
    char tail = 0;
    // Three conversions must succeed and the fourth must not: "0;15;1200" gives 3, while any
    // character after the last number makes it 4.
    EXPECT_EQ(std::sscanf(line.c_str(), "%u;%u;%u%c", &start, &end, &bytes, &tail), 3) << line;
    EXPECT_LE(start, end);
    EXPECT_GT(bytes, 0u);
  }
  EXPECT_EQ(count, 2) << text;
  EXPECT_TRUE(fs::exists(times.parent_path() / "etr.csv"));
  // The measuring folder is gone from the installation folder.
  EXPECT_FALSE(fs::exists(box.TargetFolder("Halcyra Survey") / "_hji_tm"));
}
