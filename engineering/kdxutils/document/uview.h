// The engineering libraries' views and the panes that hold them.
//
// UView: a view of an engineering document that may run one interactive command at a time
// (picking points, drawing a line); GetCurrCmdID names it, 0 when none runs.
// CViewPane: a tab of the main window (an MDI child frame) that holds the views of one
// document. Every pane is listed in CViewPane::m_ViewPanes while its window lives; the entry
// of a closed pane becomes null and is reused by the next pane.
#pragma once

#include <vector>

#include "frame_wnd.h"
#include "view.h"

namespace kdxutils {

namespace fw = platform::framework;

class UDocument;

class UView : public fw::CView {
  DECLARE_DYNCREATE(UView)

 public:
  // The view's document when it is an engineering document, else null.
  UDocument* GetDocument() const;

  // The kind of view (2-4 roads, 6 kerbs, 7-8 survey; 0 any other), which picks the manual's topic.
  virtual int GetViewType() const { return 0; }

  // The interactive command running in the view, 0 when none.
  unsigned GetCurrCmdID() const { return m_nCurrCmdID; }
  void SetCurrCmdID(unsigned id) { m_nCurrCmdID = id; }

 protected:
  unsigned m_nCurrCmdID = 0;
};

class CViewPane : public fw::CMDIChildWnd {
  DECLARE_DYNCREATE(CViewPane)

 public:
  CViewPane();
  ~CViewPane() override;

  // The pane of the main window's active tab, null when there is none or it is not a pane.
  static CViewPane* GetActiveViewPane();
  // The pane's current view and its document.
  fw::CView* GetView() const { return GetActiveView(); }
  fw::CDocument* GetDocument() const { return GetActiveDocument(); }

  // Every pane, in the order the panes took their slots; entries may be null.
  static std::vector<CViewPane*> m_ViewPanes;

 protected:
  void OnDestroy() override;

 private:
  void Unlist();
};

}  // namespace kdxutils
