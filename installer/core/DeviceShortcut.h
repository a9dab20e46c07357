// Shortcuts on a controller: ".lnk" files of the controller's own text form in the folders its
// device type uses, or a launcher entry file on the launcher-driven types (15, 16, 17). All of
// them lie inside the device stand-in's folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HalAccess.h"

class HalAccessWinForDevice;

// "<length of target + 2>#\"<target>\"" in the ANSI code page, no line end.
std::string DeviceLinkText(const CQvsStringW& target);
// The launcher's "[Launcher]" section for the shortcut, CR LF line ends.
std::string LauncherEntryText(const CQvsStringW& name, const CQvsStringW& target, int32_t deviceType);
// "/ROMDisk2/INI/" + the name with blanks turned into "_" + ".ini".
CQvsStringW LauncherEntryPath(const CQvsStringW& name);
// The device paths of the shortcut's files on a device of that type (empty name: none).
std::vector<CQvsStringW> DeviceShortcutFiles(HalAccess& hal, int32_t deviceType, const ShortcutLink& shortcut);

// True when every file of the shortcut was written; the folders are made first.
bool CreateDeviceShortcut(HalAccessWinForDevice& hal, const ShortcutLink& shortcut, const CQvsStringW& target);
// Deletes each file of the shortcut; false when one was missing or the name is empty.
bool DeleteDeviceShortcut(HalAccessWinForDevice& hal, const ShortcutLink& shortcut);
