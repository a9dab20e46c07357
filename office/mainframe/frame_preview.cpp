// The print preview in the main window: while a view shows its preview, the frame's bars, panes
// and menu bar give way to it; afterwards each comes back as it was. Toolbars keep their state.
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include "main_frame.h"

namespace office {

namespace fw = platform::framework;

void CMainFrame::OnSetPreviewMode(bool preview, fw::CPrintPreviewState* state) {
  auto* frame = dynamic_cast<wxFrame*>(GetWxWindow());
  wxAuiManager* manager = GetAuiManager();
  if (!frame || !manager || !state || !state->previewWindow) return;
  if (preview) {
    state->hiddenBars.clear();
    wxAuiPaneInfoArray& panes = manager->GetAllPanes();
    for (std::size_t i = 0; i < panes.GetCount(); ++i) {
      wxAuiPaneInfo& pane = panes.Item(i);
      // Toolbars keep their visibility in and after the preview.
      if (pane.window == state->previewWindow || dynamic_cast<wxAuiToolBar*>(pane.window)) continue;
      state->hiddenBars.emplace_back(pane.window, pane.IsShown());
      pane.Hide();
    }
    if (wxStatusBar* bar = frame->GetStatusBar()) {
      state->hiddenBars.emplace_back(bar, bar->IsShown());
      bar->Hide();
    }
    wxMenuBar* menu = frame->GetMenuBar();
    state->menuShown = menu && menu->IsShown();
    if (menu) menu->Hide();
    manager->AddPane(state->previewWindow, wxAuiPaneInfo().Name("preview").CenterPane());
  } else {
    manager->DetachPane(state->previewWindow);
    for (const auto& [window, shown] : state->hiddenBars) {
      if (window == frame->GetStatusBar()) {
        window->Show(shown);
        continue;
      }
      wxAuiPaneInfo& pane = manager->GetPane(window);
      if (pane.IsOk()) pane.Show(shown);
    }
    state->hiddenBars.clear();
    if (wxMenuBar* menu = frame->GetMenuBar()) menu->Show(state->menuShown);
  }
  manager->Update();
  frame->SendSizeEvent();
  RecalcLayout();
}

}  // namespace office
