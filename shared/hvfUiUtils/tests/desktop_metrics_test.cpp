// The screen metrics of a real display: a program linked with the kit is run on displays of its
// own (Xvfb) at several sizes.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <sstream>
#include <string>

#include "process.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace proc = platform::process;

// Reads what a pipe gives until end of file or until `enough` says so.
std::string ReadPipe(int fd, bool (*enough)(const std::string&)) {
  std::string text;
  char buffer[256];
  for (;;) {
    if (enough != nullptr && enough(text)) break;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

// An Xvfb server with one screen of the given size, on a display number it picks itself.
class Xvfb {
 public:
  Xvfb(int width, int height) {
    proc::StartOptions options;
    options.std_out = proc::StdStream::Pipe();
    options.std_err = proc::StdStream::Null();
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    if (proc::StartProcess({u"Xvfb", u"-displayfd", u"1", u"-screen", u"0", platform::text::U16(screen),
                            u"-nolisten", u"tcp", u"-noreset"},
                           options, &m_server) != platform::kErrorSuccess) {
      return;
    }
    // The server writes its display number once it accepts clients.
    const std::string number =
        ReadPipe(m_server.stdout_fd(), [](const std::string& t) { return t.find('\n') != std::string::npos; });
    if (!number.empty() && number.back() == '\n') m_display = ":" + number.substr(0, number.size() - 1);
  }
  ~Xvfb() {
    if (m_server.valid()) {
      m_server.Kill(2000);
      m_server.Wait(proc::kInfinite);
    }
  }
  const std::string& Display() const { return m_display; }

 private:
  proc::Process m_server;
  std::string m_display;
};

struct ProbeAnswer {
  int before = -1, layout = -1, cx = -1, cy = -1, workCx = -1, workCy = -1, tabletPc = -1, autoInvoke = -1;
};

bool RunProbe(const std::string& display, ProbeAnswer* answer, std::string* output) {
  proc::StartOptions options;
  options.environment = {{u"DISPLAY", platform::text::U16(display)}};
  options.std_out = proc::StdStream::Pipe();
  options.std_err = proc::StdStream::Null();
  proc::Process probe;
  if (proc::StartProcess({platform::text::U16(HVF_SCREEN_PROBE)}, options, &probe) != platform::kErrorSuccess)
    return false;
  *output = ReadPipe(probe.stdout_fd(), nullptr);
  probe.Wait(proc::kInfinite);
  uint32_t code = 1;
  if (!probe.GetExitCode(&code) || code != 0) return false;
  std::istringstream in(*output);
  return static_cast<bool>(in >> answer->before >> answer->layout >> answer->cx >> answer->cy >> answer->workCx >> answer->workCy >>
                           answer->tabletPc >> answer->autoInvoke);
}

TEST(DesktopMetrics, ScreenLayoutFollowsTheRealDisplay) {
  if (!testsupport::HaveTool("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  const struct {
    int width, height, layout;
  } cases[] = {
      {1920, 1080, 2},  // landscape wider than 800 pixels
      {800, 600, 3},    // small landscape: the start values (2, 2) become 3
      {801, 600, 2},
      {768, 1024, 0},   // portrait
      {1024, 1024, 0},  // square
  };
  for (const auto& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    Xvfb server(c.width, c.height);
    ASSERT_FALSE(server.Display().empty()) << size << ": Xvfb did not start";
    ProbeAnswer answer;
    std::string output;
    ASSERT_TRUE(RunProbe(server.Display(), &answer, &output)) << size << ": " << output;
    EXPECT_EQ(answer.before, 0) << size << ": asked before the window layer opened the display";
    EXPECT_EQ(answer.cx, c.width) << size;
    EXPECT_EQ(answer.cy, c.height) << size;
    EXPECT_EQ(answer.layout, c.layout) << size;
    // No panels on a bare server: the work area is the whole screen.
    EXPECT_EQ(answer.workCx, c.width) << size;
    EXPECT_EQ(answer.workCy, c.height) << size;
    // Xvfb has a pointer and a keyboard, no touch screen and no pen: not a tablet PC.
    EXPECT_EQ(answer.tabletPc, 0) << size;
    EXPECT_EQ(answer.autoInvoke, 0) << size;
  }
}

}  // namespace
