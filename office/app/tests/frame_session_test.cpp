// The main window as the user meets it under a desktop's window manager: closing a job's tab,
// the wait window after a save and after a hand-over, a second start whose first instance does
// not answer, and starts that cannot make their main window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/image.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "private_display.h"
#include "program_sandbox.h"
#include "registry.h"
#include "testsupport.h"
#include "utf.h"

namespace officetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const bool kDisplayRegistered =
    (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay(/*window_manager=*/true)), true);

// The centre of the close button drawn on the window's active tab (window coordinates): the first
// small square, seen from the top, with dark sides and a dark cross inside. {-1, -1} when there
// is none.
std::pair<int, int> FindTabCloseButton(unsigned long window) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return {-1, -1};
  XWindowAttributes attributes{};
  XImage* image = nullptr;
  if (XGetWindowAttributes(display, window, &attributes))
    image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                      static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
  std::pair<int, int> found{-1, -1};
  if (image) {
    const auto dark = [&](int x, int y) {
      const unsigned long p = XGetPixel(image, x, y);
      return ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 110;
    };
    for (int y = 0; y + 16 < attributes.height && found.first < 0; ++y)
      for (int x = 0; x + 16 < attributes.width && found.first < 0; ++x) {
        if (!dark(x + 1, y)) continue;
        for (int size = 8; size <= 14 && found.first < 0; ++size) {
          // The sides (their corners may be rounded off), a cross through the middle, and light
          // between the cross and the sides.
          bool square = true;
          for (int i = 1; i < size && square; ++i)
            square = dark(x + i, y) && dark(x + i, y + size) && dark(x, y + i) && dark(x + size, y + i);
          const int m = size / 2;
          square = square && dark(x + m, y + m) && dark(x + 3, y + 3) && dark(x + size - 3, y + 3) &&
                   dark(x + 3, y + size - 3) && dark(x + size - 3, y + size - 3) && !dark(x + m, y + 1) &&
                   !dark(x + 1, y + m) && !dark(x + m, y + size - 1) && !dark(x + size - 1, y + m);
          if (square) found = {x + m, y + m};
        }
      }
    XDestroyImage(image);
  }
  XCloseDisplay(display);
  return found;
}

void ClickAtPixel(unsigned long window, std::pair<int, int> at) {
  testsupport::RunTool({"xdotool", "mousemove", "--sync", "--window", std::to_string(window), std::to_string(at.first),
                        std::to_string(at.second), "click", "1"});
}

// True while the wait window is on the screen (it is no window of the program's own frames: it
// belongs to the wait cursor's thread and has no process id of its own).
bool WaitWindowVisible() {
  const auto found = testsupport::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^QvsWaitCursor$"});
  return found.exit_code == 0 && !found.output.empty();
}

