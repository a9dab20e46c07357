/*
 * Holds one argument list in a mutex-guarded global until it is taken out and started; an empty
 * list means that nothing is recorded.
 */
#include "after_exit.h"

#include <mutex>

#include "process.h"
#include "qvs_log.h"

namespace office {

namespace {

std::mutex g_lock;
std::vector<std::u16string> g_pending;

}  // namespace

void StartProcessAfterExit(std::vector<std::u16string> argv) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_pending = std::move(argv);
}

bool StartPendingProcessAfterExit() {
  std::vector<std::u16string> argv;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    // The swap empties the record, so a second call finds nothing to start, and the start itself
    // runs without holding the lock.
    argv.swap(g_pending);
  }
  if (argv.empty()) return true;
  platform::process::Process process;
  platform::process::StartOptions options;
  options.std_in = platform::process::StdStream::Null();
  const platform::WinError error = platform::process::StartProcess(argv, options, &process);
  if (error != platform::kErrorSuccess) {
    QvsLogPrintf(u"The program to start after the end could not be started: %s (error %u)", argv[0].c_str(),
                 static_cast<unsigned>(error));
    return false;
  }
  return true;  // the process runs on by itself
}

}  // namespace office
