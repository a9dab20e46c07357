/*
 * Edits two redline preferences on copies kept in the dialog object. The constructor fills the
 * copies from the stored settings text, DoModal shows them and takes the controls' values back on
 * OK, and DoSave writes them to the settings. Confirming alone therefore stores nothing: the
 * caller has to follow a wxID_OK result with DoSave.
 */
#include "redline_settings.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <string>

#include "kdx_settings.h"
#include "modal_dialog.h"
#include "utf.h"

namespace kdxutils {
namespace {

// Empty text gives the fallback, so with nothing stored redlines show (1) and the colour is entry
// 0.
int SettingInt(const char16_t* key, int fallback) {
  const std::u16string text = kdx::GetSettingText(key);
  return text.empty() ? fallback : std::stoi(platform::text::U8(text));
}

}  // namespace

RSSettingDlg::RSSettingDlg(kdx::USurveyDoc* survey, bool readOnly, wxWindow* parent)
    : survey_(survey),
      readOnly_(readOnly),
      parent_(parent),
      showOnOpen_(SettingInt(u"RedlinesShowOnOpen", 1) != 0),
      colour_(SettingInt(u"RedlinesColour", 0)) {}

int RSSettingDlg::DoModal() {
  wxDialog dialog(parent_, wxID_ANY, "Redline Settings");
  auto* show = new wxCheckBox(&dialog, wxID_ANY, "Show redlines when a job opens");
  show->SetValue(showOnOpen_);
  const wxString colours[] = {"Red", "Magenta", "Orange", "Blue"};
  auto* colour = new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, 4, colours);
  // A stored index outside 0 to 3, such as 7, selects entry 0, because the choice has just four
  // entries.
  colour->SetSelection(colour_ >= 0 && colour_ < 4 ? colour_ : 0);
  show->Enable(!readOnly_);
  colour->Enable(!readOnly_);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(new wxStaticText(&dialog, wxID_ANY, "Redline colour:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  row->Add(colour);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(show, 0, wxALL, 12);
  top->Add(row, 0, wxLEFT | wxRIGHT, 12);
  top->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 12);
  dialog.SetSizerAndFit(top);
  const int result = RunModalDialog(dialog);
  // Any other result leaves the members as they were before the dialog.
  if (result == wxID_OK) {
    showOnOpen_ = show->GetValue();
    colour_ = colour->GetSelection();
  }
  return result;
}

void RSSettingDlg::DoSave() {
  if (readOnly_) return;
  kdx::SetSettingText(u"RedlinesShowOnOpen", showOnOpen_ ? u"1" : u"0");
  kdx::SetSettingText(u"RedlinesColour", platform::text::U16(std::to_string(colour_)));
  kdx::SaveSystemSettings();
}

}  // namespace kdxutils
