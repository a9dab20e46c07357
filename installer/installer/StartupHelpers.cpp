/*
 * Polls for another program's event, reopens closed standard streams on the terminal and starts
 * files with the outcome logged; the three helpers share no state of their own.
 */
#include "StartupHelpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "InstallLogLines.h"
#include "ShellStart.h"
#include "named_sync.h"

namespace installer {

namespace {

// Attaches the descriptor to the controlling terminal when it is not open.
void AttachToTerminal(int fd, int flags) {
  if (::fcntl(fd, F_GETFD) != -1) return;
  const int terminal = ::open("/dev/tty", flags | O_CLOEXEC | O_NOCTTY);
  if (terminal < 0) return;
  // The lowest free number is returned: with 0 and 1 closed, standard output gets 0, which is
  // copied to 1 and freed again for input. When it already equals fd, closing it would undo the
  // attachment.
  if (terminal != fd) {
    ::dup2(terminal, fd);
    ::close(terminal);
  }
}

}  // namespace

bool WaitForEventToVanish(const std::u16string& eventName, int attempts) {
  for (int i = 0; i < attempts; ++i) {
    platform::process::NamedEvent event;
    if (platform::process::OpenEvent(eventName, &event) != platform::kErrorSuccess) return true;
    event.Close();
    // No pause follows the last try, so 10 attempts sleep 9 times, about nine seconds.
    if (i + 1 < attempts) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  }
  return false;
}

void OpenConsole() {
  AttachToTerminal(STDOUT_FILENO, O_WRONLY);
  AttachToTerminal(STDERR_FILENO, O_WRONLY);
  AttachToTerminal(STDIN_FILENO, O_RDONLY);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

int ShellExecuteThread(const CQvsStringW& path, const CQvsStringW& parameters) {
  platform::process::Process process;
  uint32_t error = 0;
  if (instlogic::ShellStart(CQvsStringW(), path, parameters, &process, &error)) {
    instlogic::WriteInstallLogLine(u"Opened " + path);
  } else {
    CQvsStringW line;
    line.Format(u"Failed opening %s (error %u)", path.c_str(), error);
    instlogic::WriteInstallLogBanner(line);
  }
  // A failed start returns 0 too; only the log tells them apart.
  return 0;
}

}  // namespace installer
