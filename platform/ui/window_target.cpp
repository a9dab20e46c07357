/*
 * Wraps a window handle in a shareable object that forwards to the free message functions. It
 * keeps no wxWindow pointer, so it may outlive the window.
 */
#include "window_target.h"

#include "messages.h"

namespace platform::ui {
namespace {

class BoundWindowTarget final : public IQvsWindowTarget {
 public:
  explicit BoundWindowTarget(WindowHandle window) : window_(window) {}
  bool PostMessage(MessageId id, WParam wParam, LParam lParam) override {
    // The `ui::` is needed: an unqualified name would find this class's own member.
    return ui::PostMessage(window_, id, wParam, lParam);
  }
  LResult SendMessage(MessageId id, WParam wParam, LParam lParam) override {
    return ui::SendMessage(window_, id, wParam, lParam);
  }
  WindowHandle Handle() const override { return window_; }
  bool IsWindow() const override { return ui::IsWindow(window_); }

 private:
  const WindowHandle window_;
};

}  // namespace

WindowTargetPtr MakeWindowTarget(WindowHandle window) {
  return std::make_shared<BoundWindowTarget>(window);
}

}  // namespace platform::ui
