// Processes, waits, exit codes and the simulated Restart Manager, with a second process.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "ProcScan.h"
#include "process.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

// The path of the second program comes from the build. Its first argument picks a mode, here exit,
// sleep, args or hold, and without a mode it ends with 2.
const std::string kChild = HALACCESS_TEST_CHILD;

// gtest builds a new fixture object for each test, so a setting made on hal, such as the wait
// limit below, goes away with its test.
class HalProcessTest : public HalSandbox {
 protected:
  HalAccessWin32 hal;
  CQvsStringW Child() { return W(kChild); }
  // Looks for the file's existence, not its content, so it suits marker files and not output that
  // is still being written. It polls 6000 times with pauses of 10 ms and then gives false, which
  // makes the ASSERT around it fail instead of hanging the run.
  static bool WaitForFile(const fs::path& file) {
    for (int i = 0; i < 6000; ++i) {  // up to a minute on a loaded machine
      if (fs::exists(file)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST_F(HalProcessTest, WaitGivesTheFullExitCode) {
  // A POSIX wait status carries only the low eight bits of an exit code. 3010 would come back as
  // 194 and 0x12345678 as 120, so the larger codes pass only if the full 32 bits reach the caller.
  for (const uint32_t code : {0u, 1u, 3010u, 0x12345678u, 0xFFFFFFFFu}) {
    // Seeded with a value that is not among the tested codes, so an exit code that was never
    // written cannot pass.
    uint32_t exitCode = 0xDEAD;
    ASSERT_TRUE(hal.WaitForProcess(Child(), W("exit " + std::to_string(code)), 0, &exitCode));
    EXPECT_EQ(exitCode, code);
  }
  // The whole command line in the arguments, the program quoted as callers do.
  uint32_t exitCode = 0;
  ASSERT_TRUE(hal.WaitForProcess(CQvsStringW(), W("\"" + kChild + "\" exit 7"), 0, &exitCode));
  EXPECT_EQ(exitCode, 7u);
  // A program without arguments is one path, also with blanks and quotes around it.
  const fs::path spaced = Work() / "child with blanks";
  fs::copy_file(kChild, spaced);
  // The copy must be executable by its owner whatever the mode of the source, or the start below
  // fails for the wrong reason.
  fs::permissions(spaced, fs::perms::owner_all);
  EXPECT_TRUE(hal.WaitForProcess(W("\"" + spaced.string() + "\""), CQvsStringW(), 0, &exitCode));
  EXPECT_EQ(exitCode, 2u);  // the child's answer to no mode
}

TEST_F(HalProcessTest, AProgramThatCannotStartLeavesTheExitCodeAlone) {
  uint32_t exitCode = 0xDEAD;
  // The seed has to survive: a failed start reports through the return value and the last error
  // and does not write an exit code the caller could take for the program's own.
  EXPECT_FALSE(hal.WaitForProcess(W(Work() / "no-such-program"), u"x", 0, &exitCode));
  EXPECT_EQ(exitCode, 0xDEADu);
  // Read directly after the failed call, because the next call on hal may set an error of its own.
  EXPECT_EQ(hal.GetLastError(), 2u);
  // With both program and arguments empty there is nothing to start, which is a failure and not a
  // trivial success.
  EXPECT_FALSE(hal.WaitForProcess(CQvsStringW(), CQvsStringW(), 0, &exitCode));
  EXPECT_EQ(exitCode, 0xDEADu);
}

TEST_F(HalProcessTest, WaitsEndAtTheirTimeLimit) {
  // Must be set before the wait. 200 against the child's sleep of 1200 leaves a wide gap, so a
  // loaded machine does not blur which of the two ended the wait.
  hal.SetProcessWaitLimit(200);
  uint32_t exitCode = 0xDEAD;
  // A wait that outlived its limit would see the child end with 0 and succeed.
  EXPECT_FALSE(hal.WaitForProcess(Child(), u"sleep 1200", 0, &exitCode));
  EXPECT_EQ(hal.GetLastError(), 258u);
  EXPECT_EQ(exitCode, 0xDEADu);
}

TEST_F(HalProcessTest, ArgumentsAreSplitNeverInterpretedByAShell) {
  const fs::path out = Work() / "args.txt";
  const fs::path marker = Work() / "marker";
  HalProcessInformation info;
  // The child writes each argument after the file name on a line of its own. Quotes keep "a b"
  // together, the escaped quote gives c"d, and ; and $(touch arrive as plain text, seven lines in
  // all. The marker path stands unquoted, so the expected lines hold only while the work folder
  // has no blanks in its path.
  ASSERT_TRUE(hal.StartProcess(Child(),
                               W("args \"" + out.string() + "\" \"a b\" c\\\"d ; touch " + marker.string() +
                                 " $(touch " + marker.string() + ")"),
                               0x20000, &info));
  EXPECT_NE(info.processId, 0u);
  // StartProcess returns while the child is still running, so its output may be read only after
  // this wait has seen it end.
  ASSERT_EQ(info.process.Wait(60000), platform::process::WaitResult::kSignalled);
  EXPECT_EQ(testsupport::ReadFile(out),
            "a b\nc\"d\n;\ntouch\n" + marker.string() + "\n$(touch\n" + marker.string() + ")\n");
  // Either touch would have made this file if a shell had seen the command line.
  EXPECT_FALSE(fs::exists(marker));
  info.Close();
  EXPECT_FALSE(info.process.valid());
}

TEST_F(HalProcessTest, RunningProgramsAreFoundByFileNameWithoutCase) {
  HalProcessInformation info;
  // The child must outlive the checks below, so it sleeps far longer than they take and is killed
  // at the end.
  ASSERT_TRUE(hal.StartProcess(Child(), u"sleep 5000", 0, &info));
  const std::string name = fs::path(kChild).filename().string();
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  bool running = false;
  EXPECT_TRUE(hal.CheckProcessActive(W(upper), &running));
  EXPECT_TRUE(running);
  // The Windows folder and the .exe ending are dropped before the comparison, so a Windows-style
  // path finds the local program.
  EXPECT_TRUE(hal.CheckProcessActive(W("C:\\Program Files\\" + name + ".exe"), &running));
  EXPECT_TRUE(running);
  // The return value says that the check could be made, and the answer is in running. A program
  // that is not running is therefore true with running set to false.
  EXPECT_TRUE(hal.CheckProcessActive(u"no-such-program-4711.exe", &running));
  EXPECT_FALSE(running);
  info.process.Kill();
  // Waiting after the kill makes sure the child is gone before a later test looks for the same
  // program.
  info.process.Wait(5000);
}

TEST_F(HalProcessTest, RestartSessionEndsTheHoldersOfAFileAndStartsThemAgain) {
  const fs::path file = Work() / "locked.dat";
  testsupport::WriteFile(file, "data");
  const fs::path ready = Work() / "ready";
  HalProcessInformation info;
  // In hold mode the child opens the first file and makes the second one to signal that it is
  // ready.
  ASSERT_TRUE(hal.StartProcess(Child(), W("hold \"" + file.string() + "\" \"" + ready.string() + "\""), 0, &info));
  // Without this the query below could run before the child has the file open and find no holder.
  ASSERT_TRUE(WaitForFile(ready));

  std::vector<LockingProcessInfo> holders;
  ASSERT_TRUE(hal.GetLockingProcesses(W(file), &holders));
  ASSERT_EQ(holders.size(), 1u);
  EXPECT_EQ(holders[0].processId, info.processId);
  EXPECT_NE(holders[0].startTime, 0u);
  EXPECT_EQ(U8(holders[0].imagePath), fs::canonical(kChild).string());
  // Linux keeps at most 15 bytes of a process name, so a longer file name is expected cut to that
  // length and a shorter one whole.
  EXPECT_EQ(U8(holders[0].appName), fs::path(kChild).filename().string().substr(0, 15));
  // The program file of a running process is held too.
  std::vector<LockingProcessInfo> programHolders;
  ASSERT_TRUE(hal.GetLockingProcesses(Child(), &programHolders));
  bool listed = false;
  // Searched by process id and not by count, since other processes may be running the same program
  // file.
  for (const auto& p : programHolders) listed = listed || p.processId == info.processId;
  EXPECT_TRUE(listed);
  EXPECT_FALSE(hal.GetLockingProcesses(W(Work() / "missing"), &holders));
  EXPECT_TRUE(holders.empty());

  uint32_t session = 0;
  ASSERT_TRUE(hal.RmStartSession(&session));
  // Registering nothing is refused, so the null pointer is never a valid list.
  EXPECT_FALSE(hal.RmRegisterResources(session, 0, nullptr));
  const RmProcessId stale{info.processId, 12345};  // the id with another start time: not this process
  ASSERT_TRUE(hal.RmRegisterResources(session, 1, &stale));
  // Succeeds although nothing was ended: an entry that matches no running process leaves no work
  // to do.
  EXPECT_TRUE(hal.RmShutdownApps(session));
  // A limit of 0 asks for the state without blocking, and a timeout means the child is still
  // running.
  EXPECT_EQ(info.process.Wait(0), platform::process::WaitResult::kTimeout);  // untouched

  const RmProcessId holder{holders[0].processId, holders[0].startTime};
  ASSERT_TRUE(hal.RmRegisterResources(session, 1, &holder));
  // Has to go before the shutdown and restart. Left in place, the old marker would satisfy the
  // wait after the restart even if no child had started.
  fs::remove(ready);
  ASSERT_TRUE(hal.RmShutdownApps(session));
  EXPECT_EQ(info.process.Wait(60000), platform::process::WaitResult::kSignalled);
  ASSERT_TRUE(hal.GetLockingProcesses(W(file), &holders));
  EXPECT_TRUE(holders.empty());

  ASSERT_TRUE(hal.RmRestartApps(session));
  ASSERT_TRUE(WaitForFile(ready));  // started again with its arguments
  ASSERT_TRUE(hal.GetLockingProcesses(W(file), &holders));
  ASSERT_EQ(holders.size(), 1u);
  // A new id proves a new process. info still refers to the first child, so this one has to be
  // killed by its id at the end.
  EXPECT_NE(holders[0].processId, info.processId);
  EXPECT_TRUE(hal.RmEndSession(session));
  // The number of an ended session is no longer accepted, neither to end it again nor to shut
  // programs down.
  EXPECT_FALSE(hal.RmEndSession(session));
  EXPECT_FALSE(hal.RmShutdownApps(session));
  ::kill(static_cast<pid_t>(holders[0].processId), SIGKILL);

  // The installer never ends itself.
  ASSERT_TRUE(hal.RmStartSession(&session));
  const RmProcessId self{static_cast<uint32_t>(::getpid()), 0};
  ASSERT_TRUE(hal.RmRegisterResources(session, 1, &self));
  EXPECT_TRUE(hal.RmShutdownApps(session));  // a start time that is not ours: nothing to end
  // The same id, now with the start time read for this process, so the entry matches the caller
  // itself. The shutdown has to answer false; carrying it out would end the test run.
  const RmProcessId me{self.processId, procscan::StartTime(::getpid())};
  ASSERT_TRUE(hal.RmRegisterResources(session, 1, &me));
  EXPECT_FALSE(hal.RmShutdownApps(session));
  EXPECT_TRUE(hal.RmEndSession(session));
}

TEST_F(HalProcessTest, TheDefaultInterfaceFailsWhatItCannotDo) {
  // The qualified calls bypass virtual dispatch and reach the base class bodies. Without these
  // overrides the working versions of HalAccessWin32 would answer.
  struct Minimal : HalAccessWin32 {
    // Only the defaults of the interface for these.
    bool GetLockingProcesses(const CQvsStringW& p, std::vector<LockingProcessInfo>* l) override {
      return HalAccess::GetLockingProcesses(p, l);
    }
    bool RmStartSession(uint32_t* s) override { return HalAccess::RmStartSession(s); }
    bool CheckAccess(const CQvsStringW& p, uint32_t* m) override { return HalAccess::CheckAccess(p, m); }
    bool WriteIniKey(const CQvsStringW& f, const CQvsStringW& s, const CQvsStringW& k, const CQvsStringW& v) override {
      return HalAccess::WriteIniKey(f, s, k, v);
    }
  } minimal;
  // Filled with two entries, and the numbers below with 5, so that the test can see the defaults
  // reset their out values as well as fail.
  std::vector<LockingProcessInfo> list(2);
  EXPECT_FALSE(minimal.GetLockingProcesses(Child(), &list));
  EXPECT_TRUE(list.empty());
  uint32_t session = 5, mask = 5;
  EXPECT_FALSE(minimal.RmStartSession(&session));
  EXPECT_EQ(session, 0u);
  EXPECT_FALSE(minimal.CheckAccess(Child(), &mask));
  EXPECT_EQ(mask, 0u);
  EXPECT_FALSE(minimal.WriteIniKey(W(Work() / "x.ini"), u"s", u"k", u"v"));
  EXPECT_FALSE(fs::exists(Work() / "x.ini"));
}

TEST_F(HalProcessTest, RebootAsksTheSystemThroughItsCommand) {
  // A stand-in for the system's command records what it was asked.
  const fs::path bin = Work() / "bin";
  fs::create_directories(bin);
  const fs::path asked = Work() / "asked";
  // The script writes its arguments, joined by blanks and ended by a newline, so a single argument
  // gives exactly "reboot" and a newline.
  testsupport::WriteFile(bin / "systemctl", "#!/bin/sh\necho \"$@\" > '" + asked.string() + "'\n");
  fs::permissions(bin / "systemctl", fs::perms::owner_all);
  // The folder must come first in PATH so that a lookup by name finds this script. Without this
  // line the call below could ask the real system to reboot.
  SetEnv("PATH", bin.string() + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""));
  EXPECT_TRUE(hal.Reboot());
  EXPECT_EQ(testsupport::ReadFile(asked), "reboot\n");
  testsupport::WriteFile(bin / "systemctl", "#!/bin/sh\nexit 1\n");
  // The command now exits with 1, and that failure has to reach the caller rather than count as a
  // request made.
  EXPECT_FALSE(hal.Reboot());
}

}  // namespace
