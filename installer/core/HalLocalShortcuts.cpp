// Shortcuts of the local system-operations implementation: freedesktop ".desktop" entries in the
// start-menu programs folder (the applications folder) or on the desktop.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "DesktopEntryText.h"
#include "HalAccessLocal.h"
#include "internal/HalLocal.h"
#include "qvs_fs_path.h"
#include "files.h"
#include "folder_handle.h"
#include "utf.h"

using hal_desktop::EscapeValue;
using hal_desktop::QuoteExecArgument;
using qvs_fs::JoinPath;
using hal_local::SetLastError;

namespace {

std::string FileUrl(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// A start-menu folder name may hold sub-folders; every part must be a plain name.
bool IsSafeFolderName(const CQvsStringW& folder) {
  int start = 0;
  for (int i = 0; i <= folder.GetLength(); ++i) {
    if (i == folder.GetLength() || folder.GetAt(i) == u'/' || folder.GetAt(i) == u'\\') {
      if (i > start && !qvs_fs::IsSafePathComponent(folder.Mid(start, i - start))) return false;
      start = i + 1;
    }
  }
  return true;
}

// Where the shortcut's entry goes, and the start-menu folder that holds it (empty on the desktop).
bool LinkLocation(HalAccess& hal, const ShortcutLink& shortcut, bool forAllUsers, CQvsStringW* folder,
                  CQvsStringW* file) {
  if (!qvs_fs::IsSafePathComponent(shortcut.name) || !IsSafeFolderName(shortcut.folderName)) {
    SetLastError(platform::kErrorInvalidName);
    return false;
  }
  CQvsStringW base;
  folder->Empty();
  if (shortcut.linkPos == kLinkPosStartMenu) {
    if (!hal.GetSpecialFolderPath(forAllUsers ? kCsidlCommonPrograms : kCsidlPrograms, &base)) return false;
    if (!shortcut.folderName.IsEmpty()) *folder = JoinPath(base, shortcut.folderName);
    *file = JoinPath(folder->IsEmpty() ? base : *folder, shortcut.name + u".desktop");
  } else {
    if (!hal.GetSpecialFolderPath(forAllUsers ? kCsidlCommonDesktopDirectory : kCsidlDesktopDirectory, &base)) {
      return false;
    }
    *file = JoinPath(base, shortcut.name + u".desktop");
  }
  return true;
}

}  // namespace

bool HalAccessWin32::CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) {
  bool targetIsFolder = false;
  if (!Exists(target, &targetIsFolder)) return false;
  CQvsStringW folder, file;
  if (!LinkLocation(*this, shortcut, forAllUsers, &folder, &file)) return false;
  const std::string linkPath = hal_local::PosixPath(file);
  std::error_code ec;
  if (const platform::WinError made =
          platform::files::CreateFolderPath(std::filesystem::path(linkPath).parent_path().string(), 0755)) {
    SetLastError(made);
    return false;
  }

  const std::string targetPath = std::filesystem::absolute(hal_local::PosixPath(target), ec).lexically_normal();
  std::string entry = "[Desktop Entry]\n";
  entry += "Name=" + EscapeValue(platform::text::U8(shortcut.name.View())) + "\n";
  if (!targetIsFolder && ::access(targetPath.c_str(), X_OK) == 0) {
    // A program: started directly.
    entry += "Type=Application\n";
    entry += "Exec=" + EscapeValue(QuoteExecArgument(targetPath)) + "\n";
    entry += "Terminal=false\n";
  } else {
    // A document or folder: opened with the desktop's handler for it.
    entry += "Type=Link\n";
    entry += "URL=" + EscapeValue(FileUrl(targetPath)) + "\n";
  }
  const platform::WinError error = platform::files::WriteFileAtomically(linkPath, entry);
  SetLastError(error);
  if (error) return false;
  // Desktops start only entries that are marked as programs. The mode is set through one
  // descriptor of the entry just placed, never through a link put at its name meanwhile.
  int fd = -1;
  platform::WinError marked = platform::files::OpenPathSafely(linkPath, platform::files::PathWalk{}, &fd);
  struct stat st{};
  if (!marked) {
    marked = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
                 ? platform::files::SetModeOf(fd, 0755)
                 : platform::kErrorAccessDenied;
  }
  if (fd >= 0) ::close(fd);
  SetLastError(marked);
  return marked == platform::kErrorSuccess;
}

bool HalAccessWin32::GetShortcutFile(const ShortcutLink& shortcut, bool forAllUsers, CQvsStringW* file, CQvsStringW* folder) {
  return LinkLocation(*this, shortcut, forAllUsers, folder, file);
}

bool HalAccessWin32::DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) {
  if (shortcut.name.IsEmpty()) return false;
  CQvsStringW folder, file;
  if (!LinkLocation(*this, shortcut, forAllUsers, &folder, &file)) return false;
  struct stat st{};
  if (::lstat(hal_local::PosixPath(file).c_str(), &st) != 0) {
    SetLastError(platform::kErrorFileNotFound);
    return false;
  }
  if (!DeleteFile(file)) return false;
  if (!folder.IsEmpty()) RemoveDirectory(folder);  // only an empty folder goes
  return true;
}
