// The kit's edit box: tells its dialog when it gains or loses the focus (kMsgEditFocus, wParam
// 1 or 0, lParam the edit), pastes text without its line breaks, and offers the kit's own
// context menu (Cut, Copy, Paste, Delete, Select All).
#pragma once

#include <wx/textctrl.h>

#include <string>

#include "message_types.h"
#include "qvs_menu.h"
#include "suggestion_dict.h"

namespace hvf_ui {

// The text with every CR and LF removed.
std::u16string WithoutLineBreaks(std::u16string_view text);

class CQvsButton;

inline constexpr int kRevealButtonId = 5084;

class CQvsEdit : public wxTextCtrl {
 public:
  // A password edit (wxTE_PASSWORD) gets a reveal button with an eye over its right end (a
  // sibling window: a GTK entry holds no children) that shows and hides the text.
  CQvsEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size, long style = 0);
  ~CQvsEdit() override;
  bool Enable(bool enable = true) override;
  bool Show(bool show = true) override;
  CQvsButton* RevealButton() const { return revealButton_; }
  bool PasswordShown() const { return passwordShown_; }
  // Switches between shown and hidden password text (as the reveal button does).
  void TogglePasswordShown();
  // The context menu as it would be offered now (commands 16 Cut, 15 Copy, 26 Paste,
  // 17 Delete, 31 Select All; grayed where they cannot act).
  KitMenu BuildContextMenu() const;
  // Carries out a context-menu command.
  void RunContextCommand(int command);

 private:
  void OnPaste(wxClipboardTextEvent& event);
  void CreateRevealButton();
  void PlaceRevealButton();

  CQvsButton* revealButton_ = nullptr;
  int revealButtonWidth_ = 0;
  bool passwordShown_ = false;
};

// The message an on-screen keyboard sends an edit box to get its suggestion dictionary
// (answer: a SuggestionDictBase*, or 0).
inline constexpr platform::ui::MessageId kMsgGetSuggestions = 41828;

// An edit box that carries a suggestion dictionary for an on-screen keyboard to offer words
// from; it answers kMsgGetSuggestions with it.
class CQvsSuggestEdit : public CQvsEdit {
 public:
  CQvsSuggestEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                  long style = 0);
  SuggestionDict& Suggestions() { return suggestions_; }

 private:
  SuggestionDict suggestions_;
};

}  // namespace hvf_ui
