// The kit's check boxes and radio buttons, drawn with the kit's state pictures.
//
// A click (only on the glyph or the text) flips a check box and checks a radio button; an
// auto radio button unchecks the other auto radio buttons of its group (the siblings between
// two group starts). Each click sends WM_COMMAND (id, BN_CLICKED) to the parent.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>

#include <array>

#include "geometry.h"

namespace hvf_ui {

class CQvsCheckRadioButton : public wxControl {
 public:
  // buttonType: the Windows button type (BS_CHECKBOX 2, BS_AUTOCHECKBOX 3, BS_RADIOBUTTON 4,
  // BS_3STATE 5, BS_AUTO3STATE 6, BS_AUTORADIOBUTTON 9); groupStart: WS_GROUP.
  CQvsCheckRadioButton(wxWindow* parent, int id, const wxString& text, const wxPoint& pos, const wxSize& size,
                       int buttonType, bool groupStart = false);

  int GlyphKind() const { return glyphKind_; }  // 0 check box, 4 radio button
  bool IsChecked() const { return checked_; }
  void SetCheck(int state);
  bool IsAutoRadio() const { return buttonType_ == 9; }
  bool StartsGroup() const { return groupStart_; }
  // The area of the glyph and the text, where a press counts.
  platform::ui::Rect HitRect() const;
  wxSize GlyphSize() const { return wxSize(glyphWidth_, glyphHeight_); }
  bool AcceptsFocus() const override { return IsEnabled() && IsShown(); }
  // The picture shown now (by checked, disabled and focused state).
  const wxBitmap& CurrentGlyph() const;

 private:
  void OnPaint(wxPaintEvent& event);
  // The glyph's and the text's rectangles in the current size.
  void Arrange(platform::ui::Rect& glyph, platform::ui::Rect& text) const;
  void OnLeftDown(wxMouseEvent& event);
  void Clicked();
  void UncheckGroup();

  int buttonType_;
  int glyphKind_;
  bool groupStart_;
  bool checked_ = false;
  // plain, checked, disabled, checked+disabled, focused, checked+focused
  std::array<wxBitmap, 6> glyphs_;
  int glyphWidth_ = 0;
  int glyphHeight_ = 0;
};

}  // namespace hvf_ui
