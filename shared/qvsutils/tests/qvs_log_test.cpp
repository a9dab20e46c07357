/*
 * Exercises CQvsLog on real files in temporary folders: the format on disk, the numbering from one
 * to ten, the choice of folder, the debugger hook, and the process-wide log behind DbgChk and
 * QvsLogPrintf. A global test environment sends that process-wide log to a folder of its own
 * before the tests run. Where the closing line matters, the log must end before its file is read,
 * because that line is written at the end of the log's life. Two tests leave the process: one has
 * Python parse the file, the other runs a probe program twice.
 */
#include "qvs_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

using qvs_text::CQvsStringW;
namespace fs = std::filesystem;

namespace {

// The process log of this test program goes to a private folder, never to the shared one.
class LogFolderEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<testsupport::TempDir>();
    QvsSetLogFolder(CQvsStringW(platform::text::U16(dir_->path().string()).c_str()));
  }
  void TearDown() override { dir_.reset(); }

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
};
// Registered during static initialisation, so it is in place before the tests start. GoogleTest
// takes ownership of the object and deletes it, so nothing here may.
testing::Environment* const kLogEnvironment = testing::AddGlobalTestEnvironment(new LogFolderEnvironment);

using testsupport::W;
using testsupport::S;

// The hook is a plain function without a context argument, so the captured text has to live in a
// global. A test clears it before relying on its contents.
std::vector<std::u16string> g_pieces;
void CapturePiece(const char16_t* piece) { g_pieces.emplace_back(piece); }

TEST(QvsLog, FileFormatReadByPython) {
  testsupport::TempDir dir;
  std::string path;
  {
    // The block ends before the file is read, because the end of the log writes "Logging
    // finished", the last line the script expects.
    CQvsLog log;
    ASSERT_TRUE(log.Open(W(dir.path()), u"probe"));
    path = S(log.GetPath());
    EXPECT_EQ(path, (dir.path() / "probe1.log.txt").string());
    log.Write(7, u"plain line");
    log.Write(7, CQvsStringW(u"Gr\u00FC\u00DFe \u20AC"));
    // The counted overload is needed here: a terminated string would end at the NUL, while all
    // three units have to reach the file.
    const char16_t withNul[] = {u'a', 0, u'b'};
    log.Write(7, 3, withNul);
    // The script compares the exact list of lines, so this one would make it fail if it were
    // written.
    log.Write(2, u"masked out: level 2 shares no bit with the mask");
  }
  testsupport::SaveArtifact(path);
  // A raw string, so the backslash escapes reach Python unchanged and are resolved there. The
  // prefix is five digits, a point, three digits and the level. The first line is the program
  // start line that the log adds by itself, which is why it is matched apart from the others.
  const std::string script = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read()
assert data.startswith(b'\xef\xbb\xbf'), 'no byte-order mark'
text = data[3:].decode('utf-8')
assert text.endswith('\r\n'), 'last line not ended by CRLF'
lines = text[:-2].split('\r\n')
prefix = re.compile(r'^\d{5}\.\d{3} ; 7 ; ')
for line in lines:
    assert prefix.match(line), 'bad prefix: %r' % line
    assert '\n' not in line and '\r' not in line
bodies = [prefix.sub('', l) for l in lines]
assert re.match(r'^Program /.+ started on \d{4}/\d\d/\d\d \d\d:\d\d:\d\d UTC$', bodies[0]), bodies[0]
assert bodies[1:] == ['plain line', 'Gr\u00fc\u00dfe \u20ac', 'a\x00b', 'Logging finished'], bodies
print('ok')
)PY";
  const auto result = testsupport::RunTool({"/usr/bin/python3", "-c", script, path});
  EXPECT_EQ(result.exit_code, 0) << result.output;
  EXPECT_EQ(result.output, "ok\n");
}

