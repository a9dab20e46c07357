// The welcome and maintenance page: which form it takes for the wizard mode, which maintenance
// choices it offers, and the switch to the chosen mode.
#pragma once

#include "PageLogic.h"

namespace instlogic {

enum WelcomePageKind : int { kWelcomePage = 0, kMaintenancePage = 1, kUpdateOrRemovePage = 2, kUpdatePage = 3, kRepairPage = 4 };

class PageWelcomeLogic : public PageLogic {
 public:
  explicit PageWelcomeLogic(InstallerController& controller) : PageLogic(controller) {}
  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return m_mode != kModeUninstall; }

  // Takes the navigator's mode when the page has none yet.
  void InitMode();
  int GetMode() const { return m_mode; }
  int GetPageKind() const;
  // Changing features: never in uninstall mode; always for a full installer; a web installer
  // only in update and maintenance modes when online data is at hand.
  bool IsChangeOffered(bool hasOnlineData) const;
  // Only for a computer installer whose package version is the installed one.
  bool IsRepairOffered() const;
  // Every installed feature has a payload source (in repair mode the installation must also be
  // broken).
  bool CanRepair() const;
  void SelectUninstall(bool wipe);
  void SelectMode(int mode);
  // The missing items, one per line, at most 100.
  CQvsStringW GetDetailsText() const;

 private:
  int m_mode = 0;
};

// The users page: whether the product can be installed for everyone, and that choice.
class PageUsersLogic : public PageLogic {
 public:
  PageUsersLogic(InstallerController& controller, Ref<HalAccess> halIn) : PageLogic(controller), m_halIn(std::move(halIn)) {}
  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return true; }
  // An administrator may; another user when the system can raise the installer's rights.
  bool CanChooseAnyone() const;
  bool IsForAnyone() const { return Controller().IsForAnyone(); }
  void SetForAnyone(bool forAnyone) { Controller().SetForAnyone(forAnyone); }

 private:
  Ref<HalAccess> m_halIn;
};

}  // namespace instlogic
