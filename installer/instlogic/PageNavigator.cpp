/*
 * Turns a wizard mode and a few facts about the run into an ordered list of page ids, and moves an
 * index through that list. Next, Back, GoToPage and SetSinglePage end in CreateLogic, which has
 * the controller build the logic of the page now current. SetWizardMode, AddPage and RemovePage
 * only change the list and the index, so the controller is not asked for a new logic until a move
 * follows.
 */
#include "PageNavigator.h"

#include <algorithm>

#include "InstallerController.h"

namespace instlogic {

// For an install with a licence, a folder target and neither a newer installer nor choosable
// features, the list is 1, 3, 4, 5, 7, 10, 11.
std::vector<int> BuildPageSequence(int mode, const PageSequenceFacts& facts) {
  if (mode < kModeStartOnly || mode > kModeRepairUpdate) return {};
  std::vector<int> pages;
  const auto add = [&pages](bool condition, int page) {
    if (condition) pages.push_back(page);
  };
  switch (mode) {
    case kModeStartOnly:
      // Returns at once, so the progress and finish pages appended after the switch are not added.
      return {kPageStart};
    case kModeInstall:
      pages.push_back(kPageStart);
      // Leaves only the switch: a configuration run still gets progress and finish, giving 1, 10,
      // 11.
      if (facts.useConfig) break;
      add(facts.newerInstallerOffered, kPageNewVersion);
      pages.push_back(kPageWelcome);
      add(facts.hasEula, kPageLicense);
      if (facts.deviceTarget) {
        pages.push_back(kPageDestinationStorage);
      } else {
        pages.push_back(kPageUsers);
        pages.push_back(kPageDestination);
      }
      add(facts.featuresChoosable, kPageFeatures);
      break;
    case kModeUpdate:
      pages = {kPageStart, kPageWelcome};
      add(facts.hasEula && !facts.eulaMatchesInstalled, kPageLicense);
      break;
    case kModeChangeFeatures:
      pages.push_back(kPageWelcome);
      add(facts.hasEula, kPageLicense);
      pages.push_back(kPageFeatures);
      break;
    case kModeUninstall:
      pages.push_back(kPageWelcome);
      break;
    case kModeNewVersionDownload:
      pages.push_back(facts.newVersionUpdate ? kPageStart : kPageNewVersion);
      break;
    case kModeRepair:
    case kModeRepairUpdate:
      pages = {kPageStart, kPageWelcome};
      add(facts.missingRedists, kPageRedist);
      break;
    default:  // maintenance and install over another installer's product
      pages.push_back(kPageStart);
      if (facts.useConfig) break;
      pages.push_back(kPageWelcome);
      add(facts.newerInstallerOffered, kPageNewVersion);
      add(facts.hasEula, kPageLicense);
      if (mode == kModeInstallOver) pages.push_back(facts.deviceTarget ? kPageDestinationStorage : kPageDestination);
      add(facts.featuresChoosable, kPageFeatures);
      break;
  }
  pages.push_back(kPageProgress);
  pages.push_back(kPageFinish);
  return pages;
}

// The index is checked because the list can become shorter than it, as when SetSinglePage replaces
// the list and leaves the index.
int PageNavigator::GetCurrentPageId() const { return m_index < m_sequence.size() ? m_sequence[m_index] : 0; }

int PageNavigator::GetNextPageId() const {
  if (m_sequence.empty()) return 0;
  return m_index + 1 < m_sequence.size() ? m_sequence[m_index + 1] : m_sequence.back();
}

void PageNavigator::CreateLogic() {
  if (m_controller) m_controller->CreatePageLogic(GetCurrentPageId());
}

void PageNavigator::Next() {
  // The empty test must come first, since size() - 1 would wrap to the largest value on an empty
  // list.
  if (m_sequence.empty() || m_index >= m_sequence.size() - 1) return;
  ++m_index;
  CreateLogic();
}

void PageNavigator::Back() {
  if (m_index == 0) return;
  --m_index;
  CreateLogic();
}

void PageNavigator::SetSinglePage(int page) {
  m_sequence = {page};
  CreateLogic();
}

bool PageNavigator::HasPage(int page) const { return std::find(m_sequence.begin(), m_sequence.end(), page) != m_sequence.end(); }

void PageNavigator::GoToPage(int page) {
  const auto found = std::find(m_sequence.begin(), m_sequence.end(), page);
  if (found == m_sequence.end()) return;
  m_index = static_cast<size_t>(found - m_sequence.begin());
  CreateLogic();
}

void PageNavigator::AddPage(int page) {
  if (HasPage(page)) return;
  // With index 1 in 1, 3, 10, 11, page 9 lands at position 2 and so is what Next reaches.
  if (m_sequence.empty() || m_index >= m_sequence.size()) m_sequence.push_back(page);
  else m_sequence.insert(m_sequence.begin() + static_cast<std::ptrdiff_t>(m_index) + 1, page);
}

void PageNavigator::RemovePage(int page) {
  const auto found = std::find(m_sequence.begin(), m_sequence.end(), page);
  if (found == m_sequence.end()) return;
  // The current page stays current when a page before it goes.
  if (static_cast<size_t>(found - m_sequence.begin()) < m_index) --m_index;
  // Erasing the current page leaves the index, so the page after it takes its place.
  m_sequence.erase(found);
}

void PageNavigator::SetWizardMode(int mode) {
  if (mode == m_mode) return;
  // Must be read before the list is replaced. The id carries over, not the index, because
  // positions differ by mode: the welcome page is at 1 in an update and at 0 in an uninstallation.
  const int current = GetCurrentPageId();
  const PageSequenceFacts facts = m_controller ? m_controller->GetPageSequenceFacts(mode) : PageSequenceFacts{};
  m_mode = mode;
  m_sequence = BuildPageSequence(mode, facts);
  const auto found = std::find(m_sequence.begin(), m_sequence.end(), current);
  m_index = current != 0 && found != m_sequence.end() ? static_cast<size_t>(found - m_sequence.begin()) : 0;
}

CQvsStringW PageNavigator::GetStepText() const {
  CQvsStringW text;
  if (GetCurrentPageId() == kPageStart || m_mode == kModeNewVersionDownload) return text;
  if (m_mode == kModeInstall) {
    // The start page has index 0 and is not counted: on the licence page of 1, 3, 4, 5, 7, 10, 11
    // this gives 2/6.
    text.Format(u"%d/%d", static_cast<int>(m_index), static_cast<int>(m_sequence.empty() ? 0 : m_sequence.size() - 1));
  } else {
    text.Format(u"%d", static_cast<int>(m_index));
  }
  return text;
}

}  // namespace instlogic
