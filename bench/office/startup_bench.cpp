// Start-up of the office program against a minimal wx program that shows one frame: the time
// from starting the process to its main window being mapped on the display (and, for the office
// program, to a 10 MB job being open in it, the window titled with the job). Both sides run as
// whole processes in pairs of alternating order; each run is ended once its window is seen.
// Both sides run on one private session bus, as on a user's desktop: without one, the office
// program's automation server would first wait for the bus to be started on demand.
// Needs a display (run under xvfb-run).
//   bench_office_startup [pairs]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "db_objects.h"
#include "kdrx_doc.h"
#include "message_box.h"
#include "paired_compare.h"
#include "private_session_bus.h"
#include "process.h"
#include "survey_doc.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
namespace proc = platform::process;
using Clock = std::chrono::steady_clock;

std::string WindowName(Display* display, Window window) {
  static const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
  static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string name;
  if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    name.assign(reinterpret_cast<char*>(data), count);
    XFree(data);
  }
  return name;
}

// Watches the display for a top-level window that is mapped with `title`.
class WindowWatcher {
 public:
  WindowWatcher() : display_(XOpenDisplay(nullptr)) {
    if (display_) XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
  }
  ~WindowWatcher() {
    if (display_) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // Seconds from `start` until the window is seen, or -1 after `timeout` seconds.
  double WaitFor(const std::string& title, Clock::time_point start, double timeout) {
    while (true) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        Window window = 0;
        if (event.type == MapNotify) {
          window = event.xmap.window;
          XSelectInput(display_, window, PropertyChangeMask);
        } else if (event.type == PropertyNotify) {
          window = event.xproperty.window;
        }
        if (window && WindowName(display_, window) == title) {
          return std::chrono::duration<double>(Clock::now() - start).count();
        }
      }
      const double left = timeout - std::chrono::duration<double>(Clock::now() - start).count();
      if (left <= 0) return -1;
      pollfd fd{ConnectionNumber(display_), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(left * 1000) + 1);
    }
  }
  // Drops the events of earlier runs.
  void Drain() {
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
  }

 private:
  Display* display_;
};

struct Sandbox {
  benchsupport::ScratchFolder folder{"office-startup"};
  Sandbox() {
    for (const char* sub : {"system", "home", "config", "data", "state", "cache", "runtime", "tmp"})
      fs::create_directories(folder / sub);
    fs::permissions(folder / "runtime", fs::perms::owner_all);
  }
  std::vector<std::pair<std::u16string, std::u16string>> Environment() const {
    const auto u = [&](const char* sub) { return platform::text::U16((folder / sub).string()); };
    return {{u"HALCYRA_SYSTEM_ROOT", u("system")}, {u"HOME", u("home")},         {u"XDG_CONFIG_HOME", u("config")},
            {u"XDG_DATA_HOME", u("data")},         {u"XDG_STATE_HOME", u("state")}, {u"XDG_CACHE_HOME", u("cache")},
            {u"XDG_RUNTIME_DIR", u("runtime")},    {u"TMPDIR", u("tmp")},         {u"NO_AT_BRIDGE", u"1"}};
  }
};

// Time from start to the window, in seconds (-1 on failure); the process is ended afterwards.
double TimeToWindow(WindowWatcher& watcher, const std::vector<std::string>& argv, const Sandbox& box,
                    const std::string& title) {
  watcher.Drain();
  std::vector<std::u16string> args;
  for (const std::string& a : argv) args.push_back(platform::text::U16(a));
  proc::StartOptions options;
  options.environment = box.Environment();
  options.std_out = proc::StdStream::Null();
  options.std_err = proc::StdStream::Null();
  proc::Process process;
  const Clock::time_point start = Clock::now();
  if (proc::StartProcess(args, options, &process) != platform::kErrorSuccess) return -1;
  const double seconds = watcher.WaitFor(title, start, 120);
  process.Kill();
  process.Wait(proc::kInfinite);
  return seconds;
}

