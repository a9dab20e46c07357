// A session bus of the test's own (a dbus-daemon), so that the programs started by other tests
// never hold the names a test looks for. While it lives it is DBUS_SESSION_BUS_ADDRESS for the
// test and the programs it starts; the variable is restored and the daemon ended when it goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class PrivateSessionBus {
 public:
  PrivateSessionBus();
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  // False when the daemon did not start (Error() says why).
  bool Running() const { return pid_ > 0; }
  const std::string& Error() const { return error_; }
  const std::string& Address() const { return address_; }

 private:
  pid_t pid_ = 0;
  std::string address_;
  std::string error_;
  std::string old_address_;
  bool had_address_ = false;
};

}  // namespace testsupport
