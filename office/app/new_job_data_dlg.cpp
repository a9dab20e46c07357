#include "new_job_data_dlg.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "message_types.h"
#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace office {
namespace {

wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }

}  // namespace

std::u16string UNewJobDataDlg::GetToolsLabel() const {
  return std::u16string(Xlate(showTools_ ? u"Halcyra Tools" : u"Import and Edit Raw Data").View());
}

int UNewJobDataDlg::DoModal() {
  wxDialog dialog(parent_, 27039, Tr(u"Create a New Project"));
  auto* column = new wxFlexGridSizer(2, 10, 12);
  const struct {
    int id;
    const char16_t* label;
  } rows[] = {{kNewJobImport, u"Import"},
              {kNewJobTools, nullptr},
              {kNewJobManualEntry, u"Manual Data Entry"},
              {kNewJobBlank, u"Create a Blank Project"}};
  for (const auto& row : rows) {
    auto* button = new wxButton(&dialog, row.id, wxString(), wxDefaultPosition, wxSize(72, 60));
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
  if (result == wxID_CANCEL) return platform::ui::kIdCancel;
  if (result == wxID_OK) return platform::ui::kIdOk;
  return result;
}

}  // namespace office
