/*
 * Checks the restart session against a fake HAL that logs its calls: the shell's owner is judged
 * from a process id paired with that process's start time, and finishing restarts the applications
 * before it ends the session. The tests call Start, InspectShell, GetShellOwner and Finish in that
 * order, then compare the logged calls.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "HalAccessLocal.h"
#include "ProcScan.h"
#include "RestartSession.h"

namespace instlogic {
namespace {

// Counts the session calls and answers as told.
class SessionHal : public HalAccessWin32 {
 public:
  bool RmStartSession(uint32_t* session) override {
    calls.push_back("start");
    *session = 7;
    // The id 7 is filled in even when this returns false, so a session that ignored the result
    // would show up in the calls as "restart 7".
    return startWorks;
  }
  bool RmRestartApps(uint32_t session) override {
    calls.push_back("restart " + std::to_string(session));
    return true;
  }
  bool RmEndSession(uint32_t session) override {
    calls.push_back("end " + std::to_string(session));
    return true;
  }
  bool startWorks = true;
  std::vector<std::string> calls;
};

TEST(RestartSessionTest, ShellOwnerAndTheEndOfTheSession) {
  auto hal = std::make_shared<SessionHal>();
  RestartSession session(hal);
  ASSERT_TRUE(session.Start());
  const pid_t self = ::getpid();
  const uint64_t started = procscan::StartTime(self);
  ASSERT_NE(started, 0u);

  // A record whose start time is not the process's: another process took the id.
  session.InspectShell({static_cast<uint32_t>(self), started + 1});
  EXPECT_EQ(session.GetShellOwner(), kShellOwnerUnknown);
  session.InspectShell({static_cast<uint32_t>(self), started});
  EXPECT_EQ(session.GetShellOwner(), kShellOwnerSelf);
  session.Finish();
  EXPECT_EQ(hal->calls, (std::vector<std::string>{"start", "restart 7", "end 7"}));
  session.Finish();  // once only
  EXPECT_EQ(hal->calls.size(), 3u);

  // A session that could not start restarts nothing.
  auto failing = std::make_shared<SessionHal>();
  failing->startWorks = false;
  RestartSession none(failing);
  EXPECT_FALSE(none.Start());
  none.Finish();
  EXPECT_EQ(failing->calls, (std::vector<std::string>{"start"}));
}

TEST(RestartSessionTest, AnotherUsersShellIsOnlyNoted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group is changed first, because after setuid the process no longer has the right to
    // change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
    ::pause();
    ::_exit(0);
  }
  uid_t owner = 0;
  // Until the child has changed its user it runs as root like the test, so inspecting it too early
  // would not show another user's process. The wait gives up after 2000 polls of 1 ms, about two
  // seconds.
  for (int i = 0; i < 2000 && (!procscan::Owner(child, &owner) || owner != 65534); ++i) ::usleep(1000);
  auto hal = std::make_shared<SessionHal>();
  RestartSession session(hal);
  ASSERT_TRUE(session.Start());
  session.InspectShell({static_cast<uint32_t>(child), procscan::StartTime(child)});
  EXPECT_EQ(session.GetShellOwner(), kShellOwnerOther);
  session.Finish();
  EXPECT_EQ(hal->calls, (std::vector<std::string>{"start", "restart 7", "end 7"}));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
}

}  // namespace
}  // namespace instlogic
