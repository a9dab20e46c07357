// The package's custom actions: Lua scripts and programs shipped inside the installer, run when
// the run reaches a trigger point ("INSTALL-BEGIN" ...). Each action's files are extracted into a
// private temporary folder (made with mkdtemp, closed to other users), the action runs there, and
// the folder goes again. A program's exit code decides its outcome: 0 is success.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "InstallerController.h"

namespace instlogic {

class CustomActionRunner {
 public:
  explicit CustomActionRunner(InstallerController& controller) : m_controller(controller) {}

  // Runs the actions of the trigger's sequence that apply, in order, skipping feature-script
  // actions. With `chosen`, only actions offered after the installation (PostInstallMode not 0)
  // and named in the set are run. False at the first missing or failed action (the rest of the
  // sequence does not run); true for a trigger without a sequence.
  bool RunTrigger(const CQvsStringW& trigger, const std::set<std::u16string>* chosen = nullptr);
  // A missing action is logged and answers false; an applicable feature-script action runs and
  // answers its outcome; any other action answers true without running.
  bool RunFeatureScriptAction(const CQvsStringW& name);
  bool IsActionApplicable(const CustomAction& action) const;
  // The named actions that exist and apply, in order.
  void CollectApplicableActions(const CQvsStringArray& names, std::vector<Ref<CustomAction>>* actions) const;
  void CollectTriggerActions(const CQvsStringW& trigger, std::vector<Ref<CustomAction>>* actions) const;
  void CollectAllSequencedActions(std::vector<Ref<CustomAction>>* actions) const;

  // The run bits of this run: 1 install, 2 uninstall, 4 update, maintenance and repair; 8 when
  // the installed version differs from the package's.
  int GetRunBits() const;

  // While an action's program runs, brings its first window to the front (any thread may ask).
  void BringActionWindowToFront();

 private:
  bool RunAction(const CustomAction& action);
  bool ExtractAction(const CustomAction& action, const CQvsStringW& folder);
  bool RunProgram(const CustomAction& action, const CQvsStringW& folder);
  bool RunScript(const CustomAction& action);

  // How long a started program's window is awaited before it is brought to the front.
  static constexpr uint32_t kActionIdleWaitMs = 30000;

  InstallerController& m_controller;
  std::atomic<pid_t> m_runningPid{0};
};

}  // namespace instlogic
