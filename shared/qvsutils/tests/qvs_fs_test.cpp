// Folder trees, deletion, copying, the temporary folder, the memory test and library loading.
#include "qvs_fs.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "files.h"
#include "qvs_dirs.h"
#include "qvs_hooks.h"
#include "qvs_log.h"
#include "qvs_module.h"
#include "attacker.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;

using testsupport::W;

// The process log of this test program goes to a folder of its own, not to the user's.
const testsupport::TempDir& LogFolder() {
  // A function-local static is built on first use, so the initializer below can rely on it, and it
  // lives until the program exits.
  static const testsupport::TempDir folder;
  return folder;
}
// Only the side effect of the initializer matters. It runs during static initialization, before
// the first test can write to the log.
[[maybe_unused]] const bool g_logFolderSet = [] {
  QvsSetLogFolder(W(LogFolder().path()));
  return true;
}();


TEST(QvsFs, QueriesAndFolderCreation) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", "x");
  EXPECT_TRUE(qvs_fs::PathExists(W(dir / "f")));
  // An empty path names nothing, so it does not exist, although CreateDirectories below accepts it
  // as nothing to do.
  EXPECT_FALSE(qvs_fs::PathExists(CQvsStringW()));
  EXPECT_FALSE(qvs_fs::PathExists(W(dir / "none")));
  EXPECT_TRUE(qvs_fs::DirectoryExists(W(dir.path())));
  EXPECT_FALSE(qvs_fs::DirectoryExists(W(dir / "f")));
  EXPECT_TRUE(qvs_fs::IsDirectoryPath(W(dir.path())));
  EXPECT_FALSE(qvs_fs::IsDirectoryPath(W(dir / "f")));

  // Windows-style separators reach the system as POSIX paths.
  CQvsStringW deep = W(dir / "a");
  // To the system a backslash is an ordinary character in a name. Without the conversion this
  // would make one oddly named folder instead of a, b and c nested, which the check on dir / "a" /
  // "b" / "c" would show.
  deep += u"\\b\\c";
  EXPECT_TRUE(qvs_fs::CreateDirectories(deep));
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  EXPECT_TRUE(qvs_fs::CreateDirectories(deep));  // already there
  EXPECT_TRUE(qvs_fs::CreateDirectories(CQvsStringW()));
  // A regular file stands where a parent folder is needed, so the failure has to be reported.
  EXPECT_FALSE(qvs_fs::CreateDirectories(W(dir / "f" / "under-a-file")));

  const CQvsStringW temp = qvs_fs::GetTempFolder();
  EXPECT_FALSE(temp.IsEmpty());
  // The folder comes without a trailing slash, so a caller has to add a separator before a file
  // name.
  EXPECT_NE(temp.GetAt(temp.GetLength() - 1), u'/');
  EXPECT_TRUE(qvs_fs::IsDirectoryPath(temp));

  EXPECT_TRUE(IsEnoughFreeMemory(0));
  const uint32_t available = qvs_fs::GetAvailablePhysicalMemory();
  EXPECT_GT(available, 0u);
  // At the 32-bit maximum a request for the same amount is no longer larger than what is
  // available, so a refusal can be expected only below it. The refusal is also logged, with
  // 0xFFFFFFFF written as 4294967295.
  if (available < 0xFFFFFFFFu) {
    EXPECT_FALSE(IsEnoughFreeMemory(0xFFFFFFFFu));
    EXPECT_NE(testsupport::ProcessLogText().find("free mem: "), std::string::npos);
    EXPECT_NE(testsupport::ProcessLogText().find(", needed: 4294967295\r\n"), std::string::npos);
  }
}

TEST(QvsFs, RemoveFileMakesWritableAndLeavesFolders) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "ro", "x");
  // With the owner's read permission alone the file counts as read-only, and the removal must
  // still succeed.
  fs::permissions(dir / "ro", fs::perms::owner_read);
  EXPECT_TRUE(qvs_fs::RemoveFile(W(dir / "ro"), true));
  EXPECT_FALSE(fs::exists(dir / "ro"));
  // A folder is refused and a missing file is a failure, so true means that a file was really
  // removed.
  EXPECT_FALSE(qvs_fs::RemoveFile(W(dir.path()), true));
  EXPECT_FALSE(qvs_fs::RemoveFile(W(dir / "none"), true));
  EXPECT_TRUE(fs::exists(dir.path()));
}

