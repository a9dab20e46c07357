/*
 * Adds a live preview panel to the open dialog. The constructor installs a callback that makes the
 * panel once the dialog's window exists, and gives it a function returning the currently selected
 * path. The panel polls that function on update-UI events and, when the path differs from the last
 * one, reads the preview and replaces picture and text.
 */
#include "open_file_preview_dialog.h"

#include <wx/bitmap.h>
#include <wx/filedlg.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "qvs_xlate.h"
#include "utf.h"

namespace office {
namespace {

namespace fw = platform::framework;

// Side of the square, also used as the width at which the description wraps.
constexpr int kPictureSize = 140;

// The picture, scaled into the panel's square with its proportions kept.
wxBitmap ToBitmap(const kdx::UBitmap& picture) {
  // A picture with fewer pixels than its size promises gives an invalid bitmap, so the loop below
  // cannot read past the buffer. The casts come before the multiplication to keep a large product
  // from overflowing int.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height))
    return wxBitmap();
  wxImage image(picture.width, picture.height);
  unsigned char* rgb = image.GetData();
  for (std::size_t i = 0; i < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height); ++i) {
    const std::uint32_t p = picture.pixels[i];
    // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00336699 becomes 0x33,
    // 0x66, 0x99. The top byte is ignored.
    rgb[i * 3] = static_cast<unsigned char>(p >> 16);
    rgb[i * 3 + 1] = static_cast<unsigned char>(p >> 8);
    rgb[i * 3 + 2] = static_cast<unsigned char>(p);
  }
  // The tighter side decides: 280 x 70 gives min(0.5, 2) = 0.5 and so 140 x 35. Small pictures are
  // enlarged the same way. For 1000 x 2 the height comes out as 0, and the lower bound of 1 keeps
  // the size valid.
  const double scale = std::min(double(kPictureSize) / picture.width, double(kPictureSize) / picture.height);
  image.Rescale(std::max(1, int(picture.width * scale)), std::max(1, int(picture.height * scale)),
                wxIMAGE_QUALITY_HIGH);
  return wxBitmap(image);
}

// The panel beside the dialog: refreshed when the dialog reports another selected file.
class PreviewPanel : public wxPanel {
 public:
  PreviewPanel(wxWindow* parent, std::function<std::u16string()> selection)
      : wxPanel(parent, wxID_ANY), selection_(std::move(selection)) {
    auto* box =
        new wxStaticBoxSizer(wxVERTICAL, this, wxString::FromUTF8(platform::text::U8(Xlate(u"Preview").View())));
    picture_ = new wxStaticBitmap(box->GetStaticBox(), 1002, wxNullBitmap, wxDefaultPosition,
                                  wxSize(kPictureSize, kPictureSize));
    details_ = new wxStaticText(box->GetStaticBox(), 1003, wxString(), wxDefaultPosition, wxSize(kPictureSize, 40));
    box->Add(picture_, 0, wxALL, 4);
    box->Add(details_, 0, wxALL, 4);
    SetSizerAndFit(box);
    Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent&) { Refresh(); });
  }

 private:
  // Hides wxWindow::Refresh: this one reloads the preview instead of asking for a repaint.
  void Refresh() {
    const std::u16string selected = selection_ ? selection_() : std::u16string();
    if (selected == shown_) return;
    // Stored before reading, so a file without a preview is not opened again at every event.
    shown_ = selected;
    JobPreview preview;
    UOpenFilePreviewDialog::UpdatePreview(selected, preview);
    picture_->SetBitmap(preview.hasPicture ? ToBitmap(preview.picture) : wxBitmap());
    // The description in lines as wide as the picture.
    details_->SetLabel(wxString::FromUTF8(platform::text::U8(preview.description)));
    // Wrap works by putting line breaks into the current label, so it must follow SetLabel.
    details_->Wrap(kPictureSize);
  }

  std::function<std::u16string()> selection_;
  wxStaticBitmap* picture_;
  wxStaticText* details_;
  std::u16string shown_;
};

}  // namespace

UOpenFilePreviewDialog::UOpenFilePreviewDialog(std::u16string_view fileName, std::u16string_view filter,
                                               platform::ui::WindowHandle owner)
    : fw::CFileDialog(true, u"", fileName, fw::OFN_FILEMUSTEXIST | fw::OFN_HIDEREADONLY, filter, owner) {
  m_ofn.extraPanel = [](wxWindow* parent) -> wxWindow* {
    // With a parent that is no wxFileDialog the selection stays empty and so does the panel.
    auto* dialog = dynamic_cast<wxFileDialog*>(parent);
    return MakePreviewPanel(parent, [dialog] {
      return dialog ? platform::text::U16(dialog->GetCurrentlySelectedFilename().utf8_string()) : std::u16string();
    });
  };
}

wxWindow* UOpenFilePreviewDialog::MakePreviewPanel(wxWindow* parent, std::function<std::u16string()> selection) {
  return new PreviewPanel(parent, std::move(selection));
}

bool UOpenFilePreviewDialog::UpdatePreview(std::u16string_view path, JobPreview& preview) {
  preview = JobPreview{};
  if (path.empty()) return false;
  if (ReadJobPreview(path, preview)) return true;
  // Cleared again, since a failed read may have filled in part of it.
  preview = JobPreview{};
  return false;
}

}  // namespace office
