// Shared by the kit's window tests: the screen the kit sees (its layout follows from it), and
// saving screenshots under an exact name into TEST_ARTIFACTS_DIR.
#pragma once

#include <wx/bitmap.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app_info.h"
#include "kit_bitmaps.h"
#include "kit_layout.h"
#include "qvs_tablet.h"
#include "screen_layout.h"
#include "ui_test_support.h"

namespace hvf_ui::testing {

// The program's host as the kit's tests see it: the menu button shows the kit's own pictures.
class KitTestHost : public IQvsApplicationHost {
 public:
  bool QueryResource(int kind, QvsHostResource& answer) override {
    ++queries;
    if (kind != kQueryTitlebarBitmap) return false;
    answer.ids[0] = answer.ids[3] = static_cast<std::uint32_t>(kBmpMenu[0]);
    answer.ids[1] = static_cast<std::uint32_t>(kBmpMenu[1]);
    answer.ids[2] = static_cast<std::uint32_t>(kBmpMenu[2]);
    answer.module = u"hvfUiUtils";
    return true;
  }
  int queries = 0;
};
inline KitTestHost g_kitHost;
// Registered before any test runs, as a program registers its host at start-up.
inline const bool kKitHostRegistered = (QvsSetApplicationInfo(0, &g_kitHost), true);

inline int g_screenCx = 1920;
inline int g_screenCy = 1080;
inline int ScreenMetrics(int index) { return index == 0 ? g_screenCx : index == 1 ? g_screenCy : 0; }

// Makes the kit see a screen on which GetUiLayout() answers `layout`, for the life of the
// object: 0 a portrait screen, 2 a large landscape one, 1 and 3 a small landscape one with
// that orientation state.
class ScopedLayout {
 public:
  explicit ScopedLayout(int layout) : previous_(SetQvsSystemMetricsProvider(ScreenMetrics)) {
    switch (layout) {
      case 0: g_screenCx = 768; g_screenCy = 1024; break;
      case 2: g_screenCx = 1920; g_screenCy = 1080; break;
      default:
        g_screenCx = 800;
        g_screenCy = 600;
        QvsSetOrientationState(layout, layout);
        break;
    }
    ResetSmallScreenCache();
  }
  ~ScopedLayout() {
    SetQvsSystemMetricsProvider(previous_);
    QvsSetOrientationState(2, 2);
    ResetSmallScreenCache();
  }

 private:
  QvsSystemMetricsProvider previous_;
};

// Runs the event loop with idle processing (windows destroyed earlier go away) for a while.
inline void PumpWithIdle(std::chrono::milliseconds duration) {
  auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    wxTheApp->ProcessPendingEvents();
    wxTheApp->ProcessIdle();
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->DispatchTimeout(5);
  }
}

// Shows the window, lets it paint, and copies what the screen shows of it.
inline wxBitmap CaptureKitWindow(wxWindow* window) {
  PumpWithIdle(std::chrono::milliseconds(100));
  window->Move(20, 20);
  window->Show();
  window->Raise();
  PumpWithIdle(std::chrono::milliseconds(300));
  window->Refresh();
  window->Update();
  PumpWithIdle(std::chrono::milliseconds(200));
  return platform::ui::testing::CaptureWindow(window);
}

// Writes the picture as TEST_ARTIFACTS_DIR/<name> when the variable names a folder.
inline void SaveScreenshot(const wxBitmap& bitmap, const std::string& name) {
  const char* dir = std::getenv("TEST_ARTIFACTS_DIR");
  if (!dir || !*dir) return;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  EXPECT_TRUE(platform::ui::testing::SavePng(bitmap, (std::filesystem::path(dir) / name).string())) << name;
}

}  // namespace hvf_ui::testing