TEST(QvsLog, TenFilesRotate) {
  testsupport::TempDir dir;
  for (int run = 1; run <= 11; ++run) {
    // Each log ends with its iteration, so base1 is no longer held when the eleventh run comes
    // back to it.
    CQvsLog log;
    ASSERT_TRUE(log.Open(W(dir.path()), u"base"));
    log.Write(7, run == 11 ? u"eleventh run" : u"a run");
    const std::string expected = "base" + std::to_string(run == 11 ? 1 : run) + ".log.txt";
    EXPECT_EQ(fs::path(S(log.GetPath())).filename().string(), expected);
  }
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(fs::exists(dir / ("base" + std::to_string(n) + ".log.txt")));
  EXPECT_FALSE(fs::exists(dir / "base11.log.txt"));
  const std::string first = testsupport::ReadFile(dir / "base1.log.txt");
  EXPECT_NE(first.find("eleventh run"), std::string::npos);
  EXPECT_EQ(first.find("a run"), std::string::npos);  // the old file was truncated
  EXPECT_EQ(testsupport::ReadFile(dir / "base.seq.ini"), "1");
}

TEST(QvsLog, CounterFileDecidesTheNextNumber) {
  // The counter holds the number used last, so 7 leads to file 8, and 10 wraps round to 1. Text
  // that is no number and a missing counter both lead to 1. The CRLF after the 3 does not disturb
  // the result 4.
  const struct {
    const char* counter;  // null: no counter file
    const char* name;
  } cases[] = {{"10", "x1.log.txt"}, {"7", "x8.log.txt"}, {"abc", "x1.log.txt"}, {nullptr, "x1.log.txt"}, {"3\r\n", "x4.log.txt"}};
  for (const auto& c : cases) {
    // A new folder for each case keeps the counter left by one Open from deciding the next.
    testsupport::TempDir dir;
    if (c.counter != nullptr) testsupport::WriteFile(dir / "x.seq.ini", c.counter);
    CQvsLog log;
    ASSERT_TRUE(log.Open(W(dir.path()), u"x"));
    EXPECT_EQ(fs::path(S(log.GetPath())).filename().string(), c.name) << (c.counter ? c.counter : "none");
  }
}

TEST(QvsLog, AFileHeldByAnotherLogIsSkipped) {
  testsupport::TempDir dir;
  CQvsLog first;
  ASSERT_TRUE(first.Open(W(dir.path()), u"app"));
  testsupport::WriteFile(dir / "app.seq.ini", "0");  // both now ask for number 1
  CQvsLog second;
  ASSERT_TRUE(second.Open(W(dir.path()), u"app"));
  // The first log still holds app1, so the second moves on to app2 instead of truncating or
  // sharing the file.
  EXPECT_EQ(fs::path(S(first.GetPath())).filename().string(), "app1.log.txt");
  EXPECT_EQ(fs::path(S(second.GetPath())).filename().string(), "app2.log.txt");
  first.Write(7, u"from the first");
  second.Write(7, u"from the second");
  EXPECT_EQ(testsupport::ReadFile(dir / "app1.log.txt").find("from the second"), std::string::npos);
  EXPECT_EQ(testsupport::ReadFile(dir / "app2.log.txt").find("from the first"), std::string::npos);
}

TEST(QvsLog, MissingFolderIsCreatedAndUnusableFolderFallsBackToTemp) {
  testsupport::TempDir dir;
  {
    CQvsLog log;
    ASSERT_TRUE(log.Open(W(dir / "a" / "b"), u"nested"));
    EXPECT_EQ(fs::path(S(log.GetPath())).parent_path(), dir / "a" / "b");
  }
  // A plain file where a parent folder should be makes the wanted path impossible to create, even
  // for root.
  testsupport::WriteFile(dir / "file", "not a folder");
  // The setenv below may invalidate the pointer from getenv, so the value is copied. Afterwards
  // oldTmp serves only for its null test, which tells an unset variable from an empty one.
  const char* oldTmp = std::getenv("TMPDIR");
  const std::string savedTmp = oldTmp != nullptr ? oldTmp : "";
  fs::create_directory(dir / "tmp");
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
  CQvsLog log;
  ASSERT_TRUE(log.Open(W(dir / "file" / "sub"), u"fallback"));
  const fs::path used = fs::path(S(log.GetPath())).parent_path();
  EXPECT_NE(used, dir / "file" / "sub");
  EXPECT_EQ(used.parent_path(), dir / "tmp");  // the per-user temporary folder
  EXPECT_EQ(fs::status(used).permissions() & fs::perms::all, fs::perms::owner_all);
  if (oldTmp != nullptr) setenv("TMPDIR", savedTmp.c_str(), 1);
  else unsetenv("TMPDIR");
}

