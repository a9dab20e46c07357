// The hive files: readable by the sqlite3 tool, damaged files reported and kept, several
// processes writing at once.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "registry.h"
#include "registry_sandbox.h"
#include "utf.h"

namespace platform::registry::testing {
namespace {

namespace fs = std::filesystem;
using HiveFile = RegistrySandbox;

// A failing tool is recorded with its output as the message, but as an EXPECT, so the test carries
// on with whatever text came back.
std::string Sqlite(const fs::path& file, const std::string& sql) {
  const auto result = testsupport::RunTool({"sqlite3", "-batch", file.string(), sql});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  return result.output;
}

TEST_F(HiveFile, Sqlite3ReadsWhatWeWrote) {
  ASSERT_TRUE(testsupport::HaveTool("sqlite3"));
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra\\Office", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  // The accented letter is one UTF-16 unit, E9 00, so the text is 7 units plus the NUL: the 16
  // bytes expected in hex below.
  ASSERT_EQ(RegSetString(key.get(), u"InstallDir", u"/opt/h\u00E9"), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"Build", 258), kErrorSuccess);

  const fs::path hive = MachineHiveFile();
  EXPECT_EQ(Sqlite(hive, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(Sqlite(hive, ".tables"), "reg_keys    reg_values\n");
  // Ordering by v.id gives the order of insertion. The 1 and 4 are REG_SZ and REG_DWORD, and 258
  // is 0x0102, hence 02010000.
  EXPECT_EQ(Sqlite(hive,
                   "SELECT k.name, v.name, v.type, hex(v.data) FROM reg_values v "
                   "JOIN reg_keys k ON k.id = v.key_id ORDER BY v.id"),
            "Office|InstallDir|1|2F006F00700074002F006800E9000000\n"
            "Office|Build|4|02010000\n");
  // The row with id 1 is the hive's root key. The recursion starts at its children, so the root's
  // own name is not part of the paths, and every key created on the way to Office must show up as
  // a row.
  EXPECT_EQ(Sqlite(hive,
                   "WITH RECURSIVE p(id, path) AS (SELECT id, name FROM reg_keys WHERE parent = 1 "
                   "UNION ALL SELECT k.id, p.path || '\\' || k.name FROM reg_keys k JOIN p ON k.parent = p.id) "
                   "SELECT path FROM p ORDER BY path"),
            "SOFTWARE\nSOFTWARE\\Halcyra\nSOFTWARE\\Halcyra\\Office\n");
}

TEST_F(HiveFile, ReadsWhatSqlite3Wrote) {
  ASSERT_TRUE(testsupport::HaveTool("sqlite3"));
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Outside", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  // Adds rows behind the back of this process, which already has the hive open, so the reads below
  // must pick up another program's changes. A row needs the upper-cased name in `folded`: the
  // lookup of "written" finds 'Written' through it. The blob is "ok" with its NUL in UTF-16LE.
  Sqlite(UserHiveFile(),
         "INSERT INTO reg_values(key_id, name, folded, type, data) "
         "SELECT id, 'Written', 'WRITTEN', 1, x'6F006B000000' FROM reg_keys WHERE folded = 'OUTSIDE';"
         "INSERT INTO reg_keys(parent, name, folded) SELECT id, 'Child', 'CHILD' FROM reg_keys WHERE folded = 'OUTSIDE';");
  std::u16string text;
  EXPECT_EQ(RegGetString(key.get(), u"", u"written", &text), kErrorSuccess);
  EXPECT_EQ(text, u"ok");
  EXPECT_EQ(SubKeys(key.get()), std::vector<std::u16string>{u"Child"});
  // Deleting the key takes the values stored under it, whoever wrote them.
  ASSERT_EQ(RegDeleteTree(HKEY_CURRENT_USER, u"Outside"), kErrorSuccess);
  // No value is left, and the single remaining key row is the hive's root.
  EXPECT_EQ(Sqlite(UserHiveFile(), "SELECT count(*) FROM reg_values; SELECT count(*) FROM reg_keys"), "0\n1\n");
}

TEST_F(HiveFile, HivesAreMadeWithPrivateUserFiles) {
  ScopedKey user, machine;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"x", KEY_ALL_ACCESS, user.put()), kErrorSuccess);
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"x", KEY_ALL_ACCESS, machine.put()), kErrorSuccess);
  EXPECT_EQ(UserHiveFile(), temp() / "config/halcyra/registry/user.db");
  EXPECT_EQ(MachineHiveFile(), temp() / "system/registry/machine.db");
  struct stat st {};
  ASSERT_EQ(stat(UserHiveFile().c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions. The user's file and folder are
  // closed to other accounts, while the machine hive is readable by everyone and writable by its
  // owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(UserHiveFile().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(MachineHiveFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// Writes a damaged hive at `file` in one of several ways.
void Damage(const std::string& how, const fs::path& file) {
  // Nothing has opened the hive yet at this point, so its folder may not exist.
  fs::create_directories(file.parent_path());
  if (how == "garbage") {
    std::string junk;
    // A formula rather than random numbers gives the same bytes on every run, starting 0, 138, 25,
    // so the file does not begin with SQLite's header text.
    for (int i = 0; i < 9000; ++i) junk.push_back(static_cast<char>((i * 7919) % 251));
    testsupport::WriteFile(file, junk);
  } else if (how == "short garbage") {
    testsupport::WriteFile(file, "not a hive");
  } else if (how == "another database") {
    // A sound SQLite file that lacks the hive's tables: it has to be turned down for its contents,
    // not for its format. A failed ASSERT here leaves only this helper, not the test that called
    // it.
    ASSERT_EQ(testsupport::RunTool({"sqlite3", file.string(), "CREATE TABLE t(x); INSERT INTO t VALUES(1)"}).exit_code, 0);
  } else if (how == "overwritten pages") {
    // A real hive with many keys (added in one go by the sqlite3 tool), its later pages overwritten.
    const fs::path source = file.parent_path() / "source.db";
    HKEY root{};
    // Loading a missing file creates it, which gives an empty hive with the real tables for the
    // sqlite3 tool to fill.
    ASSERT_EQ(RegLoadAppKey(source, KEY_ALL_ACCESS, &root), kErrorSuccess);
    RegCloseKey(root);
    ASSERT_EQ(testsupport::RunTool({"sqlite3", source.string(),
                                    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                                    "INSERT INTO reg_keys(parent, name, folded) "
                                    "SELECT 1, 'key number ' || i, 'KEY NUMBER ' || i FROM n"})
                  .exit_code,
              0);
    std::string bytes = testsupport::ReadFile(source);
    // The test later expects the damaged hive to be the only entry in this folder, so the source
    // must go.
    fs::remove(source);
    // Makes sure that the 300 keys spread well past offset 4096; otherwise the loop below would
    // have little to damage.
    ASSERT_GT(bytes.size(), 8192u);
    // The first 4096 bytes stay intact, including SQLite's header, so the file still looks like a
    // database at its start. After that every third byte is replaced.
    for (size_t i = 4096; i < bytes.size(); i += 3) bytes[i] = static_cast<char>(0xA5);
    testsupport::WriteFile(file, bytes);
  }
}

TEST_F(HiveFile, DamagedHiveIsReportedAndLeftAsItIs) {
  ASSERT_TRUE(testsupport::HaveTool("sqlite3"));
  int n = 0;
  for (const std::string how : {"garbage", "short garbage", "another database", "overwritten pages"}) {
    SCOPED_TRACE(how);
    // Each case in a hive of its own, since the process keeps hives open once they opened well.
    const fs::path system_root = temp() / ("system" + std::to_string(++n));
    // MachineHiveFile() reads the environment on each call, so this moves the machine hive to a
    // new folder for the calls that follow: system1 for the first case, up to system4.
    setenv("HALCYRA_SYSTEM_ROOT", system_root.c_str(), 1);
    const fs::path hive = MachineHiveFile();
    Damage(how, hive);
    const std::string before = testsupport::ReadFile(hive);

    ScopedKey key;
    EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ, key.put()), kErrorBadDb);
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_ALL_ACCESS, key.put()), kErrorBadDb);
    // HKEY_CLASSES_ROOT lies inside the machine hive, so a write through it must meet the same
    // error.
    EXPECT_EQ(RegSetDword(HKEY_CLASSES_ROOT, u"v", 1), kErrorBadDb);
    std::u16string name;
    EXPECT_EQ(RegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, &name), kErrorBadDb);
    HKEY app{};
    // The same file opened directly as a hive of its own must be refused in the same way.
    EXPECT_EQ(RegLoadAppKey(hive, KEY_READ, &app), kErrorBadDb);

    EXPECT_EQ(testsupport::ReadFile(hive), before);
    // Counts the folder's entries: the failed attempts must not leave a journal, a backup or a new
    // hive beside the damaged file.
    EXPECT_EQ(std::distance(fs::directory_iterator(hive.parent_path()), fs::directory_iterator()), 1);
    testsupport::SaveArtifact(hive, "damaged-" + std::to_string(n) + ".db");
    // The user hive is a separate file and still works.
    ScopedKey user;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Fine", KEY_ALL_ACCESS, user.put()), kErrorSuccess);
  }
}

