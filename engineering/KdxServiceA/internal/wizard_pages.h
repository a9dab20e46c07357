// What the library's wizard pages share: labelled fields, the button row (Back, Next or Finish,
// Cancel) and the page layout.
#pragma once

#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/string.h>

#include <string>
#include <string_view>

class wxChoice;
class wxTextCtrl;

namespace kdx::wizard {

// The id of a page's Back button (its dialog ends with it).
inline constexpr int kBack = 1300;

wxString Wx(std::u16string_view text);
std::u16string U16(const wxString& text);
// The translated text.
wxString Tr(const char16_t* text);
// A labelled single-line field named `name`.
wxTextCtrl* AddField(wxDialog& dialog, wxFlexGridSizer& grid, const char16_t* label, const char* name,
                     const std::u16string& value);
// Next > (or Back and Finish) and Cancel; Back ends the dialog with kBack.
wxBoxSizer* Buttons(wxDialog& dialog, bool withBack);
void Lay(wxDialog& dialog, wxSizer* content, wxSizer* buttons);
// The length units offered ("Metres", "International Feet", "US Survey Feet") as a choice named
// "lengthUnit", set to `current`.
wxChoice* AddLengthUnit(wxDialog& dialog, wxFlexGridSizer& grid, int current);

}  // namespace kdx::wizard
