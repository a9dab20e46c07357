#include "qvs_log.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "folder_handle.h"
#include "paths.h"
#include "qvs_encoding.h"
#include "utf.h"

using qvs_text::CQvsStringA;
using qvs_text::CQvsStringW;

// ---------------------------------------------------------------------------------------------
// QvsRecursiveMutex

void QvsRecursiveMutex::lock() {
  const std::thread::id self = std::this_thread::get_id();
  if (m_owner.load(std::memory_order_acquire) == self) {
    ++m_count;
    return;
  }
  m_mutex.lock();
  m_owner.exchange(self, std::memory_order_acq_rel);
  m_count = 1;
}

void QvsRecursiveMutex::unlock() {
  if (--m_count == 0) {
    m_owner.exchange(std::thread::id(), std::memory_order_acq_rel);
    m_mutex.unlock();
  }
}

namespace {

constexpr size_t kDebugPiece = 250;

// ---------------------------------------------------------------------------------------------
// Debugger output

bool DebuggerAttached() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10) != 0;
  }
  return false;
}

void DefaultDebugOutput(const char16_t* piece) {
  static const bool attached = DebuggerAttached();
  if (!attached) return;
  const std::string bytes = platform::text::U8(piece);
  (void)!::write(STDERR_FILENO, bytes.data(), bytes.size());
}

std::atomic<QvsDebugOutputFn> g_debugOutput{nullptr};

void SendToDebugger(std::u16string_view line) {
  QvsDebugOutputFn out = g_debugOutput.load();
  if (out == nullptr) out = DefaultDebugOutput;
  for (size_t at = 0; at < line.size(); at += kDebugPiece) {
    std::u16string piece(line.substr(at, kDebugPiece));
    for (char16_t& c : piece) {
      if (c == 0) c = u'.';
    }
    out(piece.c_str());
  }
}

// ---------------------------------------------------------------------------------------------
// Files and folders

std::string SystemPath(const CQvsStringW& path) {
  std::string p = platform::text::U8(path.View());
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  return p;
}

uint32_t GetTickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The per-user temporary folder, "" when it cannot be made.
CQvsStringW PerUserTempFolder() {
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) return {};
  return CQvsStringW(platform::text::U16(temp.path).c_str());
}

// The program file's full path and its name without folder and extension.
CQvsStringW ProgramPath() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  return CQvsStringW(platform::text::U16(std::string_view(buf, n)).c_str());
}

CQvsStringW FileTitle(const CQvsStringW& path) {
  CQvsStringW name = path.Mid(std::max(path.ReverseFind(u'/'), path.ReverseFind(u'\\')) + 1);
  const int dot = name.ReverseFind(u'.');
  return dot > 0 ? name.Left(dot) : name;
}

// Reads the leading unsigned decimal number of the counter file; 0 when there is none.
unsigned int ReadCounter(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return 0;
  char buf[32] = {};
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  unsigned long long value = 0;
  for (ssize_t i = 0; i < n && buf[i] >= '0' && buf[i] <= '9'; ++i) {
    value = value * 10 + (buf[i] - '0');
    if (value > 0xFFFFFFFFull) return 0;
  }
  return static_cast<unsigned int>(value);
}

// A file we may write: a regular file of ours with no other name. Made private (0600).
bool IsOwnPrivateFile(int fd) {
  struct stat st{};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_nlink == 1 &&
         ::fchmod(fd, 0600) == 0;
}

void WriteCounter(const std::string& path, unsigned int n) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) return;  // the rotation then starts again at 1 next time
  if (IsOwnPrivateFile(fd) && ::ftruncate(fd, 0) == 0) {
    const std::string text = std::to_string(n);
    (void)!::write(fd, text.data(), text.size());
  }
  ::close(fd);
}

// Opens a log file of the rotation: a new file (O_CREAT | O_EXCL, 0600), or the earlier file of
// that number when it is a regular file of ours. Never a link, a file of another user or one with
// a second name (a hard link planted by someone else). -1 with errno.
int OpenLogFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0 || errno != EEXIST) return fd;
  fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (!IsOwnPrivateFile(fd)) {
    ::close(fd);
    errno = EEXIST;  // not ours: this number is skipped
    return -1;
  }
  return fd;
}

