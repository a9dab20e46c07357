#include "qvs_edit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include "kit_wx.h"
#include "messages.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

constexpr platform::ui::MessageId kMsgEditFocusNotice = 41891;

bool ClipboardHasText() {
  if (!wxTheClipboard->Open()) return false;
  bool has = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
  wxTheClipboard->Close();
  return has;
}

std::u16string Translated(const char16_t* text) { return std::u16string(Xlate(text).c_str()); }

}  // namespace

std::u16string WithoutLineBreaks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

CQvsEdit::CQvsEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, text, pos, size, style) {
  auto notify = [this](bool gained) {
    if (wxWindow* dialog = GetParent())
      platform::ui::PostMessage(platform::ui::HandleOf(dialog), kMsgEditFocusNotice, gained ? 1 : 0,
                                platform::ui::ToLParam(platform::ui::HandleOf(this)));
  };
  Bind(wxEVT_SET_FOCUS, [notify](wxFocusEvent& e) { e.Skip(); notify(true); });
  Bind(wxEVT_KILL_FOCUS, [notify](wxFocusEvent& e) { e.Skip(); notify(false); });
  Bind(wxEVT_TEXT_PASTE, &CQvsEdit::OnPaste, this);
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
    SetFocus();
    wxPoint at = e.GetPosition();
    if (at == wxDefaultPosition) at = ClientToScreen(wxPoint(0, GetSize().y));
    int command = QvsTrackPopupMenu(BuildContextMenu(), kTpmReturnCmd, at.x, at.y, this);
    if (command > 0) RunContextCommand(command);
  });
}

void CQvsEdit::OnPaste(wxClipboardTextEvent& event) {
  if (!wxTheClipboard->Open()) {
    event.Skip();  // only the standard paste
    return;
  }
  wxTextDataObject data;
  if (wxTheClipboard->GetData(data)) {
    const std::u16string clean = WithoutLineBreaks(FromWxString(data.GetText()));
    wxTheClipboard->SetData(new wxTextDataObject(ToWxString(clean)));
    wxTheClipboard->Close();
    WriteText(ToWxString(clean));
    return;
  }
  wxTheClipboard->Close();
  event.Skip();
}

KitMenu CQvsEdit::BuildContextMenu() const {
  long from = 0, to = 0;
  GetSelection(&from, &to);
  const std::uint32_t noSelection = from == to ? platform::ui::kMfGrayed : 0;
  KitMenu menu;
  menu.Append(16, Translated(u"Cut"), noSelection);
  menu.Append(15, Translated(u"Copy"), noSelection);
  menu.Append(26, Translated(u"Paste"), ClipboardHasText() ? 0 : platform::ui::kMfGrayed);
  menu.Append(17, Translated(u"Delete"), noSelection);
  menu.AppendSeparator();
  menu.Append(31, Translated(u"Select All"), IsEmpty() ? platform::ui::kMfGrayed : 0);
  return menu;
}

void CQvsEdit::RunContextCommand(int command) {
  switch (command) {
    case 16: Cut(); break;
    case 15: Copy(); break;
    case 26: {
      wxClipboardTextEvent paste(wxEVT_TEXT_PASTE, GetId());
      paste.SetEventObject(this);
      if (!ProcessWindowEvent(paste)) Paste();
      break;
    }
    case 17: {
      long from = 0, to = 0;
      GetSelection(&from, &to);
      if (from != to) Remove(from, to);
      break;
    }
    case 31: SelectAll(); break;
    default: break;
  }
}

}  // namespace hvf_ui
