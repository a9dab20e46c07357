/*
 * Implements the kit's owner-drawn button, whose kind number selects plain, menu, split, toggle or
 * option behaviour. Mouse and key events set the pressed, hovered and split flags, and painting
 * turns these into a look for the shared drawing code. A completed click updates the check state,
 * plays the sound and offers itself to OnClicked; if that declines, the parent gets a command
 * message. Check changes reach the parent as a separate posted message. Buttons of one group share
 * a list of plain pointers, which each button leaves when it is destroyed.
 */
#include "qvs_button.h"

#include <wx/dcclient.h>
#include <wx/settings.h>

#include <algorithm>
#include <atomic>

#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_sound.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_log.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::WindowHandle;

std::atomic<int> g_liveButtons{0};

// Toggle kinds flip on each click; option kinds can only be switched on by a click.
bool IsToggleKind(int kind) { return kind == 8 || kind == 9 || kind == 10 || kind == 13; }
bool IsOptionKind(int kind) { return kind == 11 || kind == 12; }

}  // namespace

int LiveButtonCount() { return g_liveButtons.load(); }

CQvsButton::CQvsButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                       int kind) {
  Create(parent, id, text, pos, size, kind);
}

CQvsButton::~CQvsButton() {
  // The group holds plain pointers, so a destroyed button must take itself out before another
  // member walks the list.
  if (group_) group_->erase(std::remove(group_->begin(), group_->end(), this), group_->end());
  --g_liveButtons;
}