// A job archive of about `megabytes` (an attachment of random bytes) with 1000 survey points.
bool MakeJob(const fs::path& path, const fs::path& scratch, int megabytes) {
  fs::create_directories(scratch);
  ::setenv("TMPDIR", scratch.c_str(), 1);
  platform::ui::ScopedMessageBoxService quiet(std::make_shared<platform::ui::ScriptedMessageBoxService>());
  const fs::path blob = scratch / "scan.bin";
  {
    std::mt19937_64 random(42);
    std::ofstream out(blob, std::ios::binary);
    std::vector<std::uint64_t> block(8192);
    for (int i = 0; i < megabytes * 16; ++i) {
      for (auto& v : block) v = random();
      out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
    }
  }
  office::KdrxDoc doc;
  if (!doc.OnNewDocument()) return false;
  for (int i = 0; i < 1000; ++i) {
    kdx::UDBPoint p(doc.GetSurveyDocument());
    p.SetName(platform::text::U16(std::to_string(1 + i)));
    p.SetPosition(i, 2.0 * i);
    if (!p.Save(1)) return false;
  }
  doc.GetKdrxAttachments()->push_back({platform::text::U16(blob.string()), u"scan.bin"});
  return doc.SaveJobFile(platform::text::U16(path.string()), false);
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 7);
  WindowWatcher watcher;
  if (!watcher.ok()) {
    std::fprintf(stderr, "no display: run under xvfb-run\n");
    return 1;
  }
  const testsupport::PrivateSessionBus bus;
  if (!bus.Running()) {
    std::fprintf(stderr, "no session bus: %s\n", bus.Error().c_str());
    return 1;
  }
  Sandbox box;
  const fs::path job = box.folder / "big.rvp";
  if (!MakeJob(job, box.folder / "maker", 10)) {
    std::fprintf(stderr, "cannot make the job\n");
    return 1;
  }
  std::printf("job: %.1f MB\n", static_cast<double>(fs::file_size(job)) / 1e6);

  const std::vector<std::string> office{OFFICE_PROGRAM};
  const std::vector<std::string> officeJob{OFFICE_PROGRAM, job.string()};
  const std::vector<std::string> minimal{MINIMAL_FRAME};
  const std::string officeTitle = "Halcyra Office", jobTitle = "big.rvp - Halcyra Office", minimalTitle = "Minimal Frame";
  // One untimed run of each, to warm caches and make the profile.
  if (TimeToWindow(watcher, office, box, officeTitle) < 0 || TimeToWindow(watcher, minimal, box, minimalTitle) < 0 ||
      TimeToWindow(watcher, officeJob, box, jobTitle) < 0) {
    std::fprintf(stderr, "a warm-up run showed no window\n");
    return 1;
  }
  std::vector<double> ours, jobs, theirs, ratios, jobRatios;
  for (int i = 0; i < pairs; ++i) {
    double o = 0, j = 0, m = 0;
    if (i % 2 == 0) {
      o = TimeToWindow(watcher, office, box, officeTitle);
      j = TimeToWindow(watcher, officeJob, box, jobTitle);
      m = TimeToWindow(watcher, minimal, box, minimalTitle);
    } else {
      m = TimeToWindow(watcher, minimal, box, minimalTitle);
      j = TimeToWindow(watcher, officeJob, box, jobTitle);
      o = TimeToWindow(watcher, office, box, officeTitle);
    }
    if (o < 0 || j < 0 || m < 0) {
      std::fprintf(stderr, "a run showed no window\n");
      return 1;
    }
    ours.push_back(o);
    jobs.push_back(j);
    theirs.push_back(m);
    ratios.push_back(o / m);
    jobRatios.push_back(j / m);
  }
  const auto range = [](const std::vector<double>& v) {
    return std::make_pair(*std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end()));
  };
  std::printf("%d pairs; medians: minimal frame %.0f ms, main window %.0f ms, with the 10 MB job open %.0f ms\n",
              pairs, 1000 * benchsupport::Median(theirs), 1000 * benchsupport::Median(ours),
              1000 * benchsupport::Median(jobs));
  std::printf("main window / minimal frame: median ratio %.2f (range %.2f-%.2f)\n", benchsupport::Median(ratios),
              range(ratios).first, range(ratios).second);
  std::printf("10 MB job open / minimal frame: median ratio %.2f (range %.2f-%.2f)\n", benchsupport::Median(jobRatios),
              range(jobRatios).first, range(jobRatios).second);
  return 0;
}
