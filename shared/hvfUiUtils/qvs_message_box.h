// The kit's message box entries and the bridge that makes the kit the utility library's
// message reporter and text translator (its texts go through Xlate).
//
// The boxes go through the window layer's message-box service (platform/ui/message_box.h),
// so tests and unattended runs answer them with a scripted service.
#pragma once

#include <cstdint>

#include "message_types.h"
#include "qvs_string.h"

// The one call every program makes at start-up, on its user-interface thread: makes the kit the
// utility library's message reporter and text translator, the real display the source of its
// system metrics and tablet settings, and the program's resource file the source of its string
// resources (see desktop_metrics.h, resource_strings.h). The kit installs the same during static
// initialisation; this call also makes sure the program links it and names the thread.
void QvsUiStartup();

// Options of the kit's message box.
struct QvsMsgBoxParams {
  QvsMsgBoxParams(std::int32_t timeOut = 0, bool yesToAll = false, bool noToAll = false,
                  std::int32_t sound = -1, bool modeless = false, bool lockButtons = false,
                  bool* dontShowAgain = nullptr, qvs_text::CQvsStringW helpText = {})
      : timeOut(timeOut),
        yesToAll(yesToAll),
        noToAll(noToAll),
        modeless(modeless),
        lockButtons(lockButtons),
        dontShowAgain(dontShowAgain),
        sound(sound),
        helpText(std::move(helpText)) {}

  std::int32_t timeOut;  // ms; above 0 the box closes by itself
  bool yesToAll;
  bool noToAll;
  bool modeless;     // shown without waiting; the call answers 2 at once
  bool lockButtons;  // with a time-out: the buttons are disabled while the box waits
  bool* dontShowAgain;  // when given, "Do not show this dialog again" is offered and its state
                        // written back here after the box closed
  std::int32_t sound;   // kit sound played first; -1 none
  qvs_text::CQvsStringW helpText;
};

// Shows the kit's message box over `parent` (the application's main window when `parent` is
// not a window) and answers the id of the pressed button (IDOK 1, IDCANCEL 2, IDYES 6, ...);
// 2 for a modeless box. `type` takes the MB_ button, icon and default-button bits. An empty or
// null caption becomes the translation of "Warning!".
int QvsMessageBoxEx(platform::ui::WindowHandle parent, const char16_t* text, const char16_t* caption,
                    std::uint32_t type, const QvsMsgBoxParams& options = QvsMsgBoxParams());

// The same box over the active window, with the default options.
int QvsMessageBoxToActive(const char16_t* text, const char16_t* caption, std::uint32_t type);
