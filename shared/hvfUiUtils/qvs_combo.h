// The kit's combo box: a kit drop button (kind 3) in place of the native one, the kit's edit
// for editable boxes, a dropped list in the kit's colours that widens to its texts and scrolls
// when dragged, and Enter / Escape / arrow keys as a touch-friendly combo box has them.
//
// Notices go to the parent's window handle as WM_COMMAND (id, code): CBN_SELCHANGE (1) when a
// list choice changes the selection, CBN_SELENDOK (9) when Enter closes the list.
#pragma once

#include <wx/control.h>
#include <wx/popupwin.h>
#include <wx/vlbox.h>

#include <string>
#include <vector>

#include "qvs_edit.h"

namespace hvf_ui {

class CQvsButton;

inline constexpr int kComboDropButtonId = 1;
inline constexpr int kComboEditId = 1001;
inline constexpr unsigned kCbnSelChange = 1;
inline constexpr unsigned kCbnSelEndOk = 9;

// Whether any kit combo box has its list dropped down (dialogs stop handling keys meanwhile).
bool IsComboListDropped();

// The width a dropped list takes: the widest of the first 100 texts + 1.5 scroll bar widths,
// when that is wider than `current`, limited to `limit`; otherwise `current`.
int DroppedListWidth(int current, const std::vector<int>& textWidths, int scrollBarWidth, int limit);

// Drag-scrolling of a dropped list by the pointer's y. Any vertical movement with the button
// down counts as a drag (the release then chooses nothing); each step of more than 10 pixels
// scrolls by one row.
class ComboListDrag {
 public:
  // A press; true when it is swallowed (a drag is still going on).
  bool Press(int y);
  // A movement with only the left button down: the change of the scroll position (-1 when the
  // pointer moved down, +1 when it moved up, 0 for no scrolling).
  int Move(int y);
  // A release; true when it ends a drag and is swallowed.
  bool Release();
  bool Dragged() const { return dragged_; }

 private:
  int lastY_ = 0;
  bool dragged_ = false;
};

// The edit field of an editable kit combo box, with its suggestion dictionary; it keeps its
// right edge at the drop button.
class CQvsComboEdit : public CQvsSuggestEdit {
 public:
  CQvsComboEdit(wxWindow* parent, const wxPoint& pos, const wxSize& size, CQvsButton* dropButton);
  void AlignToButton();

 private:
  CQvsButton* dropButton_;
};

class CQvsComboBox : public wxControl {
 public:
  // `editable`: an edit field takes the text (CBS_DROPDOWN); otherwise the selected item's text
  // is shown (CBS_DROPDOWNLIST).
  CQvsComboBox(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool editable = false);
  ~CQvsComboBox() override;

  int Append(const wxString& text);
  void Clear();
  unsigned GetCount() const { return static_cast<unsigned>(items_.size()); }
  int GetSelection() const { return selection_; }
  void SetSelection(int index);
  // The item's text; nothing for a negative or unknown index.
  void GetItemText(int index, std::u16string& text) const;
  wxString GetValue() const;

  bool IsListDropped() const { return popup_ != nullptr; }
  void ShowList();
  // Closes the list; `restore` puts back the selection that was current when it opened.
  void CloseList(bool restore);
  int DroppedWidth() const { return droppedWidth_; }
  void SetAutoWidth(bool autoWidth) { autoWidth_ = autoWidth; }

  CQvsButton* DropButton() const { return dropButton_; }
  CQvsComboEdit* EditField() const { return editField_; }
  wxVListBox* List() const { return list_; }
  // The right-hand square of the client area (at least a scroll bar wide).
  wxRect DropButtonRect() const;
  bool Enable(bool enable = true) override;
  bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }

  // Handles a key as the combo box does; true when it was used.
  bool HandleKey(int keyCode);
  // The list's pointer handling (list client coordinates); true when the event was used.
  bool ListPress(int y);
  void ListMove(int y);
  bool ListRelease(int y);

 private:
  void OnSize(wxSizeEvent& event);
  void OnPaint(wxPaintEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnWheel(wxMouseEvent& event);
  void Notify(unsigned code);
  void Choose(int index);

  std::vector<wxString> items_;
  int selection_ = -1;
  int savedSelection_ = -1;
  bool autoWidth_ = true;
  int droppedWidth_ = 0;
  CQvsButton* dropButton_ = nullptr;
  CQvsComboEdit* editField_ = nullptr;
  wxPopupWindow* popup_ = nullptr;
  wxVListBox* list_ = nullptr;
  ComboListDrag drag_;
};

}  // namespace hvf_ui
