// IQvsWindowTarget: an object bound to one window through which other threads reach it.
//
// The timer thread holds targets by shared pointer and posts its timer message through them;
// a target must stay safe to use after its window has gone (posting then does nothing and
// IsWindow answers false). Toolkit-free, like message_types.h.
#pragma once

#include <memory>

#include "message_types.h"

namespace platform::ui {

class IQvsWindowTarget {
 public:
  // Queues the message for the window's UI thread; false when there is no window any more.
  // Safe from any thread.
  virtual bool PostMessage(MessageId id, WParam wParam, LParam lParam) = 0;
  // Calls the window's handler directly and returns its answer; 0 when there is no window.
  // UI thread only.
  virtual LResult SendMessage(MessageId id, WParam wParam, LParam lParam) = 0;
  // The window this target is bound to (kNull when unbound).
  virtual WindowHandle Handle() const = 0;
  // True while the window exists. Safe from any thread.
  virtual bool IsWindow() const = 0;
  virtual ~IQvsWindowTarget() = default;
};

using WindowTargetPtr = std::shared_ptr<IQvsWindowTarget>;

}  // namespace platform::ui

namespace platform::ui {

// A target bound to the window: posting and sending go through PostMessage and SendMessage,
// IsWindow through IsWindow. Defined in the window layer (hal_ui).
WindowTargetPtr MakeWindowTarget(WindowHandle window);

}  // namespace platform::ui
