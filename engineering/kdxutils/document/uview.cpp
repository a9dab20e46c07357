#include "uview.h"

#include <algorithm>

#include "udocument.h"
#include "win_app.h"

namespace kdxutils {

using fw::CMDIChildWnd;
using fw::CView;
IMPLEMENT_DYNCREATE(UView, CView)
IMPLEMENT_DYNCREATE(CViewPane, CMDIChildWnd)

std::vector<CViewPane*> CViewPane::m_ViewPanes;

UDocument* UView::GetDocument() const { return fw::DynamicDowncast<UDocument>(m_pDocument); }

CViewPane::CViewPane() {
  auto slot = std::find(m_ViewPanes.begin(), m_ViewPanes.end(), nullptr);
  if (slot != m_ViewPanes.end()) {
    *slot = this;
  } else {
    m_ViewPanes.push_back(this);
  }
}

CViewPane::~CViewPane() { Unlist(); }

void CViewPane::Unlist() { std::replace(m_ViewPanes.begin(), m_ViewPanes.end(), this, static_cast<CViewPane*>(nullptr)); }

namespace {

// Tells the main window that the set of panes or the active pane changed.
void PostPanesChanged() {
  if (fw::CWnd* main = fw::AfxGetMainWnd()) main->PostMessage(kWmViewPanesChanged, 0, 0);
}

}  // namespace

void CViewPane::OnDestroy() {
  // Leaves the list as soon as its window goes, before the object itself.
  Unlist();
  CMDIChildWnd::OnDestroy();
  PostPanesChanged();
}

void CViewPane::ActivateFrame(int showCommand) {
  CMDIChildWnd::ActivateFrame(showCommand);
  PostPanesChanged();
}

int CViewPane::GetPaneCaptions(std::vector<std::u16string>& captions) {
  captions.clear();
  for (CViewPane* pane : m_ViewPanes)
    if (pane) captions.push_back(pane->GetWindowText());
  return static_cast<int>(captions.size());
}

CViewPane* CViewPane::GetActiveViewPane() {
  auto* frame = dynamic_cast<fw::CMDIFrameWnd*>(fw::AfxGetMainWnd());
  return frame ? dynamic_cast<CViewPane*>(frame->MDIGetActive()) : nullptr;
}

}  // namespace kdxutils
