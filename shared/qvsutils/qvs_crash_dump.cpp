// The dump folders and the dump file (format: qvs_crash.h).
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#define UNW_LOCAL_ONLY
#include <libunwind.h>

#include "folder_handle.h"
#include "paths.h"
#include "qvs_crash.h"
#include "qvs_crash_io.h"
#include "qvs_dirs.h"
#include "qvs_fs.h"
#include "qvs_ini.h"
#include "qvs_ini_values.h"
#include "qvs_thread.h"

namespace qvs::fault_handling {

using detail::CrashLogLine;
using detail::SafeText;
using detail::SafeWriteAll;

namespace {

constexpr int kDumpFolders = 10;
constexpr int kMaxFrames = 64;

// What the handler needs for the next dump, prepared in normal context.
struct PreparedDump {
  char dumpsFolder[PATH_MAX];
  char iniPath[PATH_MAX];
  char iniNextPath[PATH_MAX];  // the next "dumps.ini", renamed over it by the handler
  char folder[PATH_MAX];
  int index;                 // the folder number the rotation gives this dump
  struct timespec preparedAt;  // a dump folder changed since then belongs to another crash
  bool iniReady;
};

std::mutex g_prepareLock;
PreparedDump g_prepared;
// The crash report's path ("" for none), swapped whole between two buffers so that the handler
// never reads one being written.
char g_reportPaths[2][PATH_MAX];
std::atomic<const char*> g_reportPath{""};
std::atomic<bool> g_ready{false};
// The crash whose dump was written last: outer guards that see the same crash add no second dump.
std::atomic<const CrashInfo*> g_lastDumped{nullptr};

bool CopyPath(char* out, const std::string& path) {
  if (path.size() >= PATH_MAX) return false;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return true;
}

// Buffered writing into a descriptor, without allocation.
class DumpWriter {
 public:
  explicit DumpWriter(int fd) : m_fd(fd), m_text(m_line, sizeof m_line) {}
  SafeText& Line() { return m_text; }
  // Writes the line built so far with a line end.
  void EndLine() {
    m_text.Add("\n");
    if (!SafeWriteAll(m_fd, m_text.c_str(), m_text.size())) m_failed = true;
    m_text.Clear();
  }
  void Raw(const char* data, size_t size) {
    if (!SafeWriteAll(m_fd, data, size)) m_failed = true;
  }
  bool failed() const { return m_failed; }

 private:
  int m_fd;
  char m_line[512];
  SafeText m_text;
  bool m_failed = false;
};

void WriteRegisters(DumpWriter& out, const void* context) {
  if (!context) return;
  const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  static const char* const kNames[] = {"r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15", "rdi",
                                       "rsi", "rbp", "rbx", "rdx", "rax", "rcx", "rsp", "rip", "eflags"};
  for (int i = 0; i <= REG_EFL; ++i) {
    out.Line().Add(kNames[i]).Add(" 0x").AddHex(static_cast<uint64_t>(uc->uc_mcontext.gregs[i]), 16);
    out.EndLine();
  }
#elif defined(__aarch64__)
  for (int i = 0; i < 31; ++i) {
    out.Line().Add("x").AddDec(static_cast<uint64_t>(i)).Add(" 0x").AddHex(uc->uc_mcontext.regs[i], 16);
    out.EndLine();
  }
  out.Line().Add("sp 0x").AddHex(uc->uc_mcontext.sp, 16);
  out.EndLine();
  out.Line().Add("pc 0x").AddHex(uc->uc_mcontext.pc, 16);
  out.EndLine();
  out.Line().Add("pstate 0x").AddHex(uc->uc_mcontext.pstate, 16);
  out.EndLine();
#else
  (void)uc;
#endif
}

void WriteBacktrace(DumpWriter& out, const void* context) {
  unw_cursor_t cursor;
  unw_context_t local;
  int started;
  if (context) {
    // The signal's context: the walk starts at the faulting instruction.
    started = unw_init_local2(&cursor, static_cast<unw_context_t*>(const_cast<void*>(context)), UNW_INIT_SIGNAL_FRAME);
  } else {
    unw_getcontext(&local);
    started = unw_init_local(&cursor, &local);
  }
  if (started != 0) return;
  for (int frame = 0; frame < kMaxFrames; ++frame) {
    unw_word_t pc = 0;
    unw_get_reg(&cursor, UNW_REG_IP, &pc);
    out.Line().Add("#").AddDec(static_cast<uint64_t>(frame)).Add(" 0x").AddHex(pc, 16);
    out.EndLine();
    if (unw_step(&cursor) <= 0) break;
  }
}

// Calls `visit(name)` for every entry of an open folder but "." and "..".
template <typename Visit>
void ForEachEntry(int folderFd, Visit visit) {
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, folderFd, buffer, sizeof buffer);
    if (n <= 0) return;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      visit(name, entry->d_type);
    }
  }
}

