/*
 * Shows a finished report in a docking pane of the main window. ShowReport opens the pane under
 * the document's title, fills it with the document's lines and only then marks it complete.
 */
#include "report_window.h"

#include <wx/aui/framemanager.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "frame_panes.h"
#include "frame_wnd.h"
#include "qvs_xlate.h"
#include "utf.h"
#include "win_app.h"

namespace kdx {

namespace fw = platform::framework;

using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(UReportDocument, UDocument)

UReportWindowDlg::UReportWindowDlg(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
  // Lines are not wrapped, so columns in a report stay aligned and long lines scroll.
  text_ = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                         wxTE_MULTILINE | wxTE_READONLY | wxTE_DONTWRAP);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text_, 1, wxEXPAND);
  SetSizer(sizer);
}

UReportWindowDlg* UReportWindowDlg::Open(const std::u16string& title) {
  auto* frame = dynamic_cast<fw::CMDIFrameWnd*>(fw::AfxGetMainWnd());
  fw::FramePanes* panes = frame ? frame->GetPanes() : nullptr;
  // Without an MDI main frame, its pane manager or its wx window there is nowhere to dock, and
  // callers get null.
  if (!panes || !frame->GetWxWindow()) return nullptr;
  // The frame is the parent and so owns the window; closing the pane destroys it as well, after
  // which the returned pointer must not be used.
  auto* window = new UReportWindowDlg(frame->GetWxWindow());
  panes->AddPane(window, wxAuiPaneInfo()
                             .Caption(wxString::FromUTF8(platform::text::U8(Xlate(title.c_str()).View())))
                             .Right()
                             .BestSize(wxSize(420, 300))
                             .CloseButton(true)
                             .DestroyOnClose(true));
  return window;
}

void UReportWindowDlg::SetLines(const std::vector<std::u16string>& lines) {
  lines_ = lines;
  wxString text;
  for (const std::u16string& line : lines) text << wxString::FromUTF8(platform::text::U8(line)) << "\n";
  // ChangeValue, unlike SetValue, sends no text-changed event.
  text_->ChangeValue(text);
}

UReportWindowDlg* UReportDocument::ShowReport(void*, int, void*) {
  UReportWindowDlg* window = UReportWindowDlg::Open(m_strTitle);
  if (!window) return nullptr;
  window->SetLines(m_Lines);
  // Set last, because 0 means the report is still being made and keeps the main window from
  // closing.
  window->m_bState = 1;
  return window;
}

}  // namespace kdx
