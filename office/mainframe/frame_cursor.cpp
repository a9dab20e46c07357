// The cursor over the active view: while the view's survey data have a selection, the selection
// cursor (resource 26313); otherwise the view's own.
#include <wx/cursor.h>
#include <wx/image.h>
#include <wx/window.h>

#include "dc.h"
#include "framework_strings.h"
#include "main_frame.h"
#include "resources.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "uview.h"

namespace office {

namespace {

constexpr std::uint32_t kSelectionCursor = 26313;

const wxCursor& SelectionCursor() {
  static const wxCursor cursor = [] {
    const wxBitmap picture = platform::ui::LoadImageResource(
        platform::ui::ResourceStore::Global(), platform::framework::AfxGetResourceModule(),
        platform::ui::ResourceType::kIcon, platform::ui::ResourceId(kSelectionCursor));
    if (!picture.IsOk()) return wxCursor(wxCURSOR_HAND);
    wxImage image = picture.ConvertToImage();
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, 0);
    image.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, 0);
    return wxCursor(image);
  }();
  return cursor;
}

// Whether the view shows survey data with something selected.
bool HasSelection(platform::framework::CView* view) {
  auto* survey = dynamic_cast<kdx::USurveyView*>(view);
  kdx::USurveyDoc* data = survey ? survey->GetSurveyDocument() : nullptr;
  return data && (data->GetSelectedObject() != 0 || data->GetSelectionList() != nullptr);
}

}  // namespace

void CMainFrame::UpdateSelectionCursor() {
  platform::framework::CView* view = GetActiveView();
  wxWindow* window = view ? view->GetWxWindow() : nullptr;
  const bool selected = window && HasSelection(view);
  if (window == cursorWindow_ && selected == cursorShown_) return;
  // The window that had the cursor gets its own back.
  if (cursorWindow_ && cursorWindow_ != window && cursorShown_ && windowAlive_.count(cursorWindow_))
    cursorWindow_->SetCursor(wxNullCursor);
  if (window && !windowAlive_.count(window)) {
    windowAlive_.insert(window);
    window->Bind(wxEVT_DESTROY, [this, window](wxWindowDestroyEvent& event) {
      event.Skip();
      if (event.GetEventObject() != window) return;
      windowAlive_.erase(window);
      if (cursorWindow_ == window) cursorWindow_ = nullptr;
    });
  }
  if (window) window->SetCursor(selected ? SelectionCursor() : wxNullCursor);
  cursorWindow_ = window;
  cursorShown_ = selected;
}

}  // namespace office
