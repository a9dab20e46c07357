#include "private_display.h"

#include <unistd.h>

#include <cstdlib>

namespace testsupport {

void PrivateDisplay::SetUp() {
  platform::process::StartOptions options;
  // -noreset: by default the server resets when its last client leaves, and a program that
  // connects during the reset is turned away. Tests poll with short-lived clients, so the reset
  // would race every program they start.
  options.std_out = platform::process::StdStream::Pipe();
  options.std_err = platform::process::StdStream::Null();
  ASSERT_EQ(platform::process::StartProcess(
                {u"Xvfb", u"-displayfd", u"1", u"-screen", u"0", u"1280x1024x24", u"-nolisten", u"tcp", u"-noreset"}, options,
                &server_),
            platform::kErrorSuccess);
  std::string number;
  char c;
  while (::read(server_.stdout_fd(), &c, 1) == 1 && c != '\n') number += c;
  ASSERT_FALSE(number.empty()) << "Xvfb gave no display number";
  display = ":" + number;
  ::setenv("DISPLAY", display.c_str(), 1);
}

void PrivateDisplay::TearDown() { server_.Kill(1000); }

}  // namespace testsupport
