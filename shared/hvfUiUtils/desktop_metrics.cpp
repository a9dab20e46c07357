/*
 * Answers Windows-style system metric and tablet setting queries from GDK and GSettings.
 * InstallDesktopMetrics records the UI thread and registers the two query functions as providers.
 * Both go through UiDisplay, which refuses other threads, so a query from elsewhere gets 0 or
 * false without touching GDK.
 */
#include "desktop_metrics.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <thread>

namespace hvf_ui {

namespace {

// Starts as the id of no thread, so queries are refused until InstallDesktopMetrics has run.
// Atomic because queries may read it from other threads.
std::atomic<std::thread::id> g_uiThread{};

// The default display, when one is open and this is the thread that may use it.
GdkDisplay* UiDisplay() {
  if (std::this_thread::get_id() != g_uiThread.load()) return nullptr;
  return gdk_display_get_default();
}

GdkMonitor* PrimaryMonitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // A display need not name a primary monitor; the first one stands in. The result is null when
  // there are no monitors at all.
  return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

// The monitor's rectangle in device pixels (GDK gives application pixels).
GdkRectangle DevicePixels(GdkMonitor* monitor, bool workArea) {
  GdkRectangle r{};
  if (workArea) {
    gdk_monitor_get_workarea(monitor, &r);
  } else {
    gdk_monitor_get_geometry(monitor, &r);
  }
  // A 1920x1080 monitor at scale factor 2 becomes 3840x2160.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return {r.x * scale, r.y * scale, r.width * scale, r.height * scale};
}

int VirtualScreen(GdkDisplay* display, bool width) {
  const int count = gdk_display_get_n_monitors(display);
  if (count <= 0) return 0;
  int left = 0, top = 0, right = 0, bottom = 0;
  for (int i = 0; i < count; ++i) {
    const GdkRectangle r = DevicePixels(gdk_display_get_monitor(display, i), false);
    // The first monitor sets all four edges, so the box around the monitors need not include the
    // origin. Monitors 1920 wide at x 0 and 1280 wide at x 1920 give 3200 - 0 = 3200.
    if (i == 0 || r.x < left) left = r.x;
    if (i == 0 || r.y < top) top = r.y;
    if (i == 0 || r.x + r.width > right) right = r.x + r.width;
    if (i == 0 || r.y + r.height > bottom) bottom = r.y + r.height;
  }
  return width ? right - left : bottom - top;
}

int Digitizer(GdkDisplay* display) {
  GdkSeat* seat = gdk_display_get_default_seat(display);
  if (seat == nullptr) return 0;
  const GdkSeatCapabilities caps = gdk_seat_get_capabilities(seat);
  int bits = 0;
  if (caps & GDK_SEAT_CAPABILITY_TOUCH) bits |= kNidIntegratedTouch;
  if (caps & GDK_SEAT_CAPABILITY_TABLET_STYLUS) bits |= kNidIntegratedPen;
  // The ready bit is added only when touch or pen was found, so 0 keeps meaning no digitizer;
  // kSmTabletPc depends on that.
  return bits != 0 ? bits | kNidReady : 0;
}

// The desktop's screen-keyboard setting; false when the schema is not installed (asking GSettings
// for a schema it does not know would end the process).
bool ScreenKeyboardEnabled(bool* enabled) {
  static constexpr char kSchema[] = "org.gnome.desktop.a11y.applications";
  static constexpr char kKey[] = "screen-keyboard-enabled";
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return false;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return false;
  // Reading a key the schema lacks would also end the process, so an installed schema is not
  // enough.
  const bool hasKey = g_settings_schema_has_key(schema, kKey);
  g_settings_schema_unref(schema);
  if (!hasKey) return false;
  GSettings* settings = g_settings_new(kSchema);
  *enabled = g_settings_get_boolean(settings, kKey);
  g_object_unref(settings);
  return true;
}

}  // namespace

int DesktopSystemMetrics(int index) {
  GdkDisplay* display = UiDisplay();
  if (display == nullptr) return 0;
  GdkMonitor* monitor = PrimaryMonitor(display);
  switch (index) {
    case kSmCxScreen:
      return monitor ? DevicePixels(monitor, false).width : 0;
    case kSmCyScreen:
      return monitor ? DevicePixels(monitor, false).height : 0;
    case kSmCxFullScreen:
      // The "full screen" sizes use the work area, which leaves out panels and docks, while the
      // plain screen sizes use the whole monitor.
      return monitor ? DevicePixels(monitor, true).width : 0;
    case kSmCyFullScreen:
      return monitor ? DevicePixels(monitor, true).height : 0;
    case kSmCxVirtualScreen:
      return VirtualScreen(display, true);
    case kSmCyVirtualScreen:
      return VirtualScreen(display, false);
    case kSmCMonitors:
      return gdk_display_get_n_monitors(display);
    case kSmTabletPc:
      return Digitizer(display) != 0 ? 1 : 0;
    case kSmDigitizer:
      return Digitizer(display);
    default:
      return 0;
  }
}

bool DesktopTabletSetting(QvsTabletSetting setting, std::uint32_t* value) {
  if (value == nullptr || UiDisplay() == nullptr) return false;
  // Tablet mode is always reported as off. Every other setting is answered with the
  // screen-keyboard state.
  if (setting == QvsTabletSetting::kTabletMode) {
    *value = 0;
    return true;
  }
  bool enabled = false;
  // False leaves `*value` unwritten, so callers can tell an unknown setting from one that is off.
  if (!ScreenKeyboardEnabled(&enabled)) return false;
  *value = enabled ? 1 : 0;
  return true;
}

void InstallDesktopMetrics() {
  // Must run on the UI thread, since the calling thread becomes the one allowed to query. It is
  // stored before the providers are set, so their first call already finds it.
  g_uiThread = std::this_thread::get_id();
  SetQvsSystemMetricsProvider(&DesktopSystemMetrics);
  SetQvsTabletSettingsProvider(&DesktopTabletSetting);
}

}  // namespace hvf_ui
