// Window handles, message parameters and the message numbers our code uses.
//
// This header has no toolkit dependency, so that lower layers (the utility library's timer
// thread) can name windows and messages without linking the window layer. The numbers are
// those of the Windows API, which stored data and peers rely on.
#pragma once

#include <cstdint>

namespace platform::ui {

// Identifies one window for as long as it lives. Handles are never reused within a process,
// so a stale handle is recognised as gone rather than aliasing a newer window. 0 is no window.
enum class WindowHandle : std::intptr_t { kNull = 0 };

using MessageId = std::uint32_t;
using WParam = std::uintptr_t;
using LParam = std::intptr_t;
using LResult = std::intptr_t;

inline LParam ToLParam(WindowHandle w) { return static_cast<LParam>(w); }
inline WindowHandle HandleFromLParam(LParam l) { return static_cast<WindowHandle>(l); }

// One window message: what is asked (id, wParam, lParam) and what the handler answers.
struct Message {
  MessageId id = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  LResult result = 0;
};

inline constexpr MessageId kWmNull = 0x0000;
inline constexpr MessageId kWmDestroy = 0x0002;
inline constexpr MessageId kWmSize = 0x0005;
inline constexpr MessageId kWmActivate = 0x0006;
inline constexpr MessageId kWmSetText = 0x000C;  // lParam: const char16_t*, NUL-terminated
inline constexpr MessageId kWmGetText = 0x000D;  // wParam: buffer size in chars; lParam: char16_t*
inline constexpr MessageId kWmGetTextLength = 0x000E;
inline constexpr MessageId kWmPaint = 0x000F;
inline constexpr MessageId kWmClose = 0x0010;
inline constexpr MessageId kWmQuit = 0x0012;
inline constexpr MessageId kWmEraseBkgnd = 0x0014;
inline constexpr MessageId kWmSettingChange = 0x001A;
inline constexpr MessageId kWmSetFont = 0x0030;
inline constexpr MessageId kWmNextDlgCtl = 0x0028;
inline constexpr MessageId kWmCopyData = 0x004A;
inline constexpr MessageId kWmHelp = 0x0053;
inline constexpr MessageId kWmKeyDown = 0x0100;
inline constexpr MessageId kWmKeyUp = 0x0101;
inline constexpr MessageId kWmInitDialog = 0x0110;
inline constexpr MessageId kWmCommand = 0x0111;
inline constexpr MessageId kWmSysCommand = 0x0112;
inline constexpr MessageId kWmTimer = 0x0113;
inline constexpr MessageId kWmLButtonDown = 0x0201;
inline constexpr MessageId kWmLButtonUp = 0x0202;
inline constexpr MessageId kWmUser = 0x0400;
inline constexpr MessageId kWmApp = 0x8000;
// Registered messages are numbered from here up (see RegisterWindowMessage).
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;
inline constexpr MessageId kLastRegisteredMessage = 0xFFFF;

// Command and button ids that Windows gives a meaning to (dialog results, message-box answers).
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdAbort = 3;
inline constexpr int kIdRetry = 4;
inline constexpr int kIdIgnore = 5;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// WM_COMMAND packs the notification code in the high word of wParam and the id in the low word.
inline constexpr WParam MakeWParam(unsigned low, unsigned high) {
  return static_cast<WParam>((low & 0xFFFFu) | ((high & 0xFFFFu) << 16));
}
inline constexpr unsigned LowWord(WParam w) { return static_cast<unsigned>(w & 0xFFFFu); }
inline constexpr unsigned HighWord(WParam w) { return static_cast<unsigned>((w >> 16) & 0xFFFFu); }

}  // namespace platform::ui
