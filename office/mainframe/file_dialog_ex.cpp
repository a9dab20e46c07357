/*
 * Hands the base file dialog a callback that builds the check box panel under the dialog's own
 * window. While the dialog is open the box's state lives in checked_, and DoModal copies it to
 * m_bMinimised on OK. The callback holds this object's address, so the object must stay in place
 * while the dialog can use it.
 */
#include "file_dialog_ex.h"

#include <wx/checkbox.h>
#include <wx/panel.h>

#include "dialog_builder.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "resources.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace office {

namespace fw = platform::framework;
namespace ui = platform::ui;

UFileDialogEx::UFileDialogEx(bool openFileDialog, std::u16string_view defExt, std::u16string_view fileName,
                             std::uint32_t flags, std::u16string_view filter, ui::WindowHandle owner)
    : CFileDialog(openFileDialog, defExt, fileName, flags, filter, owner) {
  // The child template below the dialog's own controls.
  m_ofn.extraPanel = [this](wxWindow* parent) -> wxWindow* {
    const ui::DialogTemplate* tmpl =
        ui::ResourceStore::Global().FindDialog(fw::AfxGetResourceModule(), ui::ResourceId(kFileDialogExTemplate));
    if (!tmpl) return nullptr;
    auto* panel = new wxPanel;
    ui::DialogBuilder builder;
    if (!builder.Build(panel, parent, *tmpl)) return nullptr;
    XlateWnd(ui::HandleOf(panel));
    if (auto* box = dynamic_cast<wxCheckBox*>(panel->FindWindow(kFileDialogExMinimised))) {
      box->SetValue(m_bMinimised);
      // SetValue sends no check box event, so the copy is set by hand.
      checked_ = m_bMinimised;
      box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) { checked_ = event.IsChecked(); });
    }
    panel->Show();
    return panel;
  };
}

int UFileDialogEx::DoModal() {
  // Set here as well because the panel may not be built; OK then writes back the old value.
  checked_ = m_bMinimised;
  const int answer = CFileDialog::DoModal();
  if (answer == ui::kIdOk) m_bMinimised = checked_;
  return answer;
}

}  // namespace office
