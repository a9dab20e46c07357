/*
 * Builds the hint window from a dialog template and looks up its list box, then fills and reads
 * that list. Until Create succeeds, and again once the window is destroyed, the window calls do
 * nothing or answer empty. The stack of ids is separate and works without a window.
 */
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
  if (wxWindow* window = Window()) window->Destroy();
}

// Refuses a second window while one exists, but may be called again once the first was destroyed.
bool UHintDialog::Create(std::uint32_t templateId, wxWindow* parent) {
  const ui::DialogTemplate* tmpl =
      ui::ResourceStore::Global().FindDialog(platform::framework::AfxGetResourceModule(), ui::ResourceId(templateId));
  if (!tmpl || Window()) return false;
  auto* dialog = new wxDialog;
  ui::DialogBuilder builder;
  if (!builder.Build(dialog, parent, *tmpl)) return false;
  windows_ = std::make_shared<Windows>(Windows{dialog, dynamic_cast<wxListBox*>(dialog->FindWindow(kHintDialogList))});
  // Destroy events of child controls propagate up to here, so only the dialog's own clears the
  // pointers. The captured shared state lets this run after the UHintDialog is gone.
  dialog->Bind(wxEVT_DESTROY, [windows = windows_, dialog](wxWindowDestroyEvent& event) {
    if (event.GetEventObject() == dialog) *windows = Windows{};
    event.Skip();
  });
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

wxWindow* UHintDialog::GetWindow() const { return Window(); }

bool UHintDialog::IsVisible() const { return Window() && Window()->IsShown(); }

void UHintDialog::Show(bool show) {
  if (wxWindow* window = Window()) window->Show(show);
}

void UHintDialog::UpdateDisplay(const std::vector<std::u16string>& lines) {
  wxListBox* list = List();
  if (!list) return;
  list->Freeze();
  list->Clear();
  for (const std::u16string& line : lines) list->Append(wxString::FromUTF8(platform::text::U8(Xlate(line.c_str()).View())));
  list->Thaw();
}

// Answers the text as Xlate gave it, not the lines passed to UpdateDisplay.
std::vector<std::u16string> UHintDialog::GetDisplayedLines() const {
  std::vector<std::u16string> lines;
  const wxListBox* list = List();
  if (!list) return lines;
  for (unsigned i = 0; i < list->GetCount(); ++i) lines.push_back(platform::text::U16(list->GetString(i).utf8_string()));
  return lines;
}

// With ids 3, 40, 41, successive calls answer 40, 3 and 0, and further calls stay at 0.
unsigned UHintDialog::Pop() {
  if (!ids_.empty()) ids_.pop_back();
  return ids_.empty() ? 0 : ids_.back();
}

}  // namespace kdxutils
