/*
 * Links edit boxes to an on-screen keyboard through an installed callback: it detects the tap on
 * an edit box and runs the callback for it. The switches are atomic and the callback is guarded by
 * a mutex, but the recorded press is a plain variable, so presses and releases must be reported in
 * order from one thread.
 */
#include "kit_keyboard.h"

#include <wx/textctrl.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "kit_layout.h"
#include "messages.h"
#include "qvs_tablet.h"
#include "wait_cursor.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

std::atomic<bool> g_enabled{false};
std::atomic<bool> g_shown{false};
std::mutex g_runnerMutex;
OnScreenKeyboardRunner g_runner;
platform::ui::WindowHandle g_pressed = platform::ui::WindowHandle::kNull;

}  // namespace

void SetOnScreenKeyboardEnabled(bool on) { g_enabled = on; }
bool IsOnScreenKeyboardEnabled() { return g_enabled.load(); }

void QvsSetKeyboardShown(bool shown) { g_shown = shown; }
bool QvsIsKeyboardShown() { return g_shown.load(); }

OnScreenKeyboardRunner SetOnScreenKeyboardRunner(OnScreenKeyboardRunner runner) {
  std::lock_guard<std::mutex> lock(g_runnerMutex);
  return std::exchange(g_runner, std::move(runner));
}

bool RunKeyboardFor(wxWindow* dialog, platform::ui::WindowHandle edit) {
  if (!dialog || !platform::ui::IsWindow(edit)) return false;
  OnScreenKeyboardRunner runner;
  {
    std::lock_guard<std::mutex> lock(g_runnerMutex);
    // Runs a copy outside the lock: the keyboard may stay open long, and a runner that installs
    // another one would otherwise block itself.
    runner = g_runner;
  }
  if (!runner) return false;
  ShowWaitCursor(false);
  const bool ok = runner(dialog, edit, 1);
  ShowWaitCursor(true);
  return ok;
}

bool IsKeyboardTap(wxWindow* target, bool press) {
  if (!IsKitTabletPc() || IsTouchKeyboardAutoInvoke()) return false;
  auto* edit = dynamic_cast<wxTextCtrl*>(target);
  const platform::ui::WindowHandle handle =
      edit && edit->IsEditable() ? platform::ui::HandleOf(edit) : platform::ui::WindowHandle::kNull;
  if (press) {
    g_pressed = handle;
    return false;
  }
  // The null test matters because a press and a release outside any editable box both yield kNull
  // and would compare equal.
  const bool tap = handle != platform::ui::WindowHandle::kNull && handle == g_pressed;
  g_pressed = platform::ui::WindowHandle::kNull;
  return tap;
}

}  // namespace hvf_ui