TEST(QvsFs, DeleteDirectoryRemovesReadOnlyFilesAndLinksWithoutEnteringThem) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  testsupport::WriteFile(outside / "keep.txt", "precious");
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "sub" / "deeper");
  testsupport::WriteFile(tree / "a.txt", "a");
  testsupport::WriteFile(tree / "sub" / "ro.txt", "r");
  testsupport::WriteFile(tree / "sub" / "deeper" / "d.txt", "d");
  fs::permissions(tree / "sub" / "ro.txt", fs::perms::owner_read);
  // If the walk followed this link, it would reach keep.txt outside the tree. The link itself has
  // to go, or the folder around it could not be removed.
  fs::create_directory_symlink(outside.path(), tree / "sub" / "link-to-outside");
  fs::create_symlink(outside / "keep.txt", tree / "file-link");

  EXPECT_TRUE(qvs_fs::DeleteDirectory(W(tree)));
  EXPECT_FALSE(fs::exists(tree));
  EXPECT_EQ(testsupport::ReadFile(outside / "keep.txt"), "precious");
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // Named itself, a link to a folder is removed and the folder kept.
  fs::create_directory_symlink(outside.path(), dir / "named-link");
  // The path given is itself a link here, so the check for links has to cover the starting point
  // and not just the entries found below it.
  EXPECT_TRUE(qvs_fs::DeleteDirectory(W(dir / "named-link")));
  EXPECT_FALSE(fs::is_symlink(dir / "named-link"));
  EXPECT_EQ(testsupport::ReadFile(outside / "keep.txt"), "precious");
}

TEST(QvsFs, DeleteDirectoryNeverLeavesItsFolder) {
  testsupport::TempDir dir;
  // A name that looks like a way up is the one file it is.
  fs::create_directories(dir / "a" / "b" / "tree");
  testsupport::WriteFile(dir / "a" / "x", "keep");
  // The backslashes belong to the file's name. If they were turned into separators, the path would
  // climb from tree through b to a and delete the file x kept there.
  testsupport::WriteFile(dir / "a" / "b" / "tree" / "..\\..\\x", "delete");
  EXPECT_TRUE(qvs_fs::DeleteDirectory(W(dir / "a" / "b" / "tree")));
  EXPECT_EQ(testsupport::ReadFile(dir / "a" / "x"), "keep");
  // A folder swapped for a link to another folder while the delete runs: nothing outside goes.
  const fs::path outside = dir / "outside";
  // Each tree has 8 folders of 8 files, which gives the 64 counted after each round.
  auto makeTree = [](const fs::path& folder) {
    for (int d = 0; d < 8; ++d) {
      fs::create_directories(folder / ("s" + std::to_string(d)));
      for (int f = 0; f < 8; ++f) testsupport::WriteFile(folder / ("s" + std::to_string(d)) / ("f" + std::to_string(f)), "x");
    }
  };
  makeTree(outside);
  // The outcome depends on timing, so one pass would prove little and the race is run many times.
  for (int round = 0; round < 60; ++round) {
    makeTree(dir / "tree" / "mid");
    {
      // The swapper has its own scope, so it is destroyed before the files are counted and no swap
      // can disturb the count. Waiting for one round makes sure that swapping is under way when
      // the delete starts.
      testsupport::LinkSwapper attacker(dir / "tree" / "mid", outside);
      attacker.WaitForRounds(1);
      // The result is ignored because the swaps may make the delete fail. What matters is that
      // nothing outside is lost.
      qvs_fs::DeleteDirectory(W(dir / "tree"));
    }
    size_t left = 0;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) left += entry.is_regular_file() ? 1 : 0;
    // The first loss ends the test, since later rounds use the same outside folder and would fail
    // for the old reason.
    ASSERT_EQ(left, 64u) << "round " << round;
    // A round may leave mid as a link, as a folder or not at all. The link is removed by itself
    // first, then the rest of the tree, and the error code keeps a missing entry from throwing.
    std::error_code ec;
    fs::remove(dir / "tree" / "mid", ec);
    fs::remove_all(dir / "tree", ec);
  }
}

