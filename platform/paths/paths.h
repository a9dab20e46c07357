// Path text and the folders a program needs: the per-user temporary folder, the per-user runtime
// folder for lock files and sockets, the XDG user folders, and the system root under which the
// machine-wide folders live.
//
// Every function returns UTF-8 POSIX paths ready for system calls. Failures are returned as Win32
// error codes, never thrown.
#pragma once

#include <string>
#include <string_view>

#include "win_error.h"

namespace platform::paths {

// A folder path, or the reason there is none.
struct FolderResult {
  std::string path;  // empty on failure
  WinError error = kErrorSuccess;
  std::string reason;  // on failure: the folder and why it was refused, for the user to read
  explicit operator bool() const { return error == kErrorSuccess; }
};

// Turns path text as the programs write it into a POSIX path: every `\` becomes `/`, and UTF-16 is
// encoded as UTF-8. Nothing else changes: there are no drive letters here, so a leading "C:" stays
// as the text "C:" (a relative folder name), "\\server\share" becomes "//server/share", and
// repeated or trailing separators are kept as written.
std::string ToPosixPath(std::string_view utf8_path);
std::string ToPosixPath(std::u16string_view path);

// The folder part of a POSIX path, for system calls: "." for a bare name, "/" for a name in the
// root. (Path text of the programs, with either separator, has the utility library's helpers.)
std::string ParentFolderOf(std::string_view posix_path);

// Makes sure `path` is a private folder of the current user: creates it with mode 0700 when it is
// missing (its parent must exist), and otherwise checks that it is a real folder (not a symbolic
// link), owned by the effective user, with mode exactly 0700. A folder that fails the check is
// refused with kErrorAccessDenied and left as it is; other failures map from errno.
// `reason` (may be null) receives the folder and why it was refused.
WinError EnsurePrivateFolder(const std::string& path, std::string* reason = nullptr);

// The per-user temporary folder: "$TMPDIR/hal-<uid>" (TMPDIR when it is an absolute path, else
// /tmp), made private by EnsurePrivateFolder on every call; when another user holds that name,
// "hal-<uid>-XXXXXX" by mkdtemp, remembered in XDG_RUNTIME_DIR or the cache folder (a folder of
// ours closed to others). Every use of "the temporary folder" in the suite means this one.
FolderResult TempFolder();

// The per-user folder for lock files and sockets: "$XDG_RUNTIME_DIR/halcyra" when XDG_RUNTIME_DIR
// is an absolute path that exists, else "<TempFolder()>/run"; private as by EnsurePrivateFolder.
// An XDG_RUNTIME_DIR that exists but is not the user's own 0700 folder is refused
// (kErrorAccessDenied, with the reason), never passed over for another folder.
FolderResult RuntimeFolder();

// The current user's home folder: $HOME when it is an absolute path, else the password database.
std::string HomeFolder();

enum class XdgBase { kConfig, kData, kCache, kState };

// XDG base folders: XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, XDG_STATE_HOME when they hold
// an absolute path, else ~/.config, ~/.local/share, ~/.cache, ~/.local/state. Not created here.
std::string XdgBaseFolder(XdgBase base);

enum class UserFolder { kDesktop, kDocuments, kDownload, kMusic, kPictures, kVideos, kTemplates, kPublicShare };

// XDG user folders, as named in "<config>/user-dirs.dirs" when that file sets them ("$HOME/..."
// or an absolute path), else the English defaults ~/Desktop, ~/Documents, ~/Downloads, ~/Music,
// ~/Pictures, ~/Videos, ~/Templates, ~/Public. Not created here.
std::string UserFolderPath(UserFolder folder);

// The environment variable that moves the system root, so tests and sandboxed installs never
// touch the real machine.
inline constexpr const char* kSystemRootVariable = "HALCYRA_SYSTEM_ROOT";
// The system root when the variable is not set.
inline constexpr const char* kDefaultSystemRoot = "/var/lib/halcyra/system";

// The root for machine-wide folders (program files, common application data, the machine registry
// hive): $HALCYRA_SYSTEM_ROOT when set and not empty (a relative value is taken from the current
// folder), else kDefaultSystemRoot. Not created here.
std::string SystemRoot();

// "<SystemRoot()>/program-files": where programs are installed for every user.
std::string ProgramFilesFolder();

// "<SystemRoot()>/common-appdata": application data shared by every user of the machine.
std::string CommonAppDataFolder();

}  // namespace platform::paths
