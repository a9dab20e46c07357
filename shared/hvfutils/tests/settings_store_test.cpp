/*
 * Checks SettingsStore against real ini files in temporary folders. Each numeric id stands for a
 * key in a section, such as 2026 for KeyboardCapslock, and values are kept as text that the typed
 * getters convert. A setter called with true writes the file at once; with false the change stays
 * in memory until Save or the end of the store. The tests therefore use inner blocks to end a
 * store before they read the file's bytes, and some put a failing file system or a second process
 * in its way.
 */
#include "settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fault_file_system.h"
#include "file_system.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;

using testsupport::W;

TEST(SettingsStore, FreshFileGetsOneSectionAndKey) {
  testsupport::TempDir dir;
  const fs::path file = dir / "Halcyra_Field.ini";
  {
    SettingsStore store(W(file));
    int caps = 7;
    // GetInt succeeds for a valid id even without a stored value: it hands out the default.
    // Reading alone creates no file, as the next check shows.
    EXPECT_TRUE(store.GetInt(2026, caps, 0));
    EXPECT_EQ(caps, 0);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(store.SetInt(2026, 1, true));
  }
  // The store writes a UTF-8 byte order mark, CRLF line ends and a blank line after the section.
  EXPECT_EQ(testsupport::ReadFile(file), "\xEF\xBB\xBF[Settings]\r\nKeyboardCapslock=1\r\n\r\n");
  testsupport::SaveArtifact(file);
}

