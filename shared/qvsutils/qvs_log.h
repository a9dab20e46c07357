// The process log and the failed-check report.
//
// One log file per process run, UTF-8 with a byte-order mark and CRLF line ends. Every line is
// written to disk at once and starts with "%05u.%03u ;%2d ; ": the seconds and milliseconds since
// the log was opened and the message's level. The first line names the program and the UTC start
// time; the last one, written at process exit, is "Logging finished".
//
// The file is "<folder>/<program><n>.log.txt" with n running 1..10 and then again from 1 (the
// last number is kept in "<folder>/<program>.seq.ini"). A number whose file another running
// process holds is skipped, so two processes never write one file.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "qvs_string.h"

// A recursive lock: the owning thread may lock it again; the last unlock releases it.
class QvsRecursiveMutex {
 public:
  void lock();
  void unlock();

 private:
  std::mutex m_mutex;
  std::atomic<std::thread::id> m_owner{};
  int m_count = 0;
};

class CQvsLog {
 public:
  // Every writer of the library uses this level: written, and mirrored to the debugger output.
  static constexpr int kLevelDefault = 7;

  // The process-wide log, created and opened on first use; never null. A log that could not be
  // opened drops every message.
  static CQvsLog* Instance();

  // A closed log; Open gives it a file.
  CQvsLog();
  // Writes "Logging finished" when open, then closes the file.
  ~CQvsLog();
  CQvsLog(const CQvsLog&) = delete;
  CQvsLog& operator=(const CQvsLog&) = delete;

  // Opens the next file of the rotation in `folder` (created with its parents when missing) for
  // program `baseName`, with `count` numbers; falls back to the temporary folder when no file can
  // be created there. Writes the byte-order mark and the first line. False when no file could be
  // opened (the log stays closed).
  bool Open(const qvs_text::CQvsStringW& folder, const qvs_text::CQvsStringW& baseName, unsigned int count = 10);

  // Writes one message when `level` shares a bit with the level mask (initially 1).
  void Write(int level, const char16_t* text);
  void Write(int level, const qvs_text::CQvsStringW& text);
  void Write(int level, int count, const char16_t* text);
  // Asks the system to put the written lines on disk.
  void Flush();
  // The file's full path; "" when the log is not open.
  qvs_text::CQvsStringW GetPath();
  bool IsOpen() const { return m_open; }
  // True when messages of `level` are written (it shares a bit with the level mask).
  bool IsLevelEnabled(int level) const { return (static_cast<uint32_t>(level) & m_levelMask) != 0; }

 private:
  int m_file = -1;
  qvs_text::CQvsStringW m_path;
  QvsRecursiveMutex m_lock;
  qvs_text::CQvsStringW m_line;
  uint32_t m_startTick = 0;
  uint32_t m_lastTick = 0;
  bool m_open = false;
  uint32_t m_levelMask = 1;
};

// Writes a printf-style line (see qvs_printf.h) at level 7. The byte form's text is in the ANSI
// code page.
void QvsLogPrintf(const char16_t* format, ...);
void QvsLogPrintfA(const char* format, ...);

// Records a failed internal check: writes "DBGCHK <text> <file> @ <line>" to the log and flushes
// it; the caller goes on with its fallback path. `text` is usually empty.
void DbgChk(const char* file, int line, const char* text);

// Reports a failed check at the calling source line.
#define QVS_DBGCHK(text) DbgChk(__FILE__, __LINE__, (text))

// While one is alive on a thread, the log lines and failed checks of that thread are kept aside
// instead of building the process log, and written (in order, before anything later) once the
// process log exists. Whatever the log needs while it is being built (the folder table, which
// names its folder) reports under one, so the two never need each other half-built.
class QvsLogDeferral {
 public:
  QvsLogDeferral();
  ~QvsLogDeferral();
  QvsLogDeferral(const QvsLogDeferral&) = delete;
  QvsLogDeferral& operator=(const QvsLogDeferral&) = delete;
};

// Puts what was written on disk.
void QvsLogFlush();

// The log file's full path; "" when the log is not open.
qvs_text::CQvsStringW QvsGetLogPath();

// The folder for the process log. Set it before the first line is logged; later calls have no
// effect on a log that is open. When none is set, the log uses QvsDefaultLogFolder().
void QvsSetLogFolder(const qvs_text::CQvsStringW& folder);

// The folder the process log uses when none was set: the application-data folder when it is
// known, else "" (the log then goes to the per-user temporary folder).
qvs_text::CQvsStringW QvsDefaultLogFolder();

// Where lines of debugger-output level go (in pieces of at most 250 characters, NULs shown as
// "."). The default writes them to the standard error stream while a debugger is attached.
using QvsDebugOutputFn = void (*)(const char16_t* piece);
void SetQvsDebugOutput(QvsDebugOutputFn output);  // null: the default
