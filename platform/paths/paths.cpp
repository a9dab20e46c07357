#include "paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "utf.h"

namespace platform::paths {
namespace {

// The value of an environment variable when it holds an absolute path, else empty.
// Read with secure_getenv: in a program started with raised privileges (set-user-ID, file
// capabilities) the caller's environment cannot move our folders.
std::string AbsoluteFromEnv(const char* name) {
  const char* value = secure_getenv(name);
  if (!value || value[0] != '/') return {};
  return value;
}

std::string Join(std::string base, std::string_view name) {
  if (base.empty() || base.back() != '/') base += '/';
  base += name;
  return base;
}

FolderResult PrivateFolder(std::string path) {
  std::string reason;
  const WinError error = EnsurePrivateFolder(path, &reason);
  if (error != kErrorSuccess) return {{}, error, std::move(reason)};
  return {std::move(path), kErrorSuccess, {}};
}

// Why a folder that must be the user's own and private is not; empty when it is.
std::string PrivateFolderProblem(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return "it is not a folder";
  if (st.st_uid != geteuid()) return "it belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 0777) != 0700) {
    char mode[8];
    snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("others may use it (mode ") + mode + ", not 0700)";
  }
  return {};
}

// Reads one value of user-dirs.dirs: `"$HOME/Name"` or `"/absolute"`, with shell backslash escapes.
// Returns empty when the value has another form (which the format does not allow).
std::string ParseUserDirValue(std::string_view value, const std::string& home) {
  if (value.size() < 2 || value.front() != '"') return {};
  value.remove_prefix(1);
  std::string text;
  bool closed = false;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      text += value[++i];
    } else if (value[i] == '"') {
      closed = true;
      break;
    } else {
      text += value[i];
    }
  }
  if (!closed) return {};
  std::string result;
  if (text.rfind("$HOME", 0) == 0 && (text.size() == 5 || text[5] == '/')) {
    result = home + text.substr(5);
  } else if (!text.empty() && text[0] == '/') {
    result = text;
  } else {
    return {};
  }
  while (result.size() > 1 && result.back() == '/') result.pop_back();
  return result;
}

struct UserFolderName {
  UserFolder folder;
  const char* key;       // the name in user-dirs.dirs
  const char* fallback;  // the folder under $HOME when the file does not name one
};

constexpr UserFolderName kUserFolderNames[] = {
    {UserFolder::kDesktop, "XDG_DESKTOP_DIR", "Desktop"},
    {UserFolder::kDocuments, "XDG_DOCUMENTS_DIR", "Documents"},
    {UserFolder::kDownload, "XDG_DOWNLOAD_DIR", "Downloads"},
    {UserFolder::kMusic, "XDG_MUSIC_DIR", "Music"},
    {UserFolder::kPictures, "XDG_PICTURES_DIR", "Pictures"},
    {UserFolder::kVideos, "XDG_VIDEOS_DIR", "Videos"},
    {UserFolder::kTemplates, "XDG_TEMPLATES_DIR", "Templates"},
    {UserFolder::kPublicShare, "XDG_PUBLICSHARE_DIR", "Public"},
};

}  // namespace

std::string ToPosixPath(std::string_view utf8_path) {
  // In UTF-8 the byte 0x5C is always the character `\`, never part of a longer sequence.
  std::string result(utf8_path);
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

std::string ToPosixPath(std::u16string_view path) { return ToPosixPath(text::Utf16ToUtf8(path)); }

std::string ParentFolderOf(std::string_view posix_path) {
  const size_t slash = posix_path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(posix_path.substr(0, slash));
}

WinError EnsurePrivateFolder(const std::string& path, std::string* reason) {
  auto refuse = [&](WinError error, const std::string& why) {
    if (reason) *reason = path + ": " + why;
    return error;
  };
  if (path.empty()) return refuse(kErrorPathNotFound, "no folder");
  bool created = false;
  if (mkdir(path.c_str(), 0700) == 0) {
    created = true;
  } else if (errno != EEXIST) {
    const int err = errno;
    return refuse(WinErrorFromErrno(err), std::string("cannot be made (") + std::strerror(err) + ")");
  }
  // Check the folder through a descriptor that cannot follow a symbolic link, so that what is
  // checked is what is there.
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    struct stat link{};
    if (err == ELOOP || (err == ENOTDIR && lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)))
      return refuse(kErrorAccessDenied, "it is a symbolic link");
    if (err == ENOTDIR) return refuse(kErrorAccessDenied, "it is not a folder");
    return refuse(WinErrorFromErrno(err), std::string("cannot be opened (") + std::strerror(err) + ")");
  }
  WinError result = kErrorSuccess;
  struct stat st{};
  // A folder we just made may have lost bits to the umask or gained setgid from its parent.
  if (created && fchmod(fd, 0700) != 0) {
    result = refuse(WinErrorFromErrno(errno), "its mode cannot be set");
  } else if (fstat(fd, &st) != 0) {
    result = refuse(WinErrorFromErrno(errno), "cannot be examined");
  } else if (const std::string problem = PrivateFolderProblem(st); !problem.empty()) {
    result = refuse(kErrorAccessDenied, problem);
  }
  close(fd);
  return result;
}

