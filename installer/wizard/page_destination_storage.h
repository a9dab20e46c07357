// The device storage page: the storage of the connected controller that receives the program,
// its free space (measured on a worker thread) and whether the old user settings are deleted.
#pragma once

#include <cstdint>
#include <mutex>

#include "PageDestinationStorageLogic.h"
#include "wizard_page.h"

namespace installer::wizard {

class CPageDestinationStorage : public CWizardPage, private instlogic::StoragePageSink {
 public:
  CPageDestinationStorage(instlogic::PageDestinationStorageLogic& logic, CInstallerWizardDlg& wizard);
  ~CPageDestinationStorage() override;

  std::u16string GetTitleText() override;
  std::u16string GetNextText() override;
  bool IsNextEnabled() override { return logic_.IsStorageAvailable(); }
  bool OnWizardNext() override { return logic_.ValidateDestinationSpace(); }
  void OnShown() override;
  void SetLogicAttached(bool attached) override;
  bool OnInitDialog() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;
  bool OnMessage(platform::ui::Message& msg) override;

 private:
  // From the measurement thread.
  void StorageSizesReady(bool ready, uint64_t freeBytes) override;
  void FillLocations();
  void LocationChosen();
  void ShowWarning(const std::u16string& text, bool show);

  instlogic::PageDestinationStorageLogic& logic_;
  std::mutex lock_;
  uint64_t freeBytes_ = 0;
  bool selectable_ = false;
};

}  // namespace installer::wizard
