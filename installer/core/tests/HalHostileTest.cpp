// The local system-operations implementation against a hostile local user: a second process swaps
// folders and files for symbolic links while trees are deleted and modes changed.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "HalAccessLocal.h"
#include "HalFileHelpers.h"
#include "HalSandbox.h"
#include "ProcScan.h"
#include "attacker.h"
#include "files.h"
#include "paths.h"
#include "qvs_fs.h"
#include "qvs_ini.h"
#include "qvs_log.h"
#include "registry.h"
#include "utf.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

class HalHostileTest : public HalSandbox {
 protected:
  HalAccessWin32 hal;
};

// Ten folders of ten files each below `folder`.
void MakeTree(const fs::path& folder) {
  for (int d = 0; d < 10; ++d) {
    fs::create_directories(folder / ("sub" + std::to_string(d)));
    for (int f = 0; f < 10; ++f) testsupport::WriteFile(folder / ("sub" + std::to_string(d)) / ("f" + std::to_string(f)), "x");
  }
}

size_t CountFiles(const fs::path& folder) {
  size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) n += entry.is_regular_file() ? 1 : 0;
  return n;
}

mode_t ModeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST_F(HalHostileTest, TreeDeletesNeverLeaveTheirTreeWhileAFolderIsSwappedForALink) {
  const fs::path outside = Work() / "outside";
  MakeTree(outside);
  const fs::path tree = Work() / "tree";
  for (int round = 0; round < 80; ++round) {
    MakeTree(tree / "mid");
    {
      testsupport::LinkSwapper attacker(tree / "mid", outside);
      attacker.WaitForRounds(1);
      if (round % 2 == 0) {
        DeleteTree(hal, W(tree), nullptr);
      } else {
        CQvsStringArray folders;
        folders.Add(W(tree));
        WipeFolders(hal, folders, CQvsStringArray(), nullptr);
      }
    }
    ASSERT_EQ(CountFiles(outside), 100u) << "round " << round;
    std::error_code ec;
    fs::remove(tree / "mid", ec);  // a link the attacker left
    fs::remove_all(tree, ec);
  }
}

TEST_F(HalHostileTest, RefusedFoldersAreRefusedBeforeAnythingInsideIsTouched) {
  testsupport::WriteFile(Home() / "notes.txt", "mine");
  fs::create_directories(Work() / "links");
  fs::create_directory_symlink(Root(), Work() / "links" / "root");
  fs::create_directory_symlink(Home(), Work() / "home-link");
  // The home folder, reached through a link above it, and system folders: each refused whole.
  for (const fs::path& refused : {Work() / "links" / "root" / "home", fs::path("/etc"), SystemRoot() / "registry"}) {
    fs::create_directories(SystemRoot() / "registry");
    EXPECT_FALSE(DeleteTree(hal, W(refused), nullptr)) << refused;
    CQvsStringArray folders;
    folders.Add(W(refused));
    EXPECT_FALSE(WipeFolders(hal, folders, CQvsStringArray(), nullptr)) << refused;
  }
  EXPECT_EQ(testsupport::ReadFile(Home() / "notes.txt"), "mine");
  // A link named as the folder to wipe is not entered; named for deletion, the link alone goes.
  CQvsStringArray folders;
  folders.Add(W(Work() / "home-link"));
  EXPECT_FALSE(WipeFolders(hal, folders, CQvsStringArray(), nullptr));
  EXPECT_TRUE(DeleteTree(hal, W(Work() / "home-link"), nullptr));
  EXPECT_FALSE(fs::is_symlink(Work() / "home-link"));
  EXPECT_EQ(testsupport::ReadFile(Home() / "notes.txt"), "mine");
}

TEST_F(HalHostileTest, NamesFromTheDiskAreNeverReadAsPaths) {
  // A file whose name looks like a way up the tree is the one file it is.
  fs::create_directories(Work() / "a" / "b" / "t");
  testsupport::WriteFile(Work() / "a" / "x", "keep");
  testsupport::WriteFile(Work() / "a" / "b" / "t" / "..\\..\\x", "delete");
  EXPECT_TRUE(DeleteTree(hal, W(Work() / "a" / "b" / "t"), nullptr));
  EXPECT_FALSE(fs::exists(Work() / "a" / "b" / "t"));
  EXPECT_EQ(testsupport::ReadFile(Work() / "a" / "x"), "keep");
}

