// The buttons of the main window's status bar: the five picture buttons of the settings panes
// (CSettingsButton) and the text button of the Stop Loading pane (CStatusButton), with the
// helpers that put a button into a pane.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <wx/button.h>
#include <wx/control.h>
#include <wx/font.h>

class wxDC;

namespace kdxutils {
class UStatusBar;
}

namespace office {

// The settings panes: their kind (0 to 4), command id and icon resource.
struct SettingsPaneKind {
  int kind;
  unsigned command;
  int insertIndex;
  std::uint32_t icon;
  const char16_t* toolTip;  // null for none
};
inline constexpr int kSettingsPaneCount = 5;
inline constexpr int kSettingsPaneWidth = 20;
const SettingsPaneKind& SettingsPane(int kind);
// A pane's rectangle for a button: at least one pixel wide and high (a bar not laid out yet has
// empty panes).
wxRect UsableRect(const wxRect& rect);

// A picture button of a settings pane: the upper half of its icon when enabled, the lower half
// when disabled; a click is the command of its pane, handed to the main window.
class CSettingsButton : public wxControl {
 public:
  explicit CSettingsButton(int kind);
  // Makes the button in `rect` of the status bar for the pane's command.
  bool Create(kdxutils::UStatusBar* bar, unsigned command, const wxRect& rect);
  int GetKind() const { return kind_; }
  unsigned GetCommand() const { return command_; }
  // Whether it is pressed now (kinds 0 and 1 show it; the others never look pressed).
  bool IsPressed() const { return pressed_; }
  // Where the icon is drawn in the client area for a size and state (left, top), and its picture.
  static wxPoint IconPosition(const wxSize& client, const wxSize& icon, bool pressed, bool enabled);

 protected:
  void DrawItem(wxDC& dc);
  wxSize DoGetBestSize() const override { return wxSize(20, 16); }

 private:
  int kind_;
  unsigned command_ = 0;
  bool pressed_ = false;
  std::u16string toolTip_;
};

// The text button of the Stop Loading pane, in the status font.
class CStatusButton : public wxButton {
 public:
  CStatusButton() = default;
  wxFont& StatusFont() { return font_; }
  // The command of its pane (set by CreatePaneButton).
  unsigned GetCommand() const { return command_; }
  void SetCommand(unsigned command) { command_ = command; }

 private:
  wxFont font_;
  unsigned command_ = 0;
};

// Puts the button into the pane with that command id of the status bar: the pane's text is
// emptied and the button made in its rectangle with the text, in the status font. False when
// there is no such pane or the button cannot be made.
bool CreatePaneButton(CStatusButton& button, const std::u16string& text, kdxutils::UStatusBar* bar, unsigned command,
                      long style);

// The status font: 6 points at the device's resolution (8 pixels high at 96 dots per inch),
// weight 500, of the face "Arial Unicode MS" or the nearest the system has.
void CreateStatusFont(int pixelsPerInchY, wxFont& font);

}  // namespace office
