// The application's windows beside the main window: the command-alias window and the hints.
#include <wx/display.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <string>

#include "cmd_dlg.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kestrad_app.h"
#include "main_frame.h"
#include "desktop_open.h"
#include "qvs_log.h"
#include "uhint_dialog.h"
#include "uview.h"

namespace office {

namespace fw = platform::framework;

void CKestradApp::OnCommandAliases() {
  if (m_pCmdDlg) {
    m_pCmdDlg->ReloadCommandLists();
  } else {
    m_pCmdDlg = std::make_unique<UCmdDlg>();
    if (!m_pCmdDlg->Create(kCmdDlgTemplate, nullptr)) {
      m_pCmdDlg.reset();
      return;
    }
  }
  auto* frame = dynamic_cast<fw::CFrameWnd*>(m_pMainWnd);
  if (!frame || !dynamic_cast<kdxutils::UView*>(frame->GetActiveView())) {
    m_pCmdDlg->ShowWindow(fw::SW_HIDE);
    return;
  }
  m_pCmdDlg->SelectSectionForActiveView();
  m_pCmdDlg->PrepareToShow();
  m_pCmdDlg->ShowWindow(fw::SW_SHOW);
  if (wxWindow* window = m_pCmdDlg->GetWxWindow()) window->Raise();
}

bool CKestradApp::OpenWithDesktop(const std::u16string& target) {
  const bool started = platform::process::OpenWithDesktop(target) == platform::kErrorSuccess;
  if (!started) QvsLogPrintf(u"The desktop's opener did not start for %s", target.c_str());
  return started;
}

KdrxDoc* CKestradApp::NewJobInView() {
  fw::CDocument* doc = m_pDocManager ? m_pDocManager->OnFileNew() : nullptr;
  if (!doc) return nullptr;
  ShowJobView(doc);
  return dynamic_cast<KdrxDoc*>(doc);
}

bool CKestradApp::StartToolsView() { return StartExternalApplication(u"Tools View", GetExternalPlaceholders()); }

void CKestradApp::ShowHintsWindow() {
  const std::u16string setting = GetProfileString(u"", u"DisplayHints");
  // "_wtoi": the number the text begins with (0 when it begins with none).
  int value = 0;
  std::size_t i = 0;
  while (i < setting.size() && (setting[i] == u' ' || setting[i] == u'\t')) ++i;
  const bool negative = i < setting.size() && setting[i] == u'-';
  if (i < setting.size() && (setting[i] == u'-' || setting[i] == u'+')) ++i;
  for (; i < setting.size() && setting[i] >= u'0' && setting[i] <= u'9' && value < 100000000; ++i)
    value = value * 10 + (setting[i] - u'0');
  if (negative) value = -value;
  if (!setting.empty() && value == 0) return;
  if (m_pHintsWindow) return;
  // Owned by the main window, as a modeless dialog made without a parent is: it stays above the
  // main window but not above the program's other dialogs, and goes with it.
  wxWindow* main = m_pMainWnd ? m_pMainWnd->GetWxWindow() : nullptr;
  auto hints = std::make_unique<kdxutils::UHintDialog>();
  if (!hints->Create(kdxutils::kHintDialogTemplate, main)) return;
  m_pHintsWindow = std::move(hints);
  wxWindow* window = m_pHintsWindow->GetWindow();
  if (main) {
    // Its right edge 5 pixels inside the main window's; its height where it is. A main window
    // still on its way to being maximized will fill the work area of its screen.
    wxRect frame = main->GetScreenRect();
    if (auto* mainFrame = dynamic_cast<CMainFrame*>(m_pMainWnd); mainFrame && mainFrame->IsShownMaximized()) {
      const int display = wxDisplay::GetFromWindow(main);
      if (wxDisplay::GetCount() > 0) frame = wxDisplay(display == wxNOT_FOUND ? 0u : static_cast<unsigned>(display)).GetClientArea();
    }
    window->Move(frame.GetRight() + 1 - 5 - window->GetSize().GetWidth(), window->GetPosition().y);
  }
  // A batch export keeps its windows to itself. The window comes up beside the main window
  // without taking the keyboard from it.
  if (!kdx::IsRunAsExporter()) {
    if (auto* top = dynamic_cast<wxTopLevelWindow*>(window))
      top->ShowWithoutActivating();
    else
      m_pHintsWindow->Show(true);
  }
  window->Refresh();
  if (main) main->Raise();
}

}  // namespace office
