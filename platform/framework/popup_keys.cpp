/*
 * Hooks the key-press signal of a GTK menu and offers each press to the application.
 * RoutePopupMenuKeys ties a PopupKeyRoute, holding the owner's handle, to the signal connection.
 * OnPopupKeyPress reads that record, translates the key and asks PreTranslateMessage. GTK calls
 * FreeRoute to delete the record when the connection's closure is released.
 */
#include "popup_keys.h"

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <wx/menu.h>
#include <wx/window.h>

#include "win_app.h"
#include "wx_window.h"

namespace platform::framework {

namespace {

constexpr ui::MessageId kWmSysKeyDown = 0x0104;

struct PopupKeyRoute {
  ui::WindowHandle owner;
  // GTK offers a key the menu leaves alone to the menu a second time (from its window, then
  // from the grab); each press goes to the application once.
  const GdkEventKey* lastEvent = nullptr;
  guint32 lastTime = 0;
};

gboolean OnPopupKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* route = static_cast<PopupKeyRoute*>(data);
  // Both address and time must match, because a later event may reuse the address. The stored
  // pointer is only compared, never followed, so it may outlive its event.
  if (event == route->lastEvent && event->time == route->lastTime) return FALSE;
  route->lastEvent = event;
  route->lastTime = event->time;
  CWinApp* app = AfxGetApp();
  const int vk = VirtualKeyFromGdkKey(event->keyval);
  if (!app || vk == 0) return FALSE;
  const bool alt = (event->state & GDK_MOD1_MASK) != 0;
  MSG msg{route->owner, alt ? kWmSysKeyDown : ui::kWmKeyDown,
          static_cast<ui::WParam>(vk), 0};
  // TRUE ends the signal's handling, which keeps the key from the menu; FALSE lets the menu act on
  // it.
  return app->PreTranslateMessage(msg) ? TRUE : FALSE;
}

void FreeRoute(gpointer data, GClosure*) { delete static_cast<PopupKeyRoute*>(data); }

}  // namespace

// Both letter cases give the capital's code, so 'a' and 'A' are 0x41; F5 is 0x70 + 4 = 0x74.
// Keypad keys other than Enter give 0.
int VirtualKeyFromGdkKey(std::uint32_t keyval) {
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return 0x70 + static_cast<int>(keyval - GDK_KEY_F1);
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + static_cast<int>(keyval - GDK_KEY_a);
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + static_cast<int>(keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + static_cast<int>(keyval - GDK_KEY_0);
  switch (keyval) {
    case GDK_KEY_BackSpace: return 0x08;
    case GDK_KEY_Tab: return 0x09;
    case GDK_KEY_Return: case GDK_KEY_KP_Enter: return 0x0D;
    case GDK_KEY_Escape: return 0x1B;
    case GDK_KEY_space: return 0x20;
    case GDK_KEY_Page_Up: return 0x21;
    case GDK_KEY_Page_Down: return 0x22;
    case GDK_KEY_End: return 0x23;
    case GDK_KEY_Home: return 0x24;
    case GDK_KEY_Left: return 0x25;
    case GDK_KEY_Up: return 0x26;
    case GDK_KEY_Right: return 0x27;
    case GDK_KEY_Down: return 0x28;
    case GDK_KEY_Insert: return 0x2D;
    case GDK_KEY_Delete: return 0x2E;
    default: return 0;
  }
}

void RoutePopupMenuKeys(wxMenu* menu, wxWindow* owner) {
  // Without a GTK widget there is no signal to connect to.
  if (!menu || !menu->m_menu) return;
  // Connected before the menu's own handling, which runs last.
  g_signal_connect_data(menu->m_menu, "key-press-event", G_CALLBACK(OnPopupKeyPress),
                        new PopupKeyRoute{owner ? ui::HandleOf(owner) : ui::WindowHandle::kNull}, FreeRoute,
                        GConnectFlags(0));
}

}  // namespace platform::framework
