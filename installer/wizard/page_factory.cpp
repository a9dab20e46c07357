/*
 * Turns a page id into a new page window bound to the logic class that page works with. The switch
 * names the pair for each id and Make checks it at run time, so a logic object of the wrong class
 * gives null, just as an unknown id does. The caller has to test for null.
 */
#include "PageNavigator.h"
#include "page_destination_folder.h"
#include "page_destination_storage.h"
#include "page_features.h"
#include "page_finish.h"
#include "page_license.h"
#include "page_new_version.h"
#include "page_progress.h"
#include "page_redist.h"
#include "page_start.h"
#include "page_users.h"
#include "page_welcome.h"
#include "wizard_pages.h"

namespace installer::wizard {

using namespace instlogic;

namespace {

// The pointer form of dynamic_cast gives null for a wrong class where the reference form would
// throw. A new page needs its id in the switch below with both classes named, or the wizard cannot
// show it.
template <class Page, class Logic>
CWizardPage* Make(PageLogic& logic, CInstallerWizardDlg& wizard) {
  auto* typed = dynamic_cast<Logic*>(&logic);
  return typed ? new Page(*typed, wizard) : nullptr;
}

}  // namespace

CWizardPage* MakePage(int id, PageLogic& logic, CInstallerWizardDlg& wizard) {
  switch (id) {
    case kPageStart: return Make<CPageStart, PagePrerequisitesLogic>(logic, wizard);
    case kPageNewVersion: return Make<CPageNewVersion, PageNewVersionLogic>(logic, wizard);
    case kPageWelcome: return Make<CPageWelcome, PageWelcomeLogic>(logic, wizard);
    case kPageLicense: return Make<CPageLicense, PageLicenseLogic>(logic, wizard);
    case kPageUsers: return Make<CPageUsers, PageUsersLogic>(logic, wizard);
    case kPageDestinationStorage:
      return Make<CPageDestinationStorage, PageDestinationStorageLogic>(logic, wizard);
    case kPageDestination: return Make<CPageDestinationFolder, PageDestinationFolderLogic>(logic, wizard);
    case kPageFeatures: return Make<CPageFeatures, PageFeatureSelectionLogic>(logic, wizard);
    case kPageRedist: return Make<CPageRedist, PageRedistLogic>(logic, wizard);
    case kPageProgress: return Make<CPageProgress, PageProgressLogic>(logic, wizard);
    case kPageFinish: return Make<CPageFinish, PageFinishLogic>(logic, wizard);
    default: return nullptr;
  }
}

}  // namespace installer::wizard