// Opens the next file of the rotation and claims it with an exclusive lock held while the file
// stays open. A number whose file another process holds is skipped for the next one.
int ClaimNumberedFile(const CQvsStringW& folder, const CQvsStringW& base, const CQvsStringW& suffix,
                      unsigned int count, CQvsStringW* path) {
  const std::string counterPath = SystemPath(folder + u"/" + base + u".seq.ini");
  unsigned int n = ReadCounter(counterPath);
  const unsigned int tries = count == 0 ? 1 : count;
  for (unsigned int attempt = 0; attempt < tries; ++attempt) {
    if (n >= count) n = 0;
    ++n;
    CQvsStringW candidate;
    candidate.Format(u"%ls/%ls%u%ls", folder.c_str(), base.c_str(), n, suffix.c_str());
    const int fd = OpenLogFile(SystemPath(candidate));
    if (fd < 0) {
      if (errno == ELOOP || errno == EISDIR || errno == ETXTBSY || errno == EEXIST || errno == EACCES)
        continue;  // this name is unusable
      return -1;  // the folder is missing or not writable
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, 0) != 0) {
      ::close(fd);
      continue;
    }
    WriteCounter(counterPath, n);
    *path = candidate;
    return fd;
  }
  return -1;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The process-wide instance

std::mutex g_folderLock;
CQvsStringW g_logFolder;  // guarded by g_folderLock
std::atomic<bool> g_logFinished{false};

// Lines kept aside under a QvsLogDeferral until the process log exists.
constexpr size_t kMaxDeferredLines = 64;
thread_local int t_deferDepth = 0;
std::atomic<bool> g_logBuilt{false};
std::mutex g_deferredLock;
std::vector<CQvsStringW> g_deferredLines;  // guarded by g_deferredLock

bool Deferring() { return t_deferDepth > 0; }

void KeepAside(const CQvsStringW& line) {
  std::lock_guard<std::mutex> guard(g_deferredLock);
  if (g_deferredLines.size() < kMaxDeferredLines) g_deferredLines.push_back(line);
}

void WriteDeferred(CQvsLog* log) {
  std::vector<CQvsStringW> lines;
  {
    std::lock_guard<std::mutex> guard(g_deferredLock);
    lines.swap(g_deferredLines);
  }
  for (const CQvsStringW& line : lines) log->Write(CQvsLog::kLevelDefault, line);
  if (!lines.empty()) log->Flush();
}

struct LogHolder {
  std::unique_ptr<CQvsLog> log;
  ~LogHolder() {
    log.reset();
    g_logFinished = true;
  }
};

LogHolder& Holder() {
  static LogHolder holder;
  return holder;
}

