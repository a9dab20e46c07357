// "Program Settings", the property sheet of the program's settings: the folders the program uses,
// the save reminder and automatic save with the views' background colours, and the symbol and
// line-style libraries (whose editors the sheet can ask for).
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/clrpicker.h>
#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "message_types.h"
#include "modal_dialog.h"
#include "program_setup.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace kdx {

namespace {

// The text goes through UTF-8 because FromUTF8 reads it the same way whatever the locale's
// encoding is.
wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }
wxString Wx(const std::u16string& text) { return wxString::FromUTF8(platform::text::U8(text)); }
// Inverse of Wx: an edited field comes back as the UTF-16 text the settings hold.
std::u16string U16(const wxString& text) { return platform::text::U16(text.utf8_string()); }

// Red sits in the lowest byte: 0xFF8000 gives red 0x00, green 0x80 and blue 0xFF. The top byte is
// dropped.
wxColour Colour(std::uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
// Inverse of Colour, with a zero top byte: red 0x10, green 0x20, blue 0x30 pack to 0x302010. A
// stored colour needs a zero top byte too, or an untouched picker would compare as changed.
std::uint32_t Bgr(const wxColour& c) {
  return static_cast<std::uint32_t>(c.Red()) | (static_cast<std::uint32_t>(c.Green()) << 8) |
         (static_cast<std::uint32_t>(c.Blue()) << 16);
}

// A label and a field in a row of a two-column grid.
void AddRow(wxWindow* page, wxFlexGridSizer* grid, const char16_t* label, wxWindow* field) {
  // The grid fills its cells from left to right, so label and field must be added as a pair. The
  // field must already be a child of page, since the sizer only places windows.
  grid->Add(new wxStaticText(page, wxID_ANY, Tr(label)), 0, wxALIGN_CENTER_VERTICAL);
  grid->Add(field, 1, wxEXPAND);
}

}  // namespace

