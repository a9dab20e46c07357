// A program that starts the window layer on the display in $DISPLAY and prints what the utility
// library's screen and tablet queries answer there, for the tests that run it on displays of
// chosen sizes. Output: "<cx before the window layer started> <layout> <cx> <cy> <work cx>
// <work cy> <tablet pc> <auto invoke>".
#include <wx/app.h>
#include <wx/init.h>

#include <cstdio>
#include <cstdlib>

#include "desktop_metrics.h"
#include "qvs_message_box.h"
#include "qvs_tablet.h"
#include "screen_layout.h"

int main(int argc, char** argv) {
  QvsUiStartup();
  const int before = QvsGetSystemMetrics(hvf_ui::kSmCxScreen);  // no display open yet
  setenv("NO_AT_BRIDGE", "1", 1);  // as in the GUI tests: no accessibility bus needed
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) return 3;  // no display
  std::printf("%d %d %d %d %d %d %d %d\n", before, GetScreenLayout(false), QvsGetSystemMetrics(hvf_ui::kSmCxScreen),
              QvsGetSystemMetrics(hvf_ui::kSmCyScreen), QvsGetSystemMetrics(hvf_ui::kSmCxFullScreen),
              QvsGetSystemMetrics(hvf_ui::kSmCyFullScreen), IsTabletPc() ? 1 : 0,
              IsTouchKeyboardAutoInvoke() ? 1 : 0);
  wxEntryCleanup();
  return 0;
}
