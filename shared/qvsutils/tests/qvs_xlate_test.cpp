/*
 * Checks bracketed translation files from bytes on disk to the text a caller gets back. Most tests
 * write UTF-8 text out as UTF-16LE through iconv, load it, and compare lookups with the expected
 * words. The loaded table is shared by the whole process, so a load affects every later lookup
 * until another load or an unload, and the fixture unloads after each test. The last test works on
 * a table object of its own and needs neither iconv nor a file.
 */
#include "qvs_xlate.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <string>
#include <thread>
#include <vector>

#include "qvs_log.h"
#include "qvs_xlate_table.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

using qvs_text::CQvsStringW;

namespace {

using testsupport::Str;
using testsupport::W;

// Writes a translation file from UTF-8 text with iconv, as a translator's tools would.
std::filesystem::path WriteWithIconv(const testsupport::TempDir& dir, const std::string& name,
                                     const std::string& utf8, bool withMark) {
  const auto result = testsupport::RunTool({"iconv", "-f", "UTF-8", "-t", "UTF-16LE"}, utf8);
  EXPECT_EQ(result.exit_code, 0) << result.output;
  const auto path = dir / name;
  // Naming the byte order makes iconv write no byte order mark, so the mark is put in front by
  // hand when a test wants one.
  testsupport::WriteFile(path, (withMark ? std::string("\xFF\xFE") : std::string()) + result.output);
  return path;
}


class QvsXlate : public testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so no test goes on with a file that could
    // not be converted.
    if (!testsupport::HaveTool("iconv")) GTEST_SKIP() << "iconv is not installed";
  }
  void TearDown() override { UnloadTranslateFile(); }
  testsupport::TempDir dir_;
};

TEST_F(QvsXlate, FileWrittenByIconvTranslates) {
  // The letters "ff" are written as \x66\x66 because f is a hex digit and would otherwise be taken
  // into the \x96 escape.
  const std::string file =
      "; German texts\r\n"
      "[Cancel][Abbrechen]\r\n"
      "[Line one\\nLine two] = [Zeile eins\\nZeile zwei]\r\n"
      "[Open@@menu][\xC3\x96\x66\x66nen]\r\n"
      "[a[b]c][x]\r\n"
      "[][leer]\r\n"
      "[leer][]\r\n"
      "[Copy {1} to {2}][Kopiere {1} nach {2}]\r\n"
      "[Broken {1}][Kaputt {3}]\r\n";
  const auto path = WriteWithIconv(dir_, "de.txt", file, true);
  testsupport::SaveArtifact(path);
  ASSERT_TRUE(LoadTranslateFile(W(path)));

  // "Open@@file" has no entry, so the English text comes back cut at "@@"; the single @ in
  // "mail@example" stays. Entries with an empty side translate nothing.
  const struct {
    const char16_t* english;
    const char16_t* shown;
  } cases[] = {
      {u"Cancel", u"Abbrechen"},
      {u"CANCEL", u"Abbrechen"},  // no exact entry: found without regard to case
      {u"Cancel2", u"Cancel2"},
      {u"Line one\nLine two", u"Zeile eins\nZeile zwei"},
      {u"Open@@menu", u"\u00D6ffnen"},
      {u"Open@@file", u"Open"},
      {u"mail@example", u"mail@example"},
      {u"a[b]c", u"x"},
      {u"leer", u"leer"},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Str(Xlate(c.english)), c.shown) << platform::text::U8(c.english);
  EXPECT_EQ(Str(Xlate(nullptr)), u"");

  EXPECT_EQ(Str(XlateFormat(u"Copy {1} to {2}", CQvsStringW(u"a.txt"), u"/x")), u"Kopiere a.txt nach /x");
  // A translation with broken placeholders gives way to the English text, and is recorded.
  EXPECT_EQ(Str(XlateFormat(u"Broken {1}", u"arg")), u"Broken arg");
  EXPECT_NE(testsupport::ProcessLogText().find("XLATE ERROR: broken placeholders"), std::string::npos);
}

// The load still succeeds: the complete pair before the cut is usable, and the unfinished one
// counts as absent.
TEST_F(QvsXlate, UnmatchedBracketKeepsEarlierEntriesAndIsLogged) {
  const auto path = WriteWithIconv(dir_, "cut.txt", "[Yes][Ja]\n[No][Nein without end", false);
  ASSERT_TRUE(LoadTranslateFile(W(path)));
  EXPECT_EQ(Str(Xlate(u"Yes")), u"Ja");
  EXPECT_EQ(Str(Xlate(u"No")), u"No");
  EXPECT_NE(testsupport::ProcessLogText().find("XLATE ERROR: No matching ']' in xlate file\n xlateTable @ 110"), std::string::npos);
}

