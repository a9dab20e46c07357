// What a wizard page decides, apart from how it is drawn. The controller keeps the logic of the
// page shown; runs without a wizard walk the same logics and let each do its page's work.
#pragma once

#include <cstdint>

#include "InstallerController.h"

namespace instlogic {

class PageLogic {
 public:
  explicit PageLogic(InstallerController& controller) : m_controller(controller) {}
  virtual ~PageLogic() = default;
  PageLogic(const PageLogic&) = delete;
  PageLogic& operator=(const PageLogic&) = delete;

  virtual bool CanGoNext() = 0;
  virtual bool CanGoBack() = 0;
  // Called before the logic of another page replaces this one.
  virtual void OnLeave() {}
  // The page's work without a window; true when the run may go on.
  virtual bool RunUnattended() { return CanGoNext(); }

  // The package allows wiping an earlier installation (AllowWipe is not "No").
  bool IsWipeAllowed() const;
  // The space the run needs, with what it removes subtracted.
  uint64_t GetRequiredSpace() const;
  // Free bytes of the drive holding the install target's folder; 0 when unknown.
  uint64_t GetTargetFreeSpace() const;
  bool HasEnoughSpace() const;
  uint64_t GetMissingSpace() const;
  // True with enough space; otherwise tells the user how much is missing on which drive.
  bool CheckDiskSpace() const;
  // The feature page checks the space when the user can choose features; otherwise this page.
  bool ValidateDestinationSpace() const;

 protected:
  InstallerController& Controller() const { return m_controller; }
  // The drive root shown in the not-enough-space message (the device storage name on a device).
  CQvsStringW GetTargetDriveRoot() const;

 private:
  InstallerController& m_controller;
};

// Whether the package has features the user can choose: a top-level feature that is neither
// required nor hidden.
bool HasChoosableFeatures(const PackageDescription& package);

// The two destination pages (device storage, folder on the computer).
class DestinationPageLogic : public PageLogic {
 public:
  explicit DestinationPageLogic(InstallerController& controller);
  // True when no feature or redistributable page follows: the page is the last before the
  // installation.
  bool IsLastBeforeInstall() const { return m_lastBeforeInstall; }
  // Passes the page's choice to the install target again.
  virtual void Refresh() {}

 private:
  bool m_lastBeforeInstall = false;
};

}  // namespace instlogic