bool CQvsButton::Create(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                        int kind) {
  ++g_liveButtons;
  commandId_ = id;
  // An id outside 0 to 32766 gives the window an automatic id, while commandId_ keeps the
  // requested one for messages. Code that looks the button up by window id will not find such a
  // button.
  const int windowId = id >= 0 && id < 32767 ? id : wxID_ANY;
  if (!wxControl::Create(parent, windowId, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE))
    return false;
  // Everything is drawn in OnPaint, so the system's background erase is turned off.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetLabel(text);
  SetKind(kind);
  Bind(wxEVT_PAINT, &CQvsButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CQvsButton::OnLeftDown, this);
  // The second press of a quick pair arrives as a double click, so without this binding it would
  // be lost.
  Bind(wxEVT_LEFT_DCLICK, &CQvsButton::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &CQvsButton::OnLeftUp, this);
  // A right-button release acts as a left-button release at the same point.
  Bind(wxEVT_RIGHT_UP, &CQvsButton::OnLeftUp, this);
  Bind(wxEVT_MOTION, &CQvsButton::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, &CQvsButton::OnLeave, this);
  Bind(wxEVT_KEY_DOWN, &CQvsButton::OnKeyDown, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  InstallMessageHandler();
  return true;
}

void CQvsButton::InstallMessageHandler() {
  platform::ui::SetMessageHandler(platform::ui::HandleOf(this), [this](platform::ui::Message& msg) {
    if (msg.id == kBmGetCheck) {
      msg.result = checked_ ? 1 : 0;
      return true;
    }
    if (msg.id == kBmSetCheck) {
      // Goes through SetChecked, so a check set by message also clears the group's other buttons
      // and notifies the parent.
      SetChecked(msg.wParam != 0);
      return true;
    }
    return false;
  });
}

void CQvsButton::SetKind(int kind) {
  if (kind < 0 || kind > 13) {
    QVS_DBGCHK("CQvsButton: unknown kind");
    return;
  }
  kind_ = kind;
  // Choosing a kind resets the check state: 8, 9 and 13 start checked, the others unchecked. No
  // message is sent and the group is not touched.
  checked_ = kind == 8 || kind == 9 || kind == 13;
  Refresh();
}

void CQvsButton::SetTextMode(int mode) {
  if (mode < 0 || mode > 4) {
    QVS_DBGCHK("CQvsButton: unknown text mode");
    return;
  }
  textMode_ = mode;
  Refresh();
}

void CQvsButton::SetBitmap(int bitmapId, std::u16string_view module, int imageBlit) {
  // The same id with a valid bitmap changes nothing. After a failed load the id matches but the
  // bitmap is invalid, so the load is tried again.
  if (bitmapId > 0 && bitmapId == bitmapId_ && bitmap_.IsOk()) return;
  bitmap_ = wxBitmap();
  bitmapId_ = 0;
  if (bitmapId > 0) {
    bitmap_ = LoadKitBitmap(static_cast<std::uint32_t>(bitmapId), module.empty() ? std::u16string_view(kKitModule) : module);
    // A bitmap not found in the given module is looked for in the default one.
    if (!bitmap_.IsOk() && !module.empty()) bitmap_ = LoadKitBitmap(static_cast<std::uint32_t>(bitmapId));
    if (!bitmap_.IsOk()) QVS_DBGCHK("CQvsButton: bitmap cannot be loaded");
    bitmapId_ = bitmapId;
    imageBlit_ = imageBlit;
    // A bitmap switches the text off, so a button with both needs SetTextMode after this call.
    textMode_ = 0;
  } else {
    textMode_ = 2;
  }
  Refresh();
}

void CQvsButton::SetGroup(std::shared_ptr<ButtonGroup> group) {
  // Leaves the old group first, so passing the same group again does not list the button twice.
  if (group_) group_->erase(std::remove(group_->begin(), group_->end(), this), group_->end());
  group_ = std::move(group);
  if (group_) group_->push_back(this);
}

void CQvsButton::SetChecked(bool checked) {
  if (checked == checked_ || kind_ < 8) return;
  // Option kinds report only as members of a group, toggle kinds in either case.
  const bool notifies = IsToggleKind(kind_) || (IsOptionKind(kind_) && group_);
  checked_ = checked;
  if (checked && group_) {
    for (CQvsButton* other : *group_)
      if (other != this && other->checked_) {
        // The others are cleared directly, not through SetChecked, so the parent is told only of
        // the button that was set.
        other->checked_ = false;
        other->Refresh();
      }
  }
  if (notifies && GetParent())
    platform::ui::PostMessage(platform::ui::HandleOf(GetParent()), kMsgButtonCheck,
                              static_cast<platform::ui::WParam>(commandId_), checked ? 1 : 0);
  Refresh();
}

void CQvsButton::ResetSplitPress() {
  if (kind_ != 6 && kind_ != 7) return;
  splitPressed_ = false;
  Refresh();
}

ButtonLook CQvsButton::CurrentLook() const {
  ButtonLook look;
  look.kind = kind_;
  look.checked = checked_;
  look.selected = selected_;
  look.focused = HasFocus();
  look.hovered = hovered_;
  look.disabled = !IsEnabled();
  look.splitPressed = splitPressed_;
  look.fillFace = fillFace_;
  look.faceColour = faceColour_;
  look.focusStyle = focusStyle_;
  look.nonPlainType = nonPlainType_;
  look.showText = textMode_ != 0;
  look.hasBitmap = bitmap_.IsOk();
  look.layout = GetUiLayout();
  return look;
}

void CQvsButton::DrawTo(DrawContext& dc, const Rect& client) const {
  const ButtonLook look = CurrentLook();
  Rect textArea = DrawButtonParts(dc, client, look);
  // Image and text move by one pixel while the button looks pressed, but not for kind 0 or when
  // only the arrow part is pressed.
  const bool pressed = ButtonShowsPressed(look) && kind_ != 0 && !splitPressed_;
  const int shift = pressed ? 1 : 0;
  const wxString label = GetLabel();
  const bool showText = textMode_ != 0;

  // Image.
  if (bitmap_.IsOk()) {
    const int layout = look.layout;
    // Beside text, or for kinds 10 and 11, the image sits 5 pixels from the left. Otherwise it is
    // centred: 32 pixels wide in a client of 80 starts at 24.
    int x = (showText || kind_ == 10 || kind_ == 11)
                ? client.left + 5
                : client.left + (client.Width() - bitmap_.GetWidth()) / 2;
    int y = caption_.empty() ? client.top + (client.Height() - bitmap_.GetHeight()) / 2
                             : client.top + (layout == 1 ? 2 : 4);
    if (!caption_.empty() && showText) x += layout == 1 ? 2 : 4;
    x += shift;
    y += shift;
    if (imageBlit_ == kImageBlitOpaque)
      dc.BitBlt(x, y, bitmap_.GetWidth(), bitmap_.GetHeight(), bitmap_, 0, 0);
    else
      DrawTransparentBitmap(dc, x, y, -1, -1, bitmap_, look.disabled);
    // Text starts at least 4 pixels after the image.
    if (showText) textArea.left = std::max(textArea.left, x + bitmap_.GetWidth() + 4);
  }

  // Text: a text beginning or ending with "$" is a placeholder and not drawn (one "$" is).
  const std::u16string text = FromWxString(label);
  const bool placeholder = text.size() > 1 && (text.front() == u'$' || text.back() == u'$');
  dc.SetBkMode(platform::ui::kTransparent);
  dc.SelectFont(GetKitDialogFont());
  if (!caption_.empty()) {
    platform::ui::Font small = GetKitDialogFont();
    // The caption font is three quarters of the dialog font and keeps its sign: -16 becomes -12.
    small.height = small.height * 3 / 4;
    small.weight = 700;
    dc.SelectFont(small);
    dc.SetTextColor(textColour_ != 0xFFFFFFFF ? textColour_ : QvsGetColor(24));
    // The sign is dropped to get the line's height. With height -12 and a client bottom of 60, the
    // caption runs from 42 to 58.
    Rect r{client.left, client.bottom - 4 - std::abs(small.height) - 2, client.right, client.bottom - 2};
    dc.DrawText(FromWxString(caption_), r, platform::ui::kDtCenter | platform::ui::kDtSingleLine |
                                               platform::ui::kDtVCenter | platform::ui::kDtNoPrefix);
    dc.SelectFont(GetKitDialogFont());
  }
  if (showText && !placeholder && !text.empty()) {
    std::uint32_t format = platform::ui::kDtCenter;
    format |= textMode_ >= 3 ? platform::ui::kDtWordBreak
                             : platform::ui::kDtSingleLine | platform::ui::kDtVCenter | platform::ui::kDtEndEllipsis;
    Rect r{textArea.left + shift, textArea.top + shift, textArea.right + shift, textArea.bottom + shift};
    if (textMode_ >= 3) {
      // Wrapped text is not centred vertically by its format, so it is measured on a copy and
      // moved down by half the spare height: 26 in 40 gives 7. Text that is too tall starts at the
      // top.
      Rect measure = r;
      dc.DrawText(text, measure, format | platform::ui::kDtCalcRect);
      const int offset = (r.Height() - measure.Height()) / 2;
      if (offset > 0) r.top += offset;
    }
    if (look.disabled) {
      // Disabled text is drawn twice for an engraved look. The white copy, one pixel right and
      // down, must come first so that the grey text covers it.
      Rect emboss{r.left + 1, r.top + 1, r.right + 1, r.bottom + 1};
      dc.SetTextColor(0xFFFFFF);
      dc.DrawText(text, emboss, format);
      dc.SetTextColor(QvsGetColor(29));
    } else {
      dc.SetTextColor(textColour_ != 0xFFFFFFFF ? textColour_ : QvsGetColor(24));
    }
    dc.DrawText(text, r, format);
  }
}

wxSize CQvsButton::DoGetBestSize() const {
  if (bitmap_.IsOk() && textMode_ == 0) return wxSize(bitmap_.GetWidth() + 6, bitmap_.GetHeight() + 6);
  int w = 0, h = 0;
  GetTextExtent(GetLabel(), &w, &h);
  return wxSize(w + 20, h + 10);
}

bool CQvsButton::HitsClient(const wxPoint& p) const {
  const wxSize size = GetClientSize();
  return p.x >= 0 && p.y >= 0 && p.x < size.x && p.y < size.y;
}

void CQvsButton::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  DrawContext dc(paint);
  const wxSize size = GetClientSize();
  // Parts the face leaves open show the parent's background colour.
  wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE;
  dc.FillRect(Rect{0, 0, size.x, size.y}, platform::ui::MakeRgb(back.Red(), back.Green(), back.Blue()));
  DrawTo(dc, Rect{0, 0, size.x, size.y});
}

