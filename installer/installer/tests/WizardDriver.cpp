/*
 * Finds, reads and types into wizard windows by running xdotool, and uses Xlib and zlib directly
 * to save pictures. A window id from WaitForWizardWindow is what the other functions work on; the
 * walk to the end then repeats title, step and Enter until the title comes back empty. Waiting is
 * done by polling against a steady clock, so a change of the system time does not stretch or cut a
 * timeout. Log marks count over all logs of a sandbox, so they have to be taken before the run
 * they are compared with.
 */
#include "WizardDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "InstallerSandbox.h"
#include "testsupport.h"

namespace installertest {

namespace fs = std::filesystem;

std::vector<unsigned long> WizardWindows(pid_t pid, const std::string& titlePattern) {
  // With --all a window must match both the process and the title; xdotool otherwise accepts
  // either one.
  const auto r = testsupport::RunTool(
      {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", titlePattern});
  std::vector<unsigned long> windows;
  std::istringstream lines(r.output);
  std::string line;
  // Window ids are printed one per line in decimal; lines that start otherwise are passed over, so
  // output without ids gives an empty list.
  while (std::getline(lines, line))
    if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) windows.push_back(std::stoul(line));
  return windows;
}

unsigned long WaitForWizardWindow(pid_t pid, const std::string& titlePattern, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const auto found = WizardWindows(pid, titlePattern);
    if (!found.empty()) return found.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return 0;
}

std::string WindowTitle(unsigned long window) {
  const auto r = testsupport::RunTool({"xdotool", "getwindowname", std::to_string(window)});
  if (r.exit_code != 0) return {};  // the window is gone
  std::string title = r.output;
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
  return title;
}

namespace {

// Polls the title every 50 ms and returns the one that was accepted. A window that is gone reads
// as an empty title and does not end the wait by itself.
std::string WaitForTitleThat(unsigned long window, const std::function<bool(const std::string&)>& wanted, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string title = WindowTitle(window);
    if (wanted(title)) return title;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

}  // namespace

std::string WaitForTitle(unsigned long window, const std::string& title, int timeoutMs) {
  return WaitForTitleThat(window, [&](const std::string& now) { return now == title; }, timeoutMs);
}

std::string WaitForStep(unsigned long window, int step, int timeoutMs) {
  return WaitForTitleThat(window, [&](const std::string& now) { return WizardStep(now) == step; }, timeoutMs);
}

int WizardStep(const std::string& title) {
  // "(<step>)" or "(<step>/<count>)" at the end.
  if (title.empty() || title.back() != ')') return 0;
  const size_t open = title.rfind('(');
  if (open == std::string::npos || open + 1 >= title.size() - 1) return 0;
  // For "Installer (3/6)" the bracket is at 10 and the size is 15, so three characters from 11 are
  // taken: "3/6".
  const std::string inside = title.substr(open + 1, title.size() - open - 2);
  const size_t slash = inside.find('/');
  const std::string number = inside.substr(0, slash);
  // A title without a count gets "0" here, so that "(3)" passes the same digit check as "(3/6)".
  const std::string count = slash == std::string::npos ? std::string("0") : inside.substr(slash + 1);
  const auto digits = [](const std::string& t) {
    return !t.empty() && t.find_first_not_of("0123456789") == std::string::npos;
  };
  // Both parts must be digits only, so a title ending in "(x86)" or "(3/)" counts as having no
  // step.
  return digits(number) && digits(count) ? std::stoi(number) : 0;
}

int GeometryValue(unsigned long window, const std::string& name) {
  const std::string shell =
      testsupport::RunTool({"xdotool", "getwindowgeometry", "--shell", std::to_string(window)}).output;
  const size_t at = shell.find(name + "=");
  // The --shell output has NAME=value lines; atoi stops at the line's end, so the rest needs no
  // cutting off.
  return at == std::string::npos ? -1 : std::atoi(shell.c_str() + at + name.size() + 1);
}

std::string PressNext(unsigned long window, int step, int timeoutMs, const std::function<bool()>& interrupted) {
  TypeKeys(window, {"Return"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string title = WindowTitle(window);
    if (title.empty()) return {};
    if (WizardStep(title) != step) return title;
    // Looked at only while the step is unchanged. The old title is returned then, which tells the
    // caller that the window is still there.
    if (interrupted && interrupted()) return title;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

void WalkWizardToEnd(pid_t pid, unsigned long window, const std::string& questionPattern,
                     const std::function<void(int step)>& beforeEnter) {
  // The wizard's own title may match the pattern too, so its window is left out by id.
  const auto question = [&]() -> unsigned long {
    for (const unsigned long w : WizardWindows(pid, questionPattern))
      if (w != window) return w;
    return 0;
  };
  // Each round deals with one question box or one page, and the walk gives up after 100 rounds.
  // Questions come first, so that Enter goes to the box and not to the wizard behind it.
  for (int i = 0; i < 100; ++i) {
    if (const unsigned long box = question()) {
      TypeKeys(box, {"Return"});
      // The box closes before the next look.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      // Waiting for this box's id to disappear keeps a second Enter from being sent while it is
      // still closing. Another box with a new id ends the wait and is answered in the next round.
      while (question() == box && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const std::string title = WindowTitle(window);
    if (title.empty()) return;
    const int step = WizardStep(title);
    if (beforeEnter) beforeEnter(step);
    // The result is not needed, as the next round reads the state afresh. The callback ends the
    // wait as soon as a question appears, instead of after the full minute.
    PressNext(window, step, 60000, [&] { return question() != 0; });
  }
}

void LeaveOutAccessibilityBridge(InstallerSandbox& box) { box.SetVariable("NO_AT_BRIDGE", "1"); }

size_t CountInLogs(const InstallerSandbox& box, const std::string& text) {
  const std::string logs = box.AllLogs();
  size_t count = 0;
  // Moves on by one character, so overlapping occurrences count as well: "aa" is found twice in
  // "aaa".
  for (size_t at = logs.find(text); at != std::string::npos; at = logs.find(text, at + 1)) ++count;
  return count;
}

namespace {
// The page number follows this text directly in the log, which is why the trailing space belongs
// to it.
constexpr char kPageShown[] = "The wizard shows page ";
constexpr char kStartChecksEnded[] = "The start page's checks ended";
}  // namespace

LogMarks MarkLogs(const InstallerSandbox& box) {
  return {CountInLogs(box, kPageShown), CountInLogs(box, kStartChecksEnded)};
}

bool WaitUntilPageTakesEnter(const InstallerSandbox& box, const LogMarks& before, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string logs = box.AllLogs();
    const LogMarks now = MarkLogs(box);
    if (now.pagesShown > before.pagesShown) {
      const size_t last = logs.rfind(kPageShown);
      // Only the last page shown matters. With marks of 8 pages and 1 ended check, a new start
      // page gives 9 and 1 and waits on; it returns at 9 and 2, or once the last page is another
      // than 1.
      if (std::atoi(logs.c_str() + last + std::strlen(kPageShown)) != 1 || now.checksEnded > before.checksEnded) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Both --sync calls wait for the window manager and the focus before typing, and the pause gives
// the page time to settle. --clearmodifiers keeps held modifier keys from changing the keys sent.
void TypeKeys(unsigned long window, const std::vector<std::string>& keys) {
  testsupport::RunTool({"xdotool", "windowactivate", "--sync", std::to_string(window)});
  testsupport::RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::string> command{"xdotool", "key", "--clearmodifiers", "--delay", "150"};
  command.insert(command.end(), keys.begin(), keys.end());
  testsupport::RunTool(command);
}

namespace {

// Appends one PNG chunk: big-endian length, four-letter type, data, CRC. The length counts the
// data alone, while the CRC covers type and data; the 13 bytes of IHDR give the length bytes 00 00
// 00 0D.
void Chunk(std::string& out, const char* type, const std::string& data) {
  auto be32 = [&out](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<char>((v >> s) & 0xFF));
  };
  be32(static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  be32(static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

bool SaveWindowPicture(unsigned long window, const fs::path& png) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Window root = DefaultRootWindow(display);
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
  XWindowAttributes attributes{};
  if (window != 0 && XGetWindowAttributes(display, window, &attributes)) {
    Window child = 0;
    // The pixels are read from the root window, so the window's corner is needed in screen
    // coordinates. Whatever lies in front of the window is in the picture too.
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    width = static_cast<unsigned>(attributes.width);
    height = static_cast<unsigned>(attributes.height);
  } else {
    XGetWindowAttributes(display, root, &attributes);
    width = static_cast<unsigned>(attributes.width);
    height = static_cast<unsigned>(attributes.height);
  }
  XWindowAttributes screen{};
  XGetWindowAttributes(display, root, &screen);
  // XGetImage fails with an X error for an area outside the screen, so the area is cut to it: a
  // window 800 wide at x 600 on a screen of 1024 keeps 424 columns.
  x = std::max(0, x);
  y = std::max(0, y);
  width = std::min<unsigned>(width, static_cast<unsigned>(screen.width - x));
  height = std::min<unsigned>(height, static_cast<unsigned>(screen.height - y));
  XImage* image = width && height ? XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap) : nullptr;
  if (!image) {
    XCloseDisplay(display);
    return false;
  }
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  for (unsigned row = 0; row < height; ++row) {
    // Each PNG row starts with its filter type; 0 leaves the pixels unchanged, and CountColours
    // relies on that. A row of 800 pixels takes 2401 bytes.
    raw.push_back(0);
    for (unsigned col = 0; col < width; ++col) {
      // The pixel is taken as 0xRRGGBB, so 0x336699 is stored as the bytes 33 66 99.
      const unsigned long p = XGetPixel(image, static_cast<int>(col), static_cast<int>(row));
      raw.push_back(static_cast<char>((p >> 16) & 0xFF));
      raw.push_back(static_cast<char>((p >> 8) & 0xFF));
      raw.push_back(static_cast<char>(p & 0xFF));
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    return false;
  // compressBound gave the worst case; compress2 has put the real length into packedSize.
  packed.resize(packedSize);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<char>((v >> s) & 0xFF));
  // The explicit length is needed because the zero bytes would end the literal early. The values
  // mean 8 bits per channel, RGB, and the standard compression and filtering without interlacing.
  header += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  std::ofstream(png, std::ios::binary) << out;
  // The temporary stream above is closed by now, so the size on disk is final and a short write
  // shows up as a difference.
  return fs::file_size(png) == out.size();
}

int CountColours(const fs::path& png) {
  // The script joins the IDAT chunks, stepping 12 bytes plus the data length each time, and
  // samples every second row and column, so a colour found only between the samples is not
  // counted. It undoes no row filters and reads three bytes per pixel, as SaveWindowPicture writes
  // them.
  const auto r =
      testsupport::RunTool({"python3", "-c",
                            "import sys,zlib,struct\n"
                            "d=open(sys.argv[1],'rb').read()\n"
                            "w,h=struct.unpack('>II',d[16:24])\n"
                            "i=8;idat=b''\n"
                            "while i<len(d):\n"
                            "  n=struct.unpack('>I',d[i:i+4])[0];t=d[i+4:i+8]\n"
                            "  if t==b'IDAT': idat+=d[i+8:i+8+n]\n"
                            "  i+=12+n\n"
                            "raw=zlib.decompress(idat);s=w*3+1\n"
                            "print(len({raw[r*s+1+c*3:r*s+4+c*3] for r in range(0,h,2) for c in range(0,w,2)}))\n",
                            png.string()});
  if (r.exit_code != 0) return -1;
  return std::atoi(r.output.c_str());
}

}  // namespace installertest