TEST_F(HalHostileTest, ModeChangesActOnWhatWasCheckedWhileItIsSwappedForALink) {
  const fs::path secret = Work() / "secret";
  testsupport::WriteFile(secret, "s");
  ::chmod(secret.c_str(), 0600);
  const fs::path data = Work() / "data";
  // A folder every user may write to: an attacker there can swap anything inside it.
  const fs::path shared = Work() / "shared";
  fs::create_directories(shared / "folder");
  ::chmod(shared.c_str(), 0777);
  fs::create_directories(Work() / "decoy");
  testsupport::WriteFile(Work() / "decoy" / "file", "d");
  ::chmod((Work() / "decoy" / "file").c_str(), 0600);
  testsupport::WriteFile(shared / "folder" / "file", "f");
  for (int round = 0; round < 2; ++round) {
    testsupport::WriteFile(data, "d");
    // The file itself swapped for a link, then a folder on its path.
    const fs::path victim = round == 0 ? data : shared / "folder";
    const fs::path target = round == 0 ? secret : Work() / "decoy";
    const fs::path asked = round == 0 ? data : shared / "folder" / "file";
    testsupport::LinkSwapper attacker(victim, target);
    attacker.WaitForRounds(1);
    int changed = 0;
    for (int i = 0; i < 2000; ++i) changed += hal.SetFileForEveryone(W(asked), nullptr) ? 1 : 0;
    attacker.WaitForRounds(100);
    EXPECT_EQ(ModeOf(secret), 0600u);
    EXPECT_EQ(ModeOf(Work() / "decoy" / "file"), 0600u);
    (void)changed;
  }
}

