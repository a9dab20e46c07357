/*
 * Decides whether the touch keyboard comes up by itself, from registry values and two replaceable
 * callbacks. Tablet settings pass through QvsReadTabletSetting, which asks the registry and then
 * the installed provider; the metric callback answers whether this is a tablet PC.
 * IsTouchKeyboardAutoInvoke combines these answers. The capability part is kept after its first
 * use, so providers have to be installed before that call to influence it, while the two settings
 * themselves are read afresh each time.
 */
#include "qvs_tablet.h"

#include <atomic>
#include <cstring>

namespace reg = platform::registry;

namespace {

constexpr char16_t kImmersiveShell[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell";
constexpr char16_t kTabletTip[] = u"SOFTWARE\\Microsoft\\TabletTip\\1.7";

int NoMetrics(int) { return 0; }

std::atomic<QvsSystemMetricsProvider> g_metrics{nullptr};
std::atomic<QvsTabletSettingsProvider> g_tabletSettings{nullptr};
std::atomic<int> g_tabletCapable{-1};  // -1 not computed yet

}  // namespace

bool QvsReadRegistryDword(reg::HKEY root, const char16_t* subkey, const char16_t* valueName, uint32_t* value) {
  if (subkey == nullptr || subkey[0] == 0 || value == nullptr) return false;
  reg::HKEY key{};
  if (reg::RegOpenKeyEx(root, subkey, reg::KEY_QUERY_VALUE, &key) != platform::kErrorSuccess) return false;
  // Zeroed because a value may fill fewer than 4 bytes: the single byte 05 then reads as 5.
  uint8_t bytes[4] = {};
  uint32_t size = sizeof bytes;
  const platform::WinError error =
      reg::RegQueryValueEx(key, valueName ? std::u16string_view(valueName) : std::u16string_view(), nullptr, bytes, &size);
  // Closed before the error test, so a failed query releases the key too.
  reg::RegCloseKey(key);
  if (error != platform::kErrorSuccess) return false;
  uint32_t read = 0;
  std::memcpy(&read, bytes, sizeof read);  // little-endian, as the registry stores it
  *value = read;
  return true;
}

QvsSystemMetricsProvider SetQvsSystemMetricsProvider(QvsSystemMetricsProvider provider) {
  return g_metrics.exchange(provider);
}

int QvsGetSystemMetrics(int index) {
  // One load into a local keeps the null test and the call on the same pointer if another thread
  // swaps the provider.
  const QvsSystemMetricsProvider provider = g_metrics.load();
  return (provider != nullptr ? provider : NoMetrics)(index);
}

bool IsTabletPc() { return QvsGetSystemMetrics(QVS_SM_TABLETPC) != 0; }

QvsTabletSettingsProvider SetQvsTabletSettingsProvider(QvsTabletSettingsProvider provider) {
  return g_tabletSettings.exchange(provider);
}

bool QvsReadTabletSetting(QvsTabletSetting setting, uint32_t* value) {
  if (value == nullptr) return false;
  const bool tabletMode = setting == QvsTabletSetting::kTabletMode;
  if (QvsReadRegistryDword(reg::HKEY_CURRENT_USER, tabletMode ? kImmersiveShell : kTabletTip,
                           tabletMode ? u"TabletMode" : u"EnableDesktopModeAutoInvoke", value)) {
    return true;
  }
  const QvsTabletSettingsProvider desktop = g_tabletSettings.load();
  return desktop != nullptr && desktop(setting, value);
}

bool IsTabletModeCapable() {
  uint32_t mode = 0;
  // Only the presence of the setting counts here: a stored 0 on a tablet PC still gives true.
  return QvsReadTabletSetting(QvsTabletSetting::kTabletMode, &mode) && IsTabletPc();
}

bool IsTabletModeCapableCached() {
  int capable = g_tabletCapable.load();
  // No lock is held: threads arriving together may each compute the answer, and the last store
  // stays.
  if (capable < 0) {
    capable = IsTabletModeCapable() ? 1 : 0;
    g_tabletCapable.store(capable);
  }
  return capable != 0;
}

bool IsWindowsTabletModeOn() {
  uint32_t mode = 0;
  return QvsReadTabletSetting(QvsTabletSetting::kTabletMode, &mode) && mode != 0;
}

bool IsTouchKeyboardAutoInvoke() {
  if (!IsTabletModeCapableCached()) return false;
  if (IsWindowsTabletModeOn()) return true;
  uint32_t autoInvoke = 0;
  return QvsReadTabletSetting(QvsTabletSetting::kDesktopModeAutoInvoke, &autoInvoke) && autoInvoke != 0;
}

namespace qvs_tablet_detail {
void ResetTabletModeCapableCache() { g_tabletCapable.store(-1); }
}  // namespace qvs_tablet_detail
