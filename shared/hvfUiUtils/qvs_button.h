// The kit's owner-drawn button: push buttons, flat buttons, drop-down and split buttons,
// toggles and option buttons, and the classic check-box and radio looks, with an optional
// bitmap and caption.
//
// A click sends WM_COMMAND (id, BN_CLICKED) to the parent's window handle; a toggle or option
// button whose check state changes posts kMsgButtonCheck (wParam the id, lParam 1 or 0).
// BM_GETCHECK and BM_SETCHECK reach it through its window handle.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <memory>
#include <vector>

#include "kit_draw.h"
#include "qvs_menu.h"
#include "message_types.h"
#include "resources.h"

namespace hvf_ui {

inline constexpr platform::ui::MessageId kMsgButtonCheck = 41878;
inline constexpr platform::ui::MessageId kBmGetCheck = 0x00F0;
inline constexpr platform::ui::MessageId kBmSetCheck = 0x00F1;
inline constexpr int kImageBlitOpaque = 0x7FFFFFFF;

class CQvsButton;
// An option group: checking one member unchecks the others.
using ButtonGroup = std::vector<CQvsButton*>;

class CQvsButton : public wxControl {
 public:
  CQvsButton() = default;
  CQvsButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
             int kind = 2);
  ~CQvsButton() override;
  bool Create(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
              int kind = 2);

  // Kinds 0 to 13; the kind bytes and the check state follow (toggles 8, 9 and 13 start
  // checked). A kind above 13 is reported and ignored.
  void SetKind(int kind);
  int Kind() const { return kind_; }
  // The control id its notices carry (ids above wx's window-id range, such as the title bar's
  // commands, are kept here and the window gets a wx id of its own).
  int CommandId() const { return commandId_; }
  // 0 image only, 1 or 2 single-line text, 3 or 4 word-wrapped text.
  void SetTextMode(int mode);
  void SetFocusStyle(int style) { focusStyle_ = style; Refresh(); }
  void SetPressMode(int mode) { pressMode_ = mode; }
  void SetTextColour(platform::ui::ColorRef colour) { textColour_ = colour; Refresh(); }
  void SetFaceColour(platform::ui::ColorRef colour) { faceColour_ = colour; Refresh(); }
  void SetFillFace(bool fill) { fillFace_ = fill; Refresh(); }
  void SetNonPlainType(bool nonPlain) { nonPlainType_ = nonPlain; }
  void SetCaption(const wxString& caption) { caption_ = caption; Refresh(); }
  // Loads a bitmap by id from the module (the kit's pictures otherwise); the text mode
  // becomes 0. An id of 0 or less drops the bitmap and shows text (mode 2).
  void SetBitmap(int bitmapId, std::u16string_view module = u"", int imageBlit = -1);
  int BitmapId() const { return bitmapId_; }

  bool IsChecked() const { return checked_; }
  // For kinds 8 to 13: stores the state, unchecks the rest of the group, notifies the parent.
  void SetChecked(bool checked);
  void SetGroup(std::shared_ptr<ButtonGroup> group);
  void ResetSplitPress();
  bool SplitPressed() const { return splitPressed_; }

  // The look the button would be drawn in now.
  ButtonLook CurrentLook() const;
  // Draws the button as it is now onto `dc` over `client` (the whole button).
  void DrawTo(DrawContext& dc, const Rect& client) const;

  bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
  wxSize DoGetBestSize() const override;

  // Whether a release at this point (client coordinates) counts as a click.
  bool HitsClient(const wxPoint& p) const;
  // Shows the menu below the button's bottom-left corner, owned by `parent` (the button's
  // parent when null); answers the tracking result.
  int ShowMenuBelow(const KitMenu& menu, wxWindow* parent = nullptr);

 protected:
  // A click, before the parent is told; true when the button handled it itself.
  virtual bool OnClicked() { return false; }

 private:
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnLeave(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void Click(const wxPoint& at);
  void NotifyClicked();
  void InstallMessageHandler();

  int kind_ = 2;
  int commandId_ = 0;
  int textMode_ = 2;
  int focusStyle_ = 0;
  int pressMode_ = 0;
  platform::ui::ColorRef textColour_ = 0xFFFFFFFF;  // colour 24 unless set
  bool hovered_ = false;
  bool selected_ = false;
  int bitmapId_ = 0;
  wxBitmap bitmap_;
  bool checked_ = false;
  bool splitPressed_ = false;
  bool fillFace_ = true;
  int imageBlit_ = -1;
  platform::ui::ColorRef faceColour_ = 0xFFFFFFFF;
  bool nonPlainType_ = false;
  wxString caption_;
  std::shared_ptr<ButtonGroup> group_;
};

// A button that opens its popup menu: kind 5 (flat with a drop-down arrow); for kinds 3 and 5
// every click shows the menu, for the split kinds 6 and 7 a click on the split part does.
class CQvsMenuButton : public CQvsButton {
 public:
  CQvsMenuButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size);
  void AppendItem(int id, const std::u16string& text, std::uint32_t flags = 0) { menu_.Append(id, text, flags); }
  void AppendSeparator() { menu_.AppendSeparator(); }
  const KitMenu& Menu() const { return menu_; }

 protected:
  bool OnClicked() override;

 private:
  KitMenu menu_;
};

// The number of kit buttons alive (for leak checks).
int LiveButtonCount();

}  // namespace hvf_ui
