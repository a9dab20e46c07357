// The tabbed frame's look and panes with real windows: tab options, each tab's template icon
// and colour, and docking panes collapsed to the frame's edge and back.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/aui/framemanager.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <set>
#include <string>

#include "doc_template.h"
#include "document.h"
#include "frame_panes.h"
#include "frame_wnd.h"
#include "framework_strings.h"
#include "popup_keys.h"
#include "resources.h"
#include "test_app.h"
#include "testsupport.h"
#include "ui_test_support.h"
#include "view.h"

namespace platform::framework {
namespace {

using ui::testing::PumpFor;
using ui::testing::PumpUntil;

// Neither class adds behaviour; the templates need some document and view to fill a tab with.
class PlainDoc : public CDocument {
  DECLARE_DYNCREATE(PlainDoc)
};
IMPLEMENT_DYNCREATE(PlainDoc, CDocument)

class PlainView : public CView {
  DECLARE_DYNCREATE(PlainView)
};
IMPLEMENT_DYNCREATE(PlainView, CView)

constexpr char kSquare[] =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16"><rect width="16" height="16" fill="#2060c0"/></svg>)";

// A frame whose template 510 has an SVG icon and template 520 an unreadable one.
class TabsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The icon files are written first; the resources name them without a path, and the folder
    // they lie in is passed to LoadText.
    testsupport::WriteFile(folder / "square.svg", kSquare);
    testsupport::WriteFile(folder / "broken.svg", "<svg");
    const std::string resources = R"(<resources module="tabstest">
      <string id="510">&#10;plan&#10;Plan</string>
      <string id="520">&#10;sheet&#10;Sheet</string>
      <string id="600">Tabs Test</string>
      <icon id="510" file="square.svg"/>
      <icon id="520" file="broken.svg"/>
    </resources>)";
    // Loading has to succeed even though broken.svg cannot be read; one bad icon must not cost the
    // module its other resources.
    ASSERT_EQ(ui::ResourceStore::Global().LoadText(resources, u"tabstest", folder.path()), kErrorSuccess);
    AfxSetResourceModule(u"tabstest");
    main = new CMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(600));
    app.m_pMainWnd = main;
    plans = new CMultiDocTemplate(510, RUNTIME_CLASS(PlainDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(PlainView));
    sheets = new CMultiDocTemplate(520, RUNTIME_CLASS(PlainDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(PlainView));
    app.AddDocTemplate(plans);
    app.AddDocTemplate(sheets);
    main->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
    PumpFor(std::chrono::milliseconds(50));
    AfxSetResourceModule(u"");
  }

  // The options that the tests need switched on together; a default CMDITabInfo serves as the
  // contrast.
  static CMDITabInfo AllOn() {
    CMDITabInfo info;
    info.m_style = CMDITabInfo::STYLE_3D_ONENOTE;
    info.m_bActiveTabCloseButton = info.m_bTabIcons = info.m_bAutoColor = info.m_bDocumentMenu = true;
    return info;
  }
  wxAuiNotebook* Notebook() const { return main->GetNotebook(); }

  // Declared first and so destroyed last: the icon files stay on disk as long as the application
  // exists.
  testsupport::TempDir folder;
  testing::ScriptedServices services;
  CWinApp app{u"Tabs"};
  CMDIFrameWnd* main = nullptr;
  CDocTemplate* plans = nullptr;
  CDocTemplate* sheets = nullptr;
};

