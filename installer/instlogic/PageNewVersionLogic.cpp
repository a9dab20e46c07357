/*
 * Looks up the offered update once, at construction, and combines it with a process-wide download
 * choice that outlives the page's logic. With no update found the entry stays null and the text
 * getters return empty strings.
 */
#include "PageNewVersionLogic.h"

#include <atomic>

#include "InstallLogLines.h"

namespace instlogic {

namespace {

std::atomic<bool> g_downloadChoice{false};

}  // namespace

PageNewVersionLogic::PageNewVersionLogic(InstallerController& controller)
    : PageLogic(controller), m_bulletin(controller.GetBulletin()), m_download(g_downloadChoice) {
  AvailableUpdate update;
  if (!controller.FindAvailableUpdate(&update)) {
    WriteInstallLogBanner(u"The new-version page found no newer installer");
    return;
  }
  m_entry = update.entry;
  m_mayBeOffered = update.mayBeOffered;
  // Set on this object only, so a forced download is not remembered as the user's choice.
  if (!m_mayBeOffered) m_download = true;
}

void PageNewVersionLogic::SetDownloadChoice(bool download) {
  m_download = download;
  g_downloadChoice = download;
}

CQvsStringW PageNewVersionLogic::GetNewVersionText() const {
  return m_entry && m_entry->revision.IsNonZero() ? m_entry->revision.ToString() : CQvsStringW();
}

void PageNewVersionLogic::ForgetDownloadChoice() { g_downloadChoice = false; }

}  // namespace instlogic
