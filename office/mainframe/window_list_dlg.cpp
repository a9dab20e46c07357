/*
 * Fills the template's list box with the captions, runs the dialog modally and keeps the text of
 * the chosen row. OK and a double click share one handler, which stores the caption before it ends
 * the dialog, so the title is ready when DoModal returns. A template that cannot be created counts
 * as a cancel.
 */
#include "window_list_dlg.h"

#include <wx/dialog.h>
#include <wx/listbox.h>

#include "message_types.h"
#include "modal_dialog.h"
#include "template_dialog.h"
#include "utf.h"

namespace office {

namespace ui = platform::ui;

UKdrxWindowListDlg::UKdrxWindowListDlg(std::vector<std::u16string> captions, wxWindow* parent)
    : m_Captions(std::move(captions)), m_pParent(parent) {}

int UKdrxWindowListDlg::DoModal() {
  TemplateDialog dialog;
  if (!dialog.Create(kWindowListDlgTemplate, m_pParent)) return ui::kIdCancel;
  wxDialog* window = dialog.Dialog();
  auto* list = dynamic_cast<wxListBox*>(dialog.Control(kWindowListDlgList));
  if (list) {
    // The list scrolls sideways to the end of the longest caption (its style has the bar).
    for (const std::u16string& caption : m_Captions) list->Append(wxString::FromUTF8(platform::text::U8(caption)));
    if (!m_Captions.empty()) list->SetSelection(0);
  }
  const auto choose = [this, list, window]() {
    const int selected = list ? list->GetSelection() : wxNOT_FOUND;
    if (selected == wxNOT_FOUND) return;
    m_strSelected = platform::text::U16(list->GetString(static_cast<unsigned>(selected)).utf8_string());
    // EndModal may only be called while the modal loop runs; otherwise the return code alone
    // carries the answer.
    if (window->IsModal()) window->EndModal(ui::kIdOk);
    else window->SetReturnCode(ui::kIdOk);
  };
  dialog.OnCommand([choose](unsigned id, unsigned) {
    if (id != static_cast<unsigned>(ui::kIdOk)) return false;
    choose();
    return true;
  });
  if (list) list->Bind(wxEVT_LISTBOX_DCLICK, [choose](wxCommandEvent&) { choose(); });
  window->Centre();
  const int answer = kdxutils::RunModalDialog(*window);
  // Any other way of closing counts as a cancel.
  return answer == ui::kIdOk ? ui::kIdOk : ui::kIdCancel;
}

}  // namespace office
