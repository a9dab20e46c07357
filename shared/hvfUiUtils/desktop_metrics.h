// The system metrics and tablet settings of the desktop the program shows its windows on, for
// the utility library's screen-layout and tablet queries (QvsGetSystemMetrics,
// QvsReadTabletSetting). Installed at start-up by the kit (see qvs_message_box.cpp).
#pragma once

#include <cstdint>

#include "qvs_tablet.h"

namespace hvf_ui {

// Windows metric indexes this provider answers; every other index answers 0.
inline constexpr int kSmCxScreen = 0;         // primary monitor, device pixels
inline constexpr int kSmCyScreen = 1;
inline constexpr int kSmCxFullScreen = 16;    // work area of the primary monitor (without panels)
inline constexpr int kSmCyFullScreen = 17;
inline constexpr int kSmCxVirtualScreen = 78; // all monitors together
inline constexpr int kSmCyVirtualScreen = 79;
inline constexpr int kSmCMonitors = 80;
inline constexpr int kSmTabletPc = QVS_SM_TABLETPC;  // 1 when the seat has touch or a tablet pen
inline constexpr int kSmDigitizer = 94;       // the NID_ bits below

inline constexpr int kNidIntegratedTouch = 0x01;
inline constexpr int kNidIntegratedPen = 0x04;
inline constexpr int kNidReady = 0x80;

// Answers a metric from the default display. 0 while no display is open (before the window
// layer started, or in a run without a display) and on any thread but the one that installed the
// provider: the display may only be asked from the user-interface thread.
int DesktopSystemMetrics(int index);

// The desktop's tablet settings, where the registry holds none:
// - kTabletMode: present whenever a display is open, 0 (the desktop has no tablet-mode switch
//   that a program can read); the machine counts as tablet-mode capable when it is a tablet PC;
// - kDesktopModeAutoInvoke: the desktop's "show the screen keyboard" accessibility setting
//   (org.gnome.desktop.a11y.applications screen-keyboard-enabled) where that schema exists.
bool DesktopTabletSetting(QvsTabletSetting setting, std::uint32_t* value);

// Installs both providers; the calling thread becomes the one that may ask the display.
void InstallDesktopMetrics();

}  // namespace hvf_ui
