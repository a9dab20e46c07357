/*
 * Builds text in a caller's fixed buffer and sends it out with plain system calls, so that a crash
 * handler can log without allocating. PrepareCrashLog has to run first, in normal context: it
 * leaves the log's path, name, start tick and descriptor in file-level variables. CrashLogLine and
 * CrashLogFlush read these later and do nothing while the descriptor is -1.
 */
#include "qvs_crash_io.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

#include "qvs_log.h"
#include "utf.h"

namespace qvs::fault_handling::detail {

SafeText& SafeText::Add(const char* text, size_t count) {
  // One byte is kept back for the terminator: a buffer of 8 takes 7 characters, and the rest is
  // dropped without a sign to the caller.
  for (size_t i = 0; i < count && m_len + 1 < m_size; ++i) m_buf[m_len++] = text[i];
  if (m_size) m_buf[m_len] = '\0';
  return *this;
}

SafeText& SafeText::Add(const char* text) { return text ? Add(text, SafeStrLen(text)) : *this; }

SafeText& SafeText::AddDec(uint64_t value, int width, char pad) {
  char digits[24];
  int n = 0;
  // Digits come out lowest first, so 120 is stored as "021" and read backwards below. The test at
  // the end lets 0 still give one digit.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value);
  // The width is a minimum: 7 at width 3 gives "007", while 1234 stays whole.
  for (int i = n; i < width; ++i) Add(&pad, 1);
  while (n) Add(&digits[--n], 1);
  return *this;
}

SafeText& SafeText::AddSigned(int64_t value) {
  if (value < 0) {
    Add("-");
    // Adding 1 before the negation keeps the lowest value in range: -2^63 becomes 2^63 - 1, and
    // the last 1 is added unsigned.
    return AddDec(static_cast<uint64_t>(-(value + 1)) + 1);
  }
  return AddDec(static_cast<uint64_t>(value));
}

SafeText& SafeText::AddHex(uint64_t value, int width) {
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789ABCDEF"[value & 0xF];
    value >>= 4;
  } while (value);
  for (int i = n; i < width; ++i) Add("0");
  while (n) Add(&digits[--n], 1);
  return *this;
}

size_t SafeStrLen(const char* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  return n;
}

bool SafeWriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

uint32_t SafeTickCount() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + ts.tv_nsec / 1000000);
}

namespace {

char g_logPath[PATH_MAX];
const char* g_logName = "";
std::atomic<int> g_logFd{-1};
uint32_t g_logStartTick = 0;

// The descriptor through which the log writes its file, found among the process's descriptors, so
// that lines written here move the log's own file position and are not overwritten by its next
// line. -1 when none refers to the file.
int FindLogDescriptor(const std::string& path) {
  std::error_code ec;
  // The links in /proc/self/fd show resolved paths, so the log's path must be resolved too before
  // the two can match.
  const auto target = std::filesystem::canonical(path, ec);
  if (ec) return -1;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    std::error_code linkError;
    const auto link = std::filesystem::read_symlink(entry.path(), linkError);
    if (linkError || link != target) continue;
    const int fd = std::atoi(entry.path().filename().c_str());
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return fd;
  }
  return -1;
}

}  // namespace

void PrepareCrashLog() {
  const std::string path = platform::text::U8(QvsGetLogPath().View());
  if (path.empty() || path.size() >= sizeof g_logPath) return;
  // A repeated call for the same log stops here, which keeps the first start tick and opens no
  // second descriptor.
  if (path == g_logPath && g_logFd.load() >= 0) return;
  int fd = FindLogDescriptor(path);
  // Without the log's own descriptor, lines are appended through one of our own.
  if (fd < 0) fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  std::memcpy(g_logPath, path.c_str(), path.size() + 1);
  const char* slash = std::strrchr(g_logPath, '/');
  g_logName = slash ? slash + 1 : g_logPath;
  // The log measures its lines from its opening; the log was opened at the latest now.
  g_logStartTick = SafeTickCount();
  // Stored last, so that on the first preparation a handler that sees a descriptor also finds the
  // path, name and tick filled in.
  g_logFd.store(fd);
}

const char* CrashLogPath() { return g_logPath; }
int CrashLogDescriptor() { return g_logFd.load(); }
const char* CrashLogFileName() { return g_logName; }

void CrashLogLine(const char* text) {
  const int fd = g_logFd.load();
  if (fd < 0) return;
  char buffer[1024];
  SafeText line(buffer, sizeof buffer);
  // Unsigned subtraction stays right across the wrap: a start of 0xFFFFFFF0 and a tick of 0x10
  // give 32 ms. An elapsed 12345 ms is printed as "00012.345".
  const uint32_t elapsed = SafeTickCount() - g_logStartTick;
  line.AddDec(elapsed / 1000, 5).Add(".").AddDec(elapsed % 1000, 3).Add(" ; 7 ; ").Add(text).Add("\r\n");
  SafeWriteAll(fd, line.c_str(), line.size());
}

void CrashLogFlush() {
  const int fd = g_logFd.load();
  if (fd >= 0) fsync(fd);
}

}  // namespace qvs::fault_handling::detail
