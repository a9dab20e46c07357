// The data folders with their "qvs_dir.ini" overrides, and the numbered-file rotation.
#include "qvs_dirs.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;

using testsupport::S;
using testsupport::W;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  // Copies the old value before setenv runs, because the pointer from getenv may not stay valid
  // once the variable changes. A variable that was unset leaves m_old empty, which the destructor
  // must tell apart from one set to an empty text.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    if (const char* old = getenv(name)) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_old) {
      setenv(m_name, m_old->c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the callers here pass string
  // literals.
  const char* m_name;
  std::optional<std::string> m_old;
};

// A machine of its own: home, XDG folders and system root under a temporary folder, and a
// program folder "Halcyra Devedu" holding the library file.
class QvsDirsTest : public ::testing::Test {
 protected:
  // The initialisers read m_root, so it has to stay declared ahead of the ScopedEnv members: C++
  // initialises members in declaration order, whatever the order written here.
  QvsDirsTest()
      : m_home("HOME", (m_root / "home").string()),
        m_data("XDG_DATA_HOME", (m_root / "home" / "data").string()),
        m_config("XDG_CONFIG_HOME", (m_root / "home" / "config").string()),
        m_system("HALCYRA_SYSTEM_ROOT", (m_root / "system").string()) {
    // The shared data folders under "system" are not made here, so a test that wants them creates
    // them itself.
    fs::create_directories(m_program);
    fs::create_directories(m_root / "home" / "config");
  }

  void WriteDirIni(const std::string& text) { testsupport::WriteFile(m_program / "qvs_dir.ini", text); }
  // This is just a path: the fixture puts no file there, and CQvsDirs takes the program folder
  // from its parent part.
  CQvsStringW Library() const { return W(m_program / "libqvsutils.so"); }

  testsupport::TempDir m_root;
  fs::path m_program = m_root / "programs" / "Halcyra Devedu";
  // Members are destroyed in reverse order, so the environment is put back before m_root removes
  // the folders it pointed to.
  ScopedEnv m_home, m_data, m_config, m_system;
};

TEST_F(QvsDirsTest, FoldersComeFromThePlatformFolders) {
  CQvsDirs dirs(Library());
  const std::string program = m_program.string();
  EXPECT_EQ(S(dirs.ProgramDir()), program);
  // The module path joins the library's folder with the name of the running executable, although
  // the test executable itself does not lie in that folder.
  EXPECT_EQ(S(dirs.ModulePath()), program + "/" + S(qvs_fs::GetExeFileName()));
  EXPECT_EQ(S(dirs.AppDataDir()), (m_root / "home" / "data" / "Halcyra Installer").string());
  EXPECT_EQ(S(dirs.SharedDataDir()), (m_root / "system" / "common-appdata" / "Halcyra").string());
  EXPECT_EQ(S(dirs.DocumentsDir()), (m_root / "home" / "Documents" / "Halcyra Devedu").string());
  EXPECT_EQ(S(dirs.GeoidsDir()), program + "/geoids");
  EXPECT_EQ(S(dirs.GeoDir()), program + "/geo");
  // Right after construction the saved folders equal the current ones; the setters below can make
  // them differ.
  EXPECT_EQ(S(dirs.SavedDocumentsDir()), S(dirs.DocumentsDir()));
  EXPECT_EQ(S(dirs.SavedAppDataDir()), S(dirs.AppDataDir()));
  EXPECT_EQ(S(dirs.SavedProgramDir()), program);

  // Shared geo data wins once it exists, but only for folders computed afterwards.
  fs::create_directories(m_root / "system" / "common-appdata" / "Halcyra" / "geo" / "4.0");
  fs::create_directories(m_root / "system" / "common-appdata" / "Halcyra" / "geoids");
  EXPECT_EQ(S(dirs.GeoDir()), program + "/geo");
  // Setting the program folder to its present value changes nothing in itself, but it makes the
  // geo folders be computed again, and now the shared ones exist.
  dirs.SetProgramDir(dirs.ProgramDir(), 0);
  EXPECT_EQ(S(dirs.GeoDir()), (m_root / "system" / "common-appdata" / "Halcyra" / "geo" / "4.0").string());
  EXPECT_EQ(S(dirs.GeoidsDir()), (m_root / "system" / "common-appdata" / "Halcyra" / "geoids").string());

  // With 0 as second argument the saved folder stays as it was, which is why RestoreDocumentsDir
  // can bring back the computed one. The call with 1 further down replaces the saved value too.
  dirs.SetDocumentsDir(CQvsStringW(u"/elsewhere"), 0);
  EXPECT_EQ(S(dirs.DocumentsDir()), "/elsewhere");
  dirs.RestoreDocumentsDir();
  EXPECT_EQ(S(dirs.DocumentsDir()), (m_root / "home" / "Documents" / "Halcyra Devedu").string());
  dirs.SetAppDataDir(CQvsStringW(u"/saved"), 1);
  EXPECT_EQ(S(dirs.SavedAppDataDir()), "/saved");
}

