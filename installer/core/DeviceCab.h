// The controller's package tools as the device stand-in runs them (HalAccessWinForDevice): a
// device package file of our own form, its installer ("wceload.exe") and the removal of an
// installed application through its ".unload" record ("unload.exe").
//
// Device package file, read and written by ReadDeviceCab / WriteDeviceCab: UTF-8 header lines,
// each ended by "\n", and file contents in between:
//   "HALCYRA-DEVICE-PACKAGE 1"            first line
//   "provider <text>", "program <text>"   the application the package installs (both optional;
//                                          without them nothing is recorded for a later removal)
//   "unload <application name>"           an installed application removed before anything else
//   "file <size> <device path>"           followed by exactly <size> bytes, the file's contents
//   "delete <device path>"                a file deleted after everything else (an uninstaller
//                                          package deletes the completion marker it is waited on by)
// Device paths use "\" or "/"; a path with a "." or ".." part is refused.
//
// Installing a package with provider P and program N (application name "P N"):
//   - the files are written, their folders made;
//   - the ".unload" record "<Windows folder>/P N.unload" lists them as UTF-16LE text (with a mark),
//     one record per file: "0", newline, blank, the folder, newline, blank, the file name, newline;
//   - HKEY_LOCAL_MACHINE "SOFTWARE\Apps\P N" gets the DWORD "Instl" = 1 and "InstallDir".
//   - the application manager's record "<Windows folder>/AppMgr/P N/P N.dll" holds the package's
//     setup document, UTF-16LE XML without a mark: a characteristic of type "FileOperation" with
//     one characteristic per file (type = the file's path, translation "install").
// Removing application "P N" deletes the listed files, the ".unload" record and the key.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InstTypes.h"

class HalAccess;
class HalAccessWinForDevice;

struct DeviceCabFile {
  std::u16string devicePath;
  std::vector<uint8_t> bytes;
};

struct DeviceCab {
  std::u16string provider;
  std::u16string program;
  std::vector<std::u16string> unloads;
  std::vector<DeviceCabFile> files;
  std::vector<std::u16string> deletes;
};

std::vector<uint8_t> WriteDeviceCab(const DeviceCab& cab);
// False for a file that is not a device package or is cut short.
bool ReadDeviceCab(const std::vector<uint8_t>& bytes, DeviceCab* cab);

// The files a ".unload" record lists (UTF-16LE bytes, a leading mark allowed): each record's
// folder joined with its file name.
std::vector<CQvsStringW> ParseUnloadRecord(const std::vector<uint8_t>& bytes);

// "<Windows folder of the device>/<provider> <program>.unload" (special folder 36; "/windows" when
// the device has none).
CQvsStringW GetDeviceUnloadFilePath(HalAccess& hal, const CQvsStringW& provider, const CQvsStringW& program);

// What "wceload.exe <arguments>" does on the stand-in: the arguments are "/noui" and the package
// path (quoted). False when the package cannot be read or a step fails.
bool RunDeviceCabInstaller(HalAccessWinForDevice& device, const CQvsStringW& arguments);
// What "unload.exe <application name>" does: removes the application installed under that name.
// False when it has no ".unload" record.
bool RunDeviceUnload(HalAccessWinForDevice& device, const CQvsStringW& applicationName);