TEST(QvsLog, ClosedLogDropsMessages) {
  CQvsLog log;
  EXPECT_FALSE(log.IsOpen());
  // Write and Flush on a log that was never opened return quietly, so callers need no IsOpen check
  // of their own.
  log.Write(7, u"dropped");
  log.Flush();
  EXPECT_TRUE(log.GetPath().IsEmpty());
}

TEST(QvsLog, DebuggerOutputInPiecesWithNulsShownAsDots) {
  testsupport::TempDir dir;
  g_pieces.clear();
  SetQvsDebugOutput(CapturePiece);
  {
    CQvsLog log;
    ASSERT_TRUE(log.Open(W(dir.path()), u"dbg"));
    // Drops whatever Open sent to the hook, so that g_pieces[0] starts with the message under
    // test.
    g_pieces.clear();
    std::u16string message(600, u'm');
    message[10] = 0;
    log.Write(7, static_cast<int>(message.size()), message.c_str());
    log.Write(1, u"level 1: file only");
  }
  SetQvsDebugOutput(nullptr);
  // The 600 characters plus the 16-character prefix and CRLF: 618 characters.
  ASSERT_GE(g_pieces.size(), 3u);
  // A piece holds at most 250 characters, so 618 splits into 250, 250 and 118. The number of
  // pieces is only checked from below, since closing the log may send more.
  EXPECT_EQ(g_pieces[0].size(), 250u);
  EXPECT_EQ(g_pieces[1].size(), 250u);
  EXPECT_EQ(g_pieces[2].size(), 118u);
  // Offset 26 is message[10] behind the 16-character prefix. In the last piece, 118 - 2 = 116 is
  // where the CRLF starts.
  EXPECT_EQ(g_pieces[0][16 + 10], u'.');
  EXPECT_EQ(g_pieces[2].substr(116), u"\r\n");
  for (const auto& piece : g_pieces) EXPECT_EQ(piece.find(u"level 1"), std::u16string::npos);
  const std::string file = testsupport::ReadFile(dir / "dbg1.log.txt");
  // The length 14 counts ten m, the NUL and three more m. Without it the std::string would end at
  // the NUL and the search would say nothing about it.
  EXPECT_NE(file.find(std::string("mmmmmmmmmm\0mmm", 14)), std::string::npos);  // the NUL itself in the file
  EXPECT_NE(file.find("level 1: file only"), std::string::npos);
}

