/*
 * Shows two modal pages that edit one program setup, held by reference. Each page fills its
 * controls from the setup and writes back after confirmation, so Cancel leaves the setup
 * unchanged. The units page returns wxID_OK for both Finish and Back, so IsBack must be asked to
 * tell them apart.
 */
#include "program_setup_wizard.h"

#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "internal/wizard_pages.h"
#include "modal_dialog.h"

namespace kdx {

int UPrgSetupWizardDetails::DoModal() {
  wxDialog dialog(parent_, wxID_ANY, wizard::Tr(u"Program Setup"));
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  wxTextCtrl* company = wizard::AddField(dialog, *grid, u"Company:", "company", setup_.m_strCompany);
  wxTextCtrl* surveyor = wizard::AddField(dialog, *grid, u"Surveyor:", "surveyor", setup_.m_strSurveyor);
  wizard::Lay(dialog, grid, wizard::Buttons(dialog, false));
  const int result = kdxutils::RunModalDialog(dialog);
  if (result != wxID_OK) return wxID_CANCEL;
  setup_.m_strCompany = wizard::U16(company->GetValue());
  setup_.m_strSurveyor = wizard::U16(surveyor->GetValue());
  return wxID_OK;
}

int UPrgSetupWizardUnitSet::DoModal() {
  // Reset first, so that a page shown again and cancelled doesn't still report an earlier Back.
  back_ = false;
  wxDialog dialog(parent_, wxID_ANY, wizard::Tr(u"Program Units"));
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  wxChoice* unit = wizard::AddLengthUnit(dialog, *grid, setup_.m_nLengthUnit);
  wizard::Lay(dialog, grid, wizard::Buttons(dialog, true));
  const int result = kdxutils::RunModalDialog(dialog);
  if (result != wxID_OK && result != wizard::kBack) return wxID_CANCEL;
  back_ = result == wizard::kBack;
  // The selected index is itself the stored unit value; with nothing selected the old unit stays.
  if (unit->GetSelection() != wxNOT_FOUND) setup_.m_nLengthUnit = static_cast<int16_t>(unit->GetSelection());
  return wxID_OK;
}

}  // namespace kdx
