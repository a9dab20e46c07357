// The redistributables page: the runtime packages the chosen features need that are not
// installed, whether any must be downloaded, and the result of their checks.
#pragma once

#include <vector>

#include "InstallerScriptSteps.h"
#include "PageLogic.h"

namespace instlogic {

class PageRedistLogic : public PageLogic {
 public:
  // Lists the needed redistributables that are not installed.
  explicit PageRedistLogic(InstallerController& controller);
  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return true; }
  bool RunUnattended() override { return CheckRedistResults(); }

  int GetRedistCount() const { return static_cast<int>(m_missing.size()); }
  CQvsStringW GetRedistName(int index) const;
  // A listed one is a web installer or comes from a download.
  bool RequiresDownload() const;
  // The update server answers (the page warns before downloads).
  bool CheckInternetConnection() const;
  // False, with the failing one shown as an error, when a check answered an error.
  bool CheckRedistResults();

 private:
  std::vector<MissingRedist> m_missing;
};

}  // namespace instlogic
