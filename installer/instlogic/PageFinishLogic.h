// The last page: the outcome, the program offered for launch, the restart question, and the
// actions run when the user leaves ("POST-EXIT", on a worker thread). When the run left
// registrations that only a restart finishes, two per-user setup components are registered so
// that each user's next logon runs the kept installer to finish and check them.
#pragma once

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include "PageLogic.h"

namespace instlogic {

class FinishPageSink {
 public:
  virtual ~FinishPageSink() = default;
  virtual void DisableFinishControls() = 0;
  // The "POST-EXIT" actions ended (from the worker thread).
  virtual void RunFinishAction(bool succeeded) = 0;
};

// The key below HKEY_LOCAL_MACHINE of a per-user setup component.
inline constexpr char16_t kActiveSetupKey[] = u"Software\\Microsoft\\Active Setup\\Installed Components\\";

class PageFinishLogic : public PageLogic {
 public:
  // Runs the "POST-ENTER" actions.
  PageFinishLogic(InstallerController& controller, Ref<HalAccess> halIn);
  ~PageFinishLogic() override;
  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return false; }
  bool RunUnattended() override;

  void SetObserver(FinishPageSink* observer) { m_observer = observer; }
  void GetOutcome(int* wizardMode, int* installResult) const;
  // Only after a successful run, never with `no_welcome`, else the run's restart flag.
  bool NeedsReboot() const;
  bool WasInstalledOnDevice() const;
  // Whether a program can be started now; `name` is what the page calls it.
  bool CanLaunchProgram(CQvsStringW* name) const;
  // The first "POST-EXIT" action the page shows: its name, its parameters, and whether it is
  // offered checked.
  bool GetPostExitAction(CQvsStringW* command, CQvsStringW* parameters, bool* checked) const;
  void StartPostInstall(const std::set<std::u16string>& context);
  bool IsPostInstallRunning() const { return m_running; }
  // The user clicked the wizard while a post-install action's window is open: that window comes
  // to the front.
  void BringPostInstallToFront() { Controller().BringActionWindowToFront(); }
  // Registers the per-user setup components; reports a failed "POST-EXIT" run; `showSpecial`
  // tells the page to show the device notice or that the user asked for a restart.
  void OnPostInstallFinished(bool succeeded, bool* showSpecial);
  // Writes the two per-user setup components when a restart is required and the installed log
  // lists features; true when nothing was needed or both were written.
  bool RegisterActiveSetup();

 private:
  Ref<HalAccess> m_halIn;
  FinishPageSink* m_observer = nullptr;
  std::set<std::u16string> m_context;
  std::atomic<bool> m_running{false};
  std::thread m_worker;
};

}  // namespace instlogic
