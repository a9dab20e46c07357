// The controller's page handling: the one current page logic and the facts the navigator builds
// a mode's page sequence from.
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "PageDestinationFolderLogic.h"
#include "PageDestinationStorageLogic.h"
#include "PageFeatureSelectionLogic.h"
#include "PageFinishLogic.h"
#include "PageLicenseLogic.h"
#include "PageNewVersionLogic.h"
#include "PageProgressLogic.h"
#include "PageRedistLogic.h"
#include "PageWelcomeLogic.h"
#include "Platforms.h"
#include "UpdatePatcher.h"
#include "UpdateRuns.h"

namespace instlogic {

// The page logic is ended in the destructor's body, while the controller's members still exist,
// because OnLeave may still use the controller it was built with.
InstallerController::~InstallerController() { EndPageLogic(); }

// Does nothing harmful when no page is open, so it can be called repeatedly; OnLeave runs before
// the object is destroyed.
void InstallerController::EndPageLogic() {
  if (m_pageLogic) m_pageLogic->OnLeave();
  m_pageLogic.reset();
}

// Replaces the current page logic. An id outside kPageStart to kPageFinish is logged and leaves
// the current page untouched, without a call to OnLeave.
void InstallerController::CreatePageLogic(int page) {
  if (page < kPageStart || page > kPageFinish) {
    CQvsStringW line;
    line.Format(u"No page has the id %d", page);
    WriteInstallLogBanner(line);
    return;
  }
  // The old page is told to leave before the new one is constructed, but it is destroyed only by
  // the assignment at the end, so both objects exist for a while.
  if (m_pageLogic) m_pageLogic->OnLeave();
  std::unique_ptr<PageLogic> logic;
  switch (page) {
    case kPageStart:
      // Without a factory the start page has no logic: m_pageLogic becomes null, and LeavePage
      // then logs that and refuses to move.
      if (m_startPageFactory) logic = m_startPageFactory(*this);
      break;
    case kPageNewVersion: logic = std::make_unique<PageNewVersionLogic>(*this); break;
    case kPageWelcome: {
      auto welcome = std::make_unique<PageWelcomeLogic>(*this);
      // InitMode is called through the concrete type, before the object is handed over as a plain
      // PageLogic.
      welcome->InitMode();
      logic = std::move(welcome);
      break;
    }
    case kPageLicense: logic = std::make_unique<PageLicenseLogic>(*this); break;
    case kPageUsers: logic = std::make_unique<PageUsersLogic>(*this, m_halIn); break;
    case kPageDestinationStorage: logic = std::make_unique<PageDestinationStorageLogic>(*this, m_halOut); break;
    case kPageDestination: logic = std::make_unique<PageDestinationFolderLogic>(*this, m_halOut); break;
    case kPageFeatures: logic = std::make_unique<PageFeatureSelectionLogic>(*this); break;
    case kPageRedist: logic = std::make_unique<PageRedistLogic>(*this); break;
    case kPageProgress: logic = std::make_unique<PageProgressLogic>(*this); break;
    case kPageFinish: logic = std::make_unique<PageFinishLogic>(*this, m_halIn); break;
    default: break;
  }
  m_pageLogic = std::move(logic);
}

namespace {

// Asks the page logic whether it may be left that way, then moves.
bool LeavePage(PageLogic* logic, bool forward, PageNavigator& navigator) {
  if (!logic) {
    WriteInstallLogBanner(u"There is no page logic to leave");
    return false;
  }
  // Only the question for the wanted direction is asked. A refusal leaves the navigator where it
  // is.
  if (!(forward ? logic->CanGoNext() : logic->CanGoBack())) return false;
  if (forward) navigator.Next();
  else navigator.Back();
  return true;
}

}  // namespace

bool InstallerController::GoToNextPage() { return LeavePage(m_pageLogic.get(), true, m_navigator); }

bool InstallerController::GoToPreviousPage() { return LeavePage(m_pageLogic.get(), false, m_navigator); }

bool InstallerController::FindAvailableUpdate(AvailableUpdate* update) {
  if (!m_bulletin || !m_bulletin->GetBulletin()) return false;
  // The qualified name picks the free function; unqualified, the name would find this member
  // instead.
  return instlogic::FindAvailableUpdate(*m_bulletin->GetBulletin(), m_configuration.installerPlatform,
                                        m_configuration.installerType, GetHostTargetPlatform(*this), update);
}

PageSequenceFacts InstallerController::GetPageSequenceFacts(int mode) {
  PageSequenceFacts facts;
  facts.useConfig = m_options.configMode == 1;
  facts.hasEula = HasEula();
  facts.eulaMatchesInstalled = EulaMatchesInstalled();
  facts.featuresChoosable = HasChoosableFeatures(m_package);
  AvailableUpdate update;
  // The bulletin is searched only when the version comparison is 0. The update found is dropped
  // here, since only the yes or no counts.
  facts.newerInstallerOffered = m_versionComparison == 0 && FindAvailableUpdate(&update);
  facts.deviceTarget = !IsTargetWindows();
  facts.newVersionUpdate = m_options.updateMode == kUpdateNewVersion;
  // Redistributables are checked only for the two repair modes and when script steps exist;
  // otherwise the field keeps its default. The mode comes from the caller, not from the
  // navigator's current state.
  if ((mode == kModeRepair || mode == kModeRepairUpdate) && m_scriptSteps)
    facts.missingRedists = !m_scriptSteps->CollectMissingRedists().empty();
  return facts;
}

}  // namespace instlogic
