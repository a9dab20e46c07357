// Whether the system brings up its touch keyboard by itself, so that the dialog kit's own tap
// handling for edit fields can step aside; and the two system queries it rests on: a 32-bit value
// of the registry, and the system metrics.
#pragma once

#include <cstdint>
#include <string_view>

#include "registry.h"

// System metric index of a tablet PC.
inline constexpr int QVS_SM_TABLETPC = 86;

// Reads at most 4 bytes of a value (its type is not checked) into *value. False for a null or
// empty subkey, a key or value that cannot be read, or a null `value`.
bool QvsReadRegistryDword(platform::registry::HKEY root, const char16_t* subkey, const char16_t* valueName,
                          uint32_t* value);

// Answers a system metric by its Windows index.
using QvsSystemMetricsProvider = int (*)(int index);
// Installs the provider of system metrics (null: the default) and returns the one it replaces.
// The library knows no display: the default answers 0 for every metric until the user-interface
// layer installs a provider that does.
QvsSystemMetricsProvider SetQvsSystemMetricsProvider(QvsSystemMetricsProvider provider);
int QvsGetSystemMetrics(int index);
// True when the metric QVS_SM_TABLETPC is not 0.
bool IsTabletPc();

// The two tablet settings the queries below read.
enum class QvsTabletSetting {
  kTabletMode,             // present: the system has a tablet mode; not 0: it is on
  kDesktopModeAutoInvoke,  // not 0: the touch keyboard comes up by itself outside tablet mode
};
// Answers a tablet setting from the desktop the program runs on; false when the desktop has no
// such setting.
using QvsTabletSettingsProvider = bool (*)(QvsTabletSetting setting, uint32_t* value);
// Installs the desktop's answer (null: none) and returns the one it replaces. A setting is read
// from the user's registry first ("TabletMode" under
// "SOFTWARE\Microsoft\Windows\CurrentVersion\ImmersiveShell", "EnableDesktopModeAutoInvoke"
// under "SOFTWARE\Microsoft\TabletTip\1.7"), so a value stored there wins; only when it holds
// none is the provider asked.
QvsTabletSettingsProvider SetQvsTabletSettingsProvider(QvsTabletSettingsProvider provider);
// Reads one setting as described above; false when neither the registry nor the desktop has it.
bool QvsReadTabletSetting(QvsTabletSetting setting, uint32_t* value);

// True when the setting "TabletMode" can be read and this is a tablet PC.
bool IsTabletModeCapable();
// IsTabletModeCapable, computed once per process.
bool IsTabletModeCapableCached();
// True when "TabletMode" can be read and is not 0; read on every call.
bool IsWindowsTabletModeOn();
// False unless the system is tablet-mode capable (checked once per process); then true in tablet
// mode, or when the setting "EnableDesktopModeAutoInvoke" is not 0.
bool IsTouchKeyboardAutoInvoke();

namespace qvs_tablet_detail {
// Forgets the cached tablet-mode capability (for tests).
void ResetTabletModeCapableCache();
}  // namespace qvs_tablet_detail