TEST_F(HiveFile, HiveThatCannotBeMadeReadsEmptyAndRefusesChanges) {
  // The system root is a file, so no folder can be made below it (even with root's rights).
  testsupport::WriteFile(temp() / "system", "a file");
  ScopedKey key;
  // Reads act as if the hive were empty, so a missing store looks like missing keys; only the
  // changes further down report that access is denied.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", KEY_READ, key.put()), kErrorFileNotFound);
  std::u16string name;
  EXPECT_EQ(RegEnumKeyEx(HKEY_LOCAL_MACHINE, 0, &name), kErrorNoMoreItems);
  EXPECT_EQ(RegEnumKeyEx(HKEY_CLASSES_ROOT, 0, &name), kErrorNoMoreItems);
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", KEY_ALL_ACCESS, key.put()), kErrorAccessDenied);
  EXPECT_EQ(RegSetDword(HKEY_LOCAL_MACHINE, u"v", 1), kErrorAccessDenied);
  EXPECT_EQ(testsupport::ReadFile(temp() / "system"), "a file");
}

TEST_F(HiveFile, AppHiveIsAStoreOfItsOwn) {
  const fs::path file = temp() / "device" / "registry.db";
  HKEY root{};
  ASSERT_EQ(RegLoadAppKey(file, KEY_ALL_ACCESS, &root), kErrorSuccess);
  // Takes over closing the root handle. It is declared before `key`, so the key below is closed
  // first and the root last.
  ScopedKey closer(root);
  ScopedKey key;
  // The 32-bit flag is accepted but redirects nothing in a hive of this kind, so "System" is the
  // only key expected under the root.
  ASSERT_EQ(RegCreateKeyEx(root, u"System\\GWE", KEY_ALL_ACCESS | KEY_WOW64_32KEY, key.put()), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"On", 1), kErrorSuccess);
  EXPECT_EQ(SubKeys(root), std::vector<std::u16string>{u"System"});
  // An empty path means the key itself, and the root of a loaded hive cannot be deleted, just like
  // a predefined root.
  EXPECT_EQ(RegDeleteKey(root, u""), kErrorAccessDenied);
  EXPECT_TRUE(SubKeys(HKEY_LOCAL_MACHINE).empty());
  EXPECT_TRUE(SubKeys(HKEY_CURRENT_USER).empty());
  EXPECT_EQ(Sqlite(file, "SELECT name FROM reg_values"), "On\n");
}