namespace {

// True when another user's folder, link or file stands at `path`: the name is taken, and nothing
// we may do makes it ours.
bool TakenByAnother(const std::string& path) {
  struct stat st{};
  return lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid();
}

// Where the fresh name of the temporary folder is remembered: in the runtime folder the session
// gives us when there is one, else in our cache folder; only a folder of ours that nobody else
// may write counts, so no one else can point us anywhere.
std::string TempNameMemo() {
  std::string folder = AbsoluteFromEnv("XDG_RUNTIME_DIR");
  if (folder.empty()) folder = XdgBaseFolder(XdgBase::kCache);
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022)) return {};
  return Join(folder, "halcyra-temp-" + std::to_string(geteuid()));
}

std::string ReadMemo(const std::string& memo) {
  const int fd = open(memo.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat st{};
  char text[4096];
  ssize_t n = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && !(st.st_mode & 022)) {
    n = read(fd, text, sizeof text);
  }
  close(fd);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : std::string();
}

// Written beside and renamed, created new and never through a link.
void WriteMemo(const std::string& memo, const std::string& value) {
  const std::string fresh = memo + ".new-" + std::to_string(getpid());
  unlink(fresh.c_str());
  const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const bool written = write(fd, value.data(), value.size()) == static_cast<ssize_t>(value.size());
  close(fd);
  if (!written || rename(fresh.c_str(), memo.c_str()) != 0) unlink(fresh.c_str());
}

}  // namespace

FolderResult TempFolder() {
  std::string base = AbsoluteFromEnv("TMPDIR");
  if (base.empty()) base = "/tmp";
  const std::string fixed = Join(base, "hal-" + std::to_string(geteuid()));
  FolderResult result = PrivateFolder(fixed);
  if (result || !TakenByAnother(fixed)) return result;
  // Someone else holds the fixed name: a fresh name of ours instead, the same for every process of
  // ours, as remembered.
  const std::string memo = TempNameMemo();
  if (memo.empty()) return result;
  const std::string remembered = ReadMemo(memo);
  if (remembered.rfind(fixed + "-", 0) == 0 && remembered.find('/', fixed.size()) == std::string::npos) {
    if (FolderResult kept = PrivateFolder(remembered)) return kept;
  }
  std::string fresh = fixed + "-XXXXXX";
  if (!mkdtemp(fresh.data())) return result;
  FolderResult made = PrivateFolder(fresh);
  if (made) WriteMemo(memo, fresh);
  return made;
}

FolderResult RuntimeFolder() {
  const std::string runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
  struct stat st{};
  // A session without its runtime folder (e.g. after su) falls back, as the XDG rules advise. One
  // that is there must be the user's own private folder: anything else is refused, not skipped.
  if (!runtime.empty() && lstat(runtime.c_str(), &st) == 0) {
    if (S_ISLNK(st.st_mode) && stat(runtime.c_str(), &st) != 0) {
      return {{}, kErrorAccessDenied, "XDG_RUNTIME_DIR " + runtime + ": a link that leads nowhere"};
    }
    if (const std::string problem = PrivateFolderProblem(st); !problem.empty()) {
      return {{}, kErrorAccessDenied, "XDG_RUNTIME_DIR " + runtime + ": " + problem};
    }
    return PrivateFolder(Join(runtime, "halcyra"));
  }
  FolderResult temp = TempFolder();
  if (!temp) return temp;
  return PrivateFolder(Join(temp.path, "run"));
}

std::string HomeFolder() {
  std::string home = AbsoluteFromEnv("HOME");
  if (!home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd pw{};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    home = found->pw_dir;
  return home.empty() ? "/" : home;
}

std::string XdgBaseFolder(XdgBase base) {
  const char* variable = "XDG_CONFIG_HOME";
  const char* fallback = ".config";
  switch (base) {
    case XdgBase::kConfig: break;
    case XdgBase::kData: variable = "XDG_DATA_HOME", fallback = ".local/share"; break;
    case XdgBase::kCache: variable = "XDG_CACHE_HOME", fallback = ".cache"; break;
    case XdgBase::kState: variable = "XDG_STATE_HOME", fallback = ".local/state"; break;
  }
  std::string value = AbsoluteFromEnv(variable);
  return value.empty() ? Join(HomeFolder(), fallback) : value;
}

std::string UserFolderPath(UserFolder folder) {
  const UserFolderName* name = &kUserFolderNames[0];
  for (const auto& candidate : kUserFolderNames)
    if (candidate.folder == folder) name = &candidate;
  const std::string home = HomeFolder();
  const std::string key = std::string(name->key) + "=";
  std::ifstream in(Join(XdgBaseFolder(XdgBase::kConfig), "user-dirs.dirs"));
  std::string line;
  std::string found;
  // The file is shell syntax; a later assignment wins, as it would when sourced.
  while (std::getline(in, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, key.size(), key) != 0) continue;
    std::string value = ParseUserDirValue(std::string_view(line).substr(start + key.size()), home);
    if (!value.empty()) found = std::move(value);
  }
  return found.empty() ? Join(home, name->fallback) : found;
}

std::string SystemRoot() {
  const char* value = secure_getenv(kSystemRootVariable);
  if (!value || !*value) return kDefaultSystemRoot;
  if (value[0] == '/') return value;
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(value, ec);
  return ec ? std::string(value) : absolute.string();
}

std::string ProgramFilesFolder() { return Join(SystemRoot(), "program-files"); }

std::string CommonAppDataFolder() { return Join(SystemRoot(), "common-appdata"); }

}  // namespace platform::paths
