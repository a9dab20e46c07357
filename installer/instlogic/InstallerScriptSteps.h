// The steps of a run that the package's scripts carry out: custom actions at the trigger points,
// feature scripts and redistributables. The engine and the page logics reach them through the
// controller; the script library provides them (the controller runs without them in tests and
// tools that need no scripts).
#pragma once

#include <set>
#include <string>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

// A redistributable the run needs that is not installed.
struct MissingRedist {
  CQvsStringW name;
  CQvsStringW displayName;
  bool needsDownload = false;  // a web installer, or its first source is a download
};

class InstallerScriptSteps {
 public:
  virtual ~InstallerScriptSteps() = default;
  // Runs the custom actions bound to a trigger point; false when one was missing or failed.
  virtual bool RunCustomActions(const CQvsStringW& trigger) = 0;
  // Runs only the offered-after-installation actions of the trigger named in `chosen`.
  virtual bool RunChosenCustomActions(const CQvsStringW& trigger, const std::set<std::u16string>& chosen) = 0;
  // Runs the feature-script action of that name (see CustomActionRunner::RunFeatureScriptAction).
  virtual bool RunFeatureScriptAction(const CQvsStringW& actionName) = 0;
  // Installs the missing redistributables the run needs: 0 done, 1 done and a restart is
  // needed, 2 failed, 3 aborted.
  virtual int InstallRedistributables() = 0;
  // The package was patched by an update bulletin: redistributables it changed come from their
  // new download addresses.
  virtual void RefreshOnlineData() {}
  // Collects the redistributables the selection needs, runs their checks and lists those not
  // installed.
  virtual std::vector<MissingRedist> CollectMissingRedists() { return {}; }
  // False when a needed redistributable's check answered an error; `failed` names it.
  virtual bool CheckRedistResults(CQvsStringW* failed) {
    (void)failed;
    return true;
  }
  // Brings the window of the custom action's program that runs now to the front.
  virtual void BringActionWindowToFront() {}
  // Loads the script text into a fresh script host of the run and calls its global function
  // `function` without arguments; false when either fails (and without a script host).
  virtual bool RunScriptFunction(const CQvsStringW& text, const char16_t* function) {
    (void)text;
    (void)function;
    return false;
  }
};

}  // namespace instlogic