TEST(QvsLog, DbgChkIsOnDiskAtOnce) {
  DbgChk("src/thing.cpp", 42, "");
  QvsLogPrintf(u"wide %ls %d", u"\u00E9t\u00E9", 5);
  // The byte E9 is taken as ANSI and must arrive in the file as the UTF-8 pair C3 A9. 1 << 40 is
  // 1099511627776, which shows that all 64 bits are formatted.
  QvsLogPrintfA("bytes %s %I64d", "\xE9t\xE9", 1LL << 40);
  const std::string path = S(QvsGetLogPath());
  ASSERT_FALSE(path.empty());
  // The process log is still open at this point, so the text is found only if the lines reach the
  // file without waiting for a close.
  const std::string text = testsupport::ReadFile(path);
  EXPECT_NE(text.find(" ; 7 ; DBGCHK  src/thing.cpp @ 42\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("wide \xC3\xA9t\xC3\xA9 5\r\n"), std::string::npos);
  EXPECT_NE(text.find("bytes \xC3\xA9t\xC3\xA9 1099511627776\r\n"), std::string::npos);
}

TEST(QvsLog, EachRunTakesTheNextFileAndEndsItsLog) {
  testsupport::TempDir dir;
  for (int run = 1; run <= 2; ++run) {
    // The probe gets the folder as its argument and prints the path of its log. Both runs share
    // the folder, so the counter left by the first gives the second number 2.
    const auto result = testsupport::RunTool({QVS_LOG_PROBE, dir.path().string()});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    const fs::path file = dir / ("qvsutils_log_probe" + std::to_string(run) + ".log.txt");
    EXPECT_EQ(result.output, file.string() + "\n");
    const std::string text = testsupport::ReadFile(file);
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
    EXPECT_NE(text.find(" ; 7 ; Program "), std::string::npos);
    EXPECT_NE(text.find(" ; 7 ; DBGCHK  probe.cpp @ 7\r\n"), std::string::npos);
    EXPECT_NE(text.find(" ; 7 ; probe line 1\r\n"), std::string::npos);
    const std::string tail = " ; 7 ; Logging finished\r\n";
    // Guards the subtraction below: with a shorter text the unsigned difference would wrap round
    // and substr would throw.
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "qvsutils_log_probe.seq.ini"), "2");
}

TEST(QvsLog, RecursiveMutexAllowsReentryAndExcludesOthers) {
  QvsRecursiveMutex m;
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        std::lock_guard<QvsRecursiveMutex> outer(m);
        // Locks the same mutex again on the same thread, which a plain mutex does not allow. The
        // counter is an ordinary int, so 4 * 10000 = 40000 is only assured if the lock keeps the
        // other threads out.
        std::lock_guard<QvsRecursiveMutex> inner(m);
        ++counter;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(counter, 40000);
}

}  // namespace

namespace {

// A log name taken by a link, by another user's file or by a file with a second name is skipped:
// the log never writes through it, and the log it does write is private.
TEST(QvsLogHostile, PlantedNamesAreSkippedAndTheLogIsPrivate) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  testsupport::WriteFile(outside / "victim", "untouched");
  fs::create_symlink(outside / "victim", dir / "app1.log.txt");
  fs::create_hard_link(outside / "victim", dir / "app2.log.txt");
  testsupport::WriteFile(dir / "app3.log.txt", "another user's");
  // Only root can give a file to another user. Without root, app3 stays an ordinary file of this
  // user, and the log may take it.
  const bool root = geteuid() == 0;
  if (root) {
    EXPECT_EQ(chown((dir / "app3.log.txt").c_str(), 65534, 65534), 0);
  }
  // With an empty umask the modes on disk are the ones the log asks for, so the checks for 0700
  // and 0600 do not depend on the caller's environment.
  const mode_t old = umask(0);
  {
    CQvsLog log;
    ASSERT_TRUE(log.Open(W(dir / "logs-made-here"), u"app"));  // a folder made by the log: 0700
    EXPECT_EQ(fs::status(dir / "logs-made-here").permissions() & fs::perms::all, fs::perms::owner_all);
  }
  fs::rename(dir / "logs-made-here", dir / "made");
  CQvsLog log;
  // The first log kept its counter in its own folder, so there is none here and the search begins
  // at app1.
  ASSERT_TRUE(log.Open(W(dir.path()), u"app"));
  umask(old);
  EXPECT_EQ(fs::path(S(log.GetPath())).filename().string(), root ? "app4.log.txt" : "app3.log.txt");
  log.Write(CQvsLog::kLevelDefault, u"hello");
  // Both the symbolic and the hard link lead to this one file, so a single check covers app1 and
  // app2.
  EXPECT_EQ(testsupport::ReadFile(outside / "victim"), "untouched");
  EXPECT_TRUE(fs::is_symlink(dir / "app1.log.txt"));
  if (root) {
    EXPECT_EQ(testsupport::ReadFile(dir / "app3.log.txt"), "another user's");
  }
  struct stat st{};
  ASSERT_EQ(stat(S(log.GetPath()).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat((dir / "app.seq.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // All checks above have run by now. The skip only reports that the case of the foreign owner was
  // not covered.
  if (!root) GTEST_SKIP() << "the file of another user needs root to be made";
}

}  // namespace
