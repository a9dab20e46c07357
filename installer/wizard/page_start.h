// The start page: one line per check (installer data, target platform, Internet connection,
// update search) with its icon and text, a progress bar for downloads and the Retry/Stop button,
// while the page logic runs the checks on its workers.
#pragma once

#include <cstdint>
#include <mutex>
#include <thread>

#include "PrerequisitesLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageStart : public CWizardPage, private instlogic::PrerequisitesObserver {
 public:
  CPageStart(instlogic::PagePrerequisitesLogic& logic, CInstallerWizardDlg& wizard);
  ~CPageStart() override;

  std::u16string GetTitleText() override;
  bool IsBackVisible() override { return false; }
  bool IsNextVisible() override { return logic_.NeedsUserInput(); }
  bool IsNextEnabled() override;
  std::u16string GetNextText() override;
  void OnShown() override;
  bool OnWizardNext() override;
  bool OnCancelRequest() override;
  bool OnExitConfirmed() override;
  void SetLogicAttached(bool attached) override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;
  bool OnMessage(platform::ui::Message& msg) override;

  // The text of the platform line for a check status, the logic's text and a device type.
  static std::u16string PlatformText(int status, const std::u16string& text, int deviceType);
  // The update line's status for a search result (the bulletin's state decides a result 0).
  static int UpdateStatusFor(int result, int bulletinState);

 private:
  // Reports that change controls (posted with kMsgStartChecksChanged).
  enum Report : int {
    kBeginChecks = 1,
    kChecksEnded,
    kPlatformStarted,
    kPlatformChecked,
    kInternetStarted,
    kInternetChecked,
    kDownloadBegins,
    kCancelWizard,
    kCheckRights
  };

  // Observer operations, on the check and download threads.
  void BeginChecks() override { Post(kBeginChecks); }
  void ChecksEnded() override { Post(kChecksEnded); }
  void IntegrityCheckDone(bool valid) override { PostToPage(0x786, valid ? 1 : 0); }
  void IntegrityProgress(int percent) override { PostToPage(0x788, static_cast<platform::ui::WParam>(percent)); }
  void PlatformCheckStarted() override { Post(kPlatformStarted); }
  void PlatformChecked(int status, const CQvsStringW& text, int deviceType) override;
  void InternetCheckStarted() override { Post(kInternetStarted); }
  void InternetChecked(bool connected) override;
  void BeginDownloadProgress(uint64_t total) override;
  void AddDownloadProgress(uint64_t bytes) override;
  void UpdateSearchEnded(int result) override { PostToPage(0x784, static_cast<platform::ui::WParam>(result)); }
  void SetInstallerUpdatePhase(bool languages) override { PostToPage(0x787, languages ? 1 : 0); }
  void CancelWizard() override { Post(kCancelWizard); }
  void CheckRightsOrRelaunch() override { Post(kCheckRights); }

  void Post(Report report) { PostToPage(0x789, static_cast<platform::ui::WParam>(report)); }
  void OnReport(int report);
  void ResetLines();
  void SetLine(int textId, int iconId, const std::u16string& text, int icon);
  void ShowUpdateLine();
  void JoinWorker();

  instlogic::PagePrerequisitesLogic& logic_;
  std::thread worker_;  // the target detection and the checks after it
  std::mutex lock_;     // the values below, written by the workers
  int platformStatus_ = 0;
  CQvsStringW platformText_;
  int deviceType_ = 0;
  int internetStatus_ = 0;
  uint64_t downloadTotal_ = 0;
  uint64_t downloadDone_ = 0;
  int lastPercent_ = -1;
  int updateStatus_ = 0;
  int integrityStatus_ = 0;
};

}  // namespace installer::wizard
