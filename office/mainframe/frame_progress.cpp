#include "frame_progress.h"

#include <wx/evtloop.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>

#include <algorithm>

#include "kdx_app.h"
#include "qvs_log.h"
#include "utf.h"

namespace office {

namespace {
constexpr int kGaugeWidth = 220;
}

FrameProgress::FrameProgress(wxStatusBar* bar)
    : bar_(bar), gauge_(new wxGauge(bar, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL | wxGA_SMOOTH)) {
  gauge_->Hide();
  bar_->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    Place();
    event.Skip();
  });
  kdx::UAppUIMgr::SetProgressDisplay([this](int position, const char16_t* text) { Show(position, text); });
}

FrameProgress::~FrameProgress() { kdx::UAppUIMgr::SetProgressDisplay(nullptr); }

void FrameProgress::Place() {
  wxRect field;
  if (!bar_->GetFieldRect(0, field)) return;
  const int width = std::min(kGaugeWidth, field.width / 2);
  gauge_->SetSize(field.GetRight() - width - 2, field.y + 2, width, std::max(field.height - 4, 4));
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
    gauge_->Hide();
    text_.clear();
    bar_->SetStatusText(wxEmptyString, 0);
  } else {
    Place();
    gauge_->SetValue(clamped);
    gauge_->Show();
  }
  // The operation holds the interface thread: lay out and paint now, not when it is done. Only
  // the interface's own events are handled meanwhile; input waits for the operation's end.
  bar_->Refresh();
  if (wxEventLoopBase* loop = wxEventLoopBase::GetActive()) loop->YieldFor(wxEVT_CATEGORY_UI);
  bar_->Update();
}

bool FrameProgress::IsShown() const { return gauge_->IsShown(); }

int FrameProgress::GetPosition() const { return gauge_->GetValue(); }

}  // namespace office
