// The main window's status line (the message pane and the idle text of the views), the Stop
// Loading pane, clicks on the status bar, the hints window and the settings panes with their
// buttons.
#include <wx/aui/auibar.h>
#include <wx/aui/framemanager.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <array>
#include <string>

#include "frame_application.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "kdx_app.h"
#include "main_frame.h"
#include "qvs_formats.h"
#include "qvs_string.h"
#include "udocument.h"
#include "qvs_xlate.h"
#include "status_buttons.h"
#include "uhint_dialog.h"
#include "ustatus_bar.h"
#include "uview.h"
#include "win_app.h"

namespace office {

namespace fw = platform::framework;
namespace ui = platform::ui;

namespace {

// The coordinate pane and the Stop Loading pane a loading view gets.
constexpr unsigned kCoordinatePane = 55201;
// Panes are looked up by these ids through CommandToIndex each time they are needed, because their
// indexes shift when another pane is inserted or deleted.
constexpr unsigned kStopLoadingPane = 1201;
// Never shown: only its measured width is used, so that the pane has room for long coordinates and
// a surface name.
constexpr char16_t kCoordinateSample[] = u"N -XXXXXX.XXX, E -XXXXXX.XXX, Z -XXXXXX.XXX, DTM XXXXXXXXXXXXXXXX";
constexpr std::size_t kStopLoadingTextMax = 49;
// The status-bar panes whose clicks go to the active view, and their commands.
constexpr int kFirstClickPane = 6;
constexpr unsigned kFirstPaneCommand = 33250;
constexpr int kSecondClickPane = 7;
constexpr unsigned kSecondPaneCommand = 33266;
// Commands whose end leaves the hints of another view type than the active view's.
struct CommandViewType {
  unsigned command;
  unsigned viewType;
};
// A command that is not listed keeps the active view's type when it ends. 33296, for example, ends
// with the hints of type 3 whichever view is active.
constexpr CommandViewType kCommandViewTypes[] = {{33270, 11}, {33272, 8},  {33282, 9},  {33289, 10}, {33292, 5},
                                                 {33296, 3},  {33297, 6},  {33298, 7},  {33613, 12}};
// View types and commands share the id stack of the hints window: 1 to 12 is a view type, anything
// above is a command.
constexpr unsigned kLastViewType = 12;

// Without a line break find gives npos, and substr then returns the whole text.
std::u16string FirstLine(const std::u16string& text) { return text.substr(0, text.find(u'\n')); }

}  // namespace

kdxutils::UStatusBar* CMainFrame::GetStatusBar() const { return kdxutils::UStatusBar::Of(GetWxWindow()); }

void CMainFrame::SetMessageText(const std::u16string& text) {
  if (kdxutils::UStatusBar* bar = GetStatusBar()) bar->SetPaneText(0, text);
}

// Sources are tried in order: the views' idle text, the translated resource string, then the text
// in `l`. The answer is the id shown before, except that a message found in the resources answers
// 0.
ui::LResult CMainFrame::OnSetMessageString(ui::WParam w, ui::LParam l) {
  const unsigned id = static_cast<unsigned>(w);
  const unsigned previous = lastMessageId_;
  // For the idle message a stored idle text wins even over a text passed in `l`.
  if (!m_strIdleStatusText.empty() && id == fw::AFX_IDS_IDLEMESSAGE) {
    SetMessageText(FirstLine(m_strIdleStatusText));
    lastMessageId_ = trackingId_ = id;
    return previous;
  }
  if (l == 0 && id != 0) {
    const std::u16string resource = fw::AfxLoadString(id);
    if (!resource.empty()) {
      SetMessageText(FirstLine(std::u16string(Xlate(resource.c_str()).View())));
      lastMessageId_ = trackingId_ = id;
      return 0;
    }
  }
  // Also reached with no text and an id that has no resource string: the text is then empty and
  // clears the pane. Unlike the other branches, this one leaves trackingId_ as it was.
  if (l != 0 || id != fw::AFX_IDS_IDLEMESSAGE) {
    // The text given, or the command's prompt (nothing when it has none).
    const std::u16string text = l != 0 ? std::u16string(reinterpret_cast<const char16_t*>(l)) : fw::AfxLoadString(id);
    SetMessageText(FirstLine(text));
    lastMessageId_ = id;
    return previous;
  }
  // The idle message without a text of its own: the pane keeps what it shows.
  lastMessageId_ = trackingId_ = id;
  return previous;
}

// `l` is a command or a pointer: 0 saves the present idle text, -1 brings the saved one back,
// anything else is the address of the new text. A caller that replaces the text for a while sends
// 0, then the text, then -1.
ui::LResult CMainFrame::OnSetIdleText(ui::LParam l) {
  if (l == -1) {
    // There is a single saved text, not a stack: a second -1 without a 0 in between leaves the
    // idle text empty.
    m_strIdleStatusText = m_strSavedIdleStatusText;
    m_strSavedIdleStatusText.clear();
  } else if (l == 0) {
    m_strSavedIdleStatusText = m_strIdleStatusText;
  } else {
    m_strIdleStatusText = reinterpret_cast<const char16_t*>(l);
  }
  // Shows the result at once. If the idle text is now empty, the pane keeps its present contents.
  SendMessage(kWmSetMessageString, fw::AFX_IDS_IDLEMESSAGE, 0);
  return 0;
}

ui::LResult CMainFrame::OnShowStopLoading() {
  // The member holds one button, so the button of an earlier call must go before the pointer is
  // overwritten.
  DestroyStopLoadingButton();
  m_pStopLoadingButton = new CStatusButton;
  kdxutils::UStatusBar* bar = kdx::UAppUIMgr::GetStatusBar();
  if (!bar) bar = GetStatusBar();
  if (!bar) return 0;
  // The coordinate pane is added only if it is missing, and before the Stop Loading pane. Both are
  // inserted at index 1, so the later one ends up next to the message pane. Hiding the button
  // removes only the Stop Loading pane.
  if (bar->CommandToIndex(kCoordinatePane) < 0 && bar->InsertPane(1))
    bar->SetPaneInfo(1, kCoordinatePane, 0, bar->TextWidth(kCoordinateSample) + 6);
  std::u16string text(Xlate(u"Stop Loading").View());
  if (text.size() > kStopLoadingTextMax) text.resize(kStopLoadingTextMax);
  if (bar->InsertPane(1)) bar->SetPaneInfo(1, kStopLoadingPane, 0, bar->TextWidth(text) + 8);
  if (!CreatePaneButton(*m_pStopLoadingButton, text, bar, kStopLoadingPane, 0x10000000 | 0x00800000)) {
    // Creation failed, so the object is deleted here. The null pointer makes PlaceStatusButtons
    // and OnHideStopLoading pass over it.
    delete m_pStopLoadingButton;
    m_pStopLoadingButton = nullptr;
  }
  PlaceStatusButtons();
  return 0;
}

ui::LResult CMainFrame::OnHideStopLoading() {
  if (!m_pStopLoadingButton) return 0;
  if (kdxutils::UStatusBar* bar = GetStatusBar()) bar->DeletePane(bar->CommandToIndex(kStopLoadingPane));
  DestroyStopLoadingButton();
  // The remaining panes have moved, so their buttons must follow.
  PlaceStatusButtons();
  return 0;
}

void CMainFrame::DestroyStopLoadingButton() {
  if (!m_pStopLoadingButton) return;
  // A button that was made is a window of the status bar; one that was not is only the object.
  if (m_pStopLoadingButton->GetHandle() || m_pStopLoadingButton->GetParent())
    m_pStopLoadingButton->Destroy();
  else
    delete m_pStopLoadingButton;
  m_pStopLoadingButton = nullptr;
}

ui::LResult CMainFrame::OnStatusPaneClick(ui::LParam l) {
  fw::CView* view = GetActiveView();
  kdxutils::UStatusBar* bar = GetStatusBar();
  if (!view || !bar) return 0;
  // The point is packed with x in the low 16 bits and y in the next 16: 0x00050064 gives x 100 and
  // y 5.
  const wxPoint point(static_cast<int>(l & 0xFFFF), static_cast<int>((l >> 16) & 0xFFFF));
  const int pane = bar->GetPane(point);
  if (pane == kFirstClickPane) view->SendMessage(ui::kWmCommand, kFirstPaneCommand, 0);
  if (pane == kSecondClickPane) view->SendMessage(ui::kWmCommand, kSecondPaneCommand, 0);
  return 0;
}

ui::LResult CMainFrame::OnPlaceUntitledToolbar() {
  wxAuiManager* panes = GetAuiManager();
  kdxutils::UStatusBar* bar = GetStatusBar();
  if (!panes || !bar) return 0;
  wxAuiPaneInfoArray& all = panes->GetAllPanes();
  // Stops at the first floating toolbar with an empty label; docked and labelled ones are left
  // alone.
  for (std::size_t i = 0; i < all.GetCount(); ++i) {
    wxAuiPaneInfo& pane = all.Item(i);
    auto* toolbar = dynamic_cast<wxAuiToolBar*>(pane.window);
    if (!toolbar || !toolbar->GetLabel().empty() || !pane.IsFloating()) continue;
    // Its upper-left corner goes to the status bar's lower-left corner.
    const wxPoint corner = bar->ClientToScreen(wxPoint(0, bar->GetClientSize().GetHeight()));
    pane.FloatingPosition(corner);
    if (wxWindow* frame = pane.frame) frame->Move(corner);
    panes->Update();
    break;
  }
  return 0;
}

void CMainFrame::OnShowHints() {
  // The choice is stored first, so it is kept even when no hints window can be shown.
  if (fw::CWinApp* app = fw::AfxGetApp()) app->WriteProfileString(u"", u"DisplayHints", u"1");
  FrameApplication* services = GetFrameApplication();
  if (!services) return;
  if (!services->GetHintsWindow()) services->ShowHintsWindow();
  // Asked for again, since the window may have been made by the line above or may still be
  // missing.
  kdxutils::UHintDialog* hints = services->GetHintsWindow();
  if (!hints) return;
  std::vector<std::u16string> lines;
  if (auto* view = dynamic_cast<kdxutils::UView*>(GetActiveView())) lines = view->GetHints(static_cast<unsigned>(view->GetViewType()));
  hints->UpdateDisplay(lines);
  hints->Show(true);
  if (fw::CWnd* main = kdx::UAppUIMgr::GetMainFrameWnd())
    if (wxWindow* window = main->GetWxWindow()) window->Raise();
}

ui::LResult CMainFrame::OnViewChangedHints() {
  std::vector<std::u16string> captions;
  // The number of captions tells whether a view pane is open: with none, the hints window is
  // hidden.
  const int count = kdxutils::CViewPane::GetPaneCaptions(captions);
  FrameApplication* services = GetFrameApplication();
  kdxutils::UHintDialog* hints = services ? services->GetHintsWindow() : nullptr;
  if (count > 0) {
    auto* view = dynamic_cast<kdxutils::UView*>(GetActiveView());
    // While a command runs in the view, its hints stay; the view's own are shown only when the
    // current command id is 0.
    if (view && hints && view->GetCurrCmdID() == 0) hints->UpdateDisplay(view->GetHints(static_cast<unsigned>(view->GetViewType())));
  } else if (hints && hints->IsVisible()) {
    hints->Show(false);
  }
  UpdateRibbonForActiveView();
  return 0;
}

// `w` is the command; `l` is 0 when it starts and nonzero when it ends. The hints window keeps a
// stack of ids with the view type at the bottom and running commands above it, so the end of a
// command can bring back the hints of what it interrupted.
ui::LResult CMainFrame::OnCommandHints(ui::WParam w, ui::LParam l) {
  auto* view = dynamic_cast<kdxutils::UView*>(GetActiveView());
  if (!view) return 0;
  const bool ended = l != 0;
  // The document still has an operation running, so the end is ignored and the stack stays as it
  // is.
  if (ended && view->GetDocument() && view->GetDocument()->GetCurrentOperation()) return 0;
  const unsigned viewType = static_cast<unsigned>(view->GetViewType());
  FrameApplication* services = GetFrameApplication();
  kdxutils::UHintDialog* hints = services ? services->GetHintsWindow() : nullptr;
  if (!hints || !hints->IsVisible()) return 0;
  const unsigned command = static_cast<unsigned>(w);
  if (!ended) {
    // The title falls back from the tool tip to the resource string and last to the number itself,
    // such as "33270".
    std::u16string title = kdx::UAppUIMgr::LoadToolTipString(command);
    if (title.empty()) title = fw::AfxLoadString(command);
    if (title.empty()) title = std::u16string(qvs_formats::UIntToString(command).View());
    std::vector<std::u16string> lines;
    if (!title.empty()) lines.push_back(title);
    for (std::u16string& hint : view->GetHints(command)) lines.push_back(std::move(hint));
    hints->UpdateDisplay(lines);
    // The view type must lie under the command. With an empty stack and a view of type 3, command
    // 33296 pushes 3 and then 33296; a bottom of 0 or of another type is reset to the active
    // view's type first.
    if (hints->GetCount() == 0) {
      hints->Push(viewType);
    } else if (hints->GetBottom() == 0 || hints->GetBottom() != viewType) {
      hints->ResetIDs(viewType);
    }
    hints->Push(command);
    return 0;
  }
  const unsigned top = hints->Pop();
  // Another command is on the stack, so its hints come back instead of the view's.
  if (top > kLastViewType) {
    hints->UpdateDisplay(view->GetHints(top));
    return 0;
  }
  unsigned type = viewType;
  for (const CommandViewType& entry : kCommandViewTypes)
    if (entry.command == command) type = entry.viewType;
  // A popped view type that differs from the wanted one restarts the stack; a popped 0 leaves it
  // alone.
  if (top >= 1 && top <= kLastViewType && top != type) hints->ResetIDs(type);
  hints->UpdateDisplay(view->GetHints(type));
  return 0;
}

void CMainFrame::AddStatusBarButtons() {
  // The panes stand, after the message pane, in the order 56014, 56013, 56012, 56007, 56006.
  for (int kind : {4, 3, 2, 1, 0}) AddSettingsPane(kind);
  // One layout pass after all the panes are in, not one for each.
  RecalcLayout();
}

void CMainFrame::AddSettingsPane(int kind) {
  kdxutils::UStatusBar* bar = GetStatusBar();
  // A kind that already has its button is skipped, so a repeated call adds no second pane.
  if (!bar || m_pSettingsButtons[static_cast<std::size_t>(kind)]) return;
  const SettingsPaneKind& pane = SettingsPane(kind);
  if (!bar->InsertPane(pane.insertIndex)) return;
  bar->SetPaneInfo(pane.insertIndex, pane.command, 0, kSettingsPaneWidth);
  bar->SetPaneText(pane.insertIndex, u"");
  auto* button = new CSettingsButton(kind);
  if (!button->Create(bar, pane.command, bar->GetItemRect(pane.insertIndex))) {
    // The slot in m_pSettingsButtons stays null, and the placing and updating code skips null
    // slots.
    delete button;
    return;
  }
  m_pSettingsButtons[static_cast<std::size_t>(kind)] = button;
}

void CMainFrame::PlaceSettingsButton(int kind) {
  CSettingsButton* button = m_pSettingsButtons[static_cast<std::size_t>(kind)];
  kdxutils::UStatusBar* bar = GetStatusBar();
  if (!button || !bar) return;
  // The insert index cannot be reused here: the Stop Loading pane comes and goes at index 1 and
  // shifts the panes after it.
  const int index = bar->CommandToIndex(SettingsPane(kind).command);
  if (index < 0) return;
  button->SetSize(UsableRect(bar->GetItemRect(index)));
  button->Raise();
}

// To be called after any change to the panes or their sizes, since the buttons are separate
// windows laid over the pane rectangles and do not move with them.
void CMainFrame::PlaceStatusButtons() {
  for (int kind : {4, 3, 2, 0, 1}) PlaceSettingsButton(kind);
  kdxutils::UStatusBar* bar = GetStatusBar();
  if (m_pStopLoadingButton && bar) {
    const int index = bar->CommandToIndex(kStopLoadingPane);
    if (index >= 0) m_pStopLoadingButton->SetSize(UsableRect(bar->GetItemRect(index)));
  }
}

void CMainFrame::UpdateStatusButtons() {
  // The buttons follow the update handlers of their commands, as the menu items do.
  for (CSettingsButton* button : m_pSettingsButtons) {
    if (!button) continue;
    fw::CCmdUIState state(button->GetCommand());
    // With true, a command without any handler disables its button; a handler that sets no state
    // leaves it enabled through value_or.
    state.DoUpdate(this, true);
    const bool enabled = state.enabled.value_or(true);
    // Acts only on a change, so repeated updates do not repaint the button each time.
    if (button->IsEnabled() != enabled) {
      button->Enable(enabled);
      button->Refresh();
    }
  }
}

}  // namespace office
