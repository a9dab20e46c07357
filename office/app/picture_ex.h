// CPictureEx: a control that shows one picture file: an animated GIF, played through wx's
// animation support (each frame decoded once at load, shown for its own delay and disposed of as
// the file says, looping), or any still picture wx can read (a one-frame GIF included).
#pragma once

#include <wx/panel.h>

#include <string>

class wxGenericAnimationCtrl;
class wxStaticBitmap;

namespace office {

class CPictureEx : public wxPanel {
 public:
  CPictureEx(wxWindow* parent, int id, const wxPoint& position);

  // Loads the file (releasing what was loaded before) and takes the picture's size. False when
  // the file cannot be read or no reader accepts it; the control is empty then.
  bool LoadFromFile(const std::u16string& path);
  // Shows the picture: plays an animation (from the frame where it stopped), shows a still one.
  void StartAnimation();
  void StopAnimation();
  // Stops and forgets the picture.
  void ReleasePicture();

  bool IsAnimated() const { return frames_ > 1; }
  bool IsPlaying() const;
  unsigned FrameCount() const { return frames_; }

 private:
  wxGenericAnimationCtrl* animation_ = nullptr;
  wxStaticBitmap* still_ = nullptr;
  unsigned frames_ = 0;
};

}  // namespace office
