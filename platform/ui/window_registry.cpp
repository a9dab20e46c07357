/*
 * Holds the two-way mapping between wx windows and handles, plus each window's handler, class name
 * and style. Register creates an entry and binds the destroy event; Unregister, called from that
 * event, removes the entry and tells the destroy hooks. One mutex guards all of this state, and it
 * is held neither while binding nor while hooks run.
 */
#include "internal/window_registry.h"

#include <wx/window.h>

namespace platform::ui::internal {

WindowRegistry& WindowRegistry::Get() {
  static WindowRegistry* registry = new WindowRegistry;  // outlives every window
  return *registry;
}

WindowHandle WindowRegistry::Register(wxWindow* window) {
  if (!window) return WindowHandle::kNull;
  std::intptr_t handle;
  {
    std::lock_guard lock(mutex_);
    auto found = byWindow_.find(window);
    // A known window keeps its handle and leaves here, so the destroy event is bound only once per
    // window.
    if (found != byWindow_.end()) return static_cast<WindowHandle>(found->second);
    // Handles count up and are not given back, so a stale handle does not come to mean a newer
    // window.
    handle = nextHandle_++;
    entries_[handle].window = window;
    byWindow_[window] = handle;
  }
  // wx sends the destroy event to the window itself from its destructor; children's events
  // do not reach the parent's binding, but the check keeps that so.
  window->Bind(wxEVT_DESTROY, [window](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == window) WindowRegistry::Get().Unregister(window);
    // Lets other handlers of the destroy event run too.
    event.Skip();
  });
  return static_cast<WindowHandle>(handle);
}

void WindowRegistry::Unregister(wxWindow* window) {
  std::vector<std::function<void(WindowHandle)>> hooks;
  WindowHandle gone;
  {
    std::lock_guard lock(mutex_);
    auto found = byWindow_.find(window);
    if (found == byWindow_.end()) return;
    gone = static_cast<WindowHandle>(found->second);
    entries_.erase(found->second);
    byWindow_.erase(found);
    // Copied under the lock and called after it is released, so a hook may use the registry
    // itself. By then Find gives null and Exists false for the handle.
    hooks = destroyHooks_;
  }
  for (auto& hook : hooks) hook(gone);
}

wxWindow* WindowRegistry::Find(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(static_cast<std::intptr_t>(handle));
  return found == entries_.end() ? nullptr : found->second.window;
}

bool WindowRegistry::Exists(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  return entries_.count(static_cast<std::intptr_t>(handle)) != 0;
}

// The returned pointer shares ownership, so a handler being called survives its own replacement by
// SetHandler or the removal of its window.
std::shared_ptr<MessageHandler> WindowRegistry::HandlerOf(WindowHandle handle) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(static_cast<std::intptr_t>(handle));
  return found == entries_.end() ? nullptr : found->second.handler;
}

bool WindowRegistry::SetHandler(WindowHandle handle, MessageHandler handler) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(static_cast<std::intptr_t>(handle));
  if (found == entries_.end()) return false;
  // An empty function is stored as null, so HandlerOf answers null both for no handler and for an
  // unknown handle.
  found->second.handler = handler ? std::make_shared<MessageHandler>(std::move(handler)) : nullptr;
  return true;
}

bool WindowRegistry::SetClassInfo(WindowHandle handle, std::u16string_view className,
                                  std::uint32_t style) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(static_cast<std::intptr_t>(handle));
  if (found == entries_.end()) return false;
  found->second.className = className;
  found->second.style = style;
  return true;
}

bool WindowRegistry::ClassInfo(WindowHandle handle, std::u16string& className,
                               std::uint32_t& style) {
  std::lock_guard lock(mutex_);
  auto found = entries_.find(static_cast<std::intptr_t>(handle));
  // On failure the outputs stay as the caller set them; GetWindowStyle relies on this for its 0.
  if (found == entries_.end()) return false;
  className = found->second.className;
  style = found->second.style;
  return true;
}

void WindowRegistry::AddDestroyHook(std::function<void(WindowHandle)> hook) {
  std::lock_guard lock(mutex_);
  destroyHooks_.push_back(std::move(hook));
}

}  // namespace platform::ui::internal
