// CHalcyraOfficeDlg: the splash window of the start-up. It shows the product's splash picture
// over its whole area, the animated progress picture in its middle (both named by the product
// configuration, "Halcyra-Devedu.xml") and the caption "Loading..." near its bottom edge, holds
// the screen for five seconds while the pictures keep playing, runs the loading step (the working
// copy of the menu descriptions) and closes itself.
#pragma once

#include <wx/bitmap.h>
#include <wx/dialog.h>

#include <functional>
#include <map>
#include <string>

class wxTimer;

namespace office {

class CPictureEx;

inline constexpr int kSplashHoldMs = 5000;
// The built-in splash picture (used when the configuration names none that loads).
inline constexpr std::uint32_t kBuiltInSplashBitmap = 133;

class CHalcyraOfficeDlg : public wxDialog {
 public:
  // Reads the product configuration of `programFolder` (ending with a separator); the loading
  // step runs after the hold.
  CHalcyraOfficeDlg(const std::u16string& programFolder, std::function<void()> loading);
  ~CHalcyraOfficeDlg() override;

  // Shows the splash until the loading sequence has ended; answers wxID_OK.
  int DoModal();

  // Shows the splash picture of the module key (-10: the product's) and starts the progress
  // picture (-9); a picture that does not load leaves what is shown.
  void ShowSplashImages(int moduleKey);
  const std::map<int, std::u16string>& Pictures() const { return pictures_; }
  CPictureEx* Progress() const { return progress_; }
  const std::u16string& Caption() const { return caption_; }

 private:
  void OnBeginLoading();
  void OnPaint();

  std::map<int, std::u16string> pictures_;
  std::function<void()> loading_;
  wxBitmap splash_;
  std::u16string caption_;
  CPictureEx* progress_ = nullptr;
  wxTimer* hold_ = nullptr;
};

}  // namespace office
