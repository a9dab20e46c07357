/*
 * Starts a helper program that crashes on purpose and judges it from outside, by its exit code and
 * by the log and dump files it leaves. Each of these tests owns a temporary folder; the helper
 * gets a mode and that folder, writes its log and dumps below it, and is waited for before the
 * files are read. Tests that reuse one folder for several runs rely on the dump index that earlier
 * runs left there. The last tests need no crash and call the thread, guard and signal-code
 * functions in the test process itself.
 */
#include "qvs_crash.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>

#include <sys/stat.h>

#include "process.h"
#include "qvs_sysinfo.h"
#include "qvs_thread.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using platform::process::Process;

// Both fields stay 0 when the child could not be started; RunChild has then already recorded a
// failure. The pid ties a dump to the process that wrote it.
struct ChildResult {
  uint32_t exitCode = 0;
  pid_t pid = 0;
};

// Blocks until the child has ended, so callers may read its files at once. The checks are EXPECT,
// not ASSERT, because ASSERT can only be used in functions that return void.
ChildResult RunChild(const std::string& mode, const fs::path& folder) {
  Process child;
  platform::process::StartOptions options;
  options.std_out = platform::process::StdStream::Null();
  options.std_err = platform::process::StdStream::Null();
  const std::vector<std::u16string> argv = {platform::text::U16(QVS_CRASH_CHILD), platform::text::U16(mode),
                                            platform::text::U16(folder.string())};
  EXPECT_EQ(platform::process::StartProcess(argv, options, &child), platform::kErrorSuccess);
  ChildResult result;
  if (!child.valid()) return result;
  result.pid = child.pid();
  // kSignalled means that the process ended, not that a signal killed it: clean runs are expected
  // to give it too.
  EXPECT_EQ(child.Wait(30000), platform::process::WaitResult::kSignalled);
  EXPECT_TRUE(child.GetExitCode(&result.exitCode));
  return result;
}

// The helper sets <folder>/appdata as its application-data folder, so the first part of this path
// must match the helper's main.
fs::path Dumps(const fs::path& folder) { return folder / "appdata" / "SupportInfo" / "Dumps"; }

// The one log file of a run in <folder>/logs.
std::string ReadLog(const fs::path& folder) {
  // Joins all matching files in directory order, which is unspecified. Checks on how the text ends
  // therefore hold only after a single run in the folder.
  std::string text;
  for (const auto& entry : fs::directory_iterator(folder / "logs"))
    if (entry.path().string().ends_with(".log.txt")) text += testsupport::ReadFile(entry.path());
  return text;
}

// dumps.ini read by Python's own ini reader: "<Settings/LastDumpIndex> <Yardcast/LastDumpIndex or ->".
std::string ReadDumpsIniWithPython(const fs::path& dumps) {
  // An independent reader shows that the file is valid for other programs. optionxform=str keeps
  // the case of key names, which configparser would otherwise lower, and utf-8-sig accepts a byte
  // order mark. An index of 9 without a Yardcast section gives "9 -".
  const auto result = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import configparser,sys\n"
       "c=configparser.ConfigParser(); c.optionxform=str\n"
       "c.read(sys.argv[1], encoding='utf-8-sig')\n"
       "print(c['Settings']['LastDumpIndex'], c.get('Yardcast','LastDumpIndex',fallback='-'))",
       (dumps / "dumps.ini").string()});
  std::string out = result.output;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

struct SignalCase {
  const char* mode;
  // Eight hexadecimal digits without a prefix: the log prints them bare, while the dump check puts
  // "0x" in front.
  const char* codeText;  // the exception code in the crash line
  const char* signalLine;
};

class CrashSignals : public ::testing::TestWithParam<SignalCase> {};