TEST_F(HalHostileTest, PendingOperationsAreRefusedWhenTheirFoldersChangedHands) {
  const fs::path outside = Work() / "outside";
  fs::create_directories(outside);
  testsupport::WriteFile(outside / "victim.dll", "keep");
  struct Case {
    const char* name;
    void (*change)(const fs::path& folder, const fs::path& outside);
  };
  const Case cases[] = {
      {"folder replaced by a link",
       [](const fs::path& folder, const fs::path& elsewhere) {
         fs::remove_all(folder);
         fs::create_directory_symlink(elsewhere, folder);
       }},
      {"folder opened to every user", [](const fs::path& folder, const fs::path&) { ::chmod(folder.c_str(), 0777); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = Work() / "app";
    fs::create_directories(folder);
    testsupport::WriteFile(folder / "victim.dll", "old");
    testsupport::WriteFile(Work() / "new.dll", "new");
    ASSERT_TRUE(hal.MoveFileEx(W(folder / "victim.dll"), CQvsStringW(), platform::files::kMoveDelayUntilReboot));
    ASSERT_TRUE(hal.MoveFileEx(W(Work() / "new.dll"), W(folder / "victim.dll"),
                               platform::files::kMoveDelayUntilReboot | platform::files::kMoveReplaceExisting));
    c.change(folder, outside);
    EXPECT_FALSE(RunPendingFileRenameOperations());
    EXPECT_EQ(testsupport::ReadFile(outside / "victim.dll"), "keep");
    EXPECT_TRUE(fs::exists(Work() / "new.dll"));
    // Refused operations stay recorded; once the folder is sound again they are carried out.
    std::error_code ec;
    fs::remove(folder, ec);
    fs::remove_all(folder, ec);
    fs::create_directories(folder);
    testsupport::WriteFile(folder / "victim.dll", "old");
    EXPECT_TRUE(RunPendingFileRenameOperations());
    EXPECT_EQ(testsupport::ReadFile(folder / "victim.dll"), "new");
    fs::remove_all(folder);
  }
}

// The SHA-1 and mode of a file, to show that nothing changed it.
struct FileState {
  std::string digest;
  mode_t mode = 0;
  bool operator==(const FileState& other) const { return digest == other.digest && mode == other.mode; }
};

FileState StateOf(const fs::path& path) {
  const testsupport::ToolResult sum = testsupport::RunTool({"sha1sum", path.string()});
  return {sum.output.substr(0, 40), ModeOf(path)};
}

void GiveToNobody(const fs::path& path) {
  ASSERT_EQ(::lchown(path.c_str(), testsupport::kNobodyUid, testsupport::kNobodyUid), 0) << path;
}

TEST_F(HalHostileTest, ChangesInAFolderOfAnotherUserAreRefusedAndNeverReachWhereItsLinksLead) {
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to be made";
  const fs::path outside = Work() / "outside";
  fs::create_directories(outside / "empty");
  fs::create_directories(outside / "tree" / "deep");
  testsupport::WriteFile(outside / "victim", "secret");
  ::chmod((outside / "victim").c_str(), 0600);
  testsupport::WriteFile(outside / "tree" / "deep" / "data", "d");
  testsupport::WriteFile(Work() / "mine", "mine");
  const FileState before = StateOf(outside / "victim");
  // The other user's folder, with the links its owner planted: at a sibling's name, at the probe's
  // name, and for a sub-folder (also one on the way to a tree to delete).
  const fs::path theirs = Work() / "theirs";
  fs::create_directories(theirs);
  fs::create_symlink(outside / "victim", theirs / "app.hcy-new");
  fs::create_symlink(outside / "victim", theirs / "testInstaller");
  fs::create_directory_symlink(outside, theirs / "sub");
  for (const fs::path& p : {theirs, theirs / "app.hcy-new", theirs / "testInstaller", theirs / "sub"}) GiveToNobody(p);

  auto created = [&](const fs::path& path, uint32_t flags) {
    const HalHandle h = hal.OpenFileWithFlags(W(path), flags, nullptr);
    if (h == kHalNoHandle) return false;
    hal.WriteFile(h, "x", 1);
    hal.CloseFile(h);
    return true;
  };
  struct Case {
    const char* name;
    std::function<bool()> change;
  };
  const Case cases[] = {
      {"probe the folder", [&] { return CanWriteToFolder(hal, W(theirs)); }},
      {"create a sibling", [&] { return created(theirs / "app.hcy-new", kHalCreateAlways | kHalAccessWrite); }},
      {"open always", [&] { return created(theirs / "sub" / "victim", kHalOpenAlways | kHalAccessWrite); }},
      {"truncate", [&] { return created(theirs / "sub" / "victim", kHalTruncateExisting | kHalAccessWrite); }},
      {"write bytes", [&] { return WriteBytesToFile(hal, {'x'}, W(theirs / "sub" / "victim")); }},
      {"delete", [&] { return hal.DeleteFile(W(theirs / "sub" / "victim")); }},
      {"move away", [&] { return hal.MoveFileEx(W(theirs / "sub" / "victim"), W(Work() / "taken"), 0); }},
      {"move over",
       [&] { return hal.MoveFileEx(W(Work() / "mine"), W(theirs / "sub" / "victim"), platform::files::kMoveReplaceExisting); }},
      {"copy over", [&] { return hal.CopyFile(W(Work() / "mine"), W(theirs / "sub" / "victim"), false); }},
      {"make a folder", [&] { return hal.CreateDirectory(W(theirs / "sub" / "made")); }},
      {"remove a folder", [&] { return hal.RemoveDirectory(W(theirs / "sub" / "empty")); }},
      {"delete a tree", [&] { return DeleteTree(hal, W(theirs / "sub" / "tree"), nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.change());
    EXPECT_EQ(hal.GetLastError(), platform::kErrorAccessDenied);
    EXPECT_TRUE(StateOf(outside / "victim") == before);
    EXPECT_EQ(testsupport::ReadFile(outside / "victim"), "secret");
    EXPECT_TRUE(fs::is_directory(outside / "empty"));
    EXPECT_EQ(testsupport::ReadFile(outside / "tree" / "deep" / "data"), "d");
    EXPECT_FALSE(fs::exists(outside / "made"));
    EXPECT_TRUE(fs::is_symlink(theirs / "testInstaller"));
  }
  EXPECT_EQ(testsupport::ReadFile(Work() / "mine"), "mine");
  EXPECT_FALSE(fs::exists(Work() / "taken"));
}

TEST_F(HalHostileTest, AFileIsNeverCreatedOrTruncatedThroughALinkAtItsName) {
  // In a folder of our own, a link at the last name (left by anyone earlier) is refused or
  // removed as the name it is; what it leads to stays.
  const fs::path victim = Work() / "victim";
  testsupport::WriteFile(victim, "secret");
  ::chmod(victim.c_str(), 0600);
  const fs::path folder = Work() / "app";
  fs::create_directories(folder);
  fs::create_symlink(victim, folder / "file");
  fs::create_symlink(victim, folder / "testInstaller");
  for (uint32_t disposition : {kHalCreateAlways, kHalOpenAlways, kHalTruncateExisting}) {
    SCOPED_TRACE(disposition);
    EXPECT_EQ(hal.OpenFileWithFlags(W(folder / "file"), disposition | kHalAccessWrite, nullptr), kHalNoHandle);
    EXPECT_EQ(hal.GetLastError(), platform::kErrorAccessDenied);
  }
  EXPECT_FALSE(WriteBytesToFile(hal, {'x'}, W(folder / "file")));
  // The probe removes a link at its name and makes its file new.
  EXPECT_TRUE(CanWriteToFolder(hal, W(folder)));
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "testInstaller")));
  EXPECT_EQ(testsupport::ReadFile(victim), "secret");
  EXPECT_EQ(ModeOf(victim), 0600u);
  // Reading through a link stays as it was.
  const HalHandle read = hal.OpenFile(W(folder / "file"));
  EXPECT_NE(read, kHalNoHandle);
  hal.CloseFile(read);
}

TEST_F(HalHostileTest, WritesAndDeletesNeverLeaveAFolderAnotherUserSwapsForALink) {
  if (::geteuid() != 0) GTEST_SKIP() << "a second user needs root to be played";
  const fs::path outside = Work() / "outside";
  fs::create_directories(outside);
  // The other user may pass through the sandbox to reach a folder of theirs.
  ::chmod(Root().c_str(), 0711);
  ::chmod(Work().c_str(), 0711);
  // The other user's folder, which that user keeps swapping for a link to a folder of ours.
  const fs::path theirs = Work() / "theirs";
  fs::create_directories(theirs / "app");
  GiveToNobody(theirs);
  GiveToNobody(theirs / "app");
  for (int i = 0; i < 20; ++i) testsupport::WriteFile(outside / ("f" + std::to_string(i)), "keep");
  const FileState before = StateOf(outside / "f0");
  {
    testsupport::LinkSwapper attacker(theirs / "app", outside, testsupport::kNobodyUid);
    attacker.WaitForRounds(1);
    for (int round = 0; round < 400; ++round) {
      const fs::path file = theirs / "app" / ("f" + std::to_string(round % 20));
      switch (round % 4) {
        case 0: hal.DeleteFile(W(file)); break;
        case 1: WriteBytesToFile(hal, {'x'}, W(file)); break;
        case 2: hal.MoveFileEx(W(file), W(Work() / "taken"), platform::files::kMoveReplaceExisting); break;
        default: DeleteTree(hal, W(theirs / "app"), nullptr); break;
      }
    }
    attacker.WaitForRounds(100);
  }
  for (int i = 0; i < 20; ++i) EXPECT_EQ(testsupport::ReadFile(outside / ("f" + std::to_string(i))), "keep") << i;
  EXPECT_TRUE(StateOf(outside / "f0") == before);
  EXPECT_FALSE(fs::exists(Work() / "taken"));
}

TEST_F(HalHostileTest, TreeDeletesRefuseEveryProtectedFolderTheyMeetBeforeRemovingAnything) {
  // Parents of protected folders: the sandbox (the home folder inside) and "~/.local" (the data
  // folder inside). Nothing of theirs goes, not even what the walk would meet first.
  fs::create_directories(Home() / ".local" / "share");
  testsupport::WriteFile(Home() / ".local" / "a-first.txt", "keep");
  testsupport::WriteFile(Home() / ".local" / "share" / "data.txt", "keep");
  testsupport::WriteFile(Root() / "a-first.txt", "keep");
  for (const fs::path& parent : {Home() / ".local", Root()}) {
    SCOPED_TRACE(parent);
    EXPECT_FALSE(DeleteTree(hal, W(parent), nullptr));
    CQvsStringArray folders;
    folders.Add(W(parent));
    EXPECT_FALSE(WipeFolders(hal, folders, CQvsStringArray(), nullptr));
    EXPECT_EQ(testsupport::ReadFile(Root() / "a-first.txt"), "keep");
    EXPECT_EQ(testsupport::ReadFile(Home() / ".local" / "a-first.txt"), "keep");
    EXPECT_EQ(testsupport::ReadFile(Home() / ".local" / "share" / "data.txt"), "keep");
  }
  // Folders of the system below its protected ones are protected as they are (only looked at
  // here: the walk's handle says so, whatever spelling led to it).
  for (const char* system : {"/etc/ssh", "/usr/share/doc", "/usr/local/share", "/usr/lib/../share/doc"}) {
    if (!fs::is_directory(system)) continue;
    SCOPED_TRACE(system);
    std::unique_ptr<HalFolderHandle> parent;
    HalFolderEntry entry;
    ASSERT_TRUE(hal.OpenFolderForWalk(W(std::string(system)), &parent, &entry));
    const std::unique_ptr<HalFolderHandle> folder = parent->Enter(entry);
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->IsProtected());
  }
  // A folder of our own is no such folder.
  fs::create_directories(Work() / "tree" / "sub");
  EXPECT_TRUE(DeleteTree(hal, W(Work() / "tree"), nullptr));
  EXPECT_FALSE(fs::exists(Work() / "tree"));
}

