// The wizard's page ids and modes, and the navigator that keeps the page sequence of the current
// mode with the position in it. Moving to a page lets the controller create that page's logic.
#pragma once

#include <vector>

#include "InstTypes.h"

namespace instlogic {

class InstallerController;

enum PageId : int {
  kPageStart = 1,
  kPageNewVersion = 2,
  kPageWelcome = 3,
  kPageLicense = 4,
  kPageUsers = 5,
  kPageDestinationStorage = 6,
  kPageDestination = 7,
  kPageFeatures = 8,
  kPageRedist = 9,
  kPageProgress = 10,
  kPageFinish = 11,
};
enum WizardMode : int {
  kModeStartOnly = 1,
  kModeInstall = 2,
  kModeUpdate = 3,
  kModeChangeFeatures = 4,
  kModeUninstall = 5,
  kModeMaintenance = 6,
  kModeInstallOver = 7,
  kModeNewVersionDownload = 8,
  kModeRepair = 9,
  kModeRepairUpdate = 10,
};

// What the sequence of a mode depends on besides the mode.
struct PageSequenceFacts {
  bool useConfig = false;         // the run takes its choices from a configuration file
  bool hasEula = false;           // the package has a licence for the run's language
  bool eulaMatchesInstalled = false;
  bool featuresChoosable = false;
  bool newerInstallerOffered = false;
  bool deviceTarget = false;      // the destination is a device storage, not a folder here
  bool newVersionUpdate = false;  // `update_mode newversion`
  bool missingRedists = false;    // only asked in the repair modes
};

// The page ids of a mode (empty for a mode outside 1 to 10).
std::vector<int> BuildPageSequence(int mode, const PageSequenceFacts& facts);

class PageNavigator {
 public:
  // The sequence starts as the start page alone, in mode 0.
  explicit PageNavigator(InstallerController* controller) : m_controller(controller) {}

  // The id at the current index (0 with an empty sequence).
  int GetCurrentPageId() const;
  // The id after the current one, or the current (last) one on the last page.
  int GetNextPageId() const;
  int GetWizardMode() const { return m_mode; }
  const std::vector<int>& GetSequence() const { return m_sequence; }
  size_t GetCurrentIndex() const { return m_index; }

  // Forward or back one page (nothing at either end); the controller creates the page's logic.
  void Next();
  void Back();
  // The sequence becomes that one page (the index stays) and its logic is created.
  void SetSinglePage(int page);
  // Moves to the page when the sequence holds it and creates its logic; otherwise nothing.
  void GoToPage(int page);
  // Nothing when present; after the current page, or at the end when the index is past it.
  void AddPage(int page);
  void RemovePage(int page);
  bool HasPage(int page) const;
  // Builds the mode's sequence; the current page stays current when the new sequence holds it,
  // else the first page is. No page logic is created. Nothing happens for the current mode.
  void SetWizardMode(int mode);
  // The step of the page banner: empty on the start page and in mode 8; "index/last" in the
  // install mode; the index alone otherwise.
  CQvsStringW GetStepText() const;

 private:
  void CreateLogic();

  InstallerController* m_controller;
  std::vector<int> m_sequence{kPageStart};
  size_t m_index = 0;
  int m_mode = 0;
};

}  // namespace instlogic