// Each case starts in an empty folder, so its dump must land in folder 0 and leave the index at 0.
TEST_P(CrashSignals, DumpLogAndExitCode) {
  const SignalCase& c = GetParam();
  testsupport::TempDir dir;
  const ChildResult run = RunChild(c.mode, dir.path());
  // The helper has its own codes for crashes that did not end it: 66 if only the thread died, 72
  // if a guard returned.
  EXPECT_EQ(run.exitCode, kQvsCrashExitCode);

  const fs::path folder0 = Dumps(dir.path()) / "0";
  const std::string dump = testsupport::ReadFile(folder0 / "dump.dmp");
  testsupport::SaveArtifact(folder0 / "dump.dmp", std::string(c.mode) + "-dump.dmp");
  EXPECT_TRUE(dump.starts_with("HALCYRA-CRASH-DUMP 1\n")) << dump.substr(0, 200);
  EXPECT_NE(dump.find(std::string("code: 0x") + c.codeText + "\n"), std::string::npos) << dump.substr(0, 200);
  EXPECT_NE(dump.find(c.signalLine), std::string::npos);
  EXPECT_NE(dump.find("\npid: " + std::to_string(run.pid) + "\n"), std::string::npos);
  EXPECT_NE(dump.find("\nbacktrace:\n#0 0x"), std::string::npos);
  // On Linux the main thread's id equals the process id, so the list must begin with the pid even
  // in "thread" mode, where another thread crashed.
  EXPECT_NE(dump.find("\nthreads:\n" + std::to_string(run.pid)), std::string::npos);
  EXPECT_NE(dump.find("qvs_crash_child"), std::string::npos) << "the memory map names the program";
  // The closing marker proves that the dump was written to its end.
  EXPECT_TRUE(dump.ends_with("\nend\n"));

  const std::string log = ReadLog(dir.path());
  EXPECT_NE(log.find(std::string(" ; 7 ; APPCRASH (") + c.codeText + " in THR#"), std::string::npos) << log;
  EXPECT_NE(log.find("Free Memory: "), std::string::npos);
  EXPECT_TRUE(log.ends_with(" ; 7 ; Logging finished\r\n")) << log;
  // The copy beside the dump holds the crash line too.
  int copies = 0;
  // Everything except the dump counts as a log copy, so a stray file in the folder fails the test
  // as well.
  for (const auto& entry : fs::directory_iterator(folder0)) {
    if (entry.path().filename() == "dump.dmp") continue;
    ++copies;
    EXPECT_NE(testsupport::ReadFile(entry.path()).find("APPCRASH ("), std::string::npos);
  }
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(ReadDumpsIniWithPython(Dumps(dir.path())), "0 -");
}

// On x86 "fpe" runs a real integer division by zero and gets the divide code; elsewhere it only
// raises SIGFPE, which names no cause, and gets a general code. "thread" and "guard-terminate"
// make the same bad store as "segv", hence the same code.
INSTANTIATE_TEST_SUITE_P(Kinds, CrashSignals,
                         ::testing::Values(SignalCase{"segv", "C0000005", "signal: 11 SEGV"},
                                           SignalCase{"bus", "C0000006", "signal: 7 BUS"},
#if defined(__x86_64__) || defined(__i386__)
                                           SignalCase{"fpe", "C0000094", "signal: 8 FPE"},
#else
                                           SignalCase{"fpe", "C0000090", "signal: 8 FPE"},
#endif
                                           SignalCase{"ill", "C000001D", "signal: 4 ILL"},
                                           SignalCase{"abort", "40000015", "signal: 6 ABRT"},
                                           SignalCase{"thread", "C0000005", "signal: 11 SEGV"},
                                           SignalCase{"guard-terminate", "C0000005", "signal: 11 SEGV"}),
                         [](const auto& info) {
                           // Test names may hold only letters, digits and underscores, so
                           // "guard-terminate" becomes "guard_terminate".
                           std::string name = info.param.mode;
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

// With the stack used up, the handler can run only on the alternate signal stack. The code must
// also differ from the C0000005 of a plain bad store.
TEST(CrashHandling, StackOverflowReachesTheHandler) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunChild("overflow", dir.path()).exitCode, kQvsCrashExitCode);
  const std::string log = ReadLog(dir.path());
  EXPECT_NE(log.find("STACKOVERFLOW at "), std::string::npos) << log;
  EXPECT_NE(log.find("APPCRASH (C00000FD in THR#"), std::string::npos) << log;
  EXPECT_TRUE(fs::exists(Dumps(dir.path()) / "0" / "dump.dmp"));
}

