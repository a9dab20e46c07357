/*
 * Finds, caches and paints the bitmap behind the kit's dialogs. Painting asks for the cached
 * bitmap, which is loaded again only when forced or when the layout or colour scheme differs from
 * the cached pair. An invalid bitmap is a normal result and makes the painter fall back to a plain
 * fill.
 */
#include "kit_painter.h"

#include <wx/filefn.h>
#include <wx/image.h>

#include "app_info.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_wx.h"
#include "qvs_log.h"

namespace hvf_ui {
namespace {

struct Background {
  wxBitmap bitmap;
  // With -1 here no real layout matches, so the first request loads.
  int layout = -1;
  int scheme = -1;
};
Background& Shared() {
  static Background background;
  return background;
}

}  // namespace

std::u16string BackgroundFileName(int layout) {
  static constexpr const char16_t* kStems[] = {u"/bkgnd_Halcyra_ppc", u"/bkgnd_Halcyra", u"/bkgnd_Halcyra_IC",
                                               u"/bkgnd_Halcyra_ppc_wide"};
  static constexpr const char16_t* kOstrel[] = {u"/bkgnd_Ostrel_ppc", u"/bkgnd_Ostrel", u"/bkgnd_Ostrel_ic",
                                                u"/bkgnd_Ostrel_ppc_wide"};
  // An unknown layout takes the file of layout 2, which also keeps the table index in range.
  if (layout < 0 || layout > 3) layout = 2;
  const char16_t* stem = QvsGetApplicationKind() == 5 ? kOstrel[layout] : kStems[layout];
  return std::u16string(GetImagesDir().c_str()) + stem + GetColorSchemeSuffix() + u".bmp";
}

const wxBitmap& ReloadBackground(bool force) {
  Background& shared = Shared();
  const int layout = GetUiLayout();
  if (!force && shared.layout == layout && shared.scheme == GetColorScheme()) return shared.bitmap;
  // The key is stored before the load, so a missing or unreadable file is not tried again on each
  // paint, only after a change or when forced.
  shared.layout = layout;
  shared.scheme = GetColorScheme();
  shared.bitmap = wxBitmap();
  std::u16string path = BackgroundFileName(layout);
  if (!wxFileExists(ToWxString(path))) {
    // Then beside the program.
    const std::u16string data = u"qvsdata/images";
    // Cuts the folder and its slash: "x/qvsdata/images/a.bmp" becomes "x/a.bmp".
    if (auto at = path.find(data); at != std::u16string::npos) path.erase(at, data.size() + 1);
    if (!wxFileExists(ToWxString(path))) return shared.bitmap;
  }
  if (!wxImage::FindHandler(wxBITMAP_TYPE_BMP)) wxImage::AddHandler(new wxBMPHandler);
  wxImage image;
  if (!image.LoadFile(ToWxString(path), wxBITMAP_TYPE_BMP)) {
    QVS_DBGCHK("background bitmap cannot be read");
    return shared.bitmap;
  }
  const platform::ui::Size size = GetLayoutDialogSize(layout);
  // One short side is enough to set both sides to the layout's size. A 0 x 0 layout size never
  // rescales.
  if (image.GetWidth() < size.cx || image.GetHeight() < size.cy) image.Rescale(size.cx, size.cy, wxIMAGE_QUALITY_NEAREST);
  shared.bitmap = wxBitmap(image);
  return shared.bitmap;
}

void EraseKitBackground(platform::ui::DrawContext& dc, const platform::ui::Rect& client) {
  const wxBitmap& background = ReloadBackground(false);
  if (!background.IsOk()) {
    dc.FillRect(client, QvsGetColor(0));
    return;
  }
  const platform::ui::Rect source{0, 0, background.GetWidth(), background.GetHeight()};
  if (background.GetWidth() < client.Width() || background.GetHeight() < client.Height())
    dc.StretchBlt(client, background, source);
  else
    dc.BitBlt(client.left, client.top, client.Width(), client.Height(), background, 0, 0);
}

}  // namespace hvf_ui
