// Async-signal-safe text building and writing for the crash handler (internal to the library).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qvs::fault_handling::detail {

// A text built in a fixed buffer; what does not fit is cut off.
class SafeText {
 public:
  SafeText(char* buffer, size_t size) : m_buf(buffer), m_size(size) { Clear(); }
  void Clear() {
    m_len = 0;
    if (m_size) m_buf[0] = '\0';
  }
  SafeText& Add(const char* text);
  SafeText& Add(const char* text, size_t count);
  SafeText& AddDec(uint64_t value, int width = 0, char pad = '0');
  SafeText& AddSigned(int64_t value);
  SafeText& AddHex(uint64_t value, int width = 0);  // upper-case digits
  const char* c_str() const { return m_buf; }
  size_t size() const { return m_len; }

 private:
  char* m_buf;
  size_t m_size;
  size_t m_len = 0;
};

size_t SafeStrLen(const char* text);
// Writes all bytes, retrying after EINTR and short writes. False on an error.
bool SafeWriteAll(int fd, const void* data, size_t size);
// A monotonic millisecond count (wraps at 2^32).
uint32_t SafeTickCount();

// Appends one line to the process log in its format ("%05u.%03u ;%2d ; <text>\r\n" at level 7)
// through the descriptor prepared beforehand. Nothing when no log was prepared.
void CrashLogLine(const char* text);
// Puts the log on disk.
void CrashLogFlush();
// Notes the process log's path and descriptor (normal context only).
void PrepareCrashLog();
// The descriptor crash lines go to, or -1.
int CrashLogDescriptor();
// The prepared log path ("" when none) and its file name.
const char* CrashLogPath();
const char* CrashLogFileName();

}  // namespace qvs::fault_handling::detail