TEST_F(QvsDirsTest, OverridesOfQvsDirIni) {
  // The three keys cover different cases: User replaces both the current and the saved folder,
  // Documents has a form foreign to this platform, and Geo is present but empty. An empty value
  // counts as an override and gives an empty folder, while the absent geoids key keeps its
  // default.
  WriteDirIni("[Directories]\r\nUser=/srv/user data\r\nDocuments=D:\\docs\r\nGeo=\r\n");
  CQvsDirs dirs(Library());
  EXPECT_EQ(S(dirs.AppDataDir()), "/srv/user data");
  EXPECT_EQ(S(dirs.SavedAppDataDir()), "/srv/user data");
  EXPECT_EQ(S(dirs.DocumentsDir()), "D:\\docs");  // taken exactly as written
  EXPECT_EQ(S(dirs.GeoDir()), "");
  EXPECT_EQ(S(dirs.GeoidsDir()), m_program.string() + "/geoids");
}

TEST_F(QvsDirsTest, OverridesThatTheIniRulesRefuseHaveNoEffect) {
  // Each text breaks one rule only: an indented key, a section name in lower case, a key in lower
  // case. Names in this file are therefore matched with regard to case.
  for (const char* text : {"[Directories]\r\n  User=/x\r\n", "[directories]\r\nUser=/x\r\n",
                           "[Directories]\r\nuser=/x\r\n"}) {
    // The file must be written before the CQvsDirs object is built, since the overrides are taken
    // up during construction.
    WriteDirIni(text);
    CQvsDirs dirs(Library());
    EXPECT_EQ(S(dirs.AppDataDir()), (m_root / "home" / "data" / "Halcyra Installer").string()) << text;
  }
}

