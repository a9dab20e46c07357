// CView: a window that shows a document inside a frame. Commands reach the view first and go
// on to its document.
#pragma once

#include <cstdint>

#include "wnd.h"

class wxWindow;

namespace platform::framework {

class CDocument;
class CFrameWnd;
struct CCreateContext;

class CView : public CWnd {
  DECLARE_DYNAMIC(CView)
  friend class CDocument;

 public:
  CDocument* GetDocument() const { return m_pDocument; }
  CFrameWnd* GetParentFrame() const { return m_pFrame; }

  // Makes the view's window in `parent` and adds the view to the context's document.
  virtual bool Create(CFrameWnd* frame, wxWindow* parent, CCreateContext* context);

  virtual void OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }
  // Default: repaint.
  virtual void OnUpdate(CView* sender, std::intptr_t hint, CObject* hintObject);
  virtual void OnActivateView(bool activate, CView* activated, CView* deactivated);

  bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) override;

 protected:
  // The view's window: a plain panel unless a derived view makes its own.
  virtual wxWindow* CreateViewWindow(wxWindow* parent);
  // Leaves the document.
  void OnDestroy() override;

  CDocument* m_pDocument = nullptr;
  CFrameWnd* m_pFrame = nullptr;
};

}  // namespace platform::framework
