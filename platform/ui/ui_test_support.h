// For tests of window code: a wx application started once per test program, a fail-fast
// assert handler (a wx assertion prints and aborts; no modal assert dialog ever), and a
// helper that runs the event loop until a condition holds.
//
// Include it in a test source of a program labelled "gui"; it needs a display.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/image.h>
#include <wx/window.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>
#include <wx/gdicmn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "window_pixels.h"

// fontconfig keeps its caches until exit without freeing them; LeakSanitizer would report
// them in every test that draws text. Nothing of ours is hidden by this.
extern "C" __attribute__((used, visibility("default"))) inline const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

namespace platform::ui::testing {

inline void FailFastAssertHandler(const wxString& file, int line, const wxString& func,
                                  const wxString& cond, const wxString& msg) {
  std::fprintf(stderr, "wx assertion failed at %s:%d in %s: %s (%s)\n",
               static_cast<const char*>(file.utf8_str()), line,
               static_cast<const char*>(func.utf8_str()), static_cast<const char*>(cond.utf8_str()),
               static_cast<const char*>(msg.utf8_str()));
  std::fflush(stderr);
  std::abort();
}

class WxEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // GTK's accessibility bridge leaks a few bytes when the session has no accessibility bus,
    // which LeakSanitizer reports at exit; no test needs the bridge.
    ::setenv("NO_AT_BRIDGE", "1", 0);
    wxSetAssertHandler(FailFastAssertHandler);
    // No accessibility bridge: it reaches for the accessibility bus, which a test session may
    // not answer in time, and then leaks what it set up (which LeakSanitizer reports).
    setenv("NO_AT_BRIDGE", "1", 1);
    wxApp::SetInstance(new wxApp);
    static int argc = 1;
    static char arg0[] = "hal_ui_test";
    static char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(wxEntryStart(argc, argv)) << "no display: run under xvfb-run";
    ASSERT_TRUE(wxTheApp->CallOnInit());
    loop_ = std::make_unique<wxGUIEventLoop>();
    activator_ = std::make_unique<wxEventLoopActivator>(loop_.get());
  }
  void TearDown() override {
    activator_.reset();
    loop_.reset();
    wxEntryCleanup();
  }

 private:
  std::unique_ptr<wxGUIEventLoop> loop_;
  std::unique_ptr<wxEventLoopActivator> activator_;
};

inline const bool kWxEnvironmentRegistered =
    (::testing::AddGlobalTestEnvironment(new WxEnvironment), true);

// Runs the event loop (posted messages, timers, GTK events) until `done` answers true or the
// time is up; returns the last answer of `done`.
inline bool PumpUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = std::chrono::milliseconds(30000)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    if (loop) loop->DispatchTimeout(5);
  }
  return true;
}

// Runs the event loop for the given time.
inline void PumpFor(std::chrono::milliseconds duration) {
  PumpUntil([] { return false; }, duration);
}

// True when the picture is not one flat colour (something was drawn).
inline bool HasVariedPixels(const wxImage& image) {
  for (int y = 0; y < image.GetHeight(); y += 3)
    for (int x = 0; x < image.GetWidth(); x += 3)
      if (image.GetRed(x, y) != image.GetRed(0, 0) || image.GetGreen(x, y) != image.GetGreen(0, 0))
        return true;
  return false;
}

// Shows the window at (20, 20) (nearer the corner when it would not fit on the screen there),
// lets it paint and reads its own pixels from the X server: after it has painted itself, after a
// round trip, and only once two readings a moment apart agree, so that the picture is what the
// window drew and never what lay on the screen before it (another test's window, a window
// destroyed a moment ago).
inline wxBitmap CaptureWindow(wxWindow* window) {
  const wxSize screen = wxGetDisplaySize();
  const wxSize outer = window->GetSize();
  window->Move(std::max(0, std::min(20, screen.x - outer.x)), std::max(0, std::min(20, screen.y - outer.y)));
  window->Show();
  window->Raise();
  PumpUntil([&] { return window->IsShownOnScreen(); }, std::chrono::milliseconds(10000));
  // The window paints itself at least once after it is on the screen before its pixels count.
  auto painted = std::make_shared<int>(0);  // shared: the handler never outlives what it counts
  auto count = [painted](wxPaintEvent& event) {
    ++*painted;
    event.Skip();
  };
  window->Bind(wxEVT_PAINT, count);
  window->Refresh();
  window->Update();
  PumpUntil([&] { return *painted > 0; }, std::chrono::milliseconds(10000));
  window->Unbind(wxEVT_PAINT, count);
  wxImage last;
  int agreeing = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // A window that shows one flat colour has not drawn its content yet (every window of ours
  // draws some); it is taken as it is only when the time is up.
  auto settled = [&] { return last.IsOk() && agreeing >= 2 && HasVariedPixels(last); };
  while (!settled() && std::chrono::steady_clock::now() < deadline) {
    PumpFor(std::chrono::milliseconds(150));
    wxImage now = platform::ui::ReadWindowPixels(window);
    if (!now.IsOk()) continue;
    const bool same = last.IsOk() && last.GetSize() == now.GetSize() &&
                      std::equal(now.GetData(), now.GetData() + 3 * now.GetWidth() * now.GetHeight(), last.GetData());
    agreeing = same ? agreeing + 1 : 0;
    last = std::move(now);
  }
  return last.IsOk() ? wxBitmap(last, 24) : wxBitmap();
}

// Saves a bitmap as PNG; false when it cannot.
inline bool SavePng(const wxBitmap& bitmap, const std::string& path) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return bitmap.IsOk() && bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

}  // namespace platform::ui::testing
