/*
 * Shows one picture file through a child control: an animation control for files with several
 * frames, a static bitmap otherwise. At most one of the two exists at a time, and frames_ tells
 * which: 0 for empty, 1 for still, more for animated. Loading releases the old child first, and
 * playback calls do nothing to a still picture.
 */
#include "picture_ex.h"

#include <wx/animate.h>
#include <wx/generic/animate.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/statbmp.h>

#include "utf.h"

namespace office {

CPictureEx::CPictureEx(wxWindow* parent, int id, const wxPoint& position)
    : wxPanel(parent, id, position, wxSize(1, 1), wxBORDER_NONE) {
  Hide();
}

// Clearing the pointers makes a second call harmless and lets the playback methods test for an
// empty control.
void CPictureEx::ReleasePicture() {
  StopAnimation();
  if (animation_) animation_->Destroy();
  if (still_) still_->Destroy();
  animation_ = nullptr;
  still_ = nullptr;
  frames_ = 0;
}

bool CPictureEx::LoadFromFile(const std::u16string& path) {
  ReleasePicture();
  const wxString file = wxString::FromUTF8(platform::text::U8(path));
  if (path.empty() || !wxFileExists(file)) return false;
  wxLogNull quiet;  // a file no reader accepts is an answer, not a message
  wxAnimation animation;
  // A GIF with a single frame fails the last test and goes on to the still-picture path.
  if (animation.LoadFile(file) && animation.IsOk() && animation.GetFrameCount() > 1) {
    frames_ = animation.GetFrameCount();
    // The generic control draws every frame with its own disposal over the file's background.
    animation_ = new wxGenericAnimationCtrl(this, wxID_ANY, wxNullAnimation, wxPoint(0, 0), animation.GetSize(),
                                            wxAC_NO_AUTORESIZE | wxBORDER_NONE);
    animation_->SetAnimation(animation);
    SetSize(animation.GetSize());
    return true;
  }
  // wxImage reads just the formats with a registered handler; the GIF handler serves as the sign
  // that they have been registered.
  if (!wxImage::FindHandler(wxBITMAP_TYPE_GIF)) wxInitAllImageHandlers();
  wxImage image;
  if (!image.LoadFile(file) || !image.IsOk()) return false;
  frames_ = 1;
  still_ = new wxStaticBitmap(this, wxID_ANY, wxBitmap(image), wxPoint(0, 0), image.GetSize());
  SetSize(image.GetSize());
  return true;
}

void CPictureEx::StartAnimation() {
  if (animation_) animation_->Play(true);
  Refresh(false);
}

void CPictureEx::StopAnimation() {
  if (animation_ && animation_->IsPlaying()) animation_->Stop();
}

bool CPictureEx::IsPlaying() const { return animation_ && animation_->IsPlaying(); }

}  // namespace office
