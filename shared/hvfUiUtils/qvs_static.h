// The kit's picture static: shows a bitmap at its top-left corner in the bitmap's own size,
// drawn transparently over its parent's background colour. A static that owns its pictures deletes
// the one it shows when it gets another or goes away.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/dc.h>

#include "message_types.h"

namespace hvf_ui {

// STM_SETIMAGE: lParam a wxBitmap* (or 0); answers the picture replaced (0 when the static
// owned it and deleted it).
inline constexpr platform::ui::MessageId kStmSetImage = 0x0172;

class CQvsStatic : public wxControl {
 public:
  CQvsStatic(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool ownsImage);
  ~CQvsStatic() override;

  // Shows `image` (null for none; an owning static takes it over) and answers the picture it
  // replaces, or null when the static owned that one and deleted it.
  wxBitmap* SetImage(wxBitmap* image);
  const wxBitmap* GetImage() const { return image_; }
  bool OwnsImage() const { return ownsImage_; }
  bool AcceptsFocus() const override { return false; }
  // Paints the static: its parent's background colour, the picture over it.
  void Draw(wxDC& dc);

 private:
  void OnPaint(wxPaintEvent& event);

  wxBitmap* image_ = nullptr;
  bool ownsImage_;
};

// Whether the window shows a picture rather than text or a control (kept in size when a
// dialog is laid out again).
bool IsPictureStatic(const wxWindow* window);

}  // namespace hvf_ui