TEST_F(TabsTest, OptionsSetTheTabsStyle) {
  main->EnableMDITabbedGroups(true, AllOn());
  // The options end up as style flags of the notebook. A close button on the active tab and one
  // for the whole tab bar exclude each other, so one flag is set and the other is not.
  long style = Notebook()->GetWindowStyleFlag();
  EXPECT_TRUE(style & wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
  EXPECT_FALSE(style & wxAUI_NB_CLOSE_BUTTON);
  EXPECT_TRUE(style & wxAUI_NB_WINDOWLIST_BUTTON);
  EXPECT_TRUE(style & wxAUI_NB_TAB_SPLIT);  // tabs may be dragged into groups
  EXPECT_NE(dynamic_cast<AutoColourTabArt*>(Notebook()->GetArtProvider()), nullptr);

  CMDITabInfo plain;
  plain.m_bActiveTabCloseButton = false;
  // A second call replaces the earlier options instead of adding to them: the window list button
  // goes, because plain does not ask for it.
  main->EnableMDITabbedGroups(true, plain);
  style = Notebook()->GetWindowStyleFlag();
  EXPECT_FALSE(style & wxAUI_NB_CLOSE_ON_ACTIVE_TAB);
  EXPECT_TRUE(style & wxAUI_NB_CLOSE_BUTTON);
  EXPECT_FALSE(style & wxAUI_NB_WINDOWLIST_BUTTON);
}

TEST_F(TabsTest, EachTabShowsItsTemplatesIcon) {
  plans->OpenDocumentFile(nullptr);  // opened before the icons are turned on
  main->EnableMDITabbedGroups(true, AllOn());
  // Opened between two plans, so the page order is plan, sheet, plan, and the sheet without an
  // icon is page 1.
  sheets->OpenDocumentFile(nullptr);
  plans->OpenDocumentFile(nullptr);
  ASSERT_EQ(Notebook()->GetPageCount(), 3u);
  const wxBitmap first = Notebook()->GetPageBitmap(0);
  ASSERT_TRUE(first.IsOk());
  EXPECT_EQ(first.GetSize(), wxSize(16, 16));
  const wxImage picture = first.ConvertToImage();
  // The middle pixel must have the square's fill, #2060c0, which shows that the file was really
  // drawn and not replaced by a blank bitmap.
  EXPECT_EQ(wxColour(picture.GetRed(8, 8), picture.GetGreen(8, 8), picture.GetBlue(8, 8)), wxColour(0x20, 0x60, 0xC0));
  EXPECT_FALSE(Notebook()->GetPageBitmap(1).IsOk());  // an unreadable icon file: no icon, no failure
  EXPECT_TRUE(Notebook()->GetPageBitmap(2).IsOk());

  // Without the option the tabs carry no icons.
  CMDITabInfo plain;
  main->EnableMDITabbedGroups(true, plain);
  // Turning the option off also takes the icon from a tab that already had one.
  EXPECT_FALSE(Notebook()->GetPageBitmap(0).IsOk());
}

TEST_F(TabsTest, TabColoursFollowTheirPositionsInAFixedCycle) {
  std::set<unsigned long> distinct;
  for (std::size_t i = 0; i < kTabColourCount; ++i) {
    distinct.insert(TabColour(i).GetRGB());
    // The cycle wraps: position 0 and position kTabColourCount have the same colour.
    EXPECT_EQ(TabColour(i), TabColour(i + kTabColourCount));
  }
  // A set drops duplicates, so a full count means that no colour repeats within one cycle.
  EXPECT_EQ(distinct.size(), kTabColourCount);

  main->EnableMDITabbedGroups(true, AllOn());
  plans->OpenDocumentFile(nullptr);
  plans->OpenDocumentFile(nullptr);
  // Gives the notebook time to lay out the two tabs before its tab control is looked for.
  PumpFor(std::chrono::milliseconds(50));
  wxWindow* tabControl = nullptr;
  // The notebook keeps its tab control as an ordinary child window, so it is found by type;
  // drawing a tab needs it.
  for (wxWindow* child : Notebook()->GetChildren())
    if (dynamic_cast<wxAuiTabCtrl*>(child)) tabControl = child;
  ASSERT_NE(tabControl, nullptr);
  // Each tab drawn alone, as an inactive tab (the active one fades to its colour from white).
  for (int index = 0; index < 2; ++index) {
    wxBitmap canvas(200, 40, 24);
    wxMemoryDC dc(canvas);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    wxAuiNotebookPage page;
    // The real page is what tells the two rounds apart, since caption and state are the same. The
    // art has to find the tab's colour from this window.
    page.window = Notebook()->GetPage(static_cast<size_t>(index));
    page.caption = "tab";
    page.active = false;
    page.hover = false;
    wxRect tab, button;
    int extent = 0;
    // Works on a copy, so the sizes set here do not disturb the art that the notebook itself draws
    // with.
    std::unique_ptr<wxAuiTabArt> art(Notebook()->GetArtProvider()->Clone());
    art->SetSizingInfo(wxSize(200, 30), 1, tabControl);
    art->DrawTab(dc, tabControl, page, wxRect(0, 0, 200, 30), wxAUI_BUTTON_STATE_HIDDEN, &tab, &button, &extent);
    // The bitmap has to be released from the device context before its pixels are read.
    dc.SelectObject(wxNullBitmap);
    const wxImage image = canvas.ConvertToImage();
    // Down the middle of the tab: its own colour shows, the other tab's never.
    const auto shows = [&](const wxColour& colour) {
      const int x = tab.x + tab.width / 2;
      // The rows are kept inside the image, because the tab's rectangle may start above it or
      // reach below it.
      for (int y = std::max(tab.y, 0); y < std::min(tab.GetBottom(), image.GetHeight()); ++y)
        if (wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) == colour) return true;
      return false;
    };
    EXPECT_TRUE(shows(TabColour(static_cast<std::size_t>(index)))) << "tab " << index;
    // With two tabs, 1 - index is the other one: 1 for tab 0 and 0 for tab 1.
    EXPECT_FALSE(shows(TabColour(static_cast<std::size_t>(1 - index)))) << "tab " << index;
  }
}

