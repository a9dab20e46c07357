#include "uhint_dialog.h"

#include <wx/dialog.h>
#include <wx/listbox.h>

#include "dialog_builder.h"
#include "framework_strings.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "utf.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace kdxutils {

namespace ui = platform::ui;

UHintDialog::~UHintDialog() {
  if (window_) window_->Destroy();
}

bool UHintDialog::Create(std::uint32_t templateId, wxWindow* parent) {
  const ui::DialogTemplate* tmpl =
      ui::ResourceStore::Global().FindDialog(platform::framework::AfxGetResourceModule(), ui::ResourceId(templateId));
  if (!tmpl || window_) return false;
  auto* dialog = new wxDialog;
  ui::DialogBuilder builder;
  if (!builder.Build(dialog, parent, *tmpl)) return false;
  window_ = dialog;
  list_ = dynamic_cast<wxListBox*>(dialog->FindWindow(kHintDialogList));
  XlateWnd(ui::HandleOf(dialog));
  // Closing only hides the window.
  dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent& event) {
    if (event.CanVeto()) {
      event.Veto();
      dialog->Hide();
    } else {
      event.Skip();
    }
  });
  return true;
}

wxWindow* UHintDialog::GetWindow() const { return window_; }

bool UHintDialog::IsVisible() const { return window_ && window_->IsShown(); }

void UHintDialog::Show(bool show) {
  if (window_) window_->Show(show);
}

void UHintDialog::UpdateDisplay(const std::vector<std::u16string>& lines) {
  if (!list_) return;
  list_->Freeze();
  list_->Clear();
  for (const std::u16string& line : lines) list_->Append(wxString::FromUTF8(platform::text::U8(Xlate(line.c_str()).View())));
  list_->Thaw();
}

std::vector<std::u16string> UHintDialog::GetDisplayedLines() const {
  std::vector<std::u16string> lines;
  if (!list_) return lines;
  for (unsigned i = 0; i < list_->GetCount(); ++i) lines.push_back(platform::text::U16(list_->GetString(i).utf8_string()));
  return lines;
}

unsigned UHintDialog::Pop() {
  if (!ids_.empty()) ids_.pop_back();
  return ids_.empty() ? 0 : ids_.back();
}

}  // namespace kdxutils
