/*
 * Draws a titled frame and keeps the title's measured size between paints. A width of 0 means "not
 * measured yet": OnPaint passes the cached fields by reference, DrawGroupBox fills them in, and a
 * resize or new title resets them. The drawing functions work on any draw context and do not
 * depend on the control.
 */
#include "qvs_group_box.h"

#include <wx/dcclient.h>

#include <algorithm>

#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_wx.h"

namespace hvf_ui {

// Each round drops two characters and adds the ellipsis, a net loss of one, so the loop ends. With
// 10 pixels per character and a client width of 124 the limit is 100: "Measurements" (120) becomes
// "Measuremen…" (110), then "Measureme…" (100), which fits.
std::u16string FitGroupTitle(std::u16string title, int clientWidth,
                             const std::function<int(const std::u16string&)>& width) {
  while (width(title) > clientWidth - 24 && title.size() > 2) {
    title.resize(title.size() - 2);  // an earlier ellipsis counts as a character
    title += u'\u2026';
  }
  return title;
}

void DrawGroupBox(platform::ui::DrawContext& dc, const platform::ui::Rect& client, const std::u16string& title,
                  int& titleWidth, int& titleHeight) {
  const int left = client.left, top = client.top, right = client.right - 1, bottom = client.bottom - 1;
  const platform::ui::ColorRef ink = QvsGetColor(3);
  dc.SelectPen(platform::ui::Pen{platform::ui::kPsSolid, 1, ink});
  auto line = [&dc](int x1, int y1, int x2, int y2) {
    dc.MoveTo(x1, y1);
    dc.LineTo(x2, y2);
  };
  if (title.empty()) {
    // With no title the frame's top edge still sits where a line of text would have its middle, so
    // boxes with and without titles line up.
    const int y = top + dc.GetTextExtent(u"X").cy / 2 + 2;
    dc.FrameRect(platform::ui::Rect{left, y, client.right, client.bottom}, ink);
    return;
  }
  auto measure = [&dc](const std::u16string& text) { return dc.GetTextExtent(text).cx; };
  const std::u16string shown = FitGroupTitle(title, client.Width(), measure);
  // A shortened title is measured at each paint, since a cached or supplied width may belong to
  // the full text.
  if (titleWidth == 0 || shown != title) {
    const platform::ui::Size size = dc.GetTextExtent(shown);
    titleWidth = size.cx;
    titleHeight = size.cy;
  }
  const int y = top + titleHeight / 2 + 2;
  // The top edge has a gap for the text. For a title 60 wide in a box 200 wide at left 0, the left
  // piece ends at 8, the text covers 12 to 72 and the right piece starts near 75. The limit of
  // right - 4 keeps a stub of the right piece in narrow boxes.
  const int titleEnd = std::min(left + titleWidth + 16, right - 4);
  line(left, y, left, bottom);
  line(left, bottom, right, bottom);
  line(right, bottom, right, y);
  line(right, y, titleEnd - 1, y);
  line(left, y, left + 8, y);
  dc.SetBkMode(platform::ui::kTransparent);
  dc.SetTextColor(ink);
  dc.TextOut(left + 12, top, shown);
}

CQvsGroupBox::CQvsGroupBox(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE | wxTRANSPARENT_WINDOW) {
  SetFont(ToWxFont(GetKitDialogFont()));
  title_ = FromWxString(title);
  Bind(wxEVT_PAINT, &CQvsGroupBox::OnPaint, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // This also discards a size given to SetTitle, so the title is measured afresh after a resize.
    titleWidth_ = titleHeight_ = 0;
    Refresh();
    e.Skip();
  });
}

void CQvsGroupBox::SetLabel(const wxString& title) { SetTitle(title); }

void CQvsGroupBox::SetTitle(const wxString& title, int width, int height) {
  title_ = FromWxString(title);
  // The base class is named explicitly because this class's SetLabel calls SetTitle and would
  // recurse.
  wxControl::SetLabel(title);
  titleWidth_ = width;
  titleHeight_ = height;
  Refresh();
  // The box paints only lines and text, so the parent has to repaint the area beneath to remove
  // the old title.
  if (wxWindow* parent = GetParent()) parent->RefreshRect(GetRect());
}

void CQvsGroupBox::OnPaint(wxPaintEvent&) {
  wxPaintDC paint(this);
  platform::ui::DrawContext dc(paint);
  // The font must be selected before drawing, as the title is measured with it.
  dc.SelectFont(GetKitDialogFont());
  const wxSize client = GetClientSize();
  DrawGroupBox(dc, platform::ui::Rect{0, 0, client.x, client.y}, title_, titleWidth_, titleHeight_);
}

}  // namespace hvf_ui