void CQvsButton::OnLeftDown(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  const ButtonMetrics m = ButtonMetricsFor(GetUiLayout());
  if (kind_ == 6 || kind_ == 7)
    splitPressed_ = event.GetX() >= GetClientSize().x - (m.splitWidth * 2 - m.arrowWidth - 2);
  selected_ = true;
  SetFocus();
  // With the mouse captured, a release outside the button still arrives here and can cancel the
  // press.
  CaptureMouse();
  // In press mode 1 the sound and the selection of kind 12 happen on the press; Click leaves them
  // out in that mode.
  if (pressMode_ == 1) {
    PlayClickSound();
    if (kind_ == 12) SetChecked(true);
  }
  Refresh();
}

void CQvsButton::OnLeftUp(wxMouseEvent& event) {
  // A right-button release has no press recorded in selected_, so it counts as pressed by itself.
  const bool wasSelected = selected_ || event.GetEventType() == wxEVT_RIGHT_UP;
  // The capture ends before Click, which may open a menu or run the parent's handler.
  if (HasCapture()) ReleaseMouse();
  selected_ = false;
  if (wasSelected && IsEnabled() && HitsClient(event.GetPosition())) {
    Click(event.GetPosition());
  } else {
    splitPressed_ = false;
    Refresh();
  }
}

