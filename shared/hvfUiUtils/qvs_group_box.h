// The kit's group box: a one-pixel frame in the kit's text colour with the title set into its
// top edge; a title too wide for the box is shortened with an ellipsis.
#pragma once

#include <wx/control.h>

#include <functional>
#include <string>

#include "dc.h"

namespace hvf_ui {

// The title as drawn in a box `clientWidth` wide: while it is wider than clientWidth - 24 and
// longer than 2 characters, its last 2 characters give way to "…".
std::u16string FitGroupTitle(std::u16string title, int clientWidth, const std::function<int(const std::u16string&)>& width);

// Draws the box over `client` with the title (measured into titleWidth / titleHeight when
// titleWidth is 0) in the dc's selected font; the text is drawn transparently.
void DrawGroupBox(platform::ui::DrawContext& dc, const platform::ui::Rect& client, const std::u16string& title,
                  int& titleWidth, int& titleHeight);

class CQvsGroupBox : public wxControl {
 public:
  CQvsGroupBox(wxWindow* parent, int id, const wxString& title, const wxPoint& pos, const wxSize& size);
  void SetLabel(const wxString& title) override;
  // Sets the title with a known size (0 x 0: measured when drawn).
  void SetTitle(const wxString& title, int width = 0, int height = 0);
  const std::u16string& Title() const { return title_; }
  bool AcceptsFocus() const override { return false; }

 private:
  void OnPaint(wxPaintEvent& event);

  std::u16string title_;
  int titleWidth_ = 0;
  int titleHeight_ = 0;
};

}  // namespace hvf_ui