TEST_F(QvsXlate, UnusableFilesLeaveTextsUntranslated) {
  testsupport::WriteFile(dir_ / "empty.txt", "");
  // Taken as UTF-16LE, the bytes "[C" form the single unit 0x435B, so this text shows no bracket
  // at all.
  testsupport::WriteFile(dir_ / "utf8.txt", "[Cancel][Abbrechen]");
  for (const char* name : {"empty.txt", "utf8.txt", "missing.txt"}) {
    EXPECT_FALSE(LoadTranslateFile(W(dir_ / name))) << name;
    EXPECT_EQ(Str(Xlate(u"Cancel")), u"Cancel");
    EXPECT_EQ(Str(Xlate(u"Open@@menu")), u"Open");
  }
  UnloadTranslateFile();
  UnloadTranslateFile();  // harmless twice
  EXPECT_EQ(Str(Xlate(u"Save@@file")), u"Save");
}

TEST_F(QvsXlate, NonRegularFilesAreRefused) {
  ASSERT_EQ(mkfifo((dir_ / "pipe").c_str(), 0600), 0);  // no writer: reading would wait for ever
  const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = (dir_ / "sock").string();
  // Strictly less, because strcpy also writes the terminating zero.
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  std::strcpy(addr.sun_path, sockPath.c_str());
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  std::filesystem::create_directory(dir_ / "folder.txt");
  // A working table is loaded first so that the first refused path can show it being dropped; the
  // later paths start with no table.
  ASSERT_TRUE(LoadTranslateFile(W(WriteWithIconv(dir_, "de.txt", "[Yes][Ja]", false))));

  for (const std::filesystem::path& path :
       {dir_ / "folder.txt", dir_ / "pipe", dir_ / "sock", std::filesystem::path("/dev/zero"),
        std::filesystem::path("/dev/null"), dir_.path()}) {
    // Starts as true so that a call that throws also fails the check below.
    bool loaded = true;
    EXPECT_NO_THROW(loaded = LoadTranslateFile(W(path))) << path;
    EXPECT_FALSE(loaded) << path;
    EXPECT_EQ(Str(Xlate(u"Yes")), u"Yes") << path;  // the earlier table is gone, as with any load
  }
  close(sock);
}

TEST_F(QvsXlate, ReloadReplacesTheTable) {
  ASSERT_TRUE(LoadTranslateFile(W(WriteWithIconv(dir_, "a.txt", "[Yes][Ja]", false))));
  ASSERT_TRUE(LoadTranslateFile(W(WriteWithIconv(dir_, "b.txt", "[Yes][Oui]", false))));
  EXPECT_EQ(Str(Xlate(u"Yes")), u"Oui");
  // The text lives in memory: the file may change under a loaded table.
  std::filesystem::resize_file(dir_ / "b.txt", 0);
  EXPECT_EQ(Str(Xlate(u"Yes")), u"Oui");
}

TEST_F(QvsXlate, ManyThreadsTranslateAtOnce) {
  std::string file;
  for (int i = 0; i < 500; ++i) file += "[text " + std::to_string(i) + "][Text " + std::to_string(i) + "]\n";
  ASSERT_TRUE(LoadTranslateFile(W(WriteWithIconv(dir_, "many.txt", file, false))));
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong, t] {
      for (int i = 0; i < 500; ++i) {
        // Each thread starts 97 entries further on, so they look up different keys at the same
        // time: with t = 3 and i = 300, 591 % 500 gives "text 91".
        const std::u16string english = platform::text::U16("text " + std::to_string((i + t * 97) % 500));
        std::u16string expected = english;
        expected[0] = u'T';
        if (Str(Xlate(english.c_str())) != expected) ++wrong;
      }
    });
  }
  // Joining comes before the count is read and before TearDown unloads the table the threads use.
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(QvsXlateTable, OrderAndLookup) {
  CQvsXlateTable table;
  // The keys are unsorted and "a", "ab" and "abc" are prefixes of each other, so a lookup must
  // match the whole key. "b" and "AB" differ from their entries in case only.
  const std::u16string text = u"[ab][1][abc][2][a][3][B][4]";
  // The 27 UTF-16 units become 54 bytes, and the extra one makes 55.
  std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  bytes += 'x';  // a trailing odd byte is ignored
  ASSERT_TRUE(table.LoadFromBytes(bytes));
  EXPECT_EQ(table.GetEntryCount(), 4u);
  for (const auto& [key, value] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"ab", u"1"}, {u"abc", u"2"}, {u"a", u"3"}, {u"b", u"4"}, {u"AB", u"1"}}) {
    const QvsXlateEntry* e = table.Find(key);
    ASSERT_NE(e, nullptr) << platform::text::U8(key);
    // Built from pointer and length, so the check does not rely on a terminator after the value.
    EXPECT_EQ(std::u16string(e->value, e->valueLength), value);
  }
  EXPECT_EQ(table.Find(u"abcd"), nullptr);
  EXPECT_FALSE(CQvsXlateTable().LoadFromBytes(""));
}

}  // namespace
