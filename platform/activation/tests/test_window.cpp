// A program that shows one top-level window the way ordinary programs do (with _NET_WM_PID set),
// for the window-activation tests. Arguments: [delay before mapping, ms] [--no-window]. It stays
// until it is killed, or ends by itself after two minutes so that no test leaves it behind.
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  int delay_ms = 0;
  bool window = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-window") == 0) window = false;
    else delay_ms = std::atoi(argv[i]);
  }
  if (!window) {
    ::sleep(120);
    return 0;
  }
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) return 2;
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; it.rem && i < screen_number; ++i) xcb_screen_next(&it);
  const xcb_window_t id = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, id, it.data->root, 10, 10, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    it.data->root_visual, 0, nullptr);
  const char name[] = "_NET_WM_PID";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
  if (!atom) return 3;
  const uint32_t pid = static_cast<uint32_t>(::getpid());
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, atom->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
  std::free(atom);
  xcb_flush(c);
  if (delay_ms > 0) ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
  xcb_map_window(c, id);
  xcb_flush(c);
  pollfd display{xcb_get_file_descriptor(c), POLLIN, 0};
  for (int waited = 0; waited < 120000 && !xcb_connection_has_error(c); waited += 1000) {
    if (::poll(&display, 1, 1000) > 0) std::free(xcb_poll_for_event(c));
  }
  xcb_disconnect(c);
  return 0;
}