TEST(CrashHandling, RotationOverElevenCrashes) {
  testsupport::TempDir dir;
  const fs::path dumps = Dumps(dir.path());
  // ASSERT stops at the first bad run, since the later ones build on the index it should have
  // left.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(RunChild("segv", dir.path()).exitCode, kQvsCrashExitCode) << i;
  EXPECT_EQ(ReadDumpsIniWithPython(dumps), "9 -");
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(fs::exists(dumps / std::to_string(i) / "dump.dmp")) << i;
  // The site data link noted folder 0; the eleventh crash reuses it, emptied first.
  testsupport::WriteFile(dumps / "dumps.ini", "[Settings]\r\nLastDumpIndex=9\r\n\r\n[Yardcast]\r\nLastDumpIndex=0\r\n");
  testsupport::WriteFile(dumps / "0" / "stale.txt", "old");
  const ChildResult last = RunChild("segv", dir.path());
  EXPECT_EQ(last.exitCode, kQvsCrashExitCode);
  // The index wraps from 9 to 0. Folder 0 was also the one noted under Yardcast, and its old
  // content is gone, so that entry drops to -1.
  EXPECT_EQ(ReadDumpsIniWithPython(dumps), "0 -1");
  EXPECT_FALSE(fs::exists(dumps / "0" / "stale.txt"));
  // The pid shows that this dump comes from the eleventh run and was not left by the first.
  EXPECT_NE(testsupport::ReadFile(dumps / "0" / "dump.dmp").find("\npid: " + std::to_string(last.pid) + "\n"),
            std::string::npos);
  testsupport::SaveArtifact(dumps / "dumps.ini");
}

TEST(CrashHandling, TwoProgramsCrashingAtOnceNeverShareAFolder) {
  testsupport::TempDir dir;
  // Both prepare folder 0 before either crashes; each claims its folder when it crashes.
  std::vector<Process> children(2);
  // RunChild would wait for the first child to end; here both must be alive together, so they are
  // started directly.
  for (Process& child : children) {
    platform::process::StartOptions options;
    options.std_out = platform::process::StdStream::Null();
    options.std_err = platform::process::StdStream::Null();
    ASSERT_EQ(platform::process::StartProcess({platform::text::U16(QVS_CRASH_CHILD), u"segv-on-go",
                                               platform::text::U16(dir.path().string())},
                                              options, &child),
              platform::kErrorSuccess);
  }
  // A child creates its ready file only after installing the crash handlers, so both are prepared
  // once this loop ends.
  for (const Process& child : children) {
    while (!fs::exists(dir / ("ready." + std::to_string(child.pid())))) std::this_thread::yield();
  }
  // Both children poll for this one file, so they crash at nearly the same moment.
  testsupport::WriteFile(dir / "go", "");
  for (const Process& child : children) EXPECT_EQ(child.Wait(30000), platform::process::WaitResult::kSignalled);
  std::vector<std::string> owners;
  for (const char* folder : {"0", "1"}) {
    const std::string dump = testsupport::ReadFile(Dumps(dir.path()) / folder / "dump.dmp");
    const size_t at = dump.find("\npid: ");
    ASSERT_NE(at, std::string::npos) << folder;
    // "\npid: " is 6 characters long, so the digits start at at + 6; the search from at + 1 skips
    // the newline that was matched. With at = 30 and pid 4242 the next newline is at 40, and the
    // length is 40 - 30 - 6 = 4.
    owners.push_back(dump.substr(at + 6, dump.find('\n', at + 1) - at - 6));
  }
  EXPECT_NE(owners[0], owners[1]);
}

