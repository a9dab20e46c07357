/*
 * Shows a rotating series of pictures and opens the current one's link on a click. AddBanner fills
 * the list, then StartRotation starts the timer and shows the first picture. Each step moves
 * shown_, loads the file into picture_ and asks for a repaint, which draws whatever picture_
 * holds. OnClick uses the same shown_ to find the link.
 */
#include "banner_ctrl.h"

#include <wx/dcbuffer.h>
#include <wx/image.h>

#include "dc.h"
#include "desktop_open.h"
#include "kit_wx.h"
#include "qvs_log.h"

namespace installer::wizard {

namespace {

constexpr int kRotationTimer = 800;

bool HasBmpExtension(const std::u16string& path) {
  if (path.size() < 4) return false;
  std::u16string ext = path.substr(path.size() - 4);
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext == u".bmp";
}

}  // namespace

CBannerCtrl::CBannerCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxControl(parent, id, pos, size, wxBORDER_NONE), timer_(this, kRotationTimer) {
  // wxAutoBufferedPaintDC in OnPaint requires this background style.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetCursor(wxCursor(wxCURSOR_HAND));
  Bind(wxEVT_PAINT, &CBannerCtrl::OnPaint, this);
  Bind(wxEVT_LEFT_DOWN, &CBannerCtrl::OnClick, this);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { OnTimer(); });
}

CBannerCtrl::~CBannerCtrl() { timer_.Stop(); }

// Until the next step shown_ lies past the end, so OnClick ignores clicks. With three banners it
// is 3, and ShowNextBanner turns that into 0.
void CBannerCtrl::AddBanner(const std::u16string& imagePath, const std::u16string& link) {
  banners_.push_back({imagePath, link});
  shown_ = static_cast<int>(banners_.size());  // the next step wraps to the first
}

void CBannerCtrl::ClearBanners() {
  timer_.Stop();
  // A timer event that still arrives after the stop is ignored by OnTimer.
  stopped_ = true;
  banners_.clear();
  picture_ = wxBitmap();
  Refresh();
}

void CBannerCtrl::StartRotation(int delayMs) {
  if (banners_.empty()) return;
  timer_.Start(std::max(1, delayMs));
  stopped_ = false;
  ShowNextBanner();
}

// Picks the smallest reduction that fits, with 10 pixels of tolerance. A 1000x400 image in a
// 490x200 area fails at 1, but at 2 it is 500x200 and fits. An image too large even at 8 still
// gets 8.
int CBannerCtrl::ReductionFactor(int imageWidth, int imageHeight, int areaWidth, int areaHeight) {
  for (int factor : {1, 2, 4, 8}) {
    const int w = imageWidth / factor, h = imageHeight / factor;
    if (w <= areaWidth + 10 && h <= areaHeight + 10) return factor;
  }
  return 8;
}

// Bitmaps are loaded at full size; other files go to the JPEG reader, which reduces them while
// loading.
bool CBannerCtrl::LoadPicture(const std::u16string& path) {
  if (HasBmpExtension(path)) {
    wxBitmap bitmap;
    if (!bitmap.LoadFile(hvf_ui::ToWxString(path), wxBITMAP_TYPE_BMP)) return false;
    picture_ = bitmap;
    return true;
  }
  if (!jpeg_.Open(path)) return false;
  const wxSize area = GetClientSize();
  const int factor = ReductionFactor(jpeg_.GetImageWidth(), jpeg_.GetImageHeight(), area.x, area.y);
  if (!jpeg_.loadImage(factor, nullptr) || !jpeg_.GetDibSection()) return false;
  picture_ = platform::ui::BitmapFromDib(*jpeg_.GetDibSection());
  return picture_.IsOk();
}

void CBannerCtrl::ShowNextBanner() {
  // Dropping the old picture first means a failed load shows plain background, and lets OnTimer
  // try a single banner again.
  picture_ = wxBitmap();
  if (banners_.empty()) return;
  shown_ = shown_ + 1 >= static_cast<int>(banners_.size()) ? 0 : shown_ + 1;
  if (!LoadPicture(banners_[static_cast<size_t>(shown_)].path))
    QvsLogPrintf(u"The banner %ls cannot be shown", banners_[static_cast<size_t>(shown_)].path.c_str());
  Refresh();
  if (GetParent()) GetParent()->Refresh();
}

void CBannerCtrl::OnTimer() {
  if (stopped_) return;
  // A single banner is loaded once.
  if (!picture_.IsOk() || banners_.size() > 1) ShowNextBanner();
}

void CBannerCtrl::OnPaint(wxPaintEvent&) {
  wxAutoBufferedPaintDC dc(this);
  const wxSize area = GetClientSize();
  dc.SetBackground(wxBrush(GetParent() ? GetParent()->GetBackgroundColour() : *wxWHITE));
  dc.Clear();
  if (!picture_.IsOk()) return;
  // A smaller picture is centred: 300 pixels in 400 start at 50. A larger one starts at 0 and is
  // cut off at the right or bottom.
  const int x = picture_.GetWidth() < area.x ? (area.x - picture_.GetWidth()) / 2 : 0;
  const int y = picture_.GetHeight() < area.y ? (area.y - picture_.GetHeight()) / 2 : 0;
  dc.DrawBitmap(picture_, x, y);
}

void CBannerCtrl::OnClick(wxMouseEvent&) {
  if (shown_ < 0 || shown_ >= static_cast<int>(banners_.size())) return;
  const std::u16string& link = banners_[static_cast<size_t>(shown_)].link;
  if (link.empty()) return;
  if (platform::process::OpenWithDesktop(link) != platform::kErrorSuccess)
    QvsLogPrintf(u"The banner's address %ls cannot be opened", link.c_str());
}

}  // namespace installer::wizard
