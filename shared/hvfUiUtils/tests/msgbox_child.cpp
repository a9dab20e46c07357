// A program that shows one kit message box and exits with its answer, for the tests that
// press its keys from outside: exit code = answer x 10 + the check box's state (0 or 1).
// Usage: kit_msgbox_child <style> <time-out ms> <yes-to-all 0|1> <no-to-all 0|1> <check box 0|1>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/timer.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "qvs_message_box.h"
#include "qvs_tablet.h"
#include "ui_test_support.h"

namespace {

int LargeLandscape(int index) { return index == 0 ? 1920 : index == 1 ? 1080 : 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: %s style timeout yesToAll noToAll checkBox\n", argv[0]);
    return 98;
  }
  wxSetAssertHandler(platform::ui::testing::FailFastAssertHandler);
  wxApp::SetInstance(new wxApp);
  int wxArgc = 1;
  if (!wxEntryStart(wxArgc, argv)) return 97;
  wxTheApp->CallOnInit();
  SetQvsSystemMetricsProvider(LargeLandscape);

  // Never outlive the test that drives us.
  wxTimer watchdog;
  watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) { std::_Exit(99); });
  watchdog.StartOnce(90000);

  const auto style = static_cast<std::uint32_t>(std::stoul(argv[1], nullptr, 0));
  bool checked = false;
  QvsMsgBoxParams options(std::atoi(argv[2]), argv[3][0] == '1', argv[4][0] == '1', -1, false, false,
                          argv[5][0] == '1' ? &checked : nullptr);
  int answer = 0;
  wxGUIEventLoop loop;
  wxTheApp->CallAfter([&] {
    answer = QvsMessageBoxEx(platform::ui::WindowHandle::kNull, u"Keys decide this box.", u"KitKeys", style, options);
    loop.Exit();
  });
  loop.Run();
  std::printf("answer %d checked %d\n", answer, checked ? 1 : 0);
  std::fflush(stdout);
  std::_Exit(answer * 10 + (checked ? 1 : 0));
}
