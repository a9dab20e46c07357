#include "UnattendedRun.h"

#include <cstdio>

#include "InstallLogLines.h"
#include "InstallRights.h"
#include "PageDestinationFolderLogic.h"
#include "PageFinishLogic.h"
#include "PageLogic.h"
#include "PageProgressLogic.h"

namespace instlogic {

namespace {

void PrintLine(const CQvsStringW& text) {
  const CQvsStringA bytes(text.c_str(), 65001u);
  std::fputs(bytes.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

UnattendedInstallSink::UnattendedInstallSink(PageProgressLogic& logic) : m_logic(logic) { m_logic.SetObserver(this); }

UnattendedInstallSink::~UnattendedInstallSink() { m_logic.SetObserver(nullptr); }

void UnattendedInstallSink::Touch() {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_reports;
  m_changed.notify_all();
}

void UnattendedInstallSink::BeginPhase(int) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_lastText.Empty();
  ++m_reports;
  m_changed.notify_all();
}

void UnattendedInstallSink::ReportInstallProgress(const CQvsStringW& item, int32_t) {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_reports;
  m_changed.notify_all();
  if (item.IsEmpty() || item == m_lastText) return;
  m_lastText = item;
  PrintLine(item);
}

void UnattendedInstallSink::ReportDownloadProgress(const CQvsStringW& item, uint64_t) {
  std::lock_guard<std::mutex> guard(m_lock);
  ++m_reports;
  m_changed.notify_all();
  if (item == m_lastDownload) return;
  m_lastDownload = item;
  PrintLine(u"Downloading " + item);
}

void UnattendedInstallSink::InstallFinished(bool succeeded, bool, bool) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_finished = true;
  m_succeeded = succeeded;
  m_changed.notify_all();
}

bool UnattendedInstallSink::Run() {
  m_logic.StartInstallation();
  bool stalled = false;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_finished) {
      const uint64_t seen = m_reports;
      // A run that reports nothing for a whole wait is given up.
      if (!m_changed.wait_for(lock, m_waitLimit, [&] { return m_finished || m_reports != seen; })) {
        stalled = true;
        break;
      }
    }
  }
  if (stalled) {
    WriteInstallLogBanner(u"The installation stopped reporting progress and was aborted");
    m_logic.AbortInstallation();
  }
  m_logic.WaitForEnd();
  std::lock_guard<std::mutex> guard(m_lock);
  return !stalled && m_succeeded;
}

// Walks the page sequence from the current page: the start page's logic (from the controller's
// start-page factory) first, then the rights, then every page to the finish page.
bool RunUnattended(InstallerController& controller) {
  PageNavigator& navigator = controller.GetNavigator();
  if (navigator.GetCurrentPageId() == kPageStart) {
    // The start page finds the target whose installation the rights below are about, and
    // decides the mode and so the sequence. Without a start-page factory the program ran its
    // checks before the walk.
    if (!controller.GetPageLogic()) controller.CreatePageLogic(kPageStart);
    PageLogic* start = controller.GetPageLogic();
    if (!start) {
      navigator.Next();
    } else if (!start->RunUnattended()) {
      return false;
    } else if (!controller.GoToNextPage()) {
      WriteInstallLogBanner(u"The run cannot leave page 1");
      return false;
    }
  }
  if (CheckInstallRights(controller, nullptr) != kRightsAllowed) {
    std::fputs("Error - The installation requires administrative rights\n", stdout);
    std::fflush(stdout);
    return false;
  }
  if (!controller.GetPageLogic()) controller.CreatePageLogic(navigator.GetCurrentPageId());
  for (;;) {
    const int page = navigator.GetCurrentPageId();
    PageLogic* logic = controller.GetPageLogic();
    if (!logic) {
      CQvsStringW line;
      line.Format(u"The run cannot go on: page %d has no logic", page);
      WriteInstallLogBanner(line);
      return false;
    }
    // The folder the run decided on: created, written to, and with room for the run.
    auto* destination = dynamic_cast<PageDestinationFolderLogic*>(logic);
    if (destination) destination->SetFolder(controller.GetTargetFolder());
    if (!logic->RunUnattended()) {
      if (destination) {
        std::fputs("Error - The destination folder cannot be used; see the installation log\n", stdout);
        std::fflush(stdout);
      }
      CQvsStringW line;
      line.Format(u"The run stopped on page %d", page);
      WriteInstallLogBanner(line);
      return false;
    }
    if (page == kPageFinish) {
      // An uninstallation that found nothing of the product left to remove did its job (2).
      const int result = controller.GetInstallResult();
      if (result != 0 && !(result == 2 && navigator.GetWizardMode() == kModeUninstall)) {
        CQvsStringW line;
        line.Format(u"The run ended with the result %d", result);
        WriteInstallLogBanner(line);
        return false;
      }
      // The new installer takes over from here.
      return navigator.GetWizardMode() != kModeNewVersionDownload || controller.LaunchDownloadedInstaller();
    }
    if (!controller.GoToNextPage()) {
      CQvsStringW line;
      line.Format(u"The run cannot leave page %d", page);
      WriteInstallLogBanner(line);
      return false;
    }
  }
}

}  // namespace instlogic
