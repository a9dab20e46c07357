/*
 * Draws check boxes and radio buttons from six preloaded pictures and turns a press on the glyph
 * or caption, or the space key, into a state change. Both inputs end in Clicked, which stores the
 * state through SetCheck and then tells the parent; a BM_SETCHECK message calls SetCheck directly,
 * so the parent gets no WM_COMMAND for it. Arrange works out the geometry for both painting and
 * hit testing, which keeps the drawn area and the pressable area the same.
 */
#include "qvs_check_radio.h"

#include <wx/dcclient.h>

#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"
#include "kit_sound.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_log.h"
#include "wx_window.h"

namespace hvf_ui {

CQvsCheckRadioButton::CQvsCheckRadioButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos,
                                           const wxSize& size, int buttonType, bool groupStart)
    : buttonType_(buttonType), glyphKind_(-1), groupStart_(groupStart) {
  if (buttonType == 2 || buttonType == 3 || buttonType == 5 || buttonType == 6) {
    glyphKind_ = 0;
  } else if (buttonType == 4 || buttonType == 9) {
    glyphKind_ = kGlyphRadio;
  } else {
    // An unsupported type is reported and then handled as a check box, so the picture table below
    // still gets filled.
    QVS_DBGCHK("CQvsCheckRadioButton: not a check box or radio button");
    glyphKind_ = 0;
  }
  const int layout = GetUiLayout();
  // The order is a contract with CurrentGlyph, which indexes by it: odd entries are checked, 2 and
  // 3 disabled, 4 and 5 focused.
  static constexpr int kStates[6] = {0, kGlyphChecked, kGlyphDisabled, kGlyphChecked | kGlyphDisabled, kGlyphFocused,
                                     kGlyphChecked | kGlyphFocused};
  for (std::size_t i = 0; i < glyphs_.size(); ++i)
    glyphs_[i] = LoadKitBitmap(static_cast<std::uint32_t>(CheckStateBitmapId(kStates[i] | glyphKind_, layout)));
  // The plain picture sets the size for all six states. If it did not load, the size is 0 and the
  // window keeps the height it was given.
  glyphWidth_ = glyphs_[0].IsOk() ? glyphs_[0].GetWidth() : 0;
  glyphHeight_ = glyphs_[0].IsOk() ? glyphs_[0].GetHeight() : 0;
  // A window lower than the glyph grows to it, keeping its vertical centre.
  wxPoint at = pos;
  wxSize sz = size;
  if (sz.y < glyphHeight_) {
    // With a 16-pixel glyph, a window 10 high at y 50 moves to y 47 and becomes 16 high; its
    // centre stays at 55.
    at.y -= (glyphHeight_ - sz.y) / 2;
    sz.y = glyphHeight_;
  }
  wxControl::Create(parent, id, at, sz, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE);
  // With this style wx erases nothing before a paint, so OnPaint has to fill the whole client area
  // itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetLabel(text);
  Bind(wxEVT_PAINT, &CQvsCheckRadioButton::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CQvsCheckRadioButton::OnLeftDown, this);
  Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) { Refresh(); e.Skip(); });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
    if (e.GetKeyCode() == WXK_SPACE) Clicked();
    else e.Skip();
  });
  // Installed after Create because it needs the window handle.
  platform::ui::SetMessageHandler(platform::ui::HandleOf(this), [this](platform::ui::Message& msg) {
    if (msg.id == kBmGetCheck) {
      msg.result = checked_ ? 1 : 0;
      return true;
    }
    if (msg.id == kBmSetCheck) {
      SetCheck(static_cast<int>(msg.wParam));
      return true;
    }
    return false;
  });
}

// Disabled outranks focused, as there is no picture for both together.
const wxBitmap& CQvsCheckRadioButton::CurrentGlyph() const {
  const bool focused = HasFocus();
  if (!IsEnabled()) return glyphs_[checked_ ? 3 : 2];
  if (focused) return glyphs_[checked_ ? 5 : 4];
  return glyphs_[checked_ ? 1 : 0];
}

// Only 1 checks the button; any other value, including 2, is stored as unchecked.
void CQvsCheckRadioButton::SetCheck(int state) {
  checked_ = state == 1;
  Refresh();
  if (checked_ && IsAutoRadio()) UncheckGroup();
}

