#include "frame_progress.h"

#include <wx/dcbuffer.h>
#include <wx/settings.h>
#include <wx/statusbr.h>
#include <wx/window.h>

#include <algorithm>

#include "kdx_app.h"
#include "qvs_log.h"
#include "utf.h"

namespace office {

namespace {

constexpr int kStripWidth = 220;

}  // namespace

// The bar itself: a window of the status bar that stays shown (so that it is laid out with the
// bar and can be painted at once, without handling other events) and draws the filled part of
// its frame while an operation runs, nothing but the bar's background otherwise.
class FrameProgress::Strip : public wxWindow {
 public:
  explicit Strip(wxWindow* parent) : wxWindow(parent, wxID_ANY, wxDefaultPosition, wxSize(kStripWidth, 12)) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, [this](wxPaintEvent&) { Paint(); });
  }
  void SetPosition(int position) { position_ = position; }
  int GetPosition() const { return position_; }
  void SetActive(bool active) { active_ = active; }
  bool IsActive() const { return active_; }

 private:
  void Paint() {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(GetParent()->GetBackgroundColour()));
    dc.Clear();
    if (!active_) return;
    const wxSize size = GetClientSize();
    const wxColour frame = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
    const wxColour fill = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    dc.SetPen(wxPen(frame));
    dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.DrawRectangle(0, 0, size.x, size.y);
    const int filled = (size.x - 2) * position_ / 100;
    if (filled <= 0) return;
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(fill));
    dc.DrawRectangle(1, 1, filled, size.y - 2);
  }

  int position_ = 0;
  bool active_ = false;
};

FrameProgress::FrameProgress(wxStatusBar* bar) : bar_(bar), strip_(new Strip(bar)) {
  bar_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    Place();
    event.Skip();
  });
  Place();
  kdx::UAppUIMgr::SetProgressDisplay([this](int position, const char16_t* text) { Show(position, text); });
}

FrameProgress::~FrameProgress() { kdx::UAppUIMgr::SetProgressDisplay(nullptr); }

void FrameProgress::Place() {
  wxRect field;
  if (!bar_->GetFieldRect(0, field)) return;
  const int width = std::min(kStripWidth, field.width / 2);
  strip_->SetSize(field.GetRight() - width - 2, field.y + 3, width, std::max(field.height - 6, 4));
}

void FrameProgress::Show(int position, const char16_t* text) {
  const int clamped = std::clamp(position, 0, 100);
  if (text && text_ != text) {
    text_ = text;
    bar_->SetStatusText(wxString::FromUTF8(platform::text::U8(text_)), 0);
    QvsLogPrintf(u"Progress: %s (%d%%)", text_.c_str(), clamped);
  }
  if (clamped >= 100) {
    if (!text_.empty()) QvsLogPrintf(u"Progress: %s done", text_.c_str());
    text_.clear();
    bar_->SetStatusText(wxEmptyString, 0);
  }
  strip_->SetActive(clamped < 100);
  strip_->SetPosition(clamped);
  // The operation holds the interface thread: paint now, not when it is done.
  bar_->Refresh();
  strip_->Refresh();
  bar_->Update();
  strip_->Update();
}

bool FrameProgress::IsShown() const { return strip_->IsActive(); }

int FrameProgress::GetPosition() const { return strip_->GetPosition(); }

}  // namespace office
