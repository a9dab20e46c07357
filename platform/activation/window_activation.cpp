#include "window_activation.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

namespace platform::activation {

namespace {

// How often a wait looks for the program's window; the wait on the process itself ends at once
// when the program ends.
constexpr uint32_t kPollStepMs = 25;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> Own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// One connection to the display, closed on destruction.
class Connection {
 public:
  Connection() {
    int screen_number = 0;
    connection_ = xcb_connect(nullptr, &screen_number);
    if (xcb_connection_has_error(connection_)) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; it.rem && i < screen_number; ++i) xcb_screen_next(&it);
    if (it.rem) root_ = it.data->root;
  }
  ~Connection() { xcb_disconnect(connection_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool ok() const { return root_ != 0 && !xcb_connection_has_error(connection_); }
  xcb_connection_t* get() const { return connection_; }
  xcb_window_t root() const { return root_; }

  // The atom of that name; XCB_ATOM_NONE when no client has made it yet (then no window can
  // carry it either).
  xcb_atom_t Atom(std::string_view name) const {
    auto reply = Own(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 1, static_cast<uint16_t>(name.size()), name.data()), nullptr));
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }

  // The 32-bit values of a window's property of that type; empty when it has none or the window
  // has gone.
  std::vector<uint32_t> Values(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    if (property == XCB_ATOM_NONE) return {};
    auto reply = Own(xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr));
    if (!reply || reply->type != type || reply->format != 32) return {};
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
  }

  std::optional<uint32_t> Value(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const {
    const std::vector<uint32_t> values = Values(window, property, type);
    if (values.empty()) return std::nullopt;
    return values.front();
  }

  // The children of a window from the bottom of the stacking order up.
  std::vector<xcb_window_t> Children(xcb_window_t window) const {
    auto reply = Own(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr));
    if (!reply) return {};
    const xcb_window_t* children = xcb_query_tree_children(reply.get());
    return std::vector<xcb_window_t>(children, children + xcb_query_tree_children_length(reply.get()));
  }

  bool IsViewable(xcb_window_t window) const {
    auto reply = Own(xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr));
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  }

 private:
  xcb_connection_t* connection_ = nullptr;
  xcb_window_t root_ = 0;
};

std::vector<ProcessWindow> FindWindows(const Connection& display, pid_t pid) {
  std::vector<ProcessWindow> found;
  const xcb_atom_t pid_atom = display.Atom("_NET_WM_PID");
  if (pid_atom == XCB_ATOM_NONE || pid <= 0) return found;
  const auto owned_by = [&](xcb_window_t window) {
    const std::optional<uint32_t> owner = display.Value(window, pid_atom, XCB_ATOM_CARDINAL);
    return owner && *owner == static_cast<uint32_t>(pid);
  };
  std::vector<xcb_window_t> top_level = display.Children(display.root());
  std::reverse(top_level.begin(), top_level.end());
  for (const xcb_window_t frame : top_level) {
    if (!display.IsViewable(frame)) continue;
    if (owned_by(frame)) {
      found.push_back({frame, frame});
      continue;
    }
    // A reparenting window manager puts each program's window into a frame of its own.
    for (const xcb_window_t client : display.Children(frame)) {
      if (owned_by(client)) {
        found.push_back({client, frame});
        break;
      }
    }
  }
  return found;
}

// The running window manager's support of _NET_ACTIVE_WINDOW, checked as the window-manager
// hints ask: the root names a check window, which names itself, and the root lists the hint.
bool ManagerActivatesWindows(const Connection& display, xcb_atom_t active_atom) {
  const xcb_atom_t check_atom = display.Atom("_NET_SUPPORTING_WM_CHECK");
  const std::optional<uint32_t> check = display.Value(display.root(), check_atom, XCB_ATOM_WINDOW);
  if (!check || display.Value(*check, check_atom, XCB_ATOM_WINDOW) != check) return false;
  const std::vector<uint32_t> supported = display.Values(display.root(), display.Atom("_NET_SUPPORTED"), XCB_ATOM_ATOM);
  return active_atom != XCB_ATOM_NONE && std::find(supported.begin(), supported.end(), active_atom) != supported.end();
}

}  // namespace

bool HasDisplay() { return Connection().ok(); }

std::vector<ProcessWindow> FindProcessWindows(pid_t pid) {
  const Connection display;
  if (!display.ok()) return {};
  return FindWindows(display, pid);
}

InputIdle WaitForInputIdle(const process::Process& process, uint32_t timeout_ms, const process::CancelEvent* cancel) {
  const Connection display;
  if (!display.ok()) return InputIdle::kNoDisplay;
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (!FindWindows(display, process.pid()).empty()) return InputIdle::kReady;
    uint32_t step = kPollStepMs;
    if (timeout_ms != process::kInfinite) {
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      if (elapsed >= timeout_ms) return InputIdle::kTimedOut;
      step = std::min<uint32_t>(step, timeout_ms - static_cast<uint32_t>(elapsed));
    }
    switch (process.Wait(step, cancel)) {
      case process::WaitResult::kTimeout:
        break;
      case process::WaitResult::kCancelled:
        return InputIdle::kCancelled;
      default:  // ended, or a handle that cannot be waited on
        return InputIdle::kExited;
    }
  }
}

FrontResult BringProcessWindowToFront(pid_t pid) {
  const Connection display;
  if (!display.ok()) return FrontResult::kNoDisplay;
  const std::vector<ProcessWindow> windows = FindWindows(display, pid);
  if (windows.empty()) return FrontResult::kNoWindow;
  const ProcessWindow& window = windows.front();
  xcb_connection_t* c = display.get();
  const xcb_atom_t active_atom = display.Atom("_NET_ACTIVE_WINDOW");
  if (ManagerActivatesWindows(display, active_atom)) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window.client;
    event.type = active_atom;
    event.data.data32[0] = 2;  // the request comes from a tool acting for the user
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, display.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
  } else {
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, window.frame, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window.client, XCB_CURRENT_TIME);
  }
  // A round trip makes sure the server has handled the requests before the answer is given; a
  // window that went in between only makes them fail on the server's side.
  auto focus = Own(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  return focus ? FrontResult::kBroughtToFront : FrontResult::kNoDisplay;
}

}  // namespace platform::activation
