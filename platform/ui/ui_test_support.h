// For tests of window code: a wx application started once per test program, a fail-fast
// assert handler (a wx assertion prints and aborts; no modal assert dialog ever), and a
// helper that runs the event loop until a condition holds.
//
// Include it in a test source of a program labelled "gui"; it needs a display.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/window.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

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

// Shows the window at (20, 20), lets it paint, and copies what the screen shows of it.
inline wxBitmap CaptureWindow(wxWindow* window) {
  window->Move(20, 20);
  window->Show();
  window->Raise();
  PumpFor(std::chrono::milliseconds(300));
  window->Update();
  PumpFor(std::chrono::milliseconds(100));
  const wxPoint origin = window->GetScreenPosition();
  const wxSize size = window->GetSize();
  wxBitmap shot(size.x, size.y, 24);
  wxMemoryDC memory(shot);
  wxScreenDC screen;
  if (!memory.Blit(0, 0, size.x, size.y, &screen, origin.x, origin.y)) return wxBitmap();
  memory.SelectObject(wxNullBitmap);
  return shot;
}

// Saves a bitmap as PNG; false when it cannot.
inline bool SavePng(const wxBitmap& bitmap, const std::string& path) {
  if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
  return bitmap.IsOk() && bitmap.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
}

// True when the picture is not one flat colour (something was drawn).
inline bool HasVariedPixels(const wxImage& image) {
  for (int y = 0; y < image.GetHeight(); y += 3)
    for (int x = 0; x < image.GetWidth(); x += 3)
      if (image.GetRed(x, y) != image.GetRed(0, 0) || image.GetGreen(x, y) != image.GetGreen(0, 0))
        return true;
  return false;
}

}  // namespace platform::ui::testing
