/*
 * Copies a window's pixels from the X server into a wxImage of the window's full size. It first
 * brings the server up to date, then clips the window to the root window, fetches that rectangle,
 * and converts each pixel through the image's colour masks.
 */
#include "window_pixels.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace platform::ui {
namespace {

// The shift that brings the lowest bit of the mask to bit 0, and the mask's width.
void MaskShape(unsigned long mask, int& shift, int& bits) {
  // For example, mask 0xF800 gives shift 11 and 5 bits. A zero mask has to return early, because
  // the first loop would never find a set bit.
  shift = 0;
  bits = 0;
  if (mask == 0) return;
  while (!(mask & 1UL)) {
    mask >>= 1;
    ++shift;
  }
  while (mask & 1UL) {
    mask >>= 1;
    ++bits;
  }
}

unsigned char Channel(unsigned long pixel, int shift, int bits) {
  if (bits == 0) return 0;
  const unsigned long value = (pixel >> shift) & ((1UL << bits) - 1);
  // Scales a channel to 8 bits: wider ones drop their low bits (10-bit 1023 becomes 255), narrower
  // ones are stretched (5-bit 16 becomes 16 * 255 / 31 = 131).
  return static_cast<unsigned char>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1UL << bits) - 1));
}

}  // namespace

wxImage ReadWindowPixels(wxWindow* window) {
  if (!window) return wxImage();
  GtkWidget* widget = window->GetHandle();
  GdkWindow* gdkWindow = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!gdkWindow || !GDK_IS_X11_WINDOW(gdkWindow)) return wxImage();
  Display* display = GDK_WINDOW_XDISPLAY(gdkWindow);
  const Window xid = GDK_WINDOW_XID(gdkWindow);
  // GDK's queued output goes out first; XSync then waits until the server has processed it.
  gdk_display_flush(gdk_window_get_display(gdkWindow));
  XSync(display, False);

  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, xid, &attributes) || attributes.map_state != IsViewable) return wxImage();
  // The window's place on the root window: XGetImage reads only what lies on the screen.
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, xid, attributes.root, 0, 0, &rootX, &rootY, &child);
  XWindowAttributes root{};
  XGetWindowAttributes(display, attributes.root, &root);
  // The visible part in window coordinates. A 200-wide window at rootX -30 gives left 30; at rootX
  // 1800 on a 1920-wide root it gives right 120.
  const int left = std::max(0, -rootX);
  const int top = std::max(0, -rootY);
  const int right = std::min(attributes.width, root.width - rootX);
  const int bottom = std::min(attributes.height, root.height - rootY);

  wxImage image(attributes.width, attributes.height, true);
  if (right <= left || bottom <= top) return image;
  GdkDisplay* gdkDisplay = gdk_window_get_display(gdkWindow);
  // The window may be unmapped or moved after the checks above, and XGetImage then raises an X
  // error. The trap turns that into an invalid image instead of ending the process.
  gdk_x11_display_error_trap_push(gdkDisplay);
  XImage* pixels = XGetImage(display, xid, left, top, static_cast<unsigned>(right - left),
                             static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  const bool failed = gdk_x11_display_error_trap_pop(gdkDisplay) != 0;
  if (!pixels || failed) {
    if (pixels) XDestroyImage(pixels);
    return wxImage();
  }
  int rs = 0, rb = 0, gs = 0, gb = 0, bs = 0, bb = 0;
  MaskShape(pixels->red_mask, rs, rb);
  MaskShape(pixels->green_mask, gs, gb);
  MaskShape(pixels->blue_mask, bs, bb);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // The fetched image starts at (left, top), so window coordinates are shifted back to its own
      // origin.
      const unsigned long pixel = XGetPixel(pixels, x - left, y - top);
      image.SetRGB(x, y, Channel(pixel, rs, rb), Channel(pixel, gs, gb), Channel(pixel, bs, bb));
    }
  }
  XDestroyImage(pixels);
  return image;
}

}  // namespace platform::ui