TEST_F(QvsDirsTest, DocumentsOnTheNetworkGiveWayToTheLocalDefault) {
  // A documents folder that starts with "//" counts as a network place and is passed over for
  // "Documents" under the home folder.
  testsupport::WriteFile(m_root / "home" / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"//server/docs\"\n");
  EXPECT_EQ(S(qvs_fs::GetDocumentsFolder(W(m_program))), (m_root / "home" / "Documents" / "Halcyra Devedu").string());
  // $HOME is expanded to the fixture's home, and the result ends in "Halcyra Devedu", the last
  // part of the folder passed in.
  testsupport::WriteFile(m_root / "home" / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
  EXPECT_EQ(S(qvs_fs::GetDocumentsFolder(W(m_program))), (m_root / "home" / "Papers" / "Halcyra Devedu").string());
}

// A program started from a folder of its own with the library beside it, so "qvs_dir.ini" there
// is read by the process-wide folder table, whether that table or the log is built first.
TEST_F(QvsDirsTest, MalformedQvsDirIniIsIgnoredAndLoggedWhateverIsBuiltFirst) {
  fs::copy_file(QVS_DIRS_PROBE, m_program / "probe");
  fs::copy_file(QVS_LIBRARY, m_program / "libqvsutils.so");
  // Lets the dynamic loader find the copied library beside the probe.
  const ScopedEnv libraryPath("LD_LIBRARY_PATH", m_program.string());
  const std::string computed = (m_root / "home" / "data" / "Halcyra Installer").string();
  // In the last case the User line is valid by itself, yet one malformed line after it makes the
  // whole file count for nothing.
  const struct {
    const char* ini;
    const char* appData;  // null: the computed folder
  } cases[] = {
      {"[Directories]\r\nUser=/srv/ok\r\n", "/srv/ok"},
      {"[Directories]\r\n  User=/srv/indented\r\n", nullptr},
      {"[Directories]\r\nUser=/srv/x\r\n!bad line\r\n", nullptr},
  };
  for (const auto& c : cases) {
    WriteDirIni(c.ini);
    for (const char* order : {"dirs-first", "log-first"}) {
      const std::string where = std::string(order) + " with " + c.ini;
      // Each run is a new process, so the process-wide objects are built afresh in the order named
      // by the argument.
      const testsupport::ToolResult run = testsupport::RunTool({(m_program / "probe").string(), order});
      ASSERT_EQ(run.exit_code, 0) << where << run.output;
      // The probe prints two lines, the data folder and the log path. The 2 taken off below stands
      // for both line ends: "/a\n/a/l\n" has 8 characters, so the path starts at 3 and is 8 - 2 -
      // 2 = 4 long.
      const std::string appData = run.output.substr(0, run.output.find('\n'));
      const std::string logPath = run.output.substr(appData.size() + 1, run.output.size() - appData.size() - 2);
      EXPECT_EQ(appData, c.appData ? c.appData : computed) << where;
      if (c.appData) continue;  // an override folder that does not exist: the log falls back elsewhere
      EXPECT_EQ(fs::path(logPath).parent_path().string(), computed) << where;
      const std::string log = testsupport::ReadFile(logPath);
      const size_t check = log.find("DBGCHK ");
      EXPECT_NE(check, std::string::npos) << where << log;
      EXPECT_LT(check, log.find("probe line")) << where;  // kept aside, then written first
    }
  }
}

TEST(QvsDirs, TheProcessInstanceIsTheFolderOfThisLibrary) {
  const std::string library = S(qvs_fs::GetLibraryFilePath());
  EXPECT_EQ(fs::path(library).filename(), "libqvsutils.so");
  EXPECT_EQ(S(CQvsDirs::GetProgramDir()), fs::path(library).parent_path().string());
  CQvsStringW out;
  // This form fills the caller's string and also returns the text, so both are compared with the
  // form without an argument.
  EXPECT_EQ(S(CQvsDirs::GetModulePath(out)), S(CQvsDirs::GetProgramDir()) + "/qvsutils_fs_tests");
  EXPECT_EQ(S(out), S(CQvsDirs::GetModulePath()));
  EXPECT_EQ(S(qvs_fs::GetExeFileName()), "qvsutils_fs_tests");
  // A null module stands for the running executable, not for the library.
  EXPECT_EQ(fs::path(S(qvs_fs::GetModuleFilePath(nullptr))).filename(), "qvsutils_fs_tests");
}

TEST(QvsFileSequence, NumbersRotateThroughTheCounterFile) {
  testsupport::TempDir dir;
  const fs::path counter = dir / "prog.seq.ini";
  // The last argument is the highest number in use: a stored 7 gives 8, while a stored 10 would
  // give 11 and so starts again at 1. A number already above the limit, such as 42, and text that
  // is no number also give 1.
  CQvsFileSequence sequence(W(dir.path()), CQvsStringW(u"prog"), CQvsStringW(u".log.txt"), 10);
  struct {
    const char* stored;  // nullptr: no counter file
    const char* name;
    const char* after;
  } cases[] = {
      {nullptr, "prog1.log.txt", "1"}, {"7", "prog8.log.txt", "8"}, {"10", "prog1.log.txt", "1"},
      {"abc", "prog1.log.txt", "1"},  {"42", "prog1.log.txt", "1"},
  };
  for (const auto& c : cases) {
    // The previous round left a counter file behind, which would spoil the case without one.
    fs::remove(counter);
    if (c.stored) testsupport::WriteFile(counter, c.stored);
    EXPECT_EQ(S(sequence.GetNextPath()), (dir / c.name).string()) << (c.stored ? c.stored : "none");
    EXPECT_EQ(testsupport::ReadFile(counter), c.after);
  }
  // With a limit of 0 the number after 1 is already too high, so each call answers the same file
  // name.
  CQvsFileSequence never(W(dir.path()), CQvsStringW(u"z"), CQvsStringW(u".txt"), 0);
  EXPECT_EQ(S(never.GetNextPath()), (dir / "z1.txt").string());
  EXPECT_EQ(S(never.GetNextPath()), (dir / "z1.txt").string());
}

TEST(QvsInvalidDouble, AllBitsSet) {
  const double value = QvsInvalidDouble();
  uint64_t bits = 0;
  // The bits are compared because a NaN is unequal even to itself, so == on the doubles could not
  // confirm the value.
  std::memcpy(&bits, &value, sizeof bits);
  EXPECT_EQ(bits, ~uint64_t{0});
  EXPECT_TRUE(std::isnan(value));
}

}  // namespace