TEST(QvsFs, DeleteDirectoryStopsAtAFileInUse) {
  testsupport::TempDir dir;
  const fs::path tree = dir / "tree";
  fs::create_directories(tree / "sub");
  testsupport::WriteFile(tree / "sub" / "held.txt", "h");
  // Held without sharing delete, as another program would hold it.
  platform::files::OpenResult held =
      platform::files::OpenFile((tree / "sub" / "held.txt").string(), platform::files::kGenericRead,
                                platform::files::kShareRead, platform::files::Disposition::kOpenExisting);
  ASSERT_TRUE(held);
  EXPECT_FALSE(qvs_fs::DeleteDirectory(W(tree)));
  // The held file stays, and so do the folders above it, since they are not empty.
  EXPECT_TRUE(fs::exists(tree / "sub" / "held.txt"));
  // Closing the handle is the only change before the second attempt, so its success shows that the
  // open file caused the failure.
  held.file.Close();
  EXPECT_TRUE(qvs_fs::DeleteDirectory(W(tree)));
}

TEST(QvsFs, AFolderThatCannotBeListedIsNotReportedAsEmptied) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "file", "x");
  // A missing folder and a plain file must not pass for a folder that was emptied. An empty folder
  // does succeed below, and it stays in place, because only the contents are deleted.
  EXPECT_FALSE(qvs_fs::DeleteFolderContents(W(dir / "missing")));
  EXPECT_FALSE(qvs_fs::DeleteFolderContents(W(dir / "file")));
  EXPECT_FALSE(qvs_fs::DeleteDirectory(W(dir / "missing")));
  fs::create_directory(dir / "empty");
  EXPECT_TRUE(qvs_fs::DeleteFolderContents(W(dir / "empty")));
  EXPECT_TRUE(fs::exists(dir / "empty"));
}

TEST(QvsFs, CopyFileReportsTheCopysOwnResult) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "src", "new");
  testsupport::WriteFile(dir / "dst", "old");
  const std::u16string src = platform::text::U16((dir / "src").string());
  const std::u16string dst = platform::text::U16((dir / "dst").string());
  const std::u16string deep = platform::text::U16((dir / "x" / "y" / "copy").string());

  // Without overwriting, an existing target counts as success and keeps its old text. True
  // therefore does not mean that the two files are equal.
  EXPECT_TRUE(qvs_fs::CopyFile(src.c_str(), dst.c_str(), false));  // kept, as asked
  EXPECT_EQ(testsupport::ReadFile(dir / "dst"), "old");
  EXPECT_TRUE(qvs_fs::CopyFileIfNeeded(src.c_str(), dst.c_str(), false));
  EXPECT_EQ(testsupport::ReadFile(dir / "dst"), "old");
  EXPECT_TRUE(qvs_fs::CopyFile(src.c_str(), dst.c_str(), true));
  EXPECT_EQ(testsupport::ReadFile(dir / "dst"), "new");
  EXPECT_TRUE(qvs_fs::CopyFile(src.c_str(), deep.c_str(), false));  // the folders are made
  EXPECT_EQ(testsupport::ReadFile(dir / "x" / "y" / "copy"), "new");

  // The destination is a folder that cannot be replaced: the copy fails and says so.
  fs::create_directories(dir / "busy" / "inner");
  const std::u16string busy = platform::text::U16((dir / "busy").string());
  EXPECT_FALSE(qvs_fs::CopyFile(src.c_str(), busy.c_str(), true));
  const std::u16string none = platform::text::U16((dir / "none").string());
  // With no source, the call must fail without leaving an empty target behind.
  EXPECT_FALSE(qvs_fs::CopyFile(none.c_str(), platform::text::U16((dir / "out").string()).c_str(), true));
  EXPECT_FALSE(fs::exists(dir / "out"));

  // Relative paths are taken from the program folder.
  const CQvsStringW savedProgramDir = CQvsDirs::GetProgramDir();
  CQvsDirs::Instance().SetProgramDir(W(dir.path()), 0);
  EXPECT_TRUE(qvs_fs::CopyFile(u"src", u"rel/copied", false));
  CQvsDirs::Instance().SetProgramDir(savedProgramDir, 0);
  EXPECT_EQ(testsupport::ReadFile(dir / "rel" / "copied"), "new");
}

