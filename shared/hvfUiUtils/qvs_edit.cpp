/*
 * Implements a text box that posts focus changes to its parent, cleans pasted text and runs its
 * own context menu. A password box also owns a reveal button, which is a sibling window, so every
 * move, resize, show or enable of the edit has to place the button again. Menu commands and the
 * button end in the same public methods that other code may call. Paste from the menu is sent as a
 * paste event, so that it takes the same cleaning path as a paste from the keyboard. The
 * suggestion variant adds only a message handler that hands out its dictionary.
 */
#include "qvs_edit.h"

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>

#include <utility>

#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "qvs_button.h"

#include "kit_wx.h"
#include "messages.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

constexpr platform::ui::MessageId kMsgEditFocusNotice = 41891;

// A clipboard that cannot be opened counts as holding no text, which grays Paste in the menu.
// After a successful Open, Close must run on the way out, or the clipboard stays held.
bool ClipboardHasText() {
  if (!wxTheClipboard->Open()) return false;
  bool has = wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
  wxTheClipboard->Close();
  return has;
}

std::u16string Translated(const char16_t* text) { return std::u16string(Xlate(text).c_str()); }

// Toggles its edit's password display instead of telling the dialog.
class EyeButton : public CQvsButton {
 public:
  EyeButton(CQvsEdit* edit, const wxSize& size)
      : CQvsButton(edit->GetParent(), kRevealButtonId, wxString(), wxDefaultPosition, size, 0), edit_(edit) {}

 protected:
  // Returning true marks the click as handled here, so the dialog is not told of it.
  bool OnClicked() override {
    edit_->TogglePasswordShown();
    return true;
  }

 private:
  CQvsEdit* edit_;
};

}  // namespace

// Breaks are dropped and not replaced by a space: "ab\r\ncd" becomes "abcd".
std::u16string WithoutLineBreaks(std::u16string_view text) {
  std::u16string out;
  for (char16_t c : text)
    if (c != u'\r' && c != u'\n') out += c;
  return out;
}

CQvsEdit::CQvsEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size, long style)
    : wxTextCtrl(parent, id, text, pos, size, style) {
  // Captures the edit itself, so the focus handlers below depend on it being alive. Without a
  // parent there is nobody to tell and nothing is posted.
  auto notify = [this](bool gained) {
    if (wxWindow* dialog = GetParent())
      platform::ui::PostMessage(platform::ui::HandleOf(dialog), kMsgEditFocusNotice, gained ? 1 : 0,
                                platform::ui::ToLParam(platform::ui::HandleOf(this)));
  };
  // Skip lets the native control go on with its own focus handling, which it needs for the caret
  // and selection.
  Bind(wxEVT_SET_FOCUS, [notify](wxFocusEvent& e) { e.Skip(); notify(true); });
  Bind(wxEVT_KILL_FOCUS, [notify](wxFocusEvent& e) { e.Skip(); notify(false); });
  Bind(wxEVT_TEXT_PASTE, &CQvsEdit::OnPaste, this);
  Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) {
    SetFocus();
    wxPoint at = e.GetPosition();
    // A menu opened from the keyboard carries no pointer position; it then opens at the edit's
    // lower left corner.
    if (at == wxDefaultPosition) at = ClientToScreen(wxPoint(0, GetSize().y));
    int command = QvsTrackPopupMenu(BuildContextMenu(), kTpmReturnCmd, at.x, at.y, this);
    if (command > 0) RunContextCommand(command);
  });
  if (style & wxTE_PASSWORD) CreateRevealButton();
}

// The pointer is cleared before Destroy, so the button's destroy handler finds no match and leaves
// the dying edit's fields alone.
CQvsEdit::~CQvsEdit() {
  // The button is the parent's child; it goes with the edit.
  if (CQvsButton* button = std::exchange(revealButton_, nullptr)) button->Destroy();
}