// Docking panes on each side, collapsed to the edge and back.
class PanesTest : public TabsTest {
 protected:
  // Adds a pane through FramePanes, as the frame's users do, and returns its window, which is the
  // handle by which the other calls find the pane.
  wxWindow* AddPane(const char* caption, int side) {
    auto* window = new wxTextCtrl(main->GetWxWindow(), wxID_ANY, caption);
    wxAuiPaneInfo info;
    info.Name(caption).Caption(caption).Direction(side).BestSize(160, 120);
    main->GetPanes()->AddPane(window, info);
    return window;
  }
  // Returns a reference into the pane manager's own list. Ask again after a change instead of
  // keeping it, since adding panes can move the entries.
  wxAuiPaneInfo& Pane(wxWindow* window) { return main->GetAuiManager()->GetPane(window); }
};

TEST_F(PanesTest, APinnedPaneCollapsesToItsEdgeAndComesBackOnAClick) {
  FramePanes* panes = main->GetPanes();
  ASSERT_NE(panes, nullptr);
  struct Side {
    const char* caption;
    int direction;
  };
  const Side sides[] = {{"Layers", wxAUI_DOCK_LEFT}, {"Codes", wxAUI_DOCK_TOP},
                        {"Properties", wxAUI_DOCK_RIGHT}, {"Output", wxAUI_DOCK_BOTTOM}};
  std::vector<wxWindow*> windows;
  for (const Side& side : sides) windows.push_back(AddPane(side.caption, side.direction));
  // Set after the panes were added, so the options have to reach panes that already exist.
  main->EnableAutoHidePanes(CBRS_ALIGN_ANY);
  main->EnableDocking(CBRS_ALIGN_ANY);
  // Each pane is collapsed and brought back before the next one has its turn, so a strip holds one
  // tab at a time.
  for (std::size_t i = 0; i < windows.size(); ++i) {
    SCOPED_TRACE(sides[i].caption);
    wxWindow* window = windows[i];
    EXPECT_TRUE(Pane(window).HasPinButton());
    ASSERT_TRUE(panes->Collapse(window));
    EXPECT_FALSE(panes->Collapse(window));  // already collapsed
    EXPECT_FALSE(Pane(window).IsShown());
    // A side has a strip just while a pane is collapsed there, so it is fetched after Collapse and
    // not kept for the next round.
    EdgeTabStrip* strip = panes->Strip(sides[i].direction);
    ASSERT_NE(strip, nullptr);
    ASSERT_EQ(strip->Tabs().size(), 1u);
    EXPECT_EQ(strip->Tabs()[0].caption, sides[i].caption);
    PumpFor(std::chrono::milliseconds(30));
    EXPECT_TRUE(strip->Window()->IsShownOnScreen());
    // One picture of a collapsed pane is enough; it is kept as an artifact if it could be written.
    if (i == 0) {
      const wxBitmap shot = ui::testing::CaptureWindow(main->GetWxWindow());
      if (ui::testing::SavePng(shot, (folder / "collapsed-pane.png").string()))
        testsupport::SaveArtifact(folder / "collapsed-pane.png");
    }
    // A click on the tab docks the pane again, on its side; the empty strip goes.
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(6, 6));
    // Makes sure that the point lies on this pane's tab, so a failure below is about the click and
    // not about the position.
    ASSERT_EQ(strip->PaneAt(6, 6), window);
    strip->Window()->GetEventHandler()->ProcessEvent(up);
    // The pane need not be back when the click handler returns, so events are pumped until it is.
    // After that the strip is gone and must not be touched.
    ASSERT_TRUE(PumpUntil([&] { return !panes->IsCollapsed(window); }));
    EXPECT_TRUE(Pane(window).IsShown());
    EXPECT_EQ(Pane(window).dock_direction, sides[i].direction);
    EXPECT_EQ(panes->Strip(sides[i].direction), nullptr);
  }
}

