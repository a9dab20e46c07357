/*
 * Exercises path conversion and folder lookup, mostly by changing the environment and comparing
 * the returned text or the state of the disk. Tests that need real folders build them in a scratch
 * directory, point variables at it through scope guards, call the function, and then inspect
 * paths, modes and owners. Guards are declared after the directory, so they restore the
 * environment before it goes. The environment and the umask belong to the whole process, so these
 * tests must not run beside threads that use either. Cases that need a folder owned by another
 * user run only as root.
 */
#include "paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "testsupport.h"
#include "utf.h"

namespace platform::paths {
namespace {
namespace fs = std::filesystem;

// Sets (or with nullopt, removes) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied at once, since setenv may invalidate the pointer that getenv
    // returned. A variable that was unset leaves old_ without a value, which the destructor tells
    // apart from one that was set to an empty string.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the guard; the callers pass literals or
  // constants.
  const char* name_;
  std::optional<std::string> old_;
};

// Uses lstat so that a symbolic link reports its own mode, even when it dangles. Zero means
// nothing could be examined; an existing entry has file type bits and so is not zero.
mode_t ModeOf(const fs::path& p) {
  struct stat st{};
  if (lstat(p.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

TEST(ToPosixPath, TurnsBackslashesIntoSlashesAndKeepsTheRest) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  // Backslashes are doubled by C++ escaping, so the second input is a\b\c.job and the trailing
  // case ends in two separators, both kept. The last row puts a separator between multibyte
  // characters: 0x5C becomes 0x2F while the bytes C3 A9 before it and E2 82 AC after it stay
  // intact.
  const Case cases[] = {
      {u"", ""},
      {u"a\\b\\c.job", "a/b/c.job"},
      {u"/already/posix", "/already/posix"},
      {u"mixed\\and/both", "mixed/and/both"},
      {u"C:\\data\\x.txt", "C:/data/x.txt"},
      {u"\\\\server\\share", "//server/share"},
      {u"trailing\\\\", "trailing//"},
      {u"\u00E9t\u00E9\\\u20AC", "\xC3\xA9t\xC3\xA9/\xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    EXPECT_EQ(ToPosixPath(c.in), c.out);
    EXPECT_EQ(ToPosixPath(text::Utf16ToUtf8(c.in)), c.out);
  }
}

TEST(TempFolder, IsCreatedPrivateUnderTmpdirAndReused) {
  testsupport::TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().string());
  // mkdir asks for 0700, and this umask reduces it to 0500. The result can be 0700 only if the new
  // folder's mode is set again after creation.
  const mode_t old_umask = umask(0277);  // a umask that would leave the folder unusable
  FolderResult first = TempFolder();
  // Restored before the first assertion, because a failing ASSERT returns from the test and would
  // leave the umask in force for later ones.
  umask(old_umask);
  ASSERT_TRUE(first) << first.error;
  EXPECT_EQ(first.path, (dir / ("hal-" + std::to_string(geteuid()))).string());
  EXPECT_TRUE(S_ISDIR(ModeOf(first.path)));
  EXPECT_EQ(ModeOf(first.path) & 07777, 0700u);
  // The marker shows that the second call accepts the existing folder instead of emptying or
  // remaking it.
  testsupport::WriteFile(fs::path(first.path) / "kept", "x");
  FolderResult second = TempFolder();
  ASSERT_TRUE(second);
  EXPECT_EQ(second.path, first.path);
  EXPECT_EQ(testsupport::ReadFile(fs::path(second.path) / "kept"), "x");
}

TEST(TempFolder, RefusesAFolderThatIsNotPrivate) {
  struct Case {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing; both paths differ
    // for each case and so come in as arguments.
    void (*prepare)(const fs::path& folder, const fs::path& elsewhere);
    const char* reason;  // in the error's reason, after the folder's path
  };
  const Case cases[] = {
      {"open to the group",
       [](const fs::path& f, const fs::path&) {
         fs::create_directory(f);
         // The mode is set separately because the one given at creation would pass through the
         // umask.
         chmod(f.c_str(), 0770);
       },
       "mode 0770"},
      {"read-only for its owner",
       [](const fs::path& f, const fs::path&) {
         // A mode stricter than 0700 is refused as well, since the check asks for equality and not
         // just for no access by others.
         fs::create_directory(f);
         chmod(f.c_str(), 0500);
       },
       "mode 0500"},
      {"a symbolic link to a private folder",
       [](const fs::path& f, const fs::path& elsewhere) {
         // The target would pass every check by itself, so the link is the only possible ground
         // for refusal.
         fs::create_directory(elsewhere);
         chmod(elsewhere.c_str(), 0700);
         fs::create_directory_symlink(elsewhere, f);
       },
       "symbolic link"},
      {"a dangling symbolic link",
       [](const fs::path& f, const fs::path& elsewhere) { fs::create_directory_symlink(elsewhere, f); },
       "symbolic link"},
      {"a file", [](const fs::path& f, const fs::path&) { testsupport::WriteFile(f, "not a folder"); },
       "not a folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    ScopedEnv tmpdir("TMPDIR", dir.path().string());
    const fs::path folder = dir / ("hal-" + std::to_string(geteuid()));
    const fs::path elsewhere = dir / "elsewhere";
    c.prepare(folder, elsewhere);
    // For the link cases this is the mode of the link itself, so the later comparison also notices
    // a link replaced by a folder.
    const mode_t before = ModeOf(folder);
    FolderResult result = TempFolder();
    EXPECT_FALSE(result);
    // The entry belongs to the user running the test, so TempFolder returns the refusal itself. A
    // fresh name is tried only when the owner is someone else.
    EXPECT_EQ(result.error, kErrorAccessDenied);
    EXPECT_TRUE(result.path.empty());
    EXPECT_EQ(result.reason.rfind(folder.string() + ": ", 0), 0u) << result.reason;
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    EXPECT_EQ(ModeOf(folder), before) << "a refused folder is left as it is";
    EXPECT_FALSE(fs::exists(elsewhere / "run"));
  }
}

TEST(TempFolder, ANameTakenByAnotherUserGivesAFreshFolderThatEveryLaterCallFinds) {
  if (geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to be made";
  struct Case {
    const char* name;
    bool runtime;  // XDG_RUNTIME_DIR set: the fresh name is remembered there, else in the cache
  };
  for (const Case& c : {Case{"with a runtime folder", true}, Case{"without one", false}}) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    fs::create_directories(dir / "runtime");
    fs::create_directories(dir / "cache");
    // The memo is written only in a folder of ours that group and others cannot write;
    // RuntimeFolder further down needs exactly 0700.
    chmod((dir / "runtime").c_str(), 0700);
    ScopedEnv tmpdir("TMPDIR", dir.path().string());
    ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime ? std::optional<std::string>((dir / "runtime").string()) : std::nullopt);
    // Set in both rounds, but consulted for the memo only when XDG_RUNTIME_DIR gives no absolute
    // path.
    ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
    // Another user took the fixed name first.
    const fs::path taken = dir / ("hal-" + std::to_string(geteuid()));
    fs::create_directory(taken);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    const FolderResult first = TempFolder();
    ASSERT_TRUE(first) << first.reason;
    // For root the taken name is hal-0, so the fresh one is hal-0- followed by the six characters
    // mkdtemp picks.
    EXPECT_EQ(first.path.rfind(taken.string() + "-", 0), 0u) << first.path;
    EXPECT_EQ(ModeOf(first.path) & 07777, 0700u);
    struct stat st{};
    ASSERT_EQ(lstat(first.path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, geteuid());
    // mkdtemp would pick a new name on each call, so an equal path means that the remembered one
    // was read back and accepted.
    EXPECT_EQ(TempFolder().path, first.path);
    const FolderResult run = RuntimeFolder();
    ASSERT_TRUE(run) << run.reason;
    if (!c.runtime) {
      EXPECT_EQ(run.path, first.path + "/run");
    }
    // The other user's folder is left as it is.
    ASSERT_EQ(lstat(taken.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_TRUE(fs::is_empty(taken));
    // What points elsewhere is not followed: a remembered name of another form is replaced.
    const fs::path memo = (c.runtime ? dir / "runtime" : dir / "cache") / ("halcyra-temp-" + std::to_string(geteuid()));
    ASSERT_TRUE(fs::exists(memo));
    // This path lacks the required hal-<uid>- beginning, so it is dropped before any folder check.
    // Had it got that far, the check would have created the folder, which is what the last
    // expectation rules out.
    testsupport::WriteFile(memo, (dir / "elsewhere").string());
    const FolderResult again = TempFolder();
    ASSERT_TRUE(again);
    EXPECT_NE(again.path, (dir / "elsewhere").string());
    EXPECT_FALSE(fs::exists(dir / "elsewhere"));
  }
}

TEST(TempFolder, MissingParentIsReported) {
  testsupport::TempDir dir;
  ScopedEnv tmpdir("TMPDIR", (dir / "missing").string());
  FolderResult result = TempFolder();
  // mkdir creates one level only and fails with ENOENT, which arrives as this code. Nothing stands
  // at the fixed name, so it does not count as taken and no fresh name is tried.
  EXPECT_EQ(result.error, kErrorFileNotFound);
}

TEST(RuntimeFolder, LivesUnderXdgRuntimeDirOrTheTempFolder) {
  testsupport::TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().string());
  {
    ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "xdg").string());
    fs::create_directory(dir / "xdg");
    // RuntimeFolder refuses an existing XDG_RUNTIME_DIR with any other mode, so the umask must not
    // decide it.
    chmod((dir / "xdg").c_str(), 0700);
    FolderResult result = RuntimeFolder();
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.path, (dir / "xdg" / "halcyra").string());
    EXPECT_EQ(ModeOf(result.path) & 07777, 0700u);
  }
  // The three values fail at different points: the empty and the relative one are not absolute
  // paths, while the last is absolute but lstat finds nothing there. After the first round the run
  // folder exists, so the later rounds also cover its reuse.
  for (std::string unusable : {std::string(), std::string("relative/run"), (dir / "no-such-folder").string()}) {
    SCOPED_TRACE(unusable);
    ScopedEnv runtime("XDG_RUNTIME_DIR", unusable);
    FolderResult result = RuntimeFolder();
    ASSERT_TRUE(result) << result.error;
    EXPECT_EQ(result.path, TempFolder().path + "/run");
    EXPECT_EQ(ModeOf(result.path) & 07777, 0700u);
  }
}

TEST(RuntimeFolder, RefusesAnXdgRuntimeDirThatIsNotTheUsersOwnPrivateFolder) {
  testsupport::TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().string());
  struct Case {
    const char* name;
    mode_t mode;
    uid_t owner;
    const char* reason;
  };
  // Each row has one thing wrong. The last has the right mode, so only its owner can cause the
  // refusal.
  const Case cases[] = {
      {"open to everyone", 0777, geteuid(), "mode 0777"},
      {"readable by others", 0755, geteuid(), "mode 0755"},
      {"another user's", 0700, geteuid() + 4242, "belongs to another user"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without root this row is passed over silently and the test still succeeds on the other two.
    if (c.owner != geteuid() && geteuid() != 0) continue;  // needs chown
    const fs::path xdg = dir / c.name;
    fs::create_directory(xdg);
    chmod(xdg.c_str(), c.mode);
    // A group of -1 leaves the group unchanged, and naming the current owner again needs no
    // privilege, so the first two rows work for an ordinary user.
    ASSERT_EQ(chown(xdg.c_str(), c.owner, static_cast<gid_t>(-1)), 0);
    ScopedEnv runtime("XDG_RUNTIME_DIR", xdg.string());
    const FolderResult result = RuntimeFolder();
    EXPECT_EQ(result.error, kErrorAccessDenied);
    EXPECT_NE(result.reason.find(xdg.string()), std::string::npos) << result.reason;
    EXPECT_NE(result.reason.find(c.reason), std::string::npos) << result.reason;
    EXPECT_FALSE(fs::exists(xdg / "halcyra"));
    EXPECT_FALSE(fs::exists(dir / ("hal-" + std::to_string(geteuid())) / "run")) << "no quiet fallback";
  }
}

TEST(RuntimeFolder, RefusesWhenTheTempFolderIsRefused) {
  testsupport::TempDir dir;
  ScopedEnv tmpdir("TMPDIR", dir.path().string());
  ScopedEnv runtime("XDG_RUNTIME_DIR", std::nullopt);
  const fs::path folder = dir / ("hal-" + std::to_string(geteuid()));
  fs::create_directory(folder);
  // The folder is the user's own but has the wrong mode, so TempFolder fails without trying
  // another name, and RuntimeFolder must hand that error on before it makes run.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(RuntimeFolder().error, kErrorAccessDenied);
  EXPECT_FALSE(fs::exists(folder / "run"));
}

TEST(XdgBaseFolder, UsesAbsoluteVariablesElseTheDefaults) {
  // These folders need not exist, because the lookup only joins text and never touches the disk.
  ScopedEnv home("HOME", std::string("/home/someone"));
  struct Case {
    XdgBase base;
    const char* variable;
    const char* fallback;
  };
  const Case cases[] = {
      {XdgBase::kConfig, "XDG_CONFIG_HOME", "/home/someone/.config"},
      {XdgBase::kData, "XDG_DATA_HOME", "/home/someone/.local/share"},
      {XdgBase::kCache, "XDG_CACHE_HOME", "/home/someone/.cache"},
      {XdgBase::kState, "XDG_STATE_HOME", "/home/someone/.local/state"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.variable);
    {
      ScopedEnv set(c.variable, std::string("/elsewhere/x"));
      EXPECT_EQ(XdgBaseFolder(c.base), "/elsewhere/x");
    }
    {
      // A relative value counts as unset, so it must give the same answer as the removed variable
      // below.
      ScopedEnv relative(c.variable, std::string("not/absolute"));
      EXPECT_EQ(XdgBaseFolder(c.base), c.fallback);
    }
    ScopedEnv unset(c.variable, std::nullopt);
    EXPECT_EQ(XdgBaseFolder(c.base), c.fallback);
  }
}

TEST(HomeFolder, FallsBackToThePasswordDatabase) {
  ScopedEnv home("HOME", std::nullopt);
  const std::string found = HomeFolder();
  // Holds even for a user without a password entry, since HomeFolder then answers "/".
  EXPECT_FALSE(found.empty());
  EXPECT_EQ(found[0], '/');
}

TEST(UserFolderPath, ReadsUserDirsOrFallsBackToEnglishNames) {
  testsupport::TempDir dir;
  // Neither folder exists yet. The first group of expectations relies on that: the file cannot be
  // opened, no line is read, and the defaults apply.
  ScopedEnv home("HOME", (dir / "home").string());
  ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
  const std::string h = (dir / "home").string();

  // No file: the English defaults.
  EXPECT_EQ(UserFolderPath(UserFolder::kDocuments), h + "/Documents");
  EXPECT_EQ(UserFolderPath(UserFolder::kDesktop), h + "/Desktop");
  EXPECT_EQ(UserFolderPath(UserFolder::kDownload), h + "/Downloads");
  EXPECT_EQ(UserFolderPath(UserFolder::kPublicShare), h + "/Public");

  fs::create_directories(dir / "config");
  // Each line tests one parsing rule. The trailing slash of /data/docs/ is dropped and \" yields a
  // plain quote. $HOME alone is the home folder itself, but in $HOMEWORK the character after $HOME
  // is W, not a slash, so that value is rejected like the relative one and the default is used. Of
  // the two download lines the later wins, and its indentation is skipped.
  testsupport::WriteFile(dir / "config" / "user-dirs.dirs",
                         "# written by xdg-user-dirs-update\n"
                         "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                         "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n"
                         "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n"
                         "XDG_PICTURES_DIR=\"relative/not/allowed\"\n"
                         "XDG_VIDEOS_DIR=\"$HOME\"\n"
                         "XDG_TEMPLATES_DIR=\"$HOMEWORK/t\"\n"
                         "XDG_DOWNLOAD_DIR=\"$HOME/first\"\n"
                         "  XDG_DOWNLOAD_DIR=\"$HOME/second\"\n");
  testsupport::SaveArtifact(dir / "config" / "user-dirs.dirs");
  EXPECT_EQ(UserFolderPath(UserFolder::kDesktop), h + "/Schreibtisch");
  EXPECT_EQ(UserFolderPath(UserFolder::kDocuments), "/data/docs");
  EXPECT_EQ(UserFolderPath(UserFolder::kMusic), h + "/My \"Music\"");
  EXPECT_EQ(UserFolderPath(UserFolder::kPictures), h + "/Pictures");
  EXPECT_EQ(UserFolderPath(UserFolder::kVideos), h);
  EXPECT_EQ(UserFolderPath(UserFolder::kTemplates), h + "/Templates");
  EXPECT_EQ(UserFolderPath(UserFolder::kDownload), h + "/second");
  EXPECT_EQ(UserFolderPath(UserFolder::kPublicShare), h + "/Public");
}

TEST(SystemRoot, MovesWithTheEnvironmentVariable) {
  {
    ScopedEnv root(kSystemRootVariable, std::string("/sandbox/root"));
    EXPECT_EQ(SystemRoot(), "/sandbox/root");
    EXPECT_EQ(ProgramFilesFolder(), "/sandbox/root/program-files");
    EXPECT_EQ(CommonAppDataFolder(), "/sandbox/root/common-appdata");
  }
  {
    ScopedEnv root(kSystemRootVariable, std::string("rel/root"));
    // A relative root is resolved against the current folder as text, so rel/root need not exist.
    EXPECT_EQ(SystemRoot(), (fs::current_path() / "rel/root").string());
  }
  // An empty variable must behave like a missing one; otherwise the derived folders would hang
  // directly under "/".
  for (std::optional<std::string> unset : {std::optional<std::string>(), std::optional<std::string>("")}) {
    ScopedEnv root(kSystemRootVariable, unset);
    EXPECT_EQ(SystemRoot(), kDefaultSystemRoot);
    EXPECT_EQ(ProgramFilesFolder(), std::string(kDefaultSystemRoot) + "/program-files");
  }
}

}  // namespace
}  // namespace platform::paths