// Serves callers that log after the process log was destroyed at exit: drops every message.
CQvsLog* ClosedLog() {
  static CQvsLog* closed = new CQvsLog();
  return closed;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CQvsLog

CQvsLog::CQvsLog() = default;

CQvsLog::~CQvsLog() {
  if (m_open) {
    Write(kLevelDefault, u"Logging finished");
    ::close(m_file);  // also releases the claim on the file
  }
}

bool CQvsLog::Open(const CQvsStringW& folder, const CQvsStringW& baseName, unsigned int count) {
  if (m_open) return true;
  CQvsStringW base = baseName.IsEmpty() ? CQvsStringW(u"qvs") : baseName;
  std::string systemFolder = SystemPath(folder);
  // Missing folders are made private (0700), level by level, without following a link another
  // user could have put on the way.
  if (!folder.IsEmpty() && !IsFolder(systemFolder)) platform::files::CreateFolderPath(systemFolder, 0700);
  CQvsStringW chosen = (!folder.IsEmpty() && IsFolder(systemFolder)) ? folder : PerUserTempFolder();
  int fd = chosen.IsEmpty() ? -1 : ClaimNumberedFile(chosen, base, u".log.txt", count, &m_path);
  if (fd < 0 && chosen.Compare(PerUserTempFolder()) != 0) {
    const CQvsStringW temp = PerUserTempFolder();
    if (!temp.IsEmpty()) fd = ClaimNumberedFile(temp, base, u".log.txt", count, &m_path);
  }
  if (fd < 0) {
    m_path.Empty();
    return false;
  }
  m_file = fd;
  m_open = true;
  m_startTick = m_lastTick = GetTickCount();
  WriteAll(m_file, "\xEF\xBB\xBF", 3);
  const time_t now = std::time(nullptr);
  struct tm utc = {};
  gmtime_r(&now, &utc);
  CQvsStringW first;
  first.Format(u"Program %ls started on %d/%02d/%02d %02d:%02d:%02d UTC", ProgramPath().c_str(),
               utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  Write(kLevelDefault, first);
  return true;
}

void CQvsLog::Write(int level, const char16_t* text) { Write(level, QvsStrLenW(text), text); }

void CQvsLog::Write(int level, const CQvsStringW& text) { Write(level, text.GetLength(), text.c_str()); }

void CQvsLog::Write(int level, int count, const char16_t* text) {
  if (!IsLevelEnabled(level)) return;
  std::lock_guard<QvsRecursiveMutex> guard(m_lock);
  m_lastTick = GetTickCount();
  const uint32_t elapsed = m_lastTick - m_startTick;
  m_line.Format(u"%05u.%03u ;%2d ; ", elapsed / 1000, elapsed % 1000, level);
  if (text != nullptr && count > 0) m_line.Append(text, count);
  m_line += u"\r\n";
  if (m_open) {
    const std::string bytes = platform::text::Utf16ToUtf8(m_line.View());
    WriteAll(m_file, bytes.data(), bytes.size());
  }
  if (level & 4) SendToDebugger(m_line.View());
}

void CQvsLog::Flush() {
  if (m_open) ::fsync(m_file);
}

CQvsStringW CQvsLog::GetPath() {
  std::lock_guard<QvsRecursiveMutex> guard(m_lock);
  return m_open ? m_path : CQvsStringW();
}

CQvsLog* CQvsLog::Instance() {
  if (g_logFinished) return ClosedLog();
  static CQvsLog* const instance = [] {
    auto log = std::make_unique<CQvsLog>();
    CQvsStringW folder;
    {
      std::lock_guard<std::mutex> guard(g_folderLock);
      folder = g_logFolder;
    }
    if (folder.IsEmpty()) folder = QvsDefaultLogFolder();
    log->Open(folder, FileTitle(ProgramPath()));
    WriteDeferred(log.get());
    CQvsLog* raw = log.get();
    Holder().log = std::move(log);
    g_logBuilt = true;
    return raw;
  }();
  return instance;
}

QvsLogDeferral::QvsLogDeferral() { ++t_deferDepth; }

QvsLogDeferral::~QvsLogDeferral() {
  // Lines kept while the log already existed (it was built on another thread) go out now.
  if (--t_deferDepth == 0 && g_logBuilt) WriteDeferred(CQvsLog::Instance());
}

// ---------------------------------------------------------------------------------------------
// Free functions

void QvsLogPrintf(const char16_t* format, ...) {
  CQvsLog* log = Deferring() ? nullptr : CQvsLog::Instance();
  if (log != nullptr && !log->IsLevelEnabled(CQvsLog::kLevelDefault)) return;  // nothing formatted for nothing
  CQvsStringW text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  if (log == nullptr) return KeepAside(text);
  log->Write(CQvsLog::kLevelDefault, text);
}

void QvsLogPrintfA(const char* format, ...) {
  CQvsLog* log = Deferring() ? nullptr : CQvsLog::Instance();
  if (log != nullptr && !log->IsLevelEnabled(CQvsLog::kLevelDefault)) return;
  CQvsStringA text;
  va_list args;
  va_start(args, format);
  text.FormatV(format, args);
  va_end(args);
  const CQvsStringW wide(text.c_str(), kQvsCodePageAnsi);
  if (log == nullptr) return KeepAside(wide);
  log->Write(CQvsLog::kLevelDefault, wide);
}

void DbgChk(const char* file, int line, const char* text) {
  QvsLogPrintfA("DBGCHK %s %s @ %d", text != nullptr ? text : "", file != nullptr ? file : "", line);
  QvsLogFlush();
}

void QvsLogFlush() {
  if (!Deferring()) CQvsLog::Instance()->Flush();
}

CQvsStringW QvsGetLogPath() { return CQvsLog::Instance()->GetPath(); }

void QvsSetLogFolder(const CQvsStringW& folder) {
  std::lock_guard<std::mutex> guard(g_folderLock);
  g_logFolder = folder;
}

void SetQvsDebugOutput(QvsDebugOutputFn output) { g_debugOutput = output; }
