/*
 * Backs the redistributables page with a list read once, when the page logic is built. The name
 * and download queries work on that snapshot, while the connection test and the result check ask
 * the controller anew. Without script steps the list stays empty and the result check passes.
 */
#include "PageRedistLogic.h"

#include <algorithm>

#include "PagePrompts.h"
#include "UpdateRuns.h"

namespace instlogic {

PageRedistLogic::PageRedistLogic(InstallerController& controller) : PageLogic(controller) {
  if (InstallerScriptSteps* steps = controller.GetScriptSteps()) m_missing = steps->CollectMissingRedists();
}

CQvsStringW PageRedistLogic::GetRedistName(int index) const {
  if (index < 0 || index >= GetRedistCount()) return CQvsStringW();
  return m_missing[static_cast<size_t>(index)].displayName;
}

bool PageRedistLogic::RequiresDownload() const {
  return std::any_of(m_missing.begin(), m_missing.end(), [](const MissingRedist& r) { return r.needsDownload; });
}

bool PageRedistLogic::CheckInternetConnection() const {
  // The server the run downloads from is the one that must answer.
  return CanReachServer(GetBulletinAddress(Controller()), kBulletinTimeoutMs);
}

// The check fills `failed` itself, so that text is shown unchanged. RunUnattended returns this
// answer directly.
bool PageRedistLogic::CheckRedistResults() {
  InstallerScriptSteps* steps = Controller().GetScriptSteps();
  CQvsStringW failed;
  if (!steps || steps->CheckRedistResults(&failed)) return true;
  ShowPageError(Controller().GetPrompts(), failed);
  return false;
}

}  // namespace instlogic