void WriteThreads(DumpWriter& out) {
  const int fd = ::open("/proc/self/task", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ForEachEntry(fd, [&](const char* name, unsigned char) {
    out.Line().Add(name);
    out.EndLine();
  });
  ::close(fd);
}

void CopyFileContents(DumpWriter& out, const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.Raw(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
}

bool WriteDumpFile(int fd, const CrashInfo* crash) {
  DumpWriter out(fd);
  const siginfo_t* info = crash ? crash->info : nullptr;
  out.Line().Add("HALCYRA-CRASH-DUMP 1");
  out.EndLine();
  out.Line().Add("code: 0x").AddHex(crash ? crash->code : 0, 8);
  out.EndLine();
  const int signal = crash ? crash->signal : 0;
  out.Line().Add("signal: ").AddDec(static_cast<uint64_t>(signal)).Add(" ").Add(signal > 0 ? sigabbrev_np(signal) : "");
  out.EndLine();
  out.Line().Add("si_code: ").AddSigned(info ? info->si_code : 0);
  out.EndLine();
  out.Line().Add("address: 0x").AddHex(info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0, 16);
  out.EndLine();
  out.Line().Add("pid: ").AddDec(static_cast<uint64_t>(getpid()));
  out.EndLine();
  out.Line().Add("thread: ").AddDec(QvsCurrentThreadId());
  out.EndLine();
  out.Line().Add("registers:");
  out.EndLine();
  WriteRegisters(out, crash ? crash->context : nullptr);
  out.Line().Add("backtrace:");
  out.EndLine();
  WriteBacktrace(out, crash ? crash->context : nullptr);
  out.Line().Add("threads:");
  out.EndLine();
  WriteThreads(out);
  out.Line().Add("maps:");
  out.EndLine();
  CopyFileContents(out, "/proc/self/maps");
  out.Line().Add("end");
  out.EndLine();
  return !out.failed();
}

// Deletes the files (and empty folders) in the folder held by `fd`.
void EmptyFolder(int fd) {
  ForEachEntry(fd, [&](const char* name, unsigned char type) {
    if (unlinkat(fd, name, type == DT_DIR ? AT_REMOVEDIR : 0) != 0 && type == DT_UNKNOWN) unlinkat(fd, name, AT_REMOVEDIR);
  });
}

// Copies the log into the folder under its own name, not over an existing file. The log is
// opened without following a link and must be the very file the log writes to.
bool CopyLogInto(int folderFd) {
  const char* logPath = detail::CrashLogPath();
  if (!logPath[0]) return false;
  const int in = ::open(logPath, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (in < 0) return false;
  struct stat opened {}, log {};
  const int logFd = detail::CrashLogDescriptor();
  if (::fstat(in, &opened) != 0 || !S_ISREG(opened.st_mode) ||
      (logFd >= 0 && (::fstat(logFd, &log) != 0 || log.st_dev != opened.st_dev || log.st_ino != opened.st_ino))) {
    ::close(in);
    return false;
  }
  const int out = ::openat(folderFd, detail::CrashLogFileName(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  bool ok = out >= 0;
  char buffer[8192];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ok = SafeWriteAll(out, buffer, static_cast<size_t>(n));
  }
  if (out >= 0) ::close(out);
  ::close(in);
  return ok;
}

// Opens the dumps folder, making it (0700) when it is missing; never through a link, and only a
// folder of ours. -1 when there is none such.
int OpenDumpsFolder() {
  mkdir(g_prepared.dumpsFolder, 0700);
  const int fd = ::open(g_prepared.dumpsFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  struct stat st {};
  if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_uid != geteuid())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Writes the dump a second time as the crash report, replacing a file of that name.
bool WriteCrashReport(const CrashInfo* crash) {
  const char* path = g_reportPath.load();
  if (!path[0]) return true;
  unlink(path);
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  const bool written = WriteDumpFile(fd, crash);
  ::close(fd);
  return written;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Claims a dump folder when the crash happens: the prepared number, or on a clash the next one
// that is free. A folder is ours when we create it (0700), or when it is an older dump of ours
// that nobody has locked or changed since this process prepared its dump; the folder stays
// locked (flock) until this process ends, so two programs crashing at once never share or empty
// one folder. Returns the folder's descriptor and its number, or -1.
int ClaimDumpFolder(int dumpsFd, int* number) {
  for (int step = 0; step < kDumpFolders; ++step) {
    const int index = (g_prepared.index + step) % kDumpFolders;
    char name[16];
    SafeText text(name, sizeof name);
    text.AddDec(static_cast<uint64_t>(index));
    const bool created = mkdirat(dumpsFd, name, 0700) == 0;
    const int fd = ::openat(dumpsFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat st {};
    bool locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    // A folder we have just made may be held for a moment by another crashing program that is
    // only looking at it (and lets it go, as it is newer than its own preparation): wait for it.
    for (int wait = 0; created && !locked && wait < 200; ++wait) {
      const struct timespec pause {0, 1000000};
      nanosleep(&pause, nullptr);
      locked = flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    const bool usable = ::fstat(fd, &st) == 0 && st.st_uid == geteuid() && locked &&
                        (created || Before(st.st_mtim, g_prepared.preparedAt));
    if (usable) {
      if (created) fchmod(fd, 0700);
      *number = index;
      return fd;
    }
    ::close(fd);
  }
  return -1;
}

// Removes the prepared "dumps.ini.<pid>.next" files of processes that have ended.
void RemoveStaleNextFiles(const std::string& dumps) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dumps, ec)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("dumps.ini.") || !name.ends_with(".next")) continue;
    const pid_t pid = static_cast<pid_t>(std::atoi(name.c_str() + 10));
    if (pid > 0 && pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH) std::filesystem::remove(entry.path(), ec);
  }
}

// Removes this process's prepared file when the program ends normally.
struct NextFileCleanup {
  ~NextFileCleanup() {
    if (g_ready.exchange(false)) unlink(g_prepared.iniNextPath);
  }
};

}  // namespace

bool PrepareCrashDump() {
  static NextFileCleanup cleanup;
  std::lock_guard<std::mutex> guard(g_prepareLock);
  detail::PrepareCrashLog();
  g_lastDumped.store(nullptr);  // the program went on: a crash from now on is a new one
  if (g_ready.load()) return true;
  const qvs_text::CQvsStringW dumps = CQvsDirs::GetAppDataDir() + u"/SupportInfo/Dumps";
  // Dumps hold the program's memory: their folders are private, made level by level without
  // following a link another user could have put on the way.
  platform::files::CreateFolderPath(platform::paths::ToPosixPath(dumps.View()), 0700);
  const qvs_text::CQvsStringW iniPath = dumps + u"/dumps.ini";
  // Per process: programs of the suite that run at the same time each prepare their own.
  qvs_text::CQvsStringW iniNextPath;
  iniNextPath.Format(u"%ls/dumps.ini.%d.next", dumps.c_str(), static_cast<int>(getpid()));
  RemoveStaleNextFiles(platform::paths::ToPosixPath(dumps.View()));
  CQvsIniFile ini;
  int encoding = 3;  // a new file: UTF-8 with its byte-order mark
  int index = -1;
  if (qvs_fs::ReadIniFile(iniPath.c_str(), ini, encoding)) index = qvs_ini::GetInt(ini, u"Settings", u"LastDumpIndex", -1);
  // The folder after the latest one; a number that names no folder starts the rotation again.
  index = (index < 0 || index + 1 >= kDumpFolders) ? 0 : index + 1;
  qvs_ini::SetInt(ini, u"Settings", u"LastDumpIndex", index);
  if (qvs_ini::GetInt(ini, u"Yardcast", u"LastDumpIndex", -1) == index) qvs_ini::SetInt(ini, u"Yardcast", u"LastDumpIndex", -1);
  PreparedDump next = {};
  next.iniReady = qvs_fs::WriteIniFile(iniNextPath.c_str(), ini, encoding);
  if (next.iniReady) {
    int fd = -1;
    next.iniReady = platform::files::OpenPathSafely(platform::paths::ToPosixPath(iniNextPath.View()),
                                                    platform::files::PathWalk{}, &fd) == platform::kErrorSuccess &&
                    platform::files::SetModeOf(fd, 0600) == platform::kErrorSuccess;
    if (fd >= 0) ::close(fd);
  }
  next.index = index;
  // Folder times come from the kernel's coarse clock; read the same one, so that a folder made
  // after this moment never carries a time before it.
  clock_gettime(CLOCK_REALTIME_COARSE, &next.preparedAt);
  qvs_text::CQvsStringW folder;
  folder.Format(u"%ls/%d", dumps.c_str(), index);
  if (!CopyPath(next.dumpsFolder, platform::paths::ToPosixPath(dumps.View())) ||
      !CopyPath(next.iniPath, platform::paths::ToPosixPath(iniPath.View())) ||
      !CopyPath(next.iniNextPath, platform::paths::ToPosixPath(iniNextPath.View())) ||
      !CopyPath(next.folder, platform::paths::ToPosixPath(folder.View())))
    return false;
  g_prepared = next;
  g_ready.store(true);
  return true;
}

bool WriteCrashDump(const CrashInfo* crash) {
  if (crash && crash == g_lastDumped.load()) return true;
  // A dump consumes what was prepared; the next one is prepared when the program goes on.
  if (!g_ready.exchange(false) || !g_prepared.iniReady) {
    CrashLogLine("APPCRASH: could not write dumps.ini");
    return false;
  }
  const int dumpsFd = OpenDumpsFolder();
  int number = -1;
  const int folderFd = dumpsFd < 0 ? -1 : ClaimDumpFolder(dumpsFd, &number);
  if (folderFd < 0) {
    if (dumpsFd >= 0) ::close(dumpsFd);
    CrashLogLine("APPCRASH: could not create the dump folder");
    return false;
  }
  // "dumps.ini" names the newest dump; when a clash moved this one to another folder, the other
  // crash's record stays.
  if (number == g_prepared.index && rename(g_prepared.iniNextPath, g_prepared.iniPath) != 0) {
    CrashLogLine("APPCRASH: could not write dumps.ini");
  }
  ::close(dumpsFd);
  g_lastDumped.store(crash);
  EmptyFolder(folderFd);
  const bool logCopied = CopyLogInto(folderFd);
  if (!logCopied) CrashLogLine("APPCRASH: could not copy logfile");
  const int fd = ::openat(folderFd, "dump.dmp", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  // The folder stays open (and locked) until the process ends.
  if (fd < 0) return false;
  const bool written = WriteDumpFile(fd, crash);
  ::close(fd);
  if (!WriteCrashReport(crash)) CrashLogLine("APPCRASH: could not write the crash report");
  return written && logCopied;
}

bool SetCrashReportFile(const std::u16string& prefix, const std::u16string& folder) {
  std::lock_guard<std::mutex> guard(g_prepareLock);
  std::string path;
  if (!folder.empty()) {
    path = platform::paths::ToPosixPath(folder);
    if (path.back() != '/') path += '/';
    qvs_text::CQvsStringW name;
    name.Format(u"%ls%d.dmp", prefix.c_str(), static_cast<int>(getpid()));
    // The report stays in its folder whatever the prefix holds.
    std::u16string file(name.View());
    for (char16_t& c : file)
      if (c == u'/' || c == u'\\') c = u'_';
    path += platform::paths::ToPosixPath(file);
  }
  if (folder.empty() || path.size() >= PATH_MAX) {
    g_reportPath.store("");
    return false;
  }
  char* next = g_reportPath.load() == g_reportPaths[0] ? g_reportPaths[1] : g_reportPaths[0];
  std::memcpy(next, path.c_str(), path.size() + 1);
  g_reportPath.store(next);
  return true;
}

std::string CrashReportPath() { return g_reportPath.load(); }

}  // namespace qvs::fault_handling