TEST(CrashHandling, ALinkPlantedAtADumpFolderIsNeverWrittenThroughAndCrashFilesArePrivate) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  fs::create_directories(Dumps(dir.path()));
  fs::create_directory_symlink(outside.path(), Dumps(dir.path()) / "0");
  testsupport::WriteFile(outside / "keep", "k");
  // The child inherits the umask. With 0 nothing is masked, so the permissions checked below are
  // the ones the crash code asked for.
  const mode_t old = umask(0);
  const ChildResult run = RunChild("segv", dir.path());
  umask(old);
  EXPECT_EQ(run.exitCode, kQvsCrashExitCode);
  EXPECT_EQ(testsupport::ReadFile(outside / "keep"), "k");
  // Only "keep" may be there: one more entry would mean that the crash code wrote through the
  // link.
  EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 1);
  // Folder 0 is taken by the link, so the dump must move on to the next one.
  const fs::path folder = Dumps(dir.path()) / "1";
  EXPECT_TRUE(fs::exists(folder / "dump.dmp"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(fs::status(entry.path()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << entry.path();
  }
}

TEST(CrashHandling, GuardsResumeAndPassOn) {
  testsupport::TempDir resume;
  // The helper returns 0 only if both crashed guards gave 0 and a third call, without a crash,
  // still gave its own 42.
  EXPECT_EQ(RunChild("guard-resume", resume.path()).exitCode, 0u);
  EXPECT_TRUE(fs::exists(Dumps(resume.path()) / "0" / "dump.dmp"));
  EXPECT_TRUE(fs::exists(Dumps(resume.path()) / "1" / "dump.dmp")) << "the second crash has its own folder";
  const std::string log = ReadLog(resume.path());
  EXPECT_EQ(log.find("Logging finished"), log.rfind("Logging finished")) << "one last line, at the normal end";
  EXPECT_TRUE(log.ends_with(" ; 7 ; Logging finished\r\n"));
  // The crash lines are not overwritten by the lines the log writes afterwards.
  EXPECT_NE(log.find("APPCRASH (C0000005"), std::string::npos) << log;

  testsupport::TempDir passOn;
  EXPECT_EQ(RunChild("guard-passon", passOn.path()).exitCode, 0u);
  // Both guards log the crash; it has one dump.
  EXPECT_TRUE(fs::exists(Dumps(passOn.path()) / "0" / "dump.dmp"));
  EXPECT_FALSE(fs::exists(Dumps(passOn.path()) / "1"));
  const std::string passOnLog = ReadLog(passOn.path());
  // Different first and last positions mean at least two crash lines, one from each guard.
  EXPECT_NE(passOnLog.find("APPCRASH ("), passOnLog.rfind("APPCRASH (")) << passOnLog;
  EXPECT_EQ(passOnLog.find("could not"), std::string::npos) << passOnLog;
}

TEST(CrashHandling, FilterAnswersByAction) {
  testsupport::TempDir dir;
  // The helper compares the filter's answers itself and exits with 69 on a mismatch; only the
  // traces are checked here.
  EXPECT_EQ(RunChild("filter", dir.path()).exitCode, 0u);
  const std::string log = ReadLog(dir.path());
  EXPECT_NE(log.find("STACKOVERFLOW at f.cpp@5"), std::string::npos) << log;
  EXPECT_NE(log.find("APPCRASH (C0000092 in THR#"), std::string::npos);
  EXPECT_EQ(log.find("f.cpp@1"), std::string::npos) << "no exception: nothing logged";
  // The call without an exception makes no dump. The other four use folders 0 to 3, a new one
  // being prepared after each, so the floating-point stack check lands in 3.
  EXPECT_TRUE(fs::exists(Dumps(dir.path()) / "3" / "dump.dmp"));
}

TEST(CrashHandling, PreparedIndexIsPerProcessAndCleanedUp) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunChild("clean", dir.path()).exitCode, 0u);
  // This number is above the highest pid Linux can give, so the file cannot belong to a running
  // process and must be removed as a leftover.
  testsupport::WriteFile(Dumps(dir.path()) / "dumps.ini.999999999.next", "stale");
  EXPECT_EQ(RunChild("segv", dir.path()).exitCode, kQvsCrashExitCode);
  for (const auto& entry : fs::directory_iterator(Dumps(dir.path())))
    EXPECT_FALSE(entry.path().string().ends_with(".next")) << entry.path();
  EXPECT_FALSE(fs::exists(Dumps(dir.path()) / "dumps.ini.999999999.next"));
  EXPECT_EQ(ReadDumpsIniWithPython(Dumps(dir.path())), "0 -") << "a clean run leaves the index alone";
}

