// A window as the utility library's services see it: something that messages can be posted or
// sent to and that may go away. The dialog kit binds one to each of its windows; tests use their
// own.
#pragma once

#include <cstdint>

class IQvsWindowTarget {
 public:
  // Queues a message for the window (safe from any thread); nothing when the window is gone. An
  // implementation clears its window under its own lock when the window goes, so that a post
  // never reaches a destroyed window.
  virtual void PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // Delivers a message to the window and returns its result (0 when the window is gone).
  virtual intptr_t SendMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
  // The window's handle (null when gone).
  virtual void* GetWindowHandle() const = 0;
  // Whether the window still exists.
  virtual bool IsWindow() const = 0;
  virtual ~IQvsWindowTarget() = default;
};
