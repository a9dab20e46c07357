// The program-setup wizard's two pages that a first start runs through: the details page (the
// company and the surveyor new jobs start from) and the unit-set page (their length unit). Real
// wx dialogs shown through kdxutils::RunModalDialog, on the program setup (kdx::UPSPrgSetup); the
// caller stores it after the pages.
#pragma once

#include "program_setup.h"

class wxWindow;

namespace kdx {

// The details page ("Program Setup"): fields "company" and "surveyor"; Next (OK) or Cancel.
class UPrgSetupWizardDetails {
 public:
  explicit UPrgSetupWizardDetails(UPSPrgSetup& setup, wxWindow* parent = nullptr) : setup_(setup), parent_(parent) {}
  // wxID_OK when the page was confirmed (the setup then holds what was entered).
  int DoModal();

 private:
  UPSPrgSetup& setup_;
  wxWindow* parent_;
};

// The unit-set page ("Program Units"): the length unit ("lengthUnit") with Back, Finish, Cancel.
class UPrgSetupWizardUnitSet {
 public:
  explicit UPrgSetupWizardUnitSet(UPSPrgSetup& setup, wxWindow* parent = nullptr) : setup_(setup), parent_(parent) {}
  int DoModal();
  // True when the page ended with Back (the details page is asked again).
  bool IsBack() const { return back_; }

 private:
  UPSPrgSetup& setup_;
  wxWindow* parent_;
  bool back_ = false;
};

}  // namespace kdx