TEST_F(HalHostileTest, OneCommandTextTakesAProgramPathWithBlanksWhole) {
  const fs::path tools = Work() / "My Tools";
  fs::create_directories(tools);
  const fs::path out = Work() / "out.txt";
  testsupport::WriteFile(tools / "run", "#!/bin/sh\necho \"run:$1:$2\" > '" + out.string() + "'\n");
  // A program planted at the shorter prefix, where a cut at the first blank would lead.
  testsupport::WriteFile(Work() / "My", "#!/bin/sh\necho planted > '" + out.string() + "'\n");
  ::chmod((tools / "run").c_str(), 0755);
  ::chmod((Work() / "My").c_str(), 0755);
  struct Case {
    CQvsStringW program, arguments;
  };
  const Case cases[] = {
      {CQvsStringW(), W((tools / "run").string() + " a \"b c\"")},
      {W(tools / "run"), W(std::string("a \"b c\""))},
      {W("\"" + (tools / "run").string() + "\""), W(std::string("a \"b c\""))},
  };
  for (const Case& c : cases) {
    fs::remove(out);
    uint32_t code = 1;
    ASSERT_TRUE(hal.WaitForProcess(c.program, c.arguments, 0, &code)) << U8(c.arguments);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(testsupport::ReadFile(out), "run:a:b c\n") << U8(c.arguments);
  }
  // The program gone from its folder with a blank: the text fails, the planted prefix never runs.
  fs::remove(tools / "run");
  fs::remove(out);
  uint32_t code = 0;
  EXPECT_FALSE(hal.WaitForProcess(CQvsStringW(), W((tools / "run").string() + " a"), 0, &code));
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(HalHostileTest, ProcessChecksCountOnlyOurOwnAndTheSystemsProcesses) {
  if (::geteuid() != 0) GTEST_SKIP() << "a process of another user needs root to be started";
  // The same program name, run by us and by another user (uid 65534).
  for (const uid_t uid : {::geteuid(), uid_t{65534}}) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(99);
      char name[] = "hal-check-active-probe";
      char seconds[] = "30";
      char* argv[] = {name, seconds, nullptr};
      ::execv("/bin/sleep", argv);
      ::_exit(98);
    }
    // Until the program has replaced the fork, the name cannot be found yet.
    bool running = false;
    auto started = [pid] {
      const std::vector<std::string> args = procscan::Arguments(pid);
      return !args.empty() && args[0] == "hal-check-active-probe";
    };
    while (!started()) ::usleep(1000);
    EXPECT_TRUE(hal.CheckProcessActive(W(std::string("hal-check-active-probe")), &running));
    EXPECT_EQ(running, uid == ::geteuid()) << "uid " << uid;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

// Every folder and file the library makes for the user, at a given umask: never writable by
// group or others, and private ones exactly 0700 and 0600.
class HalModeTable : public HalSandbox, public ::testing::WithParamInterface<mode_t> {
 protected:
  void SetUp() override {
    HalSandbox::SetUp();
    old_ = ::umask(GetParam());
  }
  void TearDown() override {
    ::umask(old_);
    HalSandbox::TearDown();
  }
  mode_t old_ = 0;
  HalAccessWin32 hal;
};

TEST_P(HalModeTable, NothingTheLibraryMakesIsWritableByOthers) {
  namespace registry = platform::registry;
  const fs::path w = Work();
  // The log, in folders it makes.
  CQvsLog log;
  ASSERT_TRUE(log.Open(W(w / "logs" / "deep"), u"table"));
  // Ini and settings files, in folders made for them.
  CQvsIniFile ini;
  ini.SetValue(u"S", u"k", u"v");
  ASSERT_TRUE(qvs_fs::WriteIniFile(W(w / "settings" / "app.ini").c_str(), ini, 3));
  ASSERT_EQ(platform::files::WriteFileAtomically((w / "atomic.txt").string(), "x"), platform::kErrorSuccess);
  ASSERT_TRUE(platform::files::OpenFile((w / "created.txt").string(), platform::files::kGenericWrite,
                                        platform::files::kShareNone, platform::files::Disposition::kCreateNew));
  ASSERT_TRUE(hal.CreateDirectory(W(w / "made-by-installer")));
  // A shortcut in a start-menu folder it makes.
  testsupport::WriteFile(w / "tool", "#!/bin/sh\n");
  ::chmod((w / "tool").c_str(), 0755);
  ShortcutLink link;
  link.linkPos = kLinkPosStartMenu;
  link.name = W(std::string("Tool"));
  link.folderName = W(std::string("Suite"));
  ASSERT_TRUE(hal.CreateShortcut(link, false, W(w / "tool")));
  CQvsStringW programs;
  ASSERT_TRUE(hal.GetSpecialFolderPath(kCsidlPrograms, &programs));
  // The registry hives, the temporary and runtime folders.
  for (registry::HKEY root : {registry::HKEY_CURRENT_USER, registry::HKEY_LOCAL_MACHINE}) {
    registry::ScopedKey key;
    ASSERT_EQ(registry::RegCreateKeyEx(root, u"Software\\ModeTable", registry::KEY_ALL_ACCESS, key.put()), 0u);
  }
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  const platform::paths::FolderResult runtime = platform::paths::RuntimeFolder();
  ASSERT_TRUE(temp);
  ASSERT_TRUE(runtime);
  const fs::path hives = fs::path(platform::paths::XdgBaseFolder(platform::paths::XdgBase::kConfig)) / "halcyra";

  struct Row {
    fs::path path;
    mode_t exact;  // 0: any mode without group or other write
  };
  const fs::path startMenu = fs::path(U8(programs)) / "Suite";
  const Row rows[] = {
      {w / "logs", 0700},
      {w / "logs" / "deep", 0700},
      {fs::path(U8(log.GetPath())), 0600},
      {w / "logs" / "deep" / "table.seq.ini", 0600},
      {w / "settings", 0},
      {w / "settings" / "app.ini", 0},
      {w / "atomic.txt", 0},
      {w / "created.txt", 0},
      {w / "made-by-installer", 0},
      {startMenu, 0},
      {startMenu / "Tool.desktop", 0},
      {hives / "registry", 0700},
      {hives / "registry" / "user.db", 0600},
      {SystemRoot() / "registry", 0},
      {SystemRoot() / "registry" / "machine.db", 0},
      {temp.path, 0700},
      {runtime.path, 0700},
  };
  for (const Row& row : rows) {
    struct stat st{};
    ASSERT_EQ(::lstat(row.path.c_str(), &st), 0) << row.path;
    const mode_t mode = st.st_mode & 07777;
    if (row.exact) {
      EXPECT_EQ(mode, row.exact) << row.path;
    } else {
      EXPECT_EQ(mode & 022, 0u) << row.path << " " << std::oct << mode;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Umask, HalModeTable, ::testing::Values(mode_t{022}, mode_t{0}),
                         [](const auto& info) { return info.param == 0 ? std::string("000") : std::string("022"); });

}  // namespace
