/*
 * Shows the save reminder and hands back the button together with the interval. The dialog opens
 * with the current interval in its field; each press of "Yes" or "No" runs the text through
 * ParseReminderInterval, and only a valid number is stored in m_nInterval and ends the dialog.
 */
#include "auto_save_dlg.h"

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include <string>

#include "framework_ids.h"
#include "framework_strings.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "message_box.h"
#include "message_types.h"
#include "modal_dialog.h"
#include "template_dialog.h"
#include "utf.h"

namespace office {

namespace ui = platform::ui;
namespace fw = platform::framework;

std::optional<int> ParseReminderInterval(std::u16string_view text) {
  while (!text.empty() && (text.front() == u' ' || text.front() == u'\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  // One sign is accepted: "+30" gives 30, while "-5" is read as a number and then fails the range
  // check.
  if (text.front() == u'-' || text.front() == u'+') {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  // At most nine digits keep the value below 1,000,000,000, so the int cannot overflow. Leading
  // zeros count as digits.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return std::nullopt;
    value = value * 10 + (c - u'0');
  }
  if (negative) value = -value;
  if (value < kMinReminderInterval || value > kMaxReminderInterval) return std::nullopt;
  return value;
}

UAutoSaveDlg::UAutoSaveDlg(wxWindow* parent) : m_nInterval(kdx::GetAutoSaveInterval()), parent_(parent) {}

int UAutoSaveDlg::DoModal() {
  TemplateDialog dialog;
  if (!dialog.Create(kAutoSaveDlgTemplate, parent_)) return ui::kIdCancel;
  auto* field = dynamic_cast<wxTextCtrl*>(dialog.Control(kAutoSaveDlgInterval));
  if (field) field->ChangeValue(std::to_string(m_nInterval));
  wxDialog* window = dialog.Dialog();
  // "Yes" and "No" take the interval only when it is valid; otherwise the field keeps the focus.
  dialog.OnCommand([this, field, window](unsigned id, unsigned) {
    if (id != static_cast<unsigned>(ui::kIdOk) && id != static_cast<unsigned>(kAutoSaveDlgNo)) return false;
    // Without the field there is nothing to parse, and the interval from the constructor stands.
    const std::optional<int> interval =
        field ? ParseReminderInterval(platform::text::U16(field->GetValue().utf8_string())) : std::optional<int>(m_nInterval);
    if (!interval) {
      const std::u16string message = fw::AfxFormatString2(fw::AfxLoadString(fw::AFX_IDP_PARSE_INT_RANGE),
                                                          std::u16string(u"1"), std::u16string(u"1440"));
      kdx::AppMessageBox(message, ui::kMbOk | ui::kMbIconExclamation);
      if (field) {
        field->SetFocus();
        field->SelectAll();
      }
      // The dialog stays open, since nothing has ended it, and m_nInterval keeps its former value.
      return true;
    }
    m_nInterval = *interval;
    // EndModal may only be called while the modal loop runs; otherwise just the return code is
    // set.
    if (window->IsModal()) window->EndModal(static_cast<int>(id));
    else window->SetReturnCode(static_cast<int>(id));
    return true;
  });
  window->Centre();
  const int answer = kdxutils::RunModalDialog(*window);
  if (answer == ui::kIdOk || answer == kAutoSaveDlgNo) return answer;
  return ui::kIdCancel;
}

}  // namespace office
