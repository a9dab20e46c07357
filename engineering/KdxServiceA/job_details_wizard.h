// The project wizard's two pages that a new job runs through: the job details page and the
// unit-set page. Each is a real wx dialog shown through kdxutils::RunModalDialog; the caller reads
// the edited data back after OK.
#pragma once

#include <string>

#include "job_details.h"
#include "job_settings.h"

class wxWindow;

namespace kdx {

// Result of a page (the dialog's ids): OK to go on, Cancel to stop.
inline constexpr int kWizardOk = 5100;      // wxID_OK
inline constexpr int kWizardCancel = 5101;  // wxID_CANCEL

// The job details page: description, company and surveyor. Control names (for tests):
// "description", "company", "surveyor".
class UPPJobDetailsWizard {
 public:
  static constexpr int kCompany = 1;
  static constexpr int kSurveyor = 2;

  explicit UPPJobDetailsWizard(const UJobDetailsData& details, wxWindow* parent = nullptr);
  // kWizardOk or kWizardCancel; on OK the data holds what was entered.
  int DoModal();
  const UJobDetailsData& GetData() const { return data_; }

 private:
  UJobDetailsData data_;
  wxWindow* parent_;
};

// The unit-set page: the job's length unit ("lengthUnit", a choice of metres, international feet
// and US survey feet) with Back, Finish and Cancel. Back keeps the choice, ends the page with OK
// and asks for the details page again (IsBack).
class UPPJobDetailsUnitSetWizard {
 public:
  // The id of the Back button.
  static constexpr int kBack = 1300;

  explicit UPPJobDetailsUnitSetWizard(const UJobSettings& settings, wxWindow* parent = nullptr);
  int DoModal();
  const UJobSettings& GetData() const { return data_; }
  bool IsBack() const { return back_; }

 private:
  UJobSettings data_;
  wxWindow* parent_;
  bool back_ = false;
};

}  // namespace kdx
