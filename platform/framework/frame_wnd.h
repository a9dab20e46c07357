// Frames: CFrameWnd (a top-level window with a menu bar and views), the tabbed MDI main frame
// CMDIFrameWnd (a wxAuiNotebook in a wxAuiManager: each child frame is one tab) and its child
// frames CMDIChildWnd.
//
// Command routing: a frame asks its active view (which asks its document, which asks its
// template), then its own map, then the application; the MDI main frame asks its active child
// frame first. Closing the main frame asks every modified document to be saved, closes all
// documents and ends the message loop.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "mdi_tabs.h"
#include "wnd.h"

class wxAuiManager;
class wxAuiNotebook;
class wxWindow;

namespace platform::framework {

class FramePanes;

class CDocTemplate;
class CDocument;
class CMDIChildWnd;
class CView;

// What a new frame needs to make its view.
struct CCreateContext {
  const CRuntimeClass* m_pNewViewClass = nullptr;
  CDocument* m_pCurrentDoc = nullptr;
  CDocTemplate* m_pNewDocTemplate = nullptr;
  class CFrameWnd* m_pCurrentFrame = nullptr;
};

// What a frame keeps while it shows a print preview: the preview window that takes the place of
// its documents, and what the frame hid for it (to be shown again afterwards).
struct CPrintPreviewState {
  wxWindow* previewWindow = nullptr;
  std::vector<std::pair<wxWindow*, bool>> hiddenBars;  // each bar and whether it was shown
  bool menuShown = false;
};

class CFrameWnd : public CWnd {
  DECLARE_DYNCREATE(CFrameWnd)

 public:
  // Enters (true) or leaves the print preview: the frame hides its bars and menu and shows the
  // state's preview window instead of its documents, and puts everything back afterwards. The
  // base does nothing.
  virtual void OnSetPreviewMode(bool /*preview*/, CPrintPreviewState* /*state*/) {}

  CFrameWnd();
  ~CFrameWnd() override;

  // Makes the frame's window: the title is the first line of string `resourceId`, the menu bar
  // and accelerators those of that id in the resource module (when there are any); with a
  // context, the frame's view. `parent` is the main frame for child frames.
  virtual bool LoadFrame(std::uint32_t resourceId, std::uint32_t style = 0, CWnd* parent = nullptr,
                         CCreateContext* context = nullptr);

  virtual CView* GetActiveView() const { return m_pViewActive; }
  void SetActiveView(CView* view);
  CDocument* GetActiveDocument() const;
  CView* CreateView(CCreateContext* context);

  // Initial update of the frame's views, then shows and activates it.
  virtual void InitialUpdateFrame(CDocument* document, bool makeVisible);
  virtual void ActivateFrame(int showCommand = -1);
  virtual void OnUpdateFrameTitle(bool addToTitle);

  // Runs the update handlers of every menu item (idle update).
  virtual void OnIdleUpdateCmdUI();

  bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) override;

  // Menu items without any handler are disabled.
  bool m_bAutoMenuEnable = true;
  std::u16string m_strTitle;
  // The resource id the frame was loaded from (its title, menu and icon).
  std::uint32_t m_nIDHelp = 0;

 protected:
  virtual wxWindow* CreateFrameWindow(CWnd* parent);
  // Where views are made, and how a new view's window is placed.
  virtual wxWindow* ViewParent();
  virtual void PlaceViewWindow(wxWindow* viewWindow);

  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

  CView* m_pViewActive = nullptr;

 private:
  std::vector<std::unique_ptr<CView>> views_;
};

class CMDIFrameWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIFrameWnd)
  friend class CMDIChildWnd;

 public:
  CMDIFrameWnd();
  ~CMDIFrameWnd() override;

  // The active child frame (the selected tab), or null.
  CMDIChildWnd* MDIGetActive() const;
  void MDIActivate(CMDIChildWnd* child);
  const std::vector<CMDIChildWnd*>& MDIChildren() const { return children_; }
  // The active child's view.
  CView* GetActiveView() const override;
  wxAuiNotebook* GetNotebook() const { return notebook_; }
  wxAuiManager* GetAuiManager() const { return manager_; }

  // The document tabs' options: close button on the active tab, the templates' icons, automatic
  // colours, the list of open documents. Tabs may always be split into groups by dragging them.
  void EnableMDITabbedGroups(bool enable, const CMDITabInfo& info);
  const CMDITabInfo& GetMDITabInfo() const { return tabInfo_; }

  // Docking panes (frame_panes.h): the sides they may dock to, the sides where they may be
  // collapsed to the frame's edge, and adding one. Null panes before the window exists.
  void EnableDocking(std::uint32_t alignMask);
  void EnableAutoHidePanes(std::uint32_t alignMask);
  FramePanes* GetPanes() const { return panes_.get(); }

  void OnUpdateFrameTitle(bool addToTitle) override;
  bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) override;

 protected:
  wxWindow* CreateFrameWindow(CWnd* parent) override;
  void OnDestroy() override;

 private:
  CMDIChildWnd* ChildOfPage(wxWindow* page) const;

  // Sets the icon of a child's tab page from its template's icon resource (when icons are on).
  void ApplyTabIcon(wxWindow* page, std::uint32_t resourceId);

  wxAuiManager* manager_ = nullptr;
  wxAuiNotebook* notebook_ = nullptr;
  std::unique_ptr<FramePanes> panes_;
  CMDITabInfo tabInfo_;
  std::vector<CMDIChildWnd*> children_;
};

class CMDIChildWnd : public CFrameWnd {
  DECLARE_DYNCREATE(CMDIChildWnd)

 public:
  CMDIFrameWnd* GetMDIFrame() const { return mdiFrame_; }
  void ActivateFrame(int showCommand = -1) override;
  void OnUpdateFrameTitle(bool addToTitle) override;

 protected:
  wxWindow* CreateFrameWindow(CWnd* parent) override;
  void PlaceViewWindow(wxWindow* viewWindow) override;
  void OnDestroy() override;

 private:
  CMDIFrameWnd* mdiFrame_ = nullptr;
};

}  // namespace platform::framework
