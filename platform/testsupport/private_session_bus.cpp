/*
 * Starts a dbus-daemon and points the environment at it, then undoes both on destruction; a pid_
 * of 0 marks a failed start, which leaves the environment untouched.
 */
#include "private_session_bus.h"

#include <csignal>
#include <cstdlib>
#include <sstream>

#include "testsupport.h"

namespace testsupport {

PrivateSessionBus::PrivateSessionBus() {
  const ToolResult daemon = RunTool({"dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"});
  std::istringstream lines(daemon.output);
  lines >> address_ >> pid_;
  if (daemon.exit_code != 0 || address_.empty() || pid_ <= 0) {
    pid_ = 0;
    error_ = daemon.output;
    return;
  }
  // An unset variable and an empty one are told apart, so that each is restored as it was.
  if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    had_address_ = true;
    old_address_ = old;
  }
  ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
}

PrivateSessionBus::~PrivateSessionBus() {
  if (pid_ <= 0) return;
  if (had_address_)
    ::setenv("DBUS_SESSION_BUS_ADDRESS", old_address_.c_str(), 1);
  else
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ::kill(pid_, SIGTERM);
}

}  // namespace testsupport
