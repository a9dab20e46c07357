#include "WizardDriver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "testsupport.h"

namespace installertest {

namespace fs = std::filesystem;

std::vector<unsigned long> WizardWindows(pid_t pid, const std::string& titlePattern) {
  const auto r = testsupport::RunTool(
      {"xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string(pid), "--name", titlePattern});
  std::vector<unsigned long> windows;
  std::istringstream lines(r.output);
  std::string line;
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
  std::string title = testsupport::RunTool({"xdotool", "getwindowname", std::to_string(window)}).output;
  while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
  return title;
}

std::string WaitForTitle(unsigned long window, const std::string& pattern, int timeoutMs) {
  const std::regex re(pattern);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string title = WindowTitle(window);
    if (std::regex_search(title, re)) return title;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

int WizardStep(const std::string& title) {
  static const std::regex step(R"(\((\d+)(/\d+)?\)$)");
  std::smatch m;
  return std::regex_search(title, m, step) ? std::stoi(m[1]) : 0;
}

std::string PressNext(unsigned long window, int step, int timeoutMs, const std::function<bool()>& interrupted) {
  TypeKeys(window, {"Return"});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string title = WindowTitle(window);
    if (title.empty()) return {};
    if (WizardStep(title) != step) return title;
    if (interrupted && interrupted()) return title;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

void TypeKeys(unsigned long window, const std::vector<std::string>& keys) {
  testsupport::RunTool({"xdotool", "windowactivate", "--sync", std::to_string(window)});
  testsupport::RunTool({"xdotool", "windowfocus", "--sync", std::to_string(window)});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::vector<std::string> command{"xdotool", "key", "--clearmodifiers", "--delay", "150"};
  command.insert(command.end(), keys.begin(), keys.end());
  testsupport::RunTool(command);
}

namespace {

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
    raw.push_back(0);
    for (unsigned col = 0; col < width; ++col) {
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
  packed.resize(packedSize);
  std::string out = "\x89PNG\r\n\x1a\n";
  std::string header;
  for (uint32_t v : {width, height})
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<char>((v >> s) & 0xFF));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  std::ofstream(png, std::ios::binary) << out;
  return fs::file_size(png) == out.size();
}

int CountColours(const fs::path& png) {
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
