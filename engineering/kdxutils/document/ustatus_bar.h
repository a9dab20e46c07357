// UStatusBar: the main window's status bar of the engineering base library. Its panes are known
// by command ids (the message pane is ID_SEPARATOR, the key indicators ID_INDICATOR_CAPS, _NUM
// and _SCRL); panes can be inserted and removed at an index, and a pane's text, style and width
// set. A click on the bar reaches the main window as WM_USER+101 with the point (bar client
// coordinates, x in the low 16 bits, y in the next 16).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/statusbr.h>

class wxFrame;

namespace kdxutils {

inline constexpr unsigned ID_SEPARATOR = 0;
inline constexpr unsigned ID_INDICATOR_CAPS = 0xE700;
inline constexpr unsigned ID_INDICATOR_NUM = 0xE701;
inline constexpr unsigned ID_INDICATOR_SCRL = 0xE702;
// The message the bar posts to its frame when it is clicked.
inline constexpr unsigned kWmStatusPaneClick = 0x0400 + 101;

class UStatusBar : public wxStatusBar {
 public:
  // Makes the frame's status bar with one pane for each id: ID_SEPARATOR is the message pane,
  // which takes the room the others leave; the key indicators show "CAP", "NUM" and "SCRL".
  // Null when it cannot be made.
  static UStatusBar* CreateStatusBar(wxFrame* frame, const std::vector<unsigned>& indicators);
  // The status bar of a frame when it is one of these, else null.
  static UStatusBar* Of(wxWindow* frame);

  int GetCount() const { return static_cast<int>(panes_.size()); }
  unsigned GetItemID(int index) const;
  // The index of the pane with that id, -1 when there is none.
  int CommandToIndex(unsigned id) const;
  // A new, empty pane at `index` (0 to the count); the panes from there on move one place on.
  bool InsertPane(int index);
  bool DeletePane(int index);
  // A pane's command id, style and width in pixels (-1: it takes the room that is left).
  bool SetPaneInfo(int index, unsigned id, unsigned style, int width);
  bool GetPaneInfo(int index, unsigned& id, unsigned& style, int& width) const;
  bool SetPaneText(int index, const std::u16string& text);
  // The key indicators follow the keys: "CAP", "NUM" and "SCRL" while the lock is on, an empty
  // pane while it is off (panes the bar does not have are left alone).
  void ShowKeyIndicators(bool capsLock, bool numLock, bool scrollLock);
  std::u16string GetPaneText(int index) const;
  // The pane's rectangle in the bar's client coordinates (empty for no such pane).
  wxRect GetItemRect(int index) const;
  // The pane under a point of the bar's client area, -1 for none.
  int GetPane(const wxPoint& point) const;
  // The text width of `text` in the bar's font, in pixels.
  int TextWidth(const std::u16string& text) const;

 private:
  explicit UStatusBar(wxFrame* frame);
  struct Pane {
    unsigned id = 0;
    unsigned style = 0;
    int width = 0;
    std::u16string text;
  };
  void Apply();

  std::vector<Pane> panes_;
};

}  // namespace kdxutils