TEST(QvsFs, CopyOverReplacesAtomicallyAndRespectsHoldersLinksAndModes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "src", "new content");
  // The mode is set explicitly because the one given at creation depends on the process umask.
  // Starting from 0666, the 0644 expected below shows that the write bits for group and others
  // were cleared.
  chmod((dir / "src").c_str(), 0666);
  const std::u16string src = platform::text::U16((dir / "src").string());
  const std::u16string dst = platform::text::U16((dir / "dst").string());

  // A holder that does not share write keeps its file whole; the copy fails with the sharing error.
  testsupport::WriteFile(dir / "dst", "held");
  {
    // Delete is shared but write is not. A check for delete access alone would let the replacement
    // through, so this holder shows that write sharing counts too.
    platform::files::OpenResult holder = platform::files::OpenFile(
        (dir / "dst").string(), platform::files::kGenericRead, platform::files::kShareRead | platform::files::kShareDelete,
        platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(holder);
    EXPECT_FALSE(qvs_fs::CopyFile(src.c_str(), dst.c_str(), true));
    // The lower call returns the error code itself, which the boolean result above cannot show.
    EXPECT_EQ(platform::files::CopyFile((dir / "src").string(), (dir / "dst").string(), false),
              platform::kErrorSharingViolation);
    EXPECT_EQ(testsupport::ReadFile(dir / "dst"), "held");
  }
  EXPECT_TRUE(qvs_fs::CopyFile(src.c_str(), dst.c_str(), true));
  EXPECT_EQ(testsupport::ReadFile(dir / "dst"), "new content");
  struct stat st{};
  ASSERT_EQ(stat((dir / "dst").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u) << "group and others lose write access";

  // A link planted at the target is replaced, never written through.
  testsupport::WriteFile(dir / "victim", "not yours");
  fs::remove(dir / "dst");
  // Opening dst for writing would follow the link and change victim. Replacing the entry leaves
  // victim alone and turns dst into a regular file.
  fs::create_symlink(dir / "victim", dir / "dst");
  EXPECT_TRUE(qvs_fs::CopyFile(src.c_str(), dst.c_str(), true));
  EXPECT_EQ(testsupport::ReadFile(dir / "victim"), "not yours");
  EXPECT_FALSE(fs::is_symlink(dir / "dst"));
  EXPECT_EQ(testsupport::ReadFile(dir / "dst"), "new content");
  // The three entries are src, dst and victim, so a temporary file left by any of the copies would
  // raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3) << "no leftovers";
}

// Records what the library shows instead of showing it.
class RecordingReporter : public IQvsMessageReporter {
 public:
  // Warnings are kept in the order shown, so tests can check both how many there were and what
  // each one said.
  int ShowWarning(const char16_t* text) override {
    shown.push_back(platform::text::U8(text));
    return 1;
  }
  std::vector<std::string> shown;
};

class QvsLoadLibraryTest : public ::testing::Test {
 protected:
  // Library names in these tests are bare file names, so the program folder is pointed at the one
  // that holds the test module. The old value is kept because the setting outlives the fixture.
  void SetUp() override {
    m_savedProgramDir = CQvsDirs::GetProgramDir();
    CQvsDirs::Instance().SetProgramDir(W(fs::path(HAL_FS_TEST_MODULE).parent_path()), 0);
    SetQvsMessageReporter(&m_reporter);
  }
  void TearDown() override {
    // The reporter is a member of the fixture, so it must be uninstalled before the fixture is
    // destroyed, or the library would keep a dangling pointer.
    SetQvsMessageReporter(nullptr);
    CQvsDirs::Instance().SetProgramDir(m_savedProgramDir, 0);
  }

  RecordingReporter m_reporter;
  CQvsStringW m_savedProgramDir;
};

TEST_F(QvsLoadLibraryTest, LoadsFromTheProgramFolderAndFindsTheFunction) {
  const CQvsStringW name = W(fs::path(HAL_FS_TEST_MODULE).filename());
  QvsModuleHandle module = nullptr;
  void* function = nullptr;
  // These checks must stop the test on failure, because the function pointer is called right after
  // them.
  ASSERT_TRUE(QvsLoadLibrary(&module, &function, CQvsStringW(u"qvs_fs_test_answer"), name));
  ASSERT_NE(module, nullptr);
  ASSERT_NE(function, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(function)(), 42);
  EXPECT_EQ(QvsGetProcAddress(module, u"no_such_function"), nullptr);
  // Freeing sets the handle to null through its address, so a second call finds nothing to free
  // and reports false.
  EXPECT_TRUE(QvsFreeLibrary(&module));
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(QvsFreeLibrary(&module));
  EXPECT_TRUE(m_reporter.shown.empty());
  // There is nowhere to store the handle, so the call is refused even though the library exists.
  EXPECT_FALSE(QvsLoadLibrary(nullptr, nullptr, CQvsStringW(), name));
}

TEST_F(QvsLoadLibraryTest, AMissingFunctionIsLoggedNotShown) {
  const CQvsStringW name = W(fs::path(HAL_FS_TEST_MODULE).filename());
  QvsModuleHandle module = nullptr;
  void* function = nullptr;
  EXPECT_FALSE(QvsLoadLibrary(&module, &function, CQvsStringW(u"missing_entry"), name));
  // The library itself loads, but without the function the call counts as failed and hands out
  // neither handle nor function.
  EXPECT_EQ(module, nullptr);
  EXPECT_EQ(function, nullptr);
  EXPECT_TRUE(m_reporter.shown.empty());
  EXPECT_NE(testsupport::ProcessLogText().find("Missing function 'missing_entry' in " + platform::text::U8(name.View()) +
                           ". Error code: 127\r\n"),
            std::string::npos);
}

TEST_F(QvsLoadLibraryTest, AFailedLoadTellsTheUserWhatToDo) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "broken.so", "not a library");
  // This replaces the folder chosen in SetUp. TearDown still restores the one saved before it.
  CQvsDirs::Instance().SetProgramDir(W(dir.path()), 0);
  // The handle starts with a non-null dummy value, so finding null afterwards proves that a failed
  // load clears it.
  QvsModuleHandle module = reinterpret_cast<QvsModuleHandle>(1);
  EXPECT_FALSE(QvsLoadLibrary(&module, nullptr, CQvsStringW(), CQvsStringW(u"absent.so")));
  EXPECT_EQ(module, nullptr);
  EXPECT_FALSE(QvsLoadLibrary(&module, nullptr, CQvsStringW(), CQvsStringW(u"broken.so")));
  const std::string log = testsupport::ProcessLogText();
  // The log tells the two failures apart by code: 126 for the absent file and 193 for the one that
  // exists but is not a library.
  EXPECT_NE(log.find("Could not load library " + (dir / "absent.so").string() + " err code = 126\r\n"), std::string::npos);
  EXPECT_NE(log.find("Could not load library " + (dir / "broken.so").string() + " err code = 193\r\n"), std::string::npos);
  EXPECT_NE(log.find("Total Memory: "), std::string::npos);
  ASSERT_EQ(m_reporter.shown.size(), 2u);
  // The advice follows the kind of failure. An absent file suggests reinstalling, while a file
  // that is present but will not load suggests saving, quitting and perhaps restarting.
  EXPECT_EQ(m_reporter.shown[0],
            "Could not load module absent.so.\r\n\r\nApplication reinstall may be needed. "
            "If the problem persists, collect application log files and contact support.");
  EXPECT_EQ(m_reporter.shown[1],
            "Could not load module broken.so.\r\n\r\nSave your work and quit application. Restarting device may "
            "be needed as well. If the problem persists, collect application log files and contact support.");
}

}  // namespace