// Watches the screen for `seconds`: false as soon as the wait window shows.
bool NoWaitWindowFor(int seconds) {
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    if (WaitWindowVisible()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  return true;
}

void SaveArtifact(const OfficeSandbox& box, unsigned long window, const std::string& name) {
  const fs::path shot = box.Dir() / name;
  ASSERT_TRUE(SaveWindowPng(FramedWindow(window), shot));
  testsupport::SaveNamedArtifact(shot, name);
}

TEST(OfficeSession, ClosingAChangedJobsTabAsksAndCancelKeepsIt) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  SendKeys(window, {"ctrl+p"});  // a new point: the job is changed
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const std::pair<int, int> close = FindTabCloseButton(window);
  ASSERT_GE(close.first, 0) << "no close button on the tab";

  // The tab's close button asks; Cancel keeps the tab, the job and its working folder.
  ClickAtPixel(window, close);
  unsigned long prompt = WaitForWindow(program.pid(), "^Halcyra Office$", 20000);
  ASSERT_NE(prompt, 0u) << "the tab closed without a question\n" << box.Output();
  SendKeys(prompt, {"Escape"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^Halcyra Office$")) << box.Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(VisibleWindows(program.pid(), "^site\\.rvp - Halcyra Office$").empty());
  EXPECT_EQ(box.WorkingFolderCount(), 1);
  EXPECT_EQ(CountJobPoints(job), 3);

  // Yes saves first; then the tab and the job's working folder go.
  ClickAtPixel(window, close);
  prompt = WaitForWindow(program.pid(), "^Halcyra Office$", 20000);
  ASSERT_NE(prompt, 0u) << box.Output();
  SendKeys(prompt, {"Return"});
  ASSERT_TRUE(WaitForNoWindow(program.pid(), "^site\\.rvp - Halcyra Office$")) << box.Output();
  for (int i = 0; i < 100 && box.WorkingFolderCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(box.WorkingFolderCount(), 0);
  EXPECT_EQ(CountJobPoints(job), 4);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

TEST(OfficeSession, NoWaitWindowStaysAfterASave) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  SendKeys(window, {"ctrl+p", "ctrl+s"});
  for (int i = 0; i < 300 && CountJobPoints(job) != 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(CountJobPoints(job), 4) << box.Output();

  // Ten seconds of a program that waits for input: no wait window over it at any time.
  EXPECT_TRUE(NoWaitWindowFor(10)) << "the wait window covers the idle program";
  SaveArtifact(box, window, "office-after-save.png");
  // The window takes input: Tools > Hints opens the hints window, and the saved job closes
  // without a question.
  SendKeys(window, {"alt+t", "h"});
  ASSERT_NE(WaitForWindow(program.pid(), "^Hints$", 20000), 0u) << box.Output();
  EXPECT_FALSE(WaitWindowVisible());
  ASSERT_TRUE(CloseWindow(window));
  EXPECT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
}

TEST(OfficeSession, NoWaitWindowStaysAfterAHandOver) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path first = box.Dir() / "first.rvp";
  const fs::path second = box.Dir() / "second.rvp";
  ASSERT_TRUE(MakeJobFile(first, 3));
  ASSERT_TRUE(MakeJobFile(second, 2));
  platform::process::Process program = box.Start({first.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^first\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  // The user has worked and saved before the second start (the wait cursor has been used).
  SendKeys(window, {"ctrl+p", "ctrl+s"});
  for (int i = 0; i < 300 && CountJobPoints(first) != 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(CountJobPoints(first), 4) << box.Output();
  const RunResult handed = box.Run({second.string()});
  EXPECT_EQ(handed.exit_code, 0u) << handed.output;
  ASSERT_NE(WaitForWindow(program.pid(), "^second\\.rvp - Halcyra Office$"), 0u) << box.Output();

  EXPECT_TRUE(NoWaitWindowFor(10)) << "the wait window covers the idle program";
  SaveArtifact(box, window, "office-after-handover.png");
  // Closing asks nothing (both jobs unchanged) and ends the program.
  ASSERT_TRUE(CloseWindow(window));
  EXPECT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
}

// Holds the instance lock and serves the instance channel's socket in the sandbox's runtime
// folder as a first instance that accepts connections and never answers.
class SilentFirstInstance {
 public:
  explicit SilentFirstInstance(const OfficeSandbox& box) {
    const fs::path folder = box.Dir() / "runtime" / "halcyra";
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all);
    lock_ = ::open((folder / "HalcyraOffice.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    locked_ = lock_ >= 0 && ::flock(lock_, LOCK_EX | LOCK_NB) == 0;
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, (folder / "HalcyraOffice.ipc").c_str(), sizeof address.sun_path - 1);
    listening_ = socket_ >= 0 && ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(socket_, 8) == 0;
  }
  ~SilentFirstInstance() {
    if (socket_ >= 0) ::close(socket_);
    if (lock_ >= 0) ::close(lock_);
  }
  bool Ready() const { return locked_ && listening_; }

 private:
  int lock_ = -1;
  int socket_ = -1;
  bool locked_ = false;
  bool listening_ = false;
};

TEST(OfficeSession, ASecondStartWhoseFirstInstanceStaysSilentEndsAtTheLimit) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  SilentFirstInstance silent(box);
  ASSERT_TRUE(silent.Ready());
  const Clock::time_point started = Clock::now();
  // Run waits two minutes at most; wx's own wait for the handshake's answer is ten.
  const RunResult r = box.Run({job.string()}, {}, 120000);
  EXPECT_EQ(r.output.find("(killed"), std::string::npos) << r.output;
  EXPECT_NE(r.exit_code, 0u) << r.output;
  EXPECT_NE(r.output.find("did not take the command line"), std::string::npos) << r.output;
  EXPECT_GE(Clock::now() - started, std::chrono::seconds(25));  // it did wait for the first instance
  EXPECT_NE(ProgramLog(box).find("did not acknowledge the hand-over"), std::string::npos);
}

TEST(OfficeSession, AStartWithoutItsMenuDescriptionsEndsNonZero) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  // The working copy of the menu descriptions cannot be written: its folder is a file.
  const fs::path temp = box.Tmp() / ("hal-" + std::to_string(::geteuid()));
  fs::create_directories(temp);
  fs::permissions(temp, fs::perms::owner_all);
  testsupport::WriteFile(temp / "Menu", "not a folder");

  // The exporter: the export failed (4), and nothing was written.
  const fs::path out = box.Dir() / "out";
  fs::create_directories(out);
  const RunResult exported = box.Run({"exporter", job.string(), "KQZ", (out / "plan.kqz").string()});
  EXPECT_EQ(exported.exit_code, 4u) << exported.output;
  EXPECT_TRUE(fs::is_empty(out));

  // A normal start says that it cannot start, and ends non-zero.
  platform::process::Process program = box.Start({job.string()});
  bool toldCannotStart = false;
  for (int i = 0; i < 4 && program.Wait(0) != platform::process::WaitResult::kSignalled; ++i) {
    const unsigned long box_ = WaitForWindow(program.pid(), "^Halcyra", 30000);
    if (box_ == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendKeys(box_, {"Return"});
    WaitForNoWindow(program.pid(), "^Halcyra", 5000);
    if (ProgramLog(box).find("cannot start") != std::string::npos) toldCannotStart = true;
  }
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  std::uint32_t code = 0;
  ASSERT_TRUE(program.GetExitCode(&code));
  EXPECT_NE(code, 0u) << box.Output();
  EXPECT_TRUE(toldCannotStart) << ProgramLog(box);
}

// The main window's placement as the sandbox user's profile keeps it (empty when there is none);
// with `value`, written first.
std::u16string WindowStateValue(const OfficeSandbox& box, const std::u16string* value = nullptr) {
  namespace reg = platform::registry;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", (box.Dir() / "config").c_str(), 1);
  std::u16string text;
  {
    reg::ScopedKey key;
    if (reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, u"Software\\Quorvane\\Halcyra\\Devedu\\Settings\\Window State",
                            reg::KEY_ALL_ACCESS, key.put()) == platform::kErrorSuccess) {
      if (value) reg::RegSetString(key.get(), u"MainFrame", *value);
      reg::RegGetString(key.get(), u"", u"MainFrame", &text);
    }
  }
  if (old) ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
  return text;
}

TEST(OfficeSession, TheWindowPlacementIsStoredFromASettledWindowAndRestoredOnTheScreen) {
  OfficeSandbox box;
  box.UseKnownProfile();
  // A first start opens maximised; closing it keeps the default normal rectangle, not one caught
  // while the window manager maximised the window.
  platform::process::Process program = box.Start({});
  unsigned long window = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(CloseWindow(window));
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
  const std::string stored = platform::text::U8(WindowStateValue(box));
  int flags = 0, show = 0, left = 0, top = 0, right = 0, bottom = 0;
  ASSERT_EQ(std::sscanf(stored.c_str(), "%d, %d, %d, %d, %d, %d", &flags, &show, &left, &top, &right, &bottom), 6)
      << stored;
  EXPECT_EQ(show, 3) << stored;
  EXPECT_GE(right - left, 640) << stored;
  EXPECT_GE(bottom - top, 480) << stored;

  // A stored rectangle far beyond the screen comes back as a normal window on the screen.
  const std::u16string huge = u"0, 1, 0, 0, 2000000000, 2000000000";
  WindowStateValue(box, &huge);
  program = box.Start({});
  window = WaitForWindow(program.pid(), "^Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::vector<int> placed = WindowGeometry(FramedWindow(window));
  EXPECT_GE(placed[0], 0);
  EXPECT_GE(placed[1], 0);
  EXPECT_LE(placed[0] + placed[2], 1280);
  EXPECT_LE(placed[1] + placed[3], 1024);
  EXPECT_GE(placed[2], 640);
  ASSERT_TRUE(CloseWindow(window));
  ASSERT_EQ(program.Wait(120000), platform::process::WaitResult::kSignalled) << box.Output();
}

// The dark pixels of a part of the screen: more of them once a pane shows its text.
int DarkPixels(int x, int y, int width, int height, const fs::path& scratch) {
  if (!SaveScreenAreaPng(x, y, width, height, scratch)) return -1;
  wxImage image;
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  if (!image.LoadFile(wxString::FromUTF8(scratch.string()), wxBITMAP_TYPE_PNG)) return -1;
  int dark = 0;
  for (int py = 0; py < image.GetHeight(); ++py)
    for (int px = 0; px < image.GetWidth(); ++px)
      if (image.GetRed(px, py) + image.GetGreen(px, py) + image.GetBlue(px, py) < 3 * 110) ++dark;
  return dark;
}

TEST(OfficeSession, TheStatusBarsKeyIndicatorsFollowTheLockKeys) {
  OfficeSandbox box;
  box.UseKnownProfile();
  const fs::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 1));
  platform::process::Process program = box.Start({job.string()});
  const unsigned long window = WaitForWindow(program.pid(), "^site\\.rvp - Halcyra Office$");
  ASSERT_NE(window, 0u) << box.Output();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  // The key indicators sit at the right end of the status bar.
  const std::vector<int> frame = WindowGeometry(window);
  testsupport::RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  const int x = frame[0] + frame[2] - 120, y = frame[1] + frame[3] - 22;
  const int off = DarkPixels(x, y, 118, 20, box.Dir() / "keys-off.png");
  // Typed without xdotool's clearing of modifiers, which would switch the lock back.
  testsupport::RunTool({"xdotool", "key", "Caps_Lock"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const int caps = DarkPixels(x, y, 118, 20, box.Dir() / "keys-caps.png");
  testsupport::SaveNamedArtifact(box.Dir() / "keys-caps.png", "office-key-indicators.png");
  testsupport::RunTool({"xdotool", "key", "Caps_Lock"});
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  const int again = DarkPixels(x, y, 118, 20, box.Dir() / "keys-again.png");
  EXPECT_GT(caps, off) << "CAP did not show while Caps Lock was on";
  EXPECT_EQ(again, off) << "CAP stayed after Caps Lock went off";
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
