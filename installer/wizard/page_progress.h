// The progress page: the installation (or removal) runs on the engine's worker while the page
// shows its phase, its progress, the downloads and the package's rotating banners, and at the
// end moves the wizard on or ends it.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>

#include "InstallProgressSink.h"
#include "PageProgressLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CBannerCtrl;

class CPageProgress : public CWizardPage, private instlogic::IInstallProgressSink {
 public:
  CPageProgress(instlogic::PageProgressLogic& logic, CInstallerWizardDlg& wizard);
  ~CPageProgress() override;

  bool IsNextVisible() override { return false; }
  bool IsBackVisible() override { return false; }
  bool IsNextEnabled() override { return false; }
  bool IsBackEnabled() override { return false; }
  bool OnCancelRequest() override;
  void OnShown() override;
  void OnDeferredInit() override;
  void OnLayoutChanged() override;
  void SetLogicAttached(bool attached) override;
  bool OnMessage(platform::ui::Message& msg) override;
  bool OnInitDialog() override;

  // The remaining-time text: empty for -1, seconds up to 60, whole minutes above.
  static std::u16string RemainingTimeText(int64_t seconds);

 private:
  // The shared block: written by the worker, read by the page, under lock_.
  struct Shared {
    int32_t percent = 0;
    CQvsStringW itemText;
    uint64_t downloadTotal = 0;
    uint64_t downloadDone = 0;
    int32_t installTotal = 0;
    CQvsStringW downloadName;
    bool endWizard = false;
    CQvsStringW stepText;
    int32_t stepCount = 0;
    int32_t installState = 5;
    int32_t downloadState = 5;
  };
  enum GroupLayout { kInstallOnly, kDownloadOnly, kBoth };

  // IInstallProgressSink, on the engine's worker.
  void BeginInstallProgress(int32_t totalUnits) override;
  void ReportInstallProgress(const CQvsStringW& itemText, int32_t doneUnits) override;
  void InstallFinished(bool succeeded, bool madeChanges, bool endWizard) override;
  bool ConfirmAbort() override;
  void SetWaitingForDownload(bool waiting) override { PostToPage(0x7f2, waiting ? 1 : 0); }
  void ReportDownloadProgress(const CQvsStringW& name, uint64_t doneBytes) override;
  void BeginDownload(uint64_t totalBytes) override;
  void DownloadFinished(int error) override;
  void SetRemainingTime(int64_t seconds) override;
  void BeginValidation() override { PostToPage(0x7f7, 1); }
  void BeginSteps(int32_t count) override;
  void StepStarted(const CQvsStringW& text) override;
  void StepDone() override;
  void RefreshProgress() override { PostToPage(0x810); }
  void EndValidation() override { PostToPage(0x7f7, 0); }
  void BeginPhase(int kind) override { PostToPage(0x7e3, static_cast<platform::ui::WParam>(kind)); }
  void KeepWizardOnTop() override;
  void SetProgress(const CQvsStringW& itemText, int32_t percent) override;

  void ShowPhase(int kind);
  void ArrangeGroups(GroupLayout layout);
  void SetInstallBar(int percent);
  void LoadBanners();
  void OnDownloadMessage();

  instlogic::PageProgressLogic& logic_;
  std::mutex lock_;
  Shared shared_;
  std::atomic<int64_t> remainingSeconds_{-1};
  int phase_ = 0;
  bool started_ = false;
  std::chrono::steady_clock::time_point shownAt_;
  std::map<int, wxPoint> homes_;  // each control's own place
  int installTop_ = 0, downloadTop_ = 0, middleTop_ = 0;
  CBannerCtrl* banner_ = nullptr;
};

}  // namespace installer::wizard
