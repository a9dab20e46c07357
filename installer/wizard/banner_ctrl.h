// The rotating banner of the progress page: the package's banner pictures (bitmap or JPEG
// files) shown one after another on a timer, centred, each with an optional address that a
// click opens with the desktop's handler.
#pragma once

#include <wx/bitmap.h>
#include <wx/control.h>
#include <wx/timer.h>

#include <string>
#include <vector>

#include "jpeg_interface.h"

namespace installer::wizard {

class CBannerCtrl : public wxControl {
 public:
  CBannerCtrl(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  ~CBannerCtrl() override;

  void AddBanner(const std::u16string& imagePath, const std::u16string& link);
  // Stops the rotation and empties the list.
  void ClearBanners();
  // Shows the next picture now and then every `delayMs`; nothing with an empty list.
  void StartRotation(int delayMs);
  void ShowNextBanner();
  bool AcceptsFocus() const override { return false; }

  // What the control shows (for tests): the index of the banner, its picture.
  int ShownIndex() const { return shown_; }
  const wxBitmap& Picture() const { return picture_; }
  bool IsRunning() const { return !stopped_; }
  // The reduction factor (1, 2, 4 or 8) under which an image fits an area enlarged by 5 pixels
  // on each side.
  static int ReductionFactor(int imageWidth, int imageHeight, int areaWidth, int areaHeight);

 private:
  struct Banner {
    std::u16string path;
    std::u16string link;
  };
  void OnTimer();
  void OnPaint(wxPaintEvent& event);
  void OnClick(wxMouseEvent& event);
  bool LoadPicture(const std::u16string& path);

  std::vector<Banner> banners_;
  int shown_ = 0;
  hvf_ui::CJpegInterface jpeg_;
  wxBitmap picture_;
  wxTimer timer_;
  bool stopped_ = true;
  bool tracking_ = false;
};

}  // namespace installer::wizard
