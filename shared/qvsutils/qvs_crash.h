// Crash handling: the crash lines in the log, the dump folders, guarded calls and the fatal stop.
//
// InstallCrashHandlers() catches SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT for the whole
// process, on an alternate signal stack (QvsInstallThreadCrashStack, qvs_thread.h). A crash in a
// guarded call (QvsGuardedCall) is handled as that call asked; a crash anywhere else ends the
// process with exit code 0xBADE0000 after the crash lines and the dump are written.
//
// The handler only does async-signal-safe work: the paths, the next "dumps.ini" and the log's
// descriptor are prepared beforehand (PrepareCrashDump). It writes its lines straight into the log
// file, in the log's own line format.
//
// The next state of "dumps.ini" waits beside it as "dumps.ini.<pid>.next" while the process runs.
//
// Dump folders, below the application-data folder: "/SupportInfo/Dumps" holds "dumps.ini"
// (section "Settings", key "LastDumpIndex" = the folder of the latest dump; section "Yardcast",
// key "LastDumpIndex", set to -1 when it names the folder about to be reused) and the ten folders
// "0" to "9", used in turn. Each folder holds "dump.dmp" and a copy of the log under its own name.
//
// "dump.dmp" is UTF-8 text, one "name: value" line per item, in this order:
//   HALCYRA-CRASH-DUMP 1
//   code: 0x<exception code>         the Windows-style code of the crash (see CrashCodeOfSignal)
//   signal: <number> <name>          0 when the dump was not written from a signal handler
//   si_code: <number>
//   address: 0x<faulting address>
//   pid: <process id>
//   thread: <kernel id of the crashing thread>
//   registers:                       then one line per register: "<name> 0x<value>"
//   backtrace:                       then one line per frame, innermost first: "#<n> 0x<pc>"
//   threads:                         then one line per thread of the process: its kernel id
//   maps:                            then the lines of /proc/self/maps (the loaded files and
//                                    their addresses, to resolve the backtrace)
//   end
#pragma once

#include <signal.h>

#include <cstdint>
#include <functional>
#include <string>

// What a guarded call wants done when code inside it crashes.
enum EQvsCrashAction {
  eCrashTerminate = 0,  // end the process with exit code 0xBADE0000
  eCrashPassOn = 1,     // leave the crash to the next outer guard (or the process handler)
  eCrashResume = 2,     // the guarded call gives 0 and the program goes on (any other value too)
};

inline constexpr uint32_t kQvsCrashExitCode = 0xBADE0000;
inline constexpr uint32_t kQvsCrashInCrashExitCode = 0xBADEE000;

// The Windows exception codes the crash lines use.
inline constexpr uint32_t kQvsAccessViolation = 0xC0000005;
inline constexpr uint32_t kQvsInPageError = 0xC0000006;
inline constexpr uint32_t kQvsIllegalInstruction = 0xC000001D;
inline constexpr uint32_t kQvsFloatDivideByZero = 0xC000008E;
inline constexpr uint32_t kQvsFloatInvalidOperation = 0xC0000090;
inline constexpr uint32_t kQvsFloatStackCheck = 0xC0000092;
inline constexpr uint32_t kQvsIntegerDivideByZero = 0xC0000094;
inline constexpr uint32_t kQvsIntegerOverflow = 0xC0000095;
inline constexpr uint32_t kQvsStackOverflow = 0xC00000FD;
inline constexpr uint32_t kQvsFatalAppExit = 0x40000015;  // abort()

namespace qvs::fault_handling {

// One crash: the Linux counterpart of the exception pointers.
struct CrashInfo {
  uint32_t code = 0;                   // 0: no exception
  int signal = 0;                      // 0: not from a signal
  const siginfo_t* info = nullptr;     // may be null
  const void* context = nullptr;       // the handler's ucontext_t, may be null
};

// The exception code of a signal: SIGSEGV an access violation (a stack overflow when the address
// lies in the guard area below the thread's stack), SIGBUS an in-page error, SIGILL an illegal
// instruction, SIGFPE by its si_code, SIGABRT a fatal application exit; 0 for any other signal.
uint32_t CrashCodeOfSignal(int signal, const siginfo_t* info);

// The crash filter. Under a debugger: returns 0 at once. For a null crash or code 0: 0. Logs
// "STACKOVERFLOW at <file>@<line>" for a stack overflow or a floating-point stack check. A crash
// while another is being handled ends the process at once with 0xBADEE000. Otherwise logs
// "APPCRASH (<code> in THR#<thread>) at <file>@<line>" and the free memory, writes the dump
// (WriteCrashDump) and returns 0 (pass on) for code 0xC0000092 or action 1, else 1 (handle).
// Async-signal-safe.
uint32_t handleCrash(const CrashInfo* crash, const char* file, int line, EQvsCrashAction action);

// Writes the next dump folder: updates "dumps.ini", empties the folder, copies the log into it and
// writes "dump.dmp". True when all three were written. Async-signal-safe; needs PrepareCrashDump.
bool WriteCrashDump(const CrashInfo* crash);

// Prepares the next dump: creates the dump folder, reads "dumps.ini" and writes its next state to
// a sibling that the handler renames over it, and notes the log's path and descriptor. Called by
// InstallCrashHandlers and again after every handled crash. False when nothing could be prepared.
bool PrepareCrashDump();

// The program's hook for a crash that no guard takes (one that ends the process): it runs in the
// signal handler after the crash lines, the dump and the crash report are written, just before
// the process ends, so it must be async-signal-safe. Null: none.
void SetUnhandledCrashHook(void (*hook)());

// The crash report: besides its dump folder, a crash then writes its dump as the file
// "<folder>/<prefix><process id>.dmp" (a file of that name is replaced). False, and no report,
// when the folder is empty or the path too long.
bool SetCrashReportFile(const std::u16string& prefix, const std::u16string& folder);
// The report file the next crash writes (POSIX path), "" when none is set.
std::string CrashReportPath();

// Installs the process-wide crash handlers and gives the calling thread its alternate signal
// stack; prepares the first dump. Other threads get their stack from QvsStartThread. Idempotent.
bool InstallCrashHandlers();

// Ends the process at once with `code` (32 bits for a parent that reads the side channel of
// platform/process, a non-zero 8-bit status otherwise): writes "Logging finished" to the log,
// puts it on disk and calls _exit. Async-signal-safe.
[[noreturn]] void EndProcessNow(uint32_t code);

// True while a crash is being handled or after a fatal stop.
bool IsCrashing();

// Notes the calling thread's stack bounds, to tell a stack overflow from another access
// violation. Called by QvsInstallThreadCrashStack.
void NoteThreadStack();

// True when a debugger (any tracer) is attached. Async-signal-safe.
bool IsDebuggerPresent();

}  // namespace qvs::fault_handling

// The fatal stop: under a debugger, breaks into it and returns. Otherwise for action 0 marks the
// process as crashing and ends it (EndProcessNow) with exit code 0xBADE0000; any other action
// returns.
void QvsFatalError(EQvsCrashAction action);

// Runs `fn` inside a crash guard. A crash inside it goes through handleCrash with `file`, `line`
// and `action`; when the filter handles it, QvsFatalError(action) runs and the call gives 0 (after
// a jump out of the crashed code: objects of the abandoned frames are not destroyed). Otherwise
// gives what `fn` returns. Guards nest; a guard belongs to its thread.
int QvsGuardedCall(const char* file, int line, EQvsCrashAction action, const std::function<int()>& fn);
