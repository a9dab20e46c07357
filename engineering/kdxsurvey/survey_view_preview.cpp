// The survey view's print preview: the first page of the point list as it would be printed, shown
// by the main window in place of its documents until the user closes it.
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/dcbuffer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame_wnd.h"
#include "qvs_xlate.h"
#include "survey_view.h"
#include "utf.h"
#include "win_app.h"

namespace kdx {

namespace fw = platform::framework;

namespace {

wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }

// A page of the list on a grey desk.
class PagePreview : public wxPanel {
 public:
  PagePreview(wxWindow* parent, std::vector<wxString> lines, wxString title)
      : wxPanel(parent), lines_(std::move(lines)), title_(std::move(title)) {
    // wxAutoBufferedPaintDC requires this style. It also stops the system from erasing the
    // background first, which would flicker; Paint must therefore fill the whole window.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
      // Skip lets the default size handling run too. The full refresh is needed because the page
      // is scaled to the window's height.
      event.Skip();
      Refresh();
    });
  }

 private:
  void Paint() {
    wxAutoBufferedPaintDC dc(this);
    const wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxColour(128, 128, 128)));
    dc.Clear();
    // An A4 page, as high as the window allows.
    const int height = std::max(size.GetHeight() - 40, 100);
    const int width = height * 210 / 297;
    const wxRect page((size.GetWidth() - width) / 2, 20, width, height);
    dc.SetPen(*wxBLACK_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(page);
    const int margin = width / 12;
    // The minimum of 6 keeps the font height, which is 2 less, positive in a small window.
    const int lineHeight = std::max(height / 60, 6);
    dc.SetFont(wxFontInfo(wxSize(0, lineHeight - 2)).Family(wxFONTFAMILY_TELETYPE));
    dc.SetTextForeground(*wxBLACK);
    dc.DrawText(title_, page.x + margin, page.y + margin);
    int y = page.y + margin + 2 * lineHeight;
    for (const wxString& line : lines_) {
      // Lines that would run into the bottom margin are left out, since only the first page is
      // shown.
      if (y + lineHeight > page.GetBottom() - margin) break;
      dc.DrawText(line, page.x + margin, y);
      y += lineHeight;
    }
  }

  std::vector<wxString> lines_;
  wxString title_;
};

}  // namespace

void USurveyView::OnFilePrintPreview() {
  auto* frame = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd());
  // A set preview_ means that a preview is already open, so a repeated command does nothing.
  if (!frame || !frame->GetWxWindow() || preview_ || !list_) return;
  std::vector<wxString> lines;
  // The strings are copied, so the open preview does not follow later changes of the list.
  for (unsigned i = 0; i < list_->GetCount(); ++i) lines.push_back(list_->GetString(i));
  const kdxutils::UDocument* doc = GetDocument();
  const wxString title = doc ? wxString::FromUTF8(platform::text::U8(doc->GetTitle())) : wxString();

  auto* panel = new wxPanel(frame->GetWxWindow());
  auto* bar = new wxBoxSizer(wxHORIZONTAL);
  auto* close = new wxButton(panel, wxID_CLOSE, Tr(u"&Close"));
  bar->Add(close, 0, wxALL, 4);
  bar->Add(new wxStaticText(panel, wxID_ANY, Tr(u"Print Preview")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 8);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(bar, 0, wxEXPAND);
  column->Add(new PagePreview(panel, std::move(lines), title), 1, wxEXPAND);
  panel->SetSizer(column);
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ClosePreview(); });
  // The hook sees keys before the focused child does, so Escape works while the button has the
  // focus. Other keys must be skipped or they would not reach the controls.
  panel->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) ClosePreview();
    else event.Skip();
  });
  // The state is kept in preview_ while the preview is open: the frame gets a plain pointer to it,
  // and ClosePreview finds the panel through it.
  preview_ = std::make_unique<fw::CPrintPreviewState>();
  preview_->previewWindow = panel;
  frame->OnSetPreviewMode(true, preview_.get());
  close->SetFocus();
}

void USurveyView::ClosePreview() {
  if (!preview_) return;
  // Taking the state out first leaves preview_ empty during the frame's switch back, so a second
  // call returns at once. The local owner keeps the state alive until the frame has used it.
  std::unique_ptr<fw::CPrintPreviewState> state = std::move(preview_);
  if (auto* frame = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd())) frame->OnSetPreviewMode(false, state.get());
  // Destroyed once its button's event is over.
  if (state->previewWindow) state->previewWindow->CallAfter([window = state->previewWindow] { window->Destroy(); });
}

}  // namespace kdx
