#include "startup_splash.h"

#include <wx/dcbuffer.h>
#include <wx/frame.h>
#include <wx/filefn.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/timer.h>

#include "dc.h"
#include "framework_strings.h"
#include "kdx_app.h"
#include "picture_ex.h"
#include "product_configuration.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "utf.h"
#include "win_app.h"

namespace office {
namespace {

// The window's template size in dialog units and its controls' places in it.
constexpr double kTemplateWidth = 396, kTemplateHeight = 212;
const wxRect kProgressRect(144, 54, 172, 131);
const wxPoint kCaptionAt(9, 193);

wxBitmap BuiltInSplash() {
  return platform::ui::LoadImageResource(platform::ui::ResourceStore::Global(),
                                         platform::framework::AfxGetResourceModule(),
                                         platform::ui::ResourceType::kBitmap, kBuiltInSplashBitmap);
}

}  // namespace

CHalcyraOfficeDlg::CHalcyraOfficeDlg(const std::u16string& programFolder, std::function<void()> loading)
    : wxDialog(nullptr, 199, wxString::FromUTF8(platform::text::U8(Xlate(u"Loading...").View())), wxDefaultPosition,
               wxDefaultSize, wxBORDER_NONE | wxFRAME_NO_TASKBAR),
      loading_(std::move(loading)) {
  ReadProductConfiguration(programFolder, pictures_);
  if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxInitAllImageHandlers();
  splash_ = BuiltInSplash();
  SetClientSize(splash_.IsOk() ? splash_.GetSize() : wxSize(600, 350));
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  progress_ = new CPictureEx(this, 1009, wxPoint(0, 0));
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) { OnPaint(); });
  // The pictures keep their own places: no layout stretches the progress picture over the window.
  Bind(wxEVT_SIZE, [](wxSizeEvent&) {});
  hold_ = new wxTimer(this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    // The hold has ended: prepare what the program needs, then close.
    if (loading_) loading_();
    progress_->StopAnimation();
    if (IsModal()) EndModal(wxID_OK);
  });
  ShowSplashImages(kSplashPictureKey);
  CentreOnScreen();
}

CHalcyraOfficeDlg::~CHalcyraOfficeDlg() {
  hold_->Stop();
  delete hold_;
}

void CHalcyraOfficeDlg::ShowSplashImages(int moduleKey) {
  const std::u16string& path = pictures_[moduleKey];
  // A picture that is missing or does not load leaves what is shown, without a word.
  wxLogNull quiet;
  if (!path.empty() && wxFileExists(wxString::FromUTF8(platform::text::U8(path)))) {
    wxImage image;
    if (image.LoadFile(wxString::FromUTF8(platform::text::U8(path)), wxBITMAP_TYPE_ANY) && image.IsOk()) {
      splash_ = wxBitmap(image);
      SetClientSize(splash_.GetSize());
    }
  }
  const wxSize area = GetClientSize();
  if (progress_->LoadFromFile(pictures_[kProgressPictureKey]) && !kdx::IsRunAsExporter()) {
    // Centred at its own size in its place on the window.
    const double sx = area.GetWidth() / kTemplateWidth, sy = area.GetHeight() / kTemplateHeight;
    const wxSize size = progress_->GetSize();
    progress_->Move(static_cast<int>((kProgressRect.x + kProgressRect.width / 2.0) * sx - size.GetWidth() / 2.0),
                    static_cast<int>((kProgressRect.y + kProgressRect.height / 2.0) * sy - size.GetHeight() / 2.0));
    progress_->Show();
    progress_->StartAnimation();
  } else {
    progress_->Hide();
  }
  Refresh();
}

int CHalcyraOfficeDlg::DoModal() {
  CallAfter([this] { OnBeginLoading(); });
  return ShowModal();
}

void CHalcyraOfficeDlg::OnBeginLoading() {
  caption_ = std::u16string(Xlate(u"Loading...").View());
  Refresh();
  Update();
  // The splash holds the screen while the window keeps painting and the progress plays.
  hold_->StartOnce(kSplashHoldMs);
}

void CHalcyraOfficeDlg::OnPaint() {
  wxAutoBufferedPaintDC dc(this);
  if (splash_.IsOk()) {
    dc.DrawBitmap(splash_, 0, 0);
  } else {
    dc.SetBackground(*wxBLACK_BRUSH);
    dc.Clear();
  }
  if (caption_.empty()) return;
  const wxSize area = GetClientSize();
  dc.SetTextForeground(*wxWHITE);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.DrawText(wxString::FromUTF8(platform::text::U8(caption_)),
              static_cast<int>(kCaptionAt.x * area.GetWidth() / kTemplateWidth),
              static_cast<int>(kCaptionAt.y * area.GetHeight() / kTemplateHeight));
}

}  // namespace office
