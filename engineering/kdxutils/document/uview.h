// The engineering libraries' views and the panes that hold them.
//
// UView: a view of an engineering document that may run one interactive command at a time
// (picking points, drawing a line); GetCurrCmdID names it, 0 when none runs.
// CViewPane: a tab of the main window (an MDI child frame) that holds the views of one
// document. Every pane is listed in CViewPane::m_ViewPanes while its window lives; the entry
// of a closed pane becomes null and is reused by the next pane.
#pragma once

#include <string>
#include <vector>

#include "frame_wnd.h"
#include "view.h"

namespace kdxutils {

namespace fw = platform::framework;

class UDocument;

// Messages the main window sends a view, wParam 1 and lParam the dropped file's path (a
// NUL-terminated char16_t text, valid for the call): import a picture, a survey text file, an
// exchange or drawing file into the view's job.
inline constexpr unsigned kWmImportDroppedPicture = 0x8082;
inline constexpr unsigned kWmImportDroppedText = 0x8083;
inline constexpr unsigned kWmImportDroppedFile = 0x8084;
// Messages views and panes send the main window: the idle status text (lParam a text, 0 to keep
// the current one, -1 to restore the kept one); the set of panes or the active view changed; a
// command of the active view started (lParam 0) or ended (lParam 1), its id in wParam; the
// Stop Loading button while a view loads, and its removal.
inline constexpr unsigned kWmSetIdleText = 0x8065;
inline constexpr unsigned kWmViewPanesChanged = 0x8077;
inline constexpr unsigned kWmCommandHints = 0x8078;
inline constexpr unsigned kWmShowStopLoading = 0x81F4;
inline constexpr unsigned kWmHideStopLoading = 0x81F5;
// The view's command that stops its loading (the Stop Loading button).
inline constexpr unsigned kIdStopLoading = 33300;

class UView : public fw::CView {
  DECLARE_DYNCREATE(UView)

 public:
  // The view's document when it is an engineering document, else null.
  UDocument* GetDocument() const;

  // The interactive command running in the view, 0 when none.
  unsigned GetCurrCmdID() const { return m_nCurrCmdID; }
  void SetCurrCmdID(unsigned id) { m_nCurrCmdID = id; }

  // The kind of view, 1 to 12 (0: none of them): the hints window lists the hints of the kind, and
  // the kind picks the manual's topic (2-4 roads, 6 kerbs, 7-8 survey).
  virtual int GetViewType() const { return 0; }
  // The hints for a view type (1 to 12) or for a command of the view: lines of text, empty when
  // the view has none.
  virtual std::vector<std::u16string> GetHints(unsigned /*typeOrCommand*/) const { return {}; }
  // The name of the frame the libraries show the view in ("" when it says nothing).
  virtual std::u16string GetFrameText() const { return {}; }
  // The toolbars the view offers (the Toolbars command is there for a view that has any).
  virtual int GetToolbarCount() const { return 0; }
  // The next view linked to this one (views that show one document side by side), null for none.
  virtual UView* GetNextLinkedView() const { return nullptr; }
  // The ribbon of the view: the menu description "kdxMain-<name>.xml" ("Frame": the main
  // window's own).
  virtual std::u16string GetRibbonName() const { return u"Frame"; }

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
  // The captions (window texts) of the panes, in the order of m_ViewPanes without the empty
  // entries; answers their number.
  static int GetPaneCaptions(std::vector<std::u16string>& captions);

  // The main window hears of a pane that comes or goes (message 0x8077).
  void ActivateFrame(int showCommand = -1) override;

 protected:
  void OnDestroy() override;

 private:
  void Unlist();
};

}  // namespace kdxutils
