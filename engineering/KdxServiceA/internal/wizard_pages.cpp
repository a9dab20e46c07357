/*
 * Builds the parts a wizard page is made of: text conversion, labelled fields, a unit choice and
 * the button row, which Lay finally stacks into the dialog. Controls are children of the dialog,
 * which destroys them, so the returned pointers last only as long as it does.
 */
#include "internal/wizard_pages.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>

#include "qvs_xlate.h"
#include "utf.h"

namespace kdx::wizard {

// Goes through UTF-8 because the width of wchar_t, and so of wxString's characters, differs
// between platforms.
wxString Wx(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(text)); }
std::u16string U16(const wxString& text) { return platform::text::U16(text.utf8_string()); }
wxString Tr(const char16_t* text) { return Wx(Xlate(text).View()); }

// Fills two cells, label then field, so the grid needs two columns.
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
  if (withBack) {
    row->Add(new wxButton(&dialog, kBack, Tr(u"< &Back")), 0, wxRIGHT, 6);
    // wxDialog ends itself for OK and Cancel, but a custom id needs its own handler. EndModal
    // requires that the dialog is shown modally.
    dialog.Bind(wxEVT_BUTTON, [&dialog](wxCommandEvent&) { dialog.EndModal(kBack); }, kBack);
  }
  // A page with Back is taken as the last one, hence Finish; both captions share wxID_OK.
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
  // Fits the dialog to its contents, so all controls must have been added before.
  dialog.SetSizerAndFit(top);
}

wxChoice* AddLengthUnit(wxDialog& dialog, wxFlexGridSizer& grid, int current) {
  static constexpr const char16_t* kUnits[] = {u"Metres", u"International Feet", u"US Survey Feet"};
  grid.Add(new wxStaticText(&dialog, wxID_ANY, Tr(u"Length unit:")), 0, wxALIGN_CENTER_VERTICAL);
  wxArrayString names;
  for (const char16_t* unit : kUnits) names.Add(Tr(unit));
  auto* unit =
      new wxChoice(&dialog, wxID_ANY, wxDefaultPosition, wxDefaultSize, names, 0, wxDefaultValidator, "lengthUnit");
  // The position in kUnits is the stored value, so the order must not change. A value outside 0 to
  // 2, such as 7, selects Metres.
  unit->SetSelection(current >= 0 && current < static_cast<int>(std::size(kUnits)) ? current : 0);
  grid.Add(unit);
  return unit;
}

}  // namespace kdx::wizard