// Fills the controls from the settings, runs the dialog and copies the values back for OK and for
// the four editor buttons alike. With another answer the settings stay as they were.
int UPSPrgSetup::DoModal() {
  // The dialog is a local object that deletes its child windows when it goes out of scope. So the
  // controls below are made with new but not deleted here, and can still be read after the modal
  // run has ended.
  wxDialog dialog(nullptr, wxID_ANY, Tr(u"Program Settings"), wxDefaultPosition, wxDefaultSize,
                  wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER);
  auto* book = new wxNotebook(&dialog, wxID_ANY);

  // Folders.
  auto* folders = new wxPanel(book);
  auto* folderGrid = new wxFlexGridSizer(2, 8, 8);
  folderGrid->AddGrowableCol(1);
  // The literals differ in length, but std::pair turns each into a plain pointer, so the three
  // pairs share one type and can stand in one list. The fields are read-only and are not read back
  // afterwards.
  for (const auto& [label, value] : {std::pair{u"Data folder:", m_strDataFolder}, std::pair{u"Library folder:", m_strLibraryFolder},
                                     std::pair{u"Temporary folder:", m_strTempFolder}})
    AddRow(folders, folderGrid, label, new wxTextCtrl(folders, wxID_ANY, Wx(value), wxDefaultPosition, wxSize(320, -1), wxTE_READONLY));
  folders->SetSizer(new wxBoxSizer(wxVERTICAL));
  folders->GetSizer()->Add(folderGrid, 1, wxEXPAND | wxALL, 10);
  book->AddPage(folders, Tr(u"Folders"));

  // Preferences: the save timers and the background colours.
  auto* preferences = new wxPanel(book);
  // Three columns: check box, interval and unit. The loop below adds exactly three cells a pass,
  // which keeps each timer on its own row.
  auto* timers = new wxFlexGridSizer(3, 8, 8);
  auto* remind = new wxCheckBox(preferences, wxID_ANY, Tr(u"Remind me to save every"));
  remind->SetValue(m_Preference.m_bRemind);
  // The interval is limited to 1 to 1440 minutes, so zero cannot be entered and the longest wait
  // is one day.
  auto* remindInterval = new wxSpinCtrl(preferences, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxSP_ARROW_KEYS, 1, 1440, m_Preference.m_nRemindInterval);
  auto* autoSave = new wxCheckBox(preferences, wxID_ANY, Tr(u"Save automatically every"));
  autoSave->SetValue(m_Preference.m_bAutoSave);
  auto* autoSaveInterval = new wxSpinCtrl(preferences, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS, 1, 1440, m_Preference.m_nAutoSaveInterval);
  for (auto [check, spin] : {std::pair{remind, remindInterval}, std::pair{autoSave, autoSaveInterval}}) {
    timers->Add(check, 0, wxALIGN_CENTER_VERTICAL);
    timers->Add(spin);
    timers->Add(new wxStaticText(preferences, wxID_ANY, Tr(u"minutes")), 0, wxALIGN_CENTER_VERTICAL);
  }
  auto* colours = new wxFlexGridSizer(2, 8, 8);
  auto* surveyBack = new wxColourPickerCtrl(preferences, wxID_ANY, Colour(m_Preference.m_crSurveyBack));
  auto* drawingBack = new wxColourPickerCtrl(preferences, wxID_ANY, Colour(m_Preference.m_crDrawingBack));
  AddRow(preferences, colours, u"Survey view background:", surveyBack);
  AddRow(preferences, colours, u"Drawing view background:", drawingBack);
  preferences->SetSizer(new wxBoxSizer(wxVERTICAL));
  preferences->GetSizer()->Add(timers, 0, wxALL, 10);
  preferences->GetSizer()->Add(colours, 0, wxALL, 10);
  book->AddPage(preferences, Tr(u"Preferences"));

  // Libraries.
  auto* libraries = new wxPanel(book);
  auto* libraryGrid = new wxFlexGridSizer(2, 8, 8);
  libraryGrid->AddGrowableCol(1);
  // The three library fields can be edited; their texts are copied into m_Library after the dialog
  // has closed.
  auto* symbolLibrary = new wxTextCtrl(libraries, wxID_ANY, Wx(m_Library.m_strSymbolLibrary), wxDefaultPosition, wxSize(320, -1));
  auto* lineStyleLibrary = new wxTextCtrl(libraries, wxID_ANY, Wx(m_Library.m_strLineStyleLibrary));
  auto* item = new wxTextCtrl(libraries, wxID_ANY, Wx(m_Library.m_strSelectedItem));
  AddRow(libraries, libraryGrid, u"Symbol library:", symbolLibrary);
  AddRow(libraries, libraryGrid, u"Line style library:", lineStyleLibrary);
  AddRow(libraries, libraryGrid, u"Item:", item);
  auto* editors = new wxBoxSizer(wxHORIZONTAL);
  // Each button carries the code DoModal returns for it. A code added here must also be added to
  // the test after the modal run, or its button would count as Cancel.
  const struct {
    const char16_t* label;
    int result;
  } kEditors[] = {{u"Edit Symbol...", kEditSymbol}, {u"New Symbol...", kNewSymbol},
                  {u"Edit Line Style...", kEditLineStyle}, {u"New Line Style...", kNewLineStyle}};
  for (const auto& editor : kEditors) {
    auto* button = new wxButton(libraries, wxID_ANY, Tr(editor.label));
    // The result is captured by value because the loop variable is gone when the button is
    // pressed. The dialog can be captured by reference, as it outlives its buttons.
    button->Bind(wxEVT_BUTTON, [&dialog, result = editor.result](wxCommandEvent&) {
      // EndModal may be called only while the dialog runs modally; otherwise the code is just
      // stored as the return code.
      if (dialog.IsModal()) dialog.EndModal(result);
      else dialog.SetReturnCode(result);
    });
    editors->Add(button, 0, wxRIGHT, 6);
  }
  libraries->SetSizer(new wxBoxSizer(wxVERTICAL));
  libraries->GetSizer()->Add(libraryGrid, 0, wxEXPAND | wxALL, 10);
  libraries->GetSizer()->Add(editors, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
  book->AddPage(libraries, Tr(u"Libraries"));

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(book, 1, wxEXPAND | wxALL, 8);
  top->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  // Fitting comes after the pages and buttons are in place, so that the smallest size has room for
  // them.
  dialog.SetSizerAndFit(top);
  dialog.Centre();
  const int answer = kdxutils::RunModalDialog(dialog);
  // Leaves before the first assignment to a setting, so Cancel discards whatever was typed or
  // picked.
  if (answer != wxID_OK && answer != kEditSymbol && answer != kEditLineStyle && answer != kNewSymbol &&
      answer != kNewLineStyle)
    return platform::ui::kIdCancel;

  // The comparisons need the old settings and so must come before the assignments below. Going
  // from 10 to 15 minutes, for example, gives true; after the assignment both sides would be 15.
  const bool remindChanged = remind->GetValue() != m_Preference.m_bRemind ||
                             remindInterval->GetValue() != m_Preference.m_nRemindInterval;
  const std::uint32_t survey = Bgr(surveyBack->GetColour()), drawing = Bgr(drawingBack->GetColour());
  // Both flags are assigned afresh, so they describe this run of the dialog and not an earlier
  // one.
  m_Preference.m_bTimerResetNeeded = remindChanged;
  m_Preference.m_bBackColoursChanged = survey != m_Preference.m_crSurveyBack || drawing != m_Preference.m_crDrawingBack;
  m_Preference.m_bRemind = remind->GetValue();
  m_Preference.m_nRemindInterval = remindInterval->GetValue();
  m_Preference.m_bAutoSave = autoSave->GetValue();
  m_Preference.m_nAutoSaveInterval = autoSaveInterval->GetValue();
  m_Preference.m_crSurveyBack = survey;
  m_Preference.m_crDrawingBack = drawing;
  m_Library.m_strSymbolLibrary = U16(symbolLibrary->GetValue());
  m_Library.m_strLineStyleLibrary = U16(lineStyleLibrary->GetValue());
  m_Library.m_strSelectedItem = U16(item->GetValue());
  // An editor's code is returned unchanged, and by then the edited library paths and item are
  // already stored for the caller to use.
  return answer == wxID_OK ? platform::ui::kIdOk : answer;
}

}  // namespace kdx
