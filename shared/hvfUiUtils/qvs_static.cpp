/*
 * Keeps one bitmap pointer and paints it. A kStmSetImage message and a direct call both end in
 * SetImage, which swaps the pointer and asks for a repaint. With ownsImage_ set, the bitmap is
 * also the static's to delete, on replacement and on destruction.
 */
#include "qvs_static.h"

#include <wx/dcclient.h>
#include <wx/statbmp.h>

#include <utility>

#include "dc.h"
#include "kit_draw.h"
#include "messages.h"
#include "wx_window.h"

namespace hvf_ui {

CQvsStatic::CQvsStatic(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size, bool ownsImage)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxTRANSPARENT_WINDOW), ownsImage_(ownsImage) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CQvsStatic::OnPaint, this);
  platform::ui::SetMessageHandler(platform::ui::HandleOf(this), [this](platform::ui::Message& msg) {
    if (msg.id != kStmSetImage) return false;
    msg.result = reinterpret_cast<platform::ui::LResult>(SetImage(reinterpret_cast<wxBitmap*>(msg.lParam)));
    return true;
  });
}

CQvsStatic::~CQvsStatic() {
  if (ownsImage_) delete std::exchange(image_, nullptr);
}

wxBitmap* CQvsStatic::SetImage(wxBitmap* image) {
  wxBitmap* old = std::exchange(image_, image);
  // Setting the picture already shown must stop here, or an owning static would delete the bitmap
  // image_ still points to.
  if (old == image) return old;
  if (ownsImage_ && old) {
    delete old;
    old = nullptr;
  }
  if (wxWindow* parent = GetParent()) parent->RefreshRect(GetRect());
  Refresh();
  return old;
}

void CQvsStatic::Draw(wxDC& target) {
  // With wxBG_STYLE_PAINT nothing is erased beforehand, so the area is cleared even when there is
  // no picture.
  target.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE));
  target.Clear();
  if (!image_ || !image_->IsOk()) return;
  platform::ui::DrawContext dc(target);
  DrawTransparentBitmap(dc, 0, 0, -1, -1, *image_, !IsEnabled());
}

void CQvsStatic::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  Draw(paint);
}

bool IsPictureStatic(const wxWindow* window) {
  return dynamic_cast<const CQvsStatic*>(window) || dynamic_cast<const wxStaticBitmap*>(window);
}

}  // namespace hvf_ui