TEST_F(PanesTest, ThePinButtonCollapsesAndSidesWithoutAutoHideKeepTheirPanes) {
  wxWindow* left = AddPane("Layers", wxAUI_DOCK_LEFT);
  wxWindow* right = AddPane("Properties", wxAUI_DOCK_RIGHT);
  wxWindow* second = AddPane("Codes", wxAUI_DOCK_LEFT);
  // Auto-hide is allowed on the left alone, so the right pane gets no pin and refuses to collapse.
  main->EnableAutoHidePanes(CBRS_ALIGN_LEFT);
  FramePanes* panes = main->GetPanes();
  EXPECT_TRUE(Pane(left).HasPinButton());
  EXPECT_FALSE(Pane(right).HasPinButton());
  EXPECT_FALSE(panes->Collapse(right));
  EXPECT_FALSE(panes->Restore(right));  // never collapsed
  EXPECT_FALSE(Pane(main->GetNotebook()).HasPinButton());  // the documents never collapse

  // The pin on the caption, as the pane manager reports it to the frame.
  wxAuiManagerEvent pin(wxEVT_AUI_PANE_BUTTON);
  // The event is filled in by hand with the manager, the pane and the button, which is what a
  // handler needs to know whose pin was pressed.
  pin.SetManager(main->GetAuiManager());
  pin.SetPane(&Pane(left));
  pin.SetButton(wxAUI_BUTTON_PIN);
  main->GetWxWindow()->GetEventHandler()->ProcessEvent(pin);
  ASSERT_TRUE(PumpUntil([&] { return panes->IsCollapsed(left); }));
  ASSERT_TRUE(panes->Collapse(second));
  EdgeTabStrip* strip = panes->Strip(wxAUI_DOCK_LEFT);
  ASSERT_NE(strip, nullptr);
  ASSERT_EQ(strip->Tabs().size(), 2u);  // one strip per side, one tab per pane
  EXPECT_TRUE(panes->Restore(left));
  // The same strip object stays while a tab is left on it; restoring the last pane removes it.
  EXPECT_EQ(panes->Strip(wxAUI_DOCK_LEFT), strip);  // still holds the second tab
  EXPECT_EQ(strip->Tabs().size(), 1u);
  EXPECT_TRUE(panes->Restore(second));
  EXPECT_EQ(panes->Strip(wxAUI_DOCK_LEFT), nullptr);
}

// The function keys are shifted as a block: F12 lies 11 above F1 in both tables, 0xFFC9 - 0xFFBE
// and 0x7B - 0x70. Letters become capitals whichever case GDK reports, and a modifier pressed
// alone gives 0, meaning no key.
TEST(PopupKeys, GdkKeysBecomeVirtualKeys) {
  struct Case {
    unsigned keyval;
    int vk;
  };
  const Case cases[] = {{0xFFBE, 0x70} /* F1 */, {0xFFC9, 0x7B} /* F12 */, {'a', 'A'}, {'Q', 'Q'}, {'7', '7'},
                        {0xFF1B, 0x1B} /* Escape */, {0xFF54, 0x28} /* Down */, {0xFFE1, 0} /* Shift alone */};
  for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromGdkKey(c.keyval), c.vk) << std::hex << c.keyval;
}

}  // namespace
}  // namespace platform::framework
