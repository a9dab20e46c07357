#include "UnattendedRun.h"

#include <cstdio>

#include "InstallLogLines.h"

namespace instlogic {

namespace {

void PrintLine(const CQvsStringW& text) {
  const CQvsStringA bytes(text.c_str(), 65001u);
  std::fputs(bytes.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

void UnattendedInstallSink::OnPhase(int, uint64_t) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_lastText.Empty();
}

void UnattendedInstallSink::OnBytes(const CQvsStringW& item, uint64_t) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (item.IsEmpty() || item == m_lastText) return;
  m_lastText = item;
  PrintLine(item);
}

void UnattendedInstallSink::Finish(bool succeeded) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_finished = true;
  m_succeeded = succeeded;
  m_changed.notify_all();
}

bool UnattendedInstallSink::Run(InstallationProcess& process) {
  process.SetEvents(this);
  process.Start();
  {
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_finished; });
  }
  process.Join();
  return m_succeeded;
}

bool RunUnattended(InstallerController& controller) {
  PageNavigator& navigator = controller.GetNavigator();
  for (;;) {
    const int page = navigator.GetCurrentPageId();
    if (page == kPageProgress) {
      InstallationProcess process(controller);
      UnattendedInstallSink sink;
      sink.Run(process);
    }
    if (page == kPageFinish) return controller.GetInstallResult() == 0;
    const int next = navigator.GetNextPageId();
    if (next == 0) return false;
    navigator.GoToPage(next);
  }
}

}  // namespace instlogic
