/*
 * Runs the two wizard pages as modal dialogs over private copies of the caller's data. Each
 * DoModal builds its dialog on the stack, fills it from data_, and copies the controls back before
 * the dialog goes out of scope. The caller fetches the result with GetData and, after the unit
 * page, asks IsBack whether to show the details again.
 */
#include "job_details_wizard.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "internal/wizard_pages.h"
#include "modal_dialog.h"

namespace kdx {
namespace {

using wizard::AddField;
using wizard::Buttons;
using wizard::Lay;
using wizard::Tr;
using wizard::U16;

// The headers give these ids as plain numbers; a mismatch with wx or the shared pages stops the
// build here.
static_assert(kWizardOk == wxID_OK && kWizardCancel == wxID_CANCEL);
static_assert(UPPJobDetailsUnitSetWizard::kBack == wizard::kBack);

}  // namespace

UPPJobDetailsWizard::UPPJobDetailsWizard(const UJobDetailsData& details, wxWindow* parent)
    : data_(details), parent_(parent) {}

int UPPJobDetailsWizard::DoModal() {
  wxDialog dialog(parent_, wxID_ANY, Tr(u"Job Details"));
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  // The field column takes up any extra width.
  grid->AddGrowableCol(1);
  wxTextCtrl* description = AddField(dialog, *grid, u"Description:", "description", data_.GetDescription());
  wxTextCtrl* company = AddField(dialog, *grid, u"Company:", "company", data_.Get(kCompany));
  wxTextCtrl* surveyor = AddField(dialog, *grid, u"Surveyor:", "surveyor", data_.Get(kSurveyor));
  Lay(dialog, grid, Buttons(dialog, false));
  const int result = kdxutils::RunModalDialog(dialog);
  // Any result but OK counts as Cancel and leaves data_ as it was.
  if (result != wxID_OK) return kWizardCancel;
  data_.SetDescription(U16(description->GetValue()));
  data_.Set(kCompany, U16(company->GetValue()));
  data_.Set(kSurveyor, U16(surveyor->GetValue()));
  return kWizardOk;
}

UPPJobDetailsUnitSetWizard::UPPJobDetailsUnitSetWizard(const UJobSettings& settings, wxWindow* parent)
    : data_(settings), parent_(parent) {}

int UPPJobDetailsUnitSetWizard::DoModal() {
  // Cleared first so that a Back from an earlier run does not survive a Cancel in this one.
  back_ = false;
  wxDialog dialog(parent_, wxID_ANY, Tr(u"Units"));
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  wxChoice* unit = wizard::AddLengthUnit(dialog, *grid, data_.m_nLengthUnit);
  Lay(dialog, grid, Buttons(dialog, true));
  const int result = kdxutils::RunModalDialog(dialog);
  // Back passes as OK here; only IsBack tells it from Finish.
  if (result != wxID_OK && result != kBack) return kWizardCancel;
  back_ = result == kBack;  // what was chosen is kept for the next round
  // The index is the unit's stored value: choosing International Feet stores 1. With nothing
  // selected the former unit stays.
  if (unit->GetSelection() != wxNOT_FOUND) data_.m_nLengthUnit = static_cast<int16_t>(unit->GetSelection());
  return kWizardOk;
}

}  // namespace kdx
