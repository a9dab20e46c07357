#include "key_locks.h"

#include <X11/XKBlib.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

namespace office {

namespace {

// The state of the keyboard's indicator of that name ("Caps Lock", "Num Lock", "Scroll Lock").
bool IndicatorOn(Display* display, const char* name) {
  Bool on = False;
  const Atom atom = XInternAtom(display, name, True);
  return atom != None && XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr) && on;
}

}  // namespace

KeyLocks ReadKeyLocks() {
  // Asked of the X server itself: the toolkit's own copy of the lock state follows only the
  // notices it happened to receive.
  KeyLocks locks;
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return locks;
  Display* x = gdk_x11_display_get_xdisplay(display);
  locks.caps = IndicatorOn(x, "Caps Lock");
  locks.num = IndicatorOn(x, "Num Lock");
  locks.scroll = IndicatorOn(x, "Scroll Lock");
  return locks;
}

}  // namespace office
