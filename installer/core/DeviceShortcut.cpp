/*
 * Works out which files make up one shortcut on a controller and writes or deletes them. The
 * device type and the link position pick the paths in DeviceShortcutFiles, and both
 * CreateDeviceShortcut and DeleteDeviceShortcut start from that list, so a new location added
 * there reaches both. Each listed path then goes through DevicePath before a file is touched.
 * Nothing is kept between calls; deleting finds the files again from the same shortcut fields and
 * device type.
 */
#include "DeviceShortcut.h"

#include "HalAccessTargets.h"
#include "HalFileHelpers.h"
#include "qvs_encoding.h"

namespace {

constexpr int kCsidlStartMenu = 11;

// Measures first, then converts into a buffer of that size and trims it to what was written. A
// conversion that reports zero or less gives an empty string.
std::string Ansi(const CQvsStringW& text) {
  if (text.IsEmpty()) return std::string();
  const int count = QvsGetMultiByteCount(text.View().data(), static_cast<int>(text.View().size()), kQvsCodePageAnsi);
  std::string bytes(static_cast<size_t>(count), '\0');
  const int written = QvsWideToMultiByte(bytes.data(), count, text.View().data(), static_cast<int>(text.View().size()),
                                         kQvsCodePageAnsi);
  bytes.resize(static_cast<size_t>(written > 0 ? written : 0));
  return bytes;
}

CQvsStringW SpecialFolder(HalAccess& hal, int csidl) {
  CQvsStringW folder;
  return hal.GetSpecialFolderPath(csidl, &folder) ? folder : CQvsStringW();
}

// Takes folders with or without a closing separator: "\Windows\Desktop" and "App" give
// "\Windows\Desktop\App.lnk". An empty folder gets no separator, which leaves the bare "App.lnk".
CQvsStringW LinkIn(const CQvsStringW& folder, const ShortcutLink& shortcut) {
  CQvsStringW link = folder;
  if (!link.IsEmpty() && link[link.GetLength() - 1] != u'\\' && link[link.GetLength() - 1] != u'/') link += u"\\";
  return link + shortcut.name + u".lnk";
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

// The length counts ANSI bytes after conversion, not UTF-16 units, plus the two quotes: the 8
// bytes of "\A\b.exe" give 10#"\A\b.exe".
std::string DeviceLinkText(const CQvsStringW& target) {
  const std::string path = Ansi(target);
  return std::to_string(path.size() + 2) + "#\"" + path + "\"";
}

std::string LauncherEntryText(const CQvsStringW& name, const CQvsStringW& target, int32_t deviceType) {
  return "[Launcher]\r\nview_name=" + Ansi(name) + "\r\nexe_path=" + Ansi(target) + "\r\nend_notification=" +
         (deviceType == 17 ? "ON" : "OFF") + "\r\ndisplay_order = 2\r\nfull_screen=ON\r\n";
}

CQvsStringW LauncherEntryPath(const CQvsStringW& name) {
  CQvsStringW file = name;
  file.Replace(u' ', u'_');
  return u"/ROMDisk2/INI/" + file + u".ini";
}

// Types 5 and 20 get two files, one in the Windows folders and one below "\SystemCF" or
// "\HARDDISK". The link position matters only for these two types; the others have a single fixed
// place.
std::vector<CQvsStringW> DeviceShortcutFiles(HalAccess& hal, int32_t deviceType, const ShortcutLink& shortcut) {
  if (shortcut.name.IsEmpty()) return {};
  const bool startMenu = shortcut.linkPos == kLinkPosStartMenu;
  switch (deviceType) {
    case 5:
      if (startMenu)
        return {LinkIn(SpecialFolder(hal, kCsidlStartMenu), shortcut),
                LinkIn(u"\\SystemCF\\TTStartup\\ColdBootCopy\\Windows\\Programs", shortcut)};
      return {LinkIn(u"\\Windows\\Desktop", shortcut), LinkIn(u"\\SystemCF\\TTStartup\\ColdBootCopy\\Windows\\Desktop", shortcut)};
    case 20:
      if (startMenu)
        return {LinkIn(SpecialFolder(hal, kCsidlStartMenu), shortcut),
                LinkIn(u"\\HARDDISK\\Windows\\BOOT\\Programs\\" + shortcut.folderName, shortcut)};
      return {LinkIn(u"\\Windows\\Desktop", shortcut), LinkIn(u"\\HARDDISK\\Windows\\BOOT\\DESKTOP\\", shortcut)};
    case 9:
      return {LinkIn(SpecialFolder(hal, kCsidlStartMenu), shortcut)};
    case 15:
    case 16:
    case 17:
      return {LauncherEntryPath(shortcut.name)};
    default:
      return {LinkIn(SpecialFolder(hal, kCsidlPrograms), shortcut)};
  }
}

bool CreateDeviceShortcut(HalAccessWinForDevice& hal, const ShortcutLink& shortcut, const CQvsStringW& target) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  const std::vector<CQvsStringW> files = DeviceShortcutFiles(hal, type, shortcut);
  const bool launcher = type == 15 || type == 16 || type == 17;
  const std::vector<uint8_t> text = Bytes(launcher ? LauncherEntryText(shortcut.name, target, type) : DeviceLinkText(target));
  // A shortcut without files counts as failed, not as trivially done.
  bool ok = !files.empty();
  for (const CQvsStringW& file : files) {
    // Names that would leave the device's folder map to nothing and are not written.
    const CQvsStringW path = hal.DevicePath(file);
    const int slash = path.ReverseFind(u'/');
    // The old result stands last in the chain, so a failed file doesn't keep the remaining ones
    // from being written. Within one file the order matters: the folder must exist before the
    // write. A slash at position 0 is refused as well, as no folder name would be left of it.
    ok = !path.IsEmpty() && slash > 0 && CreateDirectoryRecursive(hal, path.Left(slash)) && WriteBytesToFile(hal, text, path) && ok;
  }
  return ok;
}

bool DeleteDeviceShortcut(HalAccessWinForDevice& hal, const ShortcutLink& shortcut) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  const std::vector<CQvsStringW> files = DeviceShortcutFiles(hal, type, shortcut);
  bool ok = !files.empty();
  for (const CQvsStringW& file : files) {
    const CQvsStringW path = hal.DevicePath(file);
    bool isFolder = false;
    // A missing file or a folder of that name makes the result false, but the loop goes on to
    // delete the other files.
    if (path.IsEmpty() || !hal.Exists(path, &isFolder) || isFolder) {
      ok = false;
      continue;
    }
    ok = hal.DeleteFile(path) && ok;
  }
  return ok;
}