TEST(CrashHandling, FatalErrorEndsWithoutDump) {
  testsupport::TempDir dir;
  // The first call, with eCrashResume, must return and the second must end the process; if that
  // one returned too, the code would be 70.
  EXPECT_EQ(RunChild("fatal", dir.path()).exitCode, kQvsCrashExitCode);
  EXPECT_FALSE(fs::exists(Dumps(dir.path()) / "0"));
  EXPECT_TRUE(ReadLog(dir.path()).ends_with("Logging finished\r\n"));
}

// The helper asks for 1000 ms, which logs the first failed check, with an empty description, and
// is raised to 5000 ms. Its thread sleeps for 30 s, so the join times out and logs the second one.
TEST(CrashHandling, JoinTimeoutEndsWithCodeOne) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunChild("join-timeout", dir.path()).exitCode, 1u);
  const std::string log = ReadLog(dir.path());
  EXPECT_NE(log.find("DBGCHK  qvs_thread_utils @ 30"), std::string::npos) << log;
  EXPECT_NE(log.find("DBGCHK slow worker qvs_thread_utils @ 44"), std::string::npos);
  EXPECT_TRUE(log.ends_with("Logging finished\r\n"));
}

TEST(ThreadUtils, SpinLockSerialises) {
  QvsSpinLock lock;
  // A plain int on purpose: without mutual exclusion increments could get lost, and the sum would
  // fall short of 4 * 200 = 800.
  int counter = 0;
  std::vector<boost::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.push_back(QvsStartThread([&] {
      for (int i = 0; i < 200; ++i) {
        lock.Lock();
        ++counter;
        lock.Unlock();
      }
    }));
  // 5000 is the smallest limit that is not itself a failed check.
  for (auto& thread : threads) EXPECT_TRUE(QvsJoinThread(thread, 5000, "counter"));
  EXPECT_EQ(counter, 800);
  EXPECT_FALSE(lock.IsLocked());
}

TEST(ThreadUtils, ThreadNameIsSet) {
  std::string name;
  boost::thread worker = QvsStartThread([&] {
    SetThreadName(0, "qvs-worker-with-a-long-name");
    // Read by the thread itself, because its /proc entry disappears when it ends.
    std::ifstream comm("/proc/self/task/" + std::to_string(QvsCurrentThreadId()) + "/comm");
    std::getline(comm, name);
  });
  worker.join();
  // The first 15 bytes of the name, which is all the kernel keeps.
  EXPECT_EQ(name, "qvs-worker-with");
}

TEST(ThreadUtils, GuardedCallsWithoutCrash) {
  EXPECT_EQ(QvsGuardedCall(__FILE__, __LINE__, eCrashResume, [] { return 7; }), 7);
  // A C++ exception is not a crash: it passes through the guard to the caller, even with
  // eCrashResume.
  EXPECT_THROW(QvsGuardedCall(__FILE__, __LINE__, eCrashResume, []() -> int { throw std::runtime_error("x"); }),
               std::runtime_error);
  EXPECT_EQ(QvsGuardedCall(__FILE__, __LINE__, eCrashTerminate, [] { return 8; }), 8);
  EXPECT_EQ(GetQvsPlatformId(), 11);
}

TEST(ThreadUtils, CodesOfSignals) {
  using qvs::fault_handling::CrashCodeOfSignal;
  siginfo_t info = {};
  info.si_code = FPE_INTDIV;
  // SIGFPE alone does not tell the kind of error; si_code separates integer from floating-point
  // division.
  EXPECT_EQ(CrashCodeOfSignal(SIGFPE, &info), kQvsIntegerDivideByZero);
  info.si_code = FPE_FLTDIV;
  EXPECT_EQ(CrashCodeOfSignal(SIGFPE, &info), kQvsFloatDivideByZero);
  // A signal that is no crash gives 0, and here no signal details are needed.
  EXPECT_EQ(CrashCodeOfSignal(SIGTERM, nullptr), 0u);
  EXPECT_EQ(qvs::fault_handling::handleCrash(nullptr, "x", 1, eCrashTerminate), 0u);
}

}  // namespace