// The TryGet calls report whether a value was there and convertible, and leave the output alone if
// not; the Get calls fall back to the default. A stored 0 must not be mistaken for a missing
// value, so asking for id 2 with default 5 still gives 0.
TEST(SettingsStore, ZeroIsAValueAndTextsConvertByTheirRules) {
  testsupport::TempDir dir;
  const fs::path file = dir / "s.ini";
  testsupport::WriteFile(file,
                         "[Settings]\r\nMenuType=0\r\nMenuDispType=-1111111111\r\nBoldFont=12abc\r\n"
                         "ShowStrings=abc\r\nCtrlerBaudGps=\r\nCtrlerBaudTs=3,25\r\n");
  SettingsStore store(W(file));
  uint32_t u = 99;
  EXPECT_TRUE(store.TryGetUInt(2, u));
  EXPECT_EQ(u, 0u);
  EXPECT_TRUE(store.GetUInt(2, u, 5));
  EXPECT_EQ(u, 0u);
  int i = 99;
  EXPECT_TRUE(store.TryGetInt(3, i));
  EXPECT_EQ(i, -1111111111);
  // Conversion takes the leading digits and stops at the first other character, so 12abc reads as
  // 12, while abc has none and fails.
  EXPECT_TRUE(store.TryGetInt(5, i));
  EXPECT_EQ(i, 12);
  i = 99;
  EXPECT_FALSE(store.TryGetInt(6, i));
  EXPECT_EQ(i, 99) << "untouched";
  EXPECT_TRUE(store.GetInt(6, i, 4));
  EXPECT_EQ(i, 4) << "no number: the default";
  double d = 0;
  EXPECT_TRUE(store.TryGetDouble(9, d));
  EXPECT_DOUBLE_EQ(d, 3.25);
  CQvsStringW text;
  // A key that is present with nothing after the equals sign counts as found, unlike the missing
  // key of id 10.
  EXPECT_TRUE(store.TryGetString(8, text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(store.TryGetString(10, text)) << "missing key";
  int64_t big = 0;
  // 2 to the power 40 does not fit in 32 bits, so a narrowing anywhere on the way would change it.
  EXPECT_TRUE(store.SetInt64(10, int64_t{1} << 40, false));
  EXPECT_TRUE(store.TryGetInt64(10, big));
  EXPECT_EQ(big, int64_t{1} << 40);
}

TEST(SettingsStore, NumbersInTheCLocale) {
  testsupport::TempDir dir;
  const fs::path file = dir / "s.ini";
  {
    SettingsStore store(W(file));
    EXPECT_TRUE(store.SetDouble(2017, 4.0, false));
    EXPECT_TRUE(store.SetDouble(2018, 0.08, false));
    EXPECT_TRUE(store.SetUInt(2019, 4294967295u, false));
    EXPECT_TRUE(store.SetString(2054, u"/home/ü", false));
    // The four setters only changed memory; this one call writes them together.
    EXPECT_TRUE(store.Save());
  }
  const std::string text = testsupport::ReadFile(file);
  EXPECT_NE(text.find("DistanceError=4\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("DistancePPM=0.08\r\n"), std::string::npos);
  EXPECT_NE(text.find("HorizontalError=4294967295\r\n"), std::string::npos);
  EXPECT_NE(text.find("CustomMyDocFolder=/home/\xC3\xBC\r\n"), std::string::npos);
  // Python's ini reader sees the same values.
  const auto py = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import configparser,sys\nc=configparser.ConfigParser(); c.optionxform=str\n"
       "c.read(sys.argv[1], encoding='utf-8-sig')\nprint(c['Settings']['DistancePPM'], c['Settings']['CustomMyDocFolder'])",
       file.string()});
  // The script decodes with utf-8-sig, which drops the byte order mark that would otherwise stand
  // before the section header, and sets optionxform so that key names keep their case.
  EXPECT_EQ(py.output, "0.08 /home/\xC3\xBC\n");
}

TEST(SettingsStore, RemoveDropsAnEmptySection) {
  testsupport::TempDir dir;
  const fs::path file = dir / "s.ini";
  testsupport::WriteFile(file, "[DontAsk]\r\nWiFiDriverSettings=1\r\n\r\n[Settings]\r\nlng=de-DE\r\n");
  SettingsStore store(W(file));
  // Id 2051 is the only key in its section, so the header goes with it. The rewritten file also
  // gains the byte order mark that the input lacked.
  EXPECT_TRUE(store.Remove(2051, true));
  EXPECT_EQ(testsupport::ReadFile(file), "\xEF\xBB\xBF[Settings]\r\nlng=de-DE\r\n\r\n");
}

TEST(SettingsStore, InvalidIdsAreRefused) {
  testsupport::TempDir dir;
  SettingsStore store(W(dir / "s.ini"));
  // Some of these ids sit next to valid ones: 7 lies between 6 and 8, and 2062 follows 2061.
  for (int id : {0, 7, 2062, -5, 2042}) {
    int value = 3;
    // Even when it refuses the id, GetInt fills in the default, while TryGetInt leaves the output
    // as it was.
    EXPECT_FALSE(store.GetInt(id, value, 9)) << id;
    EXPECT_EQ(value, 9) << id;
    value = 3;
    EXPECT_FALSE(store.TryGetInt(id, value)) << id;
    EXPECT_EQ(value, 3) << id;
    EXPECT_FALSE(store.SetInt(id, 1, false)) << id;
    EXPECT_FALSE(store.Remove(id, false)) << id;
  }
}

TEST(SettingsStore, FailedWriteIsReported) {
  testsupport::TempDir dir;
  // A folder where the file should be: every write fails.
  const fs::path file = dir / "s.ini";
  fs::create_directory(file);
  SettingsStore store(W(file));
  EXPECT_FALSE(store.SetInt(2026, 1, true));
  EXPECT_FALSE(store.Remove(2026, true));
  // Without the save flag the setter only has to change memory, so it succeeds although the path
  // cannot be written.
  EXPECT_TRUE(store.SetInt(2026, 1, false)) << "no write asked for";
  EXPECT_FALSE(store.Save());
  int value = 0;
  EXPECT_TRUE(store.TryGetInt(2026, value));
  EXPECT_EQ(value, 1) << "memory keeps the value";
}

// A UTF-16 file may hold a lone half of a surrogate pair, which the UTF-8 the store writes cannot
// carry: the save is refused and the file keeps its bytes, instead of a replacement character
// taking the value's place. The bytes are those a fuzzing run found.
TEST(SettingsStore, AValueUtf8CannotCarryIsNeverSavedChanged) {
  testsupport::TempDir dir;
  const fs::path file = dir / "Halcyra_Field.ini";
  // FF FE marks the text as little-endian UTF-16, so the loop below puts the low byte of each unit
  // first.
  std::string bytes = "\xFF\xFE";
  for (const char16_t c : std::u16string(u"[Settings]\r\nMapLabelNameType=a\xD800z\r\n")) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  testsupport::WriteFile(file, bytes);
  SettingsStore store(W(file));
  CQvsStringW value;
  ASSERT_TRUE(store.TryGetString(2061, value));
  EXPECT_EQ(std::u16string(value.View()), u"a\xD800z");
  // The changed key is a harmless one, but the file is written as a whole, so the value that
  // cannot be encoded blocks this save too.
  EXPECT_FALSE(store.SetInt(2026, 1, true));
  EXPECT_FALSE(store.Save());
  EXPECT_EQ(testsupport::ReadFile(file), bytes);
  // Once the value is one UTF-8 can hold, the file is written again.
  EXPECT_TRUE(store.SetString(2061, CQvsStringW(u"a\xD800\xDC00z"), true));
  // A second store reads from disk, which proves that the pair reached the file and not just the
  // first store's memory.
  SettingsStore again(W(file));
  ASSERT_TRUE(again.TryGetString(2061, value));
  EXPECT_EQ(std::u16string(value.View()), u"a\xD800\xDC00z");
}

TEST(SettingsStore, AWriteThatFailsOnPurposeLeavesTheOldFileWhole) {
  // arrange sets up one kind of failure. It is a plain function pointer, so the check below can
  // also compare it to tell which case is running.
  struct Case {
    const char* name;
    void (*arrange)(testsupport::FaultFileSystem&);
  };
  const Case cases[] = {
      {"disk full after a few bytes", [](testsupport::FaultFileSystem& f) { f.SetDiskRoom(7); }},
      {"fsync fails", [](testsupport::FaultFileSystem& f) { f.FailAfter(testsupport::FsCall::kSync, 0, EIO, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    const fs::path file = dir / "Halcyra_Field.ini";
    SettingsStore store(W(file));
    // This save runs before any failure is arranged and creates the file that must survive.
    ASSERT_TRUE(store.SetInt(2026, 1, true));
    const std::string old = testsupport::ReadFile(file);
    {
      testsupport::FaultFileSystem faulty;
      c.arrange(faulty);
      // The failing file system is in use only until this block ends, and it is declared first so
      // that it outlives the object that installs it.
      platform::files::ScopedFileSystem seam(faulty);
      EXPECT_FALSE(store.SetString(2026, CQvsStringW(u"a much longer value than before"), true));
      // The disk-room case adds 1 and passes without a counted fault; the fsync case must have
      // fired at least one, or the failure above had another cause.
      EXPECT_GT(faulty.FaultsFired() + static_cast<int>(c.arrange == cases[0].arrange), 0);
    }
    // Compared while the store is still alive, since a store can write unsaved changes when it
    // ends.
    EXPECT_EQ(testsupport::ReadFile(file), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << "no leftovers";
  }
}

TEST(SettingsStore, TwoProcessesShareTheFile) {
  testsupport::TempDir dir;
  const std::string file = (dir / "s.ini").string();
  const std::string child = HVF_SETTINGS_CHILD;
  // The child exits with 0 only if its own save succeeded.
  ASSERT_EQ(testsupport::RunTool({child, file, "set", "2026", "1"}).exit_code, 0);
  {
    SettingsStore store(W(file));
    int value = 0;
    EXPECT_TRUE(store.TryGetInt(2026, value));
    EXPECT_EQ(value, 1);
    // Saving a different key must keep the one the child wrote, and the stored 0 must later print
    // as 0, not as absent.
    EXPECT_TRUE(store.SetInt(2047, 0, true));
  }
  EXPECT_EQ(testsupport::RunTool({child, file, "get", "2047"}).output, "0\n");
  EXPECT_EQ(testsupport::RunTool({child, file, "get", "2026"}).output, "1\n");
  EXPECT_EQ(testsupport::RunTool({child, file, "get", "2048"}).output, "absent\n");
}

// The store writes at its end only what it changed without saving: a store that only read
// leaves another writer's file alone, one with an unsaved change writes it.
TEST(SettingsStore, EndWritesOnlyUnsavedChanges) {
  testsupport::TempDir dir;
  const fs::path file = dir / "Halcyra_Field.ini";
  {
    SettingsStore reader(W(file));
    int caps = 0;
    reader.TryGetInt(2026, caps);
    // Another writer creates the file while the reader is still open. The bytes have no byte order
    // mark, so a write by the store at its end would show in the comparison.
    testsupport::WriteFile(file, "[Settings]\r\nKeyboardCapslock=1\r\n");
  }
  EXPECT_EQ(testsupport::ReadFile(file), "[Settings]\r\nKeyboardCapslock=1\r\n");
  {
    SettingsStore store(W(file));
    // Nothing is saved here; the bytes compared below can only come from the write at the end of
    // this block.
    EXPECT_TRUE(store.SetInt(2026, 0, false));
  }
  EXPECT_EQ(testsupport::ReadFile(file), "\xEF\xBB\xBF[Settings]\r\nKeyboardCapslock=0\r\n\r\n");
}

}  // namespace
