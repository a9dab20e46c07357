/*
 * Works out dialog sizes and the dialog font for the current screen layout, and holds the kit-wide
 * state around dialogs. Screen metrics decide whether the screen is small, that sets the initial
 * tablet mode, and tablet mode in turn changes sizes and fonts. The first two answers are cached,
 * so ResetSmallScreenCache has to be called before new screen metrics count. Open dialogs are kept
 * in a list with the latest at the end, from which the top dialog is found.
 */
#include "kit_layout.h"

#include <wx/app.h>
#include <wx/window.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "kit_relayout.h"
#include "messages.h"
#include "qvs_log.h"
#include "qvs_sysinfo.h"
#include "qvs_tablet.h"
#include "screen_layout.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

constexpr int kSmCxScreen = 0;
constexpr int kSmCyScreen = 1;

std::mutex g_smallMutex;
int g_smallScreen = -1;  // -1: not computed yet
std::atomic<int> g_tabletMode{-1};  // -1: not initialised
std::atomic<int> g_tabletPc{-1};
std::atomic<bool> g_boldFont{false};
std::atomic<WindowHandle> g_owner{WindowHandle::kNull};
std::atomic<int> g_depth{0};

std::mutex g_openMutex;
std::vector<WindowHandle> g_open;

}  // namespace

int GetUiLayout() { return GetScreenLayout(); }

bool IsVgaClassLayout(int layout) { return layout == kLayoutPortrait || layout == kLayoutWideLandscape; }

int GetSettingChangeLayout() {
  if (!IsKitTabletPc()) return GetUiLayout();
  // A square screen counts as landscape.
  return QvsGetSystemMetrics(kSmCxScreen) < QvsGetSystemMetrics(kSmCyScreen) ? kLayoutPortrait
                                                                            : kLayoutLargeLandscape;
}

// One short side is enough: 1366 by 768 is small because of the 768, while 1920 by 1080 is not.
bool IsSmallScreenSize(int longer, int shorter) { return longer <= 1280 || shorter <= 800; }

bool QvsIsSmallScreen() {
  std::lock_guard<std::mutex> lock(g_smallMutex);
  if (g_smallScreen < 0) {
    int cx = QvsGetSystemMetrics(kSmCxScreen);
    int cy = QvsGetSystemMetrics(kSmCyScreen);
    g_smallScreen = IsSmallScreenSize(std::max(cx, cy), std::min(cx, cy)) ? 1 : 0;
  }
  return g_smallScreen == 1;
}

void ResetSmallScreenCache() {
  {
    std::lock_guard<std::mutex> lock(g_smallMutex);
    g_smallScreen = -1;
  }
  // This also drops a mode chosen through SetTabletMode; the next IsTabletMode call derives it
  // from the screen again.
  g_tabletMode = -1;
}

bool IsTabletMode() {
  int mode = g_tabletMode.load();
  if (mode < 0) {
    mode = QvsIsSmallScreen() ? 1 : 0;
    g_tabletMode = mode;
  }
  return mode == 1;
}

void SetTabletMode(bool on) {
  // A small screen can't leave tablet mode: a request to switch it off is turned into on.
  if (QvsIsSmallScreen()) on = true;
  g_tabletMode = on ? 1 : 0;
}

bool IsKitTabletPc() {
  int flag = g_tabletPc.load();
  // The detected answer isn't stored, so detection is asked again on each call until
  // SetTabletPcFlag fixes a value.
  if (flag < 0) flag = IsTabletPc() ? 1 : 0;
  return flag == 1;
}

void SetTabletPcFlag(bool on) { g_tabletPc = on ? 1 : 0; }

platform::ui::Rect GetScreenRect() {
  return {0, 0, QvsGetSystemMetrics(kSmCxScreen), QvsGetSystemMetrics(kSmCyScreen)};
}

namespace {

// The measured size of a layout's probe template, else the nominal size; measured once.
platform::ui::Size ProbedSize(int layout, platform::ui::Size nominal) {
  static std::mutex mutex;
  static platform::ui::Size measured[4];
  if (QvsGetSystemMetrics(kSmCxScreen) == 640) return {640, 480};
  std::lock_guard<std::mutex> lock(mutex);
  // `layout` indexes four entries and must be 0 to 3. The lock is held while measuring, so the
  // measurement must not lead back into this function.
  platform::ui::Size& size = measured[layout];
  // A failed measurement leaves the entry without a width, so the nominal size is answered and the
  // next call tries again.
  if (size.cx <= 0) size = MeasureProbeTemplate(SizeProbeTemplateId(layout));
  return size.cx > 0 ? size : nominal;
}

}  // namespace

platform::ui::Size GetLayoutDialogSize(int layout) {
  switch (layout) {
    case kLayoutPortrait:
      // The fixed tall size applies outside tablet mode only; in tablet mode the whole screen is
      // used, and the probe serves when neither case gives a size.
      if (!IsTabletMode() && QvsGetOrientationMode() == 2 && QvsGetSystemMetrics(kSmCyScreen) > 1280)
        return {800, 1280};
      if (IsTabletMode()) {
        platform::ui::Rect screen = GetScreenRect();
        if (!screen.IsEmpty()) return {screen.Width(), screen.Height()};
      }
      return ProbedSize(layout, {480, 686});
    case kLayoutSmallLandscape:
      return ProbedSize(layout, {320, 240});
    case kLayoutLargeLandscape:
      if (IsTabletMode()) {
        platform::ui::Rect screen = GetScreenRect();
        if (!screen.IsEmpty()) return {screen.Width(), screen.Height()};
      }
      return {1280, 800};
    case kLayoutWideLandscape:
      return ProbedSize(layout, {641, 514});
    default:
      QVS_DBGCHK("unknown screen layout");
      return {0, 0};
  }
}

