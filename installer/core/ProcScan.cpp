/*
 * Answers questions about running processes by reading the text files and links under /proc, so
 * each result is a snapshot that may be out of date by the time the caller uses it. ReadAll and
 * ReadLink turn an unreadable entry into an empty string, and their callers turn that into an
 * empty or zero result, so a process that ends midway needs no special path. FindHolders walks the
 * list from ListProcesses and compares device and inode numbers instead of path texts. The only
 * state kept between calls is the boot time and tick rate that StartTime reads once.
 */
#include "ProcScan.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace procscan {
namespace {

std::string ProcPath(pid_t pid, const char* leaf) { return "/proc/" + std::to_string(pid) + "/" + leaf; }

// readlink adds no terminating zero and returns the byte count, so the buffer is cut to that
// count. An error gives an empty string.
std::string ReadLink(const std::string& path) {
  std::string target(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n <= 0) return {};
  target.resize(static_cast<size_t>(n));
  return target;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // Files under /proc report a size of 0, so the text is read to its end rather than sized first.
  // If the open failed, nothing is inserted and the result is empty.
  text << in.rdbuf();
  return text.str();
}

uint64_t BootTimeSeconds() {
  std::ifstream in("/proc/stat");
  std::string word;
  while (in >> word) {
    if (word == "btime") {
      uint64_t value = 0;
      in >> value;
      return value;
    }
  }
  return 0;
}

}  // namespace

std::vector<pid_t> ListProcesses() {
  std::vector<pid_t> pids;
  DIR* dir = ::opendir("/proc");
  if (!dir) return pids;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    // The whole name must be a number: "self" stops at its first letter and is skipped, "120" is
    // taken.
    if (end && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  ::closedir(dir);
  // readdir promises no order, while callers are promised increasing ids.
  std::sort(pids.begin(), pids.end());
  return pids;
}

uint64_t StartTime(pid_t pid) {
  const std::string stat = ReadAll(ProcPath(pid, "stat"));
  // The name in parentheses may hold blanks; the fields after it are counted from its end.
  const size_t close = stat.rfind(')');
  // A process that has ended leaves an empty text, which has no ")" and ends here.
  if (close == std::string::npos) return 0;
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  // After the name: state is field 3; the start time is field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return 0;
  }
  const uint64_t ticks = std::strtoull(field.c_str(), nullptr, 10);
  static const uint64_t boot = BootTimeSeconds();
  static const long perSecond = ::sysconf(_SC_CLK_TCK);
  if (perSecond <= 0) return 0;
  constexpr uint64_t kEpochDifference = 11644473600;
  // Seconds become 100 ns units. With boot 1700000000, 100 ticks per second and 250 ticks, the sum
  // is 13344473600 * 10000000 + 250 * 100000 = 133444736025000000, which is 2.5 s after boot.
  return (boot + kEpochDifference) * 10000000 + ticks * (10000000 / static_cast<uint64_t>(perSecond));
}

// Tries three sources per process, program file, open descriptors, then mappings, and goes on to
// the next only while nothing matched, so an id is added once at most. The list is cleared first
// and stays empty when the file cannot be examined.
bool FindHolders(const std::string& path, std::vector<pid_t>* holders) {
  holders->clear();
  struct stat target{};
  if (::stat(path.c_str(), &target) != 0) return false;
  const pid_t self = ::getpid();
  for (const pid_t pid : ListProcesses()) {
    if (pid == self) continue;
    bool holds = false;
    struct stat st{};
    // stat follows the link to the file itself, so another name for the same file also matches.
    // Both numbers are needed because an inode number is unique only within its device.
    if (::stat(ProcPath(pid, "exe").c_str(), &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino) {
      holds = true;
    }
    if (!holds) {
      const std::string folder = ProcPath(pid, "fd");
      if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
          if (entry->d_name[0] == '.') continue;
          if (::stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && st.st_dev == target.st_dev &&
              st.st_ino == target.st_ino) {
            holds = true;
            break;
          }
        }
        ::closedir(dir);
      }
    }
    // A mapping outlives the descriptor it was made from, so a loaded library usually shows up
    // only here.
    if (!holds) {
      // Mapped files: "address perms offset major:minor inode path".
      std::ifstream maps(ProcPath(pid, "maps"));
      std::string line;
      while (!holds && std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string address, perms, offset, device;
        unsigned long long inode = 0;
        // Inode 0 marks memory with no file behind it, such as the heap or stack.
        if (!(fields >> address >> perms >> offset >> device >> inode) || inode == 0) continue;
        unsigned major = 0, minor = 0;
        if (std::sscanf(device.c_str(), "%x:%x", &major, &minor) != 2) continue;
        // The device is printed in hexadecimal: "08:01" gives major 8 and minor 1, which makedev
        // joins into the form that st_dev has.
        holds = inode == target.st_ino && ::makedev(major, minor) == target.st_dev;
      }
    }
    if (holds) holders->push_back(pid);
  }
  return true;
}

std::string Name(pid_t pid) {
  std::string name = ReadAll(ProcPath(pid, "comm"));
  while (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

std::string ImagePath(pid_t pid) {
  std::string path = ReadLink(ProcPath(pid, "exe"));
  // A replaced or deleted program file is shown with this mark.
  const std::string deleted = " (deleted)";
  // The length test comes first so that the subtraction cannot wrap below zero.
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0) {
    path.resize(path.size() - deleted.size());
  }
  return path;
}

std::vector<std::string> Arguments(pid_t pid) {
  std::vector<std::string> args;
  const std::string all = ReadAll(ProcPath(pid, "cmdline"));
  // Each argument ends with a zero byte: "ls", 0, "-l", 0 gives two entries. An empty argument is
  // kept as an empty string, and a last one without its zero byte is still taken.
  for (size_t start = 0; start < all.size();) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::string WorkingFolder(pid_t pid) { return ReadLink(ProcPath(pid, "cwd")); }

bool Owner(pid_t pid, uid_t* uid) {
  std::ifstream in(ProcPath(pid, "status"));
  std::string line;
  while (std::getline(in, line)) {
    // rfind with position 0 tests only the start of the line. The first number after "Uid:" is the
    // real id; the effective and other ids follow it.
    if (line.rfind("Uid:", 0) == 0) {
      std::istringstream fields(line.substr(4));
      unsigned long real = 0;
      if (!(fields >> real)) return false;
      *uid = static_cast<uid_t>(real);
      return true;
    }
  }
  return false;
}

}  // namespace procscan
