// The drop-down list of the command-alias window: a narrow button that opens a sorted list below
// the window's edit field. The list opens without taking the keyboard from the edit field, so
// that the user types on while it shows the matching aliases; while the list "has the focus"
// (after the Down key), the arrow keys move its selection and Enter chooses the entry.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <wx/panel.h>

class wxListBox;
class wxPopupWindow;

namespace office {

class AliasDropList : public wxPanel {
 public:
  AliasDropList(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  ~AliasDropList() override;

  void ResetContent();
  // Adds an entry in sorted order; answers its index.
  int AddString(const std::u16string& text);
  int GetCount() const { return static_cast<int>(entries_.size()); }
  std::u16string GetString(int index) const;
  int GetCurSel() const;
  void SetCurSel(int index);

  // Opens or closes the list; an empty list does not open.
  void ShowDropDown(bool show);
  bool GetDroppedState() const;
  void SetDroppedWidth(int pixels) { droppedWidth_ = pixels; }
  int GetDroppedWidth() const { return droppedWidth_; }

  // The list takes the keys while it has the focus: Up, Down, Home, End, Enter and Escape.
  void SetListFocus(bool focus) { listFocus_ = focus && GetDroppedState(); }
  bool HasListFocus() const { return listFocus_ && GetDroppedState(); }
  // A key the edit field passes on while the list has the focus; true when the list used it.
  bool HandleListKey(int keyCode);

  // An entry was chosen (click, Enter) or the list closed without a choice (Escape).
  std::function<void()> onSelEndOk;
  std::function<void()> onSelEndCancel;

  // The open list's window (null while closed).
  wxWindow* PopupWindow() const;

 private:
  void Refill();
  void Choose();

  std::vector<std::u16string> entries_;
  wxPopupWindow* popup_ = nullptr;
  wxListBox* list_ = nullptr;
  int droppedWidth_ = 0;
  int selection_ = -1;
  bool listFocus_ = false;
};

}  // namespace office