platform::ui::Size GetCurrentLayoutDialogSize() { return GetLayoutDialogSize(GetUiLayout()); }

platform::ui::Font MakeDialogLogFont(bool bold) {
  platform::ui::Font font;
  font.face = u"Tahoma";
  font.weight = bold ? 700 : 400;
  const int layout = GetUiLayout();
  if (GetQvsPlatformId() == 11 && IsTabletMode()) {
    if (IsVgaClassLayout(layout)) {
      font.height = -24;
    } else {
      int dpi = 96;
      if (wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr) dpi = top->GetDPI().y;
      // Heights are negative, so the minimum picks the larger letters: 144 dpi gives -42, while 72
      // dpi would give -21 and is held at -28.
      font.height = std::min(-28, -28 * dpi / 96);
    }
    return font;
  }
  static constexpr int kHeights[] = {-24, -12, -28, -24};
  font.height = layout >= 0 && layout <= 3 ? kHeights[layout] : -12;
  return font;
}

platform::ui::Font GetKitDialogFont() { return MakeDialogLogFont(QvsGetBoldDialogFont()); }
void QvsSetBoldDialogFont(bool bold) { g_boldFont = bold; }
bool QvsGetBoldDialogFont() { return g_boldFont.load(); }

// A missing control or an id of 0 doesn't stop the loop; the remaining controls are still changed
// and the result is false. Bad arguments change nothing.
bool SetControlsState(WindowHandle dialog, const int* ids, int count, int operation) {
  if (dialog == WindowHandle::kNull || !ids || count < 1 || count > 99) {
    QVS_DBGCHK("SetControlsState: bad arguments");
    return false;
  }
  if (operation < kControlsEnable || operation > kControlsEnableShow) {
    QVS_DBGCHK("SetControlsState: unknown operation");
    return false;
  }
  bool all = true;
  for (int i = 0; i < count; ++i) {
    if (ids[i] == 0) {
      QVS_DBGCHK("SetControlsState: control id 0");
      all = false;
      continue;
    }
    wxWindow* control = platform::ui::WindowFromHandle(platform::ui::GetDlgItem(dialog, ids[i]));
    if (!control) {
      all = false;
      continue;
    }
    switch (operation) {
      case kControlsEnable: control->Enable(); break;
      case kControlsDisable: control->Disable(); break;
      case kControlsHide: control->Hide(); break;
      // Any operation added inside the checked range without its own case would land here and
      // enable and show the control.
      default: control->Enable(); control->Show(); break;
    }
  }
  return all;
}

void SetDialogOwnerWindow(WindowHandle window) { g_owner = window; }
WindowHandle GetDialogOwnerWindow() { return g_owner.load(); }

int ChangeDialogDepth(bool increase) {
  int depth = (g_depth += increase ? 1 : -1);
  if (depth < 0) {
    QVS_DBGCHK("dialog depth below 0");
    // Going back to 0 keeps a surplus decrease from cancelling out the next increase.
    g_depth = 0;
    depth = 0;
  }
  return depth;
}

int GetDialogDepth() { return g_depth.load(); }

void RegisterOpenDialog(WindowHandle window) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  // Registering a window again moves it to the top instead of listing it twice.
  g_open.erase(std::remove(g_open.begin(), g_open.end(), window), g_open.end());
  g_open.push_back(window);
}

void UnregisterOpenDialog(WindowHandle window) {
  std::lock_guard<std::mutex> lock(g_openMutex);
  auto it = std::find(g_open.rbegin(), g_open.rend(), window);
  // A reverse iterator's base() points one element further on, so the step by next() is needed to
  // erase the match itself.
  if (it != g_open.rend()) g_open.erase(std::next(it).base());
}

WindowHandle GetTopOpenDialog() {
  std::lock_guard<std::mutex> lock(g_openMutex);
  // A window waiting for its deferred deletion still has a valid handle, so it is tested for
  // separately. Only entries at the end of the list are dropped; a dead one further down stays
  // until it becomes the last.
  auto gone = [](WindowHandle w) {
    if (!platform::ui::IsWindow(w)) return true;
    wxWindow* window = platform::ui::WindowFromHandle(w);
    return window && wxTheApp && wxTheApp->IsScheduledForDestruction(window);
  };
  while (!g_open.empty() && gone(g_open.back())) g_open.pop_back();
  return g_open.empty() ? WindowHandle::kNull : g_open.back();
}

WindowHandle GetTopOpenDialogOrOwner() {
  WindowHandle top = GetTopOpenDialog();
  if (top != WindowHandle::kNull) return top;
  WindowHandle owner = GetDialogOwnerWindow();
  // The owner is checked here because nothing clears it when its window goes away.
  return platform::ui::IsWindow(owner) ? owner : WindowHandle::kNull;
}

std::vector<int> ColumnWidthsToPercent(const std::vector<int>& widths, int listWidth) {
  std::vector<int> out;
  // Percentages are cut to whole numbers, so a round trip can lose pixels: 100 of 300 becomes 33,
  // which ColumnWidthsFromPercent turns into 99. A list without width gives 0 for each column.
  for (int w : widths) out.push_back(listWidth > 0 ? w * 100 / listWidth : 0);
  return out;
}

std::vector<int> ColumnWidthsFromPercent(const std::vector<int>& percents, int listWidth) {
  std::vector<int> out;
  for (int p : percents) out.push_back(p * listWidth / 100);
  return out;
}

}  // namespace hvf_ui