// Writes `count` DWORD values named "<prefix><i>" under HKCU\Shared, each in its own call.
bool WriteValues(const std::string& prefix, int count) {
  ScopedKey key;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, u"Shared", KEY_ALL_ACCESS, key.put()) != kErrorSuccess) return false;
  for (int i = 0; i < count; ++i) {
    // Each value is a change of its own, so two processes running this loop can take turns between
    // any two values. Their prefixes keep the names apart.
    if (RegSetDword(key.get(), text::U16(prefix + std::to_string(i)), static_cast<std::uint32_t>(i)) != kErrorSuccess)
      return false;
  }
  return true;
}

TEST_F(HiveFile, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kEach = 200;
  // The parent opens the hive first, so the child also shows that an inherited connection is not reused.
  ASSERT_TRUE(WriteValues("warm-up ", 1));
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child must drop its own copy of the write end: the read below ends only when no process
    // holds one, and would otherwise wait forever.
    close(go[1]);
    char c;
    (void)!read(go[0], &c, 1);  // wait until the parent starts too
    // _exit skips the destructors and exit handlers copied from the parent, so the child neither
    // cleans up the shared fixture nor reports test results; its outcome travels in the exit code.
    _exit(WriteValues("child ", kEach) ? 0 : 1);
  }
  close(go[0]);
  close(go[1]);  // releases the child
  // Kept for later instead of asserted here, so that the child is waited for even when the
  // parent's writes fail.
  const bool parent_ok = WriteValues("parent ", kEach);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(parent_ok);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  ScopedKey key;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Shared", KEY_READ, key.put()), kErrorSuccess);
  std::set<std::u16string> names;
  for (const auto& name : ValueNames(key.get())) names.insert(name);
  // 200 values from each process plus the one from the warm-up make 401; a lost write would lower
  // the count.
  EXPECT_EQ(names.size(), static_cast<size_t>(2 * kEach + 1));
  for (int i = 0; i < kEach; ++i) {
    std::uint32_t value = 0;
    for (const char* who : {"child ", "parent "}) {
      // The empty sub-key opens the same key again for each read, and the value shows that a name
      // was not stored with another one's number.
      ASSERT_EQ(RegGetDword(key.get(), u"", text::U16(who + std::to_string(i)), &value), kErrorSuccess) << who << i;
      EXPECT_EQ(value, static_cast<std::uint32_t>(i));
    }
  }
  EXPECT_EQ(Sqlite(UserHiveFile(), "PRAGMA integrity_check"), "ok\n");
}

}  // namespace
}  // namespace platform::registry::testing
