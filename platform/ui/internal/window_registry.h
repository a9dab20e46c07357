// The process-wide table of windows that have handles. Private to the window layer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "messages.h"

class wxWindow;

namespace platform::ui::internal {

struct WindowEntry {
  wxWindow* window = nullptr;
  std::shared_ptr<MessageHandler> handler;
  std::u16string className;  // empty: derive from the wx class
  std::uint32_t style = 0;
};

class WindowRegistry {
 public:
  static WindowRegistry& Get();

  // Registers the window when it has no handle yet. UI thread only.
  WindowHandle Register(wxWindow* window);
  // Ends the window's registration and runs the hooks for it (called on its destruction).
  void Unregister(wxWindow* window);

  wxWindow* Find(WindowHandle handle);
  bool Exists(WindowHandle handle);
  std::shared_ptr<MessageHandler> HandlerOf(WindowHandle handle);
  bool SetHandler(WindowHandle handle, MessageHandler handler);
  bool SetClassInfo(WindowHandle handle, std::u16string_view className, std::uint32_t style);
  bool ClassInfo(WindowHandle handle, std::u16string& className, std::uint32_t& style);

  // Called with each handle whose window is destroyed (the timers drop theirs).
  void AddDestroyHook(std::function<void(WindowHandle)> hook);

 private:
  std::mutex mutex_;
  std::intptr_t nextHandle_ = 1;
  std::unordered_map<std::intptr_t, WindowEntry> entries_;
  std::unordered_map<const wxWindow*, std::intptr_t> byWindow_;
  std::vector<std::function<void(WindowHandle)>> destroyHooks_;
};

}  // namespace platform::ui::internal