// The height of 10 is provisional: PlaceRevealButton at the end gives the button the edit's
// height.
void CQvsEdit::CreateRevealButton() {
  const int bitmapId = GetEyeBitmapId(true);
  revealButtonWidth_ = LoadKitBitmap(static_cast<std::uint32_t>(bitmapId)).GetWidth();
  revealButton_ = new EyeButton(this, wxSize(revealButtonWidth_ + 8, 10));
  revealButton_->SetTextMode(0);
  revealButton_->SetFocusStyle(0);
  revealButton_->SetBitmap(bitmapId);
  revealButton_->SetFaceColour(QvsGetColor(2));
  // The parent may destroy the button before the edit. Forgetting it here keeps the destructor and
  // PlaceRevealButton from using a dead window.
  revealButton_->Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& e) {
    if (e.GetEventObject() == revealButton_) revealButton_ = nullptr;
    e.Skip();
  });
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) { e.Skip(); PlaceRevealButton(); });
  Bind(wxEVT_MOVE, [this](wxMoveEvent& e) { e.Skip(); PlaceRevealButton(); });
  PlaceRevealButton();
}

// Does nothing for an edit without a button, so Enable and Show can call it for plain edits too.
void CQvsEdit::PlaceRevealButton() {
  if (!revealButton_) return;
  const wxRect edit = GetRect();
  const int width = revealButtonWidth_ + 8;
  // GetRight is the last pixel inside the edit, hence the + 1. With an edit at x 100, 200 wide,
  // and a 16-pixel picture, the button is 24 wide and starts at 299 + 1 - 24 = 276, ending flush
  // with the edit.
  revealButton_->SetSize(edit.GetRight() + 1 - width, edit.y, width, edit.height);
  // The button overlaps its sibling, so it has to be on top to be seen and clicked.
  revealButton_->Raise();
  revealButton_->Show(IsShown() && IsEnabled());
  revealButton_->Refresh();
}

bool CQvsEdit::Enable(bool enable) {
  const bool changed = wxTextCtrl::Enable(enable);
  PlaceRevealButton();  // shown only while the edit is enabled
  return changed;
}

bool CQvsEdit::Show(bool show) {
  const bool changed = wxTextCtrl::Show(show);
  PlaceRevealButton();
  return changed;
}

void CQvsEdit::TogglePasswordShown() {
  passwordShown_ = !passwordShown_;
  if (GtkWidget* widget = static_cast<GtkWidget*>(GetHandle()); widget && GTK_IS_ENTRY(widget))
    gtk_entry_set_visibility(GTK_ENTRY(widget), passwordShown_);
  Refresh();
  if (revealButton_) {
    // The picture follows the negated state, matching the one set at creation, when the text is
    // hidden and true is passed.
    revealButton_->SetBitmap(GetEyeBitmapId(!passwordShown_));
    revealButton_->Refresh();
    revealButton_->Update();
  }
}

// Puts the cleaned text back on the clipboard as well, so later pastes elsewhere get it without
// line breaks too. If the clipboard cannot be opened or yields no text, the event is skipped and
// the standard paste runs.
void CQvsEdit::OnPaste(wxClipboardTextEvent& event) {
  if (!wxTheClipboard->Open()) {
    event.Skip();  // only the standard paste
    return;
  }
  wxTextDataObject data;
  if (wxTheClipboard->GetData(data)) {
    const std::u16string clean = WithoutLineBreaks(FromWxString(data.GetText()));
    // The clipboard takes ownership of the new data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(ToWxString(clean)));
    wxTheClipboard->Close();
    // WriteText replaces the current selection, as a paste should.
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
      // Paste runs only when no handler used the event, which is the case when OnPaste skips it.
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

CQvsSuggestEdit::CQvsSuggestEdit(wxWindow* parent, int id, const wxString& text, const wxPoint& pos,
                                 const wxSize& size, long style)
    : CQvsEdit(parent, id, text, pos, size, style) {
  platform::ui::SetMessageHandler(platform::ui::HandleOf(this), [this](platform::ui::Message& msg) {
    if (msg.id != kMsgGetSuggestions) return false;
    // The cast to the base comes first because the receiver reads the number as a
    // SuggestionDictBase*, whose address could differ from that of the derived object. The
    // dictionary is a member of the edit, so the pointer is good only while the edit lives.
    msg.result = reinterpret_cast<platform::ui::LResult>(static_cast<SuggestionDictBase*>(&suggestions_));
    return true;
  });
}

}  // namespace hvf_ui
