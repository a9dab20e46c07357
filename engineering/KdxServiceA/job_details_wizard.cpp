#include "job_details_wizard.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>

#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace kdx {
namespace {

static_assert(kWizardOk == wxID_OK && kWizardCancel == wxID_CANCEL);

wxString Wx(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(text)); }
std::u16string U16(const wxString& text) { return platform::text::U16(text.utf8_string()); }
wxString Tr(const char16_t* text) { return Wx(Xlate(text).View()); }

// A labelled single-line field named `name`.
wxTextCtrl* AddField(wxDialog& dialog, wxFlexGridSizer& grid, const char16_t* label, const char* name,
                     const std::u16string& value) {
  grid.Add(new wxStaticText(&dialog, wxID_ANY, Tr(label)), 0, wxALIGN_CENTER_VERTICAL);
  auto* field =
      new wxTextCtrl(&dialog, wxID_ANY, Wx(value), wxDefaultPosition, wxSize(280, -1), 0, wxDefaultValidator, name);
  grid.Add(field, 1, wxEXPAND);
  return field;
}

wxBoxSizer* Buttons(wxDialog& dialog, bool withBack) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  if (withBack) row->Add(new wxButton(&dialog, UPPJobDetailsUnitSetWizard::kBack, Tr(u"< &Back")), 0, wxRIGHT, 6);
  auto* ok = new wxButton(&dialog, wxID_OK, Tr(withBack ? u"&Finish" : u"&Next >"));
  ok->SetDefault();
  row->Add(ok, 0, wxRIGHT, 6);
  row->Add(new wxButton(&dialog, wxID_CANCEL, Tr(u"Cancel")));
  return row;
}

void Lay(wxDialog& dialog, wxSizer* content, wxSizer* buttons) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(content, 1, wxEXPAND | wxALL, 10);
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
  dialog.SetSizerAndFit(top);
}

}  // namespace

UPPJobDetailsWizard::UPPJobDetailsWizard(const UJobDetailsData& details, wxWindow* parent)
    : data_(details), parent_(parent) {}

int UPPJobDetailsWizard::DoModal() {
  wxDialog dialog(parent_, wxID_ANY, Tr(u"Job Details"));
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->AddGrowableCol(1);
  wxTextCtrl* description = AddField(dialog, *grid, u"Description:", "description", data_.GetDescription());
  wxTextCtrl* company = AddField(dialog, *grid, u"Company:", "company", data_.Get(kCompany));
  wxTextCtrl* surveyor = AddField(dialog, *grid, u"Surveyor:", "surveyor", data_.Get(kSurveyor));
  Lay(dialog, grid, Buttons(dialog, false));
  const int result = kdxutils::RunModalDialog(dialog);
  if (result != wxID_OK) return kWizardCancel;
  data_.SetDescription(U16(description->GetValue()));
  data_.Set(kCompany, U16(company->GetValue()));
  data_.Set(kSurveyor, U16(surveyor->GetValue()));
  return kWizardOk;
}

UPPJobDetailsUnitSetWizard::UPPJobDetailsUnitSetWizard(const UJobSettings& settings, wxWindow* parent)
    : data_(settings), parent_(parent) {}

int UPPJobDetailsUnitSetWizard::DoModal() {
  back_ = false;
  static constexpr const char16_t* kUnits[] = {u"Metres", u"International Feet", u"US Survey Feet"};
  wxDialog dialog(parent_, wxID_ANY, Tr(u"Units"));
  auto* grid = new wxFlexGridSizer(2, 6, 8);
  grid->Add(new wxStaticText(&dialog, wxID_ANY, Tr(u"Length unit:")), 0, wxALIGN_CENTER_VERTICAL);
  wxArrayString names;
  for (const char16_t* unit : kUnits) names.Add(Tr(unit));
  auto* unit =
      new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, names, 0, wxDefaultValidator, "lengthUnit");
  const int current = data_.m_nLengthUnit;
  unit->SetSelection(current >= 0 && current < static_cast<int>(std::size(kUnits)) ? current : 0);
  grid->Add(unit);
  Lay(dialog, grid, Buttons(dialog, true));
  dialog.Bind(
      wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(kBack); }, kBack);
  const int result = kdxutils::RunModalDialog(dialog);
  if (result != wxID_OK && result != kBack) return kWizardCancel;
  back_ = result == kBack;  // what was chosen is kept for the next round
  if (unit->GetSelection() != wxNOT_FOUND) data_.m_nLengthUnit = static_cast<int16_t>(unit->GetSelection());
  return kWizardOk;
}

}  // namespace kdx
