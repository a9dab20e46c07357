// The kit's edit box: tells its dialog when it gains or loses the focus (kMsgEditFocus, wParam
// 1 or 0, lParam the edit), pastes text without its line breaks, and offers the kit's own
// context menu (Cut, Copy, Paste, Delete, Select All).
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "qvs_menu.h"

namespace hvf_ui {

// The text with every CR and LF removed.
std::u16string WithoutLineBreaks(std::u16string_view text);

class CQvsEdit : public wxTextCtrl {
 public:
  CQvsEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size, long style = 0);
  // The context menu as it would be offered now (commands 16 Cut, 15 Copy, 26 Paste,
  // 17 Delete, 31 Select All; grayed where they cannot act).
  KitMenu BuildContextMenu() const;
  // Carries out a context-menu command.
  void RunContextCommand(int command);

 private:
  void OnPaste(wxClipboardTextEvent& event);
};

}  // namespace hvf_ui
