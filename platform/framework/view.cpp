/*
 * Links a window to its frame and document. Creation attaches the window before joining the
 * document, commands try the view's own handlers before the document's, and destruction drops both
 * links.
 */
#include "view.h"

#include <wx/panel.h>

#include "document.h"
#include "frame_wnd.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(CView, CWnd)

bool CView::Create(CFrameWnd* frame, wxWindow* parent, CCreateContext* context) {
  wxWindow* window = CreateViewWindow(parent);
  if (!window || !Attach(window)) return false;
  m_pFrame = frame;
  if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(this);
  return true;
}

wxWindow* CView::CreateViewWindow(wxWindow* parent) { return new wxPanel(parent); }

void CView::OnUpdate(CView*, std::intptr_t, CObject*) {
  if (wxWindow* window = GetWxWindow()) window->Refresh();
}

void CView::OnActivateView(bool, CView*, CView*) {}

bool CView::OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) {
  if (CWnd::OnCmdMsg(id, code, ui, info)) return true;
  return m_pDocument && m_pDocument->OnCmdMsg(id, code, ui, info);
}

void CView::OnDestroy() {
  // Clearing the active view first keeps the frame from holding a pointer to a view that is going
  // away.
  if (m_pFrame && m_pFrame->GetActiveView() == this) m_pFrame->SetActiveView(nullptr);
  if (m_pDocument) m_pDocument->RemoveView(this);  // may delete the document
}

}  // namespace platform::framework
