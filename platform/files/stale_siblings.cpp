#include "stale_siblings.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>

#include "files_internal.h"
#include "paths.h"

namespace platform::files {
namespace {

constexpr std::string_view kMark = ".tmp-";
constexpr size_t kRandomLength = 8;

bool IsAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The start of a process in seconds since 1970, from its entry in /proc; -1 when it has none (it
// ended) and -2 when it is a zombie (it ended and awaits its parent).
long long ProcessStart(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  // The command name may hold spaces and parentheses: the fields after it follow the last ')'.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  fields >> state;
  if (state == "Z" || state == "X") return -2;
  std::string skip;
  for (int i = 4; i < 22; ++i) fields >> skip;  // fields 4 to 21; 22 is the start time
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) return -1;
  static const long long boot = [] {
    std::ifstream all("/proc/stat");
    std::string key;
    long long value = 0;
    while (all >> key) {
      if (key == "btime" && all >> value) return value;
      all.ignore(1 << 20, '\n');
    }
    return 0LL;
  }();
  const long tick = ::sysconf(_SC_CLK_TCK);
  return boot + static_cast<long long>(ticks / static_cast<unsigned long long>(tick > 0 ? tick : 100));
}

// Did the process named by the sibling end, or is its id now another process's?
bool MakerIsGone(long pid, const struct stat& sibling) {
  if (pid <= 0) return false;
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return true;
  const long long start = ProcessStart(pid);
  if (start == -2) return true;
  if (start < 0) return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
  // A second of slack for the rounding of the boot time and of the start.
  return start > static_cast<long long>(sibling.st_mtim.tv_sec) + 1;
}

}  // namespace

std::string TemporarySiblingPath(std::string_view target_text) {
  static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  const std::string target = paths::ToPosixPath(target_text);
  std::string path = internal::ParentOf(target) + "/." + internal::NameOf(target).substr(0, 200) + std::string(kMark) +
                     std::to_string(::getpid()) + "-";
  for (size_t i = 0; i < kRandomLength; ++i) path += kChars[random() % (sizeof kChars - 1)];
  return path;
}

bool ParseTemporarySiblingName(std::string_view name, long* pid) {
  if (name.size() < 2 || name[0] != '.') return false;
  const size_t mark = name.rfind(kMark);
  if (mark == std::string_view::npos || mark < 1) return false;
  std::string_view rest = name.substr(mark + kMark.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || rest.size() != dash + 1 + kRandomLength) return false;
  long value = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (rest[i] < '0' || rest[i] > '9') return false;
    value = value * 10 + (rest[i] - '0');
  }
  for (const char c : rest.substr(dash + 1))
    if (!IsAlnum(c)) return false;
  if (pid) *pid = value;
  return true;
}

int RemoveStaleSiblings(std::string_view folder_text) {
  const std::string folder = paths::ToPosixPath(folder_text);
  // Everything below acts on the folder that was opened, by names within it.
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return 0;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return 0;
  }
  int removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    long pid = 0;
    if (!ParseTemporarySiblingName(entry->d_name, &pid)) continue;
    struct stat st {};
    // Only files; a link or a folder of that name is not ours to remove.
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || !MakerIsGone(pid, st))
      continue;
    if (::unlinkat(fd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

void RemoveStaleSiblingsOnce(std::string_view folder_text) {
  static std::mutex mutex;
  static std::set<std::string>* seen = new std::set<std::string>;  // never destroyed: writers may run at exit
  const std::string folder = paths::ToPosixPath(folder_text);
  {
    const std::lock_guard<std::mutex> lock(mutex);
    if (!seen->insert(folder).second) return;
  }
  RemoveStaleSiblings(folder);
}

}  // namespace platform::files
