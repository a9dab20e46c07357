#include "private_display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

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
  if (!window_manager_) return;
  platform::process::StartOptions manager;
  manager.std_out = platform::process::StdStream::Null();
  manager.std_err = platform::process::StdStream::Null();
  ASSERT_EQ(platform::process::StartProcess({u"openbox", u"--sm-disable"}, manager, &manager_), platform::kErrorSuccess)
      << "openbox did not start";
  // The manager runs once it names itself on the root window.
  Display* x = XOpenDisplay(display.c_str());
  ASSERT_NE(x, nullptr);
  const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
  bool running = false;
  for (int i = 0; i < 600 && !running; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    running = XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type, &format, &items,
                                 &after, &data) == Success &&
              items > 0;
    if (data) XFree(data);
    if (!running) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  XCloseDisplay(x);
  ASSERT_TRUE(running) << "openbox did not take the display";
}

void PrivateDisplay::TearDown() {
  if (manager_.valid()) manager_.Kill(1000);
  server_.Kill(1000);
}

}  // namespace testsupport