// With siblings A (start), B, C, D (start), E, a call from C walks back to A and scans forward up
// to D. Other kinds of window in between are passed over without ending the group.
void CQvsCheckRadioButton::UncheckGroup() {
  wxWindow* parent = GetParent();
  if (!parent) return;
  const wxWindowList& siblings = parent->GetChildren();
  // The group: from the nearest group start at or before this button to the next one.
  std::vector<wxWindow*> all(siblings.begin(), siblings.end());
  auto self = std::find(all.begin(), all.end(), this);
  if (self == all.end()) return;
  auto first = self;
  while (first != all.begin()) {
    auto* radio = dynamic_cast<CQvsCheckRadioButton*>(*first);
    if (radio && radio->StartsGroup()) break;
    --first;
  }
  for (auto it = first; it != all.end(); ++it) {
    auto* radio = dynamic_cast<CQvsCheckRadioButton*>(*it);
    if (it != first && radio && radio->StartsGroup()) break;
    if (radio && radio != this && radio->IsAutoRadio() && radio->checked_) {
      // Set directly, so the buttons being cleared send nothing to the parent.
      radio->checked_ = false;
      radio->Refresh();
    }
  }
}

void CQvsCheckRadioButton::Clicked() {
  PlayClickSound();
  if (glyphKind_ == kGlyphRadio)
    SetCheck(1);
  else
    SetCheck(checked_ ? 0 : 1);
  // Sent after SetCheck, so a parent that asks for the state while handling the message reads the
  // new one.
  if (wxWindow* parent = GetParent())
    platform::ui::SendMessage(platform::ui::HandleOf(parent), platform::ui::kWmCommand,
                              platform::ui::MakeWParam(static_cast<unsigned>(GetId()), 0),
                              platform::ui::ToLParam(platform::ui::HandleOf(this)));
}

// Both rectangles are centred vertically, and the text stays empty without a label. With a 13 by
// 13 glyph, a 100 by 20 client and a 50 by 15 label, the glyph is {0, 3, 13, 16} and the text {19,
// 2, 69, 17}.
void CQvsCheckRadioButton::Arrange(Rect& glyph, Rect& text) const {
  const wxSize size = GetClientSize();
  const int glyphTop = (size.y - glyphHeight_) / 2;
  glyph = Rect{0, glyphTop, glyphWidth_, glyphTop + glyphHeight_};
  text = Rect{};
  if (GetLabel().empty()) return;
  int w = 0, h = 0;
  const wxFont font = ToWxFont(GetKitDialogFont());
  GetTextExtent(GetLabel(), &w, &h, nullptr, nullptr, &font);
  const int left = glyphWidth_ + 4 + 2;
  const int top = std::max(0, (size.y - h) / 2);
  text = Rect{left, top, std::min(size.x - 2, left + w), std::min(size.y, top + h)};
}

// Spans both rectangles, so the gap between glyph and text also counts.
Rect CQvsCheckRadioButton::HitRect() const {
  Rect glyph, text;
  Arrange(glyph, text);
  if (text.IsEmpty()) return glyph;
  return Rect{glyph.left, std::min(glyph.top, text.top), text.right, std::max(glyph.bottom, text.bottom)};
}

void CQvsCheckRadioButton::OnLeftDown(wxMouseEvent& event) {
  if (!IsEnabled()) return;
  if (!HitRect().Contains(platform::ui::Point{event.GetX(), event.GetY()})) return;
  SetFocus();
  Clicked();
}

void CQvsCheckRadioButton::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  DrawContext dc(paint);
  const wxSize size = GetClientSize();
  wxColour back = GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE;
  dc.FillRect(Rect{0, 0, size.x, size.y}, platform::ui::MakeRgb(back.Red(), back.Green(), back.Blue()));
  Rect glyph, textRect;
  Arrange(glyph, textRect);
  DrawTransparentBitmap(dc, glyph.left, glyph.top, -1, -1, CurrentGlyph(), false);
  if (textRect.IsEmpty()) return;
  const std::u16string text = FromWxString(GetLabel());
  dc.SetBkMode(platform::ui::kTransparent);
  dc.SelectFont(GetKitDialogFont());
  if (!IsEnabled()) {
    // The disabled look is two passes: a copy shifted one pixel right and down, then the text
    // itself over it in another colour.
    Rect emboss{textRect.left + 1, textRect.top + 1, textRect.right + 1, textRect.bottom + 1};
    dc.SetTextColor(platform::ui::GetSysColor(20));
    dc.DrawText(text, emboss, platform::ui::kDtSingleLine);
    dc.SetTextColor(platform::ui::GetSysColor(16));
  } else {
    dc.SetTextColor(QvsGetColor(1));
  }
  dc.DrawText(text, textRect, platform::ui::kDtSingleLine);
  if (HasFocus()) dc.FrameRect(Rect{textRect.left - 1, textRect.top, textRect.right + 1, textRect.bottom}, QvsGetColor(19));
}

}  // namespace hvf_ui