void CQvsButton::Click(const wxPoint&) {
  if (pressMode_ == 0) {
    // The state changes before the notification, so the parent's handler reads the new one.
    if (IsToggleKind(kind_)) SetChecked(!checked_);
    else if (IsOptionKind(kind_)) SetChecked(true);
    PlayClickSound();
  }
  Refresh();
  // The button is used again after the handlers return, so they must not delete it directly.
  if (!OnClicked()) NotifyClicked();
  splitPressed_ = false;
}

int CQvsButton::ShowMenuBelow(const KitMenu& menu, wxWindow* parent) {
  Refresh();
  // Repaints at once, so the button shows its current look before the menu opens.
  Update();
  const wxPoint at = ClientToScreen(wxPoint(0, GetClientSize().y));
  return QvsTrackPopupMenu(menu, 0, at.x, at.y, parent ? parent : GetParent());
}

CQvsMenuButton::CQvsMenuButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size)
    : CQvsButton(parent, id, text, pos, size, 5) {}

bool CQvsMenuButton::OnClicked() {
  // Kinds 3 and 5 open the menu from anywhere on the button, kinds 6 and 7 only from the arrow
  // part. Returning false lets Click send the command.
  if (Kind() == 3 || Kind() == 5) {
    ShowMenuBelow(menu_);
    return true;
  }
  if ((Kind() == 6 || Kind() == 7) && SplitPressed()) {
    ShowMenuBelow(menu_);
    ResetSplitPress();
    return true;
  }
  return false;
}

void CQvsButton::NotifyClicked() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  const WindowHandle self = platform::ui::HandleOf(this);
  // Sent rather than posted, so the parent has handled the command when this returns. It carries
  // the requested id, code 0 and the button's handle.
  platform::ui::SendMessage(platform::ui::HandleOf(parent), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(static_cast<unsigned>(commandId_), 0), platform::ui::ToLParam(self));
}

void CQvsButton::OnMotion(wxMouseEvent& event) {
  // Only these kinds track hovering, and only the first motion repaints.
  const bool flat = kind_ == 2 || kind_ == 5 || kind_ == 7 || kind_ == 9 || kind_ == 12;
  if (flat && !hovered_) {
    hovered_ = true;
    Refresh();
  }
  event.Skip();
}

void CQvsButton::OnLeave(wxMouseEvent& event) {
  if (hovered_ || splitPressed_) {
    hovered_ = false;
    // While the button is held down the arrow state is kept, so the pointer may leave and come
    // back before the release.
    if (!selected_) splitPressed_ = false;
    Refresh();
  }
  event.Skip();
}

void CQvsButton::OnKeyDown(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_SPACE && IsEnabled()) {
    // Space clicks as soon as the key goes down, without a pressed phase; the point passed is not
    // used.
    Click(wxPoint(0, 0));
    return;
  }
  event.Skip();
}

}  // namespace hvf_ui
