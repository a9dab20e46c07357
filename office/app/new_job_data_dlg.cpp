/*
 * Builds a table of four picture buttons with labels and turns the button pressed into a result
 * code. One row of a local table drives each button's id, picture and text, and every button ends
 * the modal loop with its own id. The tools option must be set before DoModal, because picture and
 * label are chosen while the dialog is being built.
 */
#include "new_job_data_dlg.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dc.h"
#include "framework_strings.h"
#include "map_bitmap.h"
#include "message_types.h"
#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "utf.h"

namespace office {
namespace {

wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }

// A button's picture from the program's resources, in the program's look; invalid when the
// resource is missing or unreadable (the button then stays plain).
wxBitmap LoadButtonPicture(std::uint32_t id) {
  const wxBitmap picture = platform::ui::LoadImageResource(platform::ui::ResourceStore::Global(),
                                                           platform::framework::AfxGetResourceModule(),
                                                           platform::ui::ResourceType::kBitmap, id);
  return kdxutils::MapBitmap(picture);
}

}  // namespace

std::u16string UNewJobDataDlg::GetToolsLabel() const {
  return std::u16string(Xlate(showTools_ ? u"Halcyra Tools" : u"Import and Edit Raw Data").View());
}

int UNewJobDataDlg::DoModal() {
  wxDialog dialog(parent_, 27039, Tr(u"Create a New Project"));
  // Two columns, with gaps of 10 between rows and 12 between columns. Each loop pass adds a button
  // and then its text, so that order puts them side by side.
  auto* column = new wxFlexGridSizer(2, 10, 12);
  // A null label marks the row whose text depends on showTools_ and comes from GetToolsLabel.
  const struct {
    int id;
    std::uint32_t picture;
    const char16_t* label;
  } rows[] = {{kNewJobImport, kNewJobImportPicture, u"Import"},
              {kNewJobTools, showTools_ ? kNewJobToolsPicture : kNewJobRawDataPicture, nullptr},
              {kNewJobManualEntry, kNewJobManualEntryPicture, u"Manual Data Entry"},
              {kNewJobBlank, kNewJobBlankPicture, u"Create a Blank Project"}};
  for (const auto& row : rows) {
    auto* button = new wxButton(&dialog, row.id, wxString(), wxDefaultPosition, wxSize(72, 60));
    if (const wxBitmap picture = LoadButtonPicture(row.picture); picture.IsOk()) button->SetBitmap(picture);
    // The id is copied into the handler because `row` is gone by the time of a click; the dialog
    // outlives its buttons, so a reference will do.
    button->Bind(wxEVT_BUTTON, [&dialog, id = row.id](wxCommandEvent&) { dialog.EndModal(id); });
    column->Add(button);
    const wxString label = row.label ? Tr(row.label) : wxString::FromUTF8(platform::text::U8(GetToolsLabel()));
    column->Add(new wxStaticText(&dialog, row.label ? wxID_ANY : kNewJobToolsLabel, label), 0, wxALIGN_CENTER_VERTICAL);
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(column, 1, wxALL, 14);
  dialog.SetSizerAndFit(top);
  dialog.SetEscapeId(wxID_CANCEL);
  // Closed without a choice: the framework's own answers.
  const int result = kdxutils::RunModalDialog(dialog);
  // wx's own ids are translated for callers that know the framework's; a button id such as 1221
  // passes through unchanged.
  if (result == wxID_CANCEL) return platform::ui::kIdCancel;
  if (result == wxID_OK) return platform::ui::kIdOk;
  return result;
}

}  // namespace office
