// The new-version page: the newer full installer the update bulletin offers, whether the user
// downloads it, and what the page shows of it.
#pragma once

#include <memory>

#include "PageLogic.h"
#include "UpdatePatcher.h"

namespace instlogic {

class PageNewVersionLogic : public PageLogic {
 public:
  // Starts from the download choice made earlier in this process; an update that may not simply
  // be offered starts with the download chosen.
  explicit PageNewVersionLogic(InstallerController& controller);
  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return true; }

  // The found revision fits this installer exactly (it may simply be offered).
  bool IsDownloadOffered() const { return m_mayBeOffered; }
  bool GetDownloadChoice() const { return m_download; }
  // Kept for later visits of the page in this process too.
  void SetDownloadChoice(bool download);
  // The version entry's revision; empty when there is none.
  CQvsStringW GetNewVersionText() const;
  bool HasReleaseNotes() const { return m_entry && !m_entry->releaseNotes.IsEmpty(); }
  CQvsStringW GetReleaseNotes() const { return m_entry ? m_entry->releaseNotes : CQvsStringW(); }

  static void ForgetDownloadChoice();

 private:
  std::shared_ptr<UpdatePatcher> m_bulletin;  // keeps the entry alive
  const BulletinInstaller* m_entry = nullptr;
  bool m_download = false;
  bool m_mayBeOffered = false;
};

}  // namespace instlogic
