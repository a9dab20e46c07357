// The destination folder on the computer: the default folder or the one accepted on an earlier
// visit, the folder the browse dialog opens at, the free space, and the checks before leaving:
// the folder is created and written to.
#pragma once

#include "PageLogic.h"

namespace instlogic {

class PageDestinationFolderLogic : public DestinationPageLogic {
 public:
  PageDestinationFolderLogic(InstallerController& controller, Ref<HalAccess> halOut);
  // Creates the folder (with its parents) and tests writing in it; reports and refuses when
  // either fails. The accepted folder is remembered for later visits.
  bool CanGoNext() override;
  bool CanGoBack() override { return true; }
  // A run without a wizard also stops here when the target lacks the space the run needs.
  bool RunUnattended() override { return CanGoNext() && CheckDiskSpace(); }
  void Refresh() override { SetFolder(m_folder); }

  // Stores the folder and makes it the install target's folder.
  void SetFolder(const CQvsStringW& folder);
  const CQvsStringW& GetFolder() const { return m_folder; }
  // The chosen folder, or its nearest existing parent; empty when none exists.
  CQvsStringW GetBrowseFolder() const;
  bool GetDiskFreeSpace(uint64_t* bytes) const;

  // The folder accepted last in this process (empty when none); kept across visits.
  static CQvsStringW GetLastAcceptedFolder();
  static void ForgetLastAcceptedFolder();

 private:
  Ref<HalAccess> m_halOut;
  CQvsStringW m_folder;
};

}  // namespace instlogic
