// The application, main window, template, pane and view bases with real windows: documents
// opened through a library template land in panes of the main window's tabs, the pane list
// and the active pane follow the tabs, and the active view is found from its document.
#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <string>

#include "frame_wnd.h"
#include "framework_strings.h"
#include "kdx_app.h"
#include "kdx_win_app.h"
#include "message_box.h"
#include "resources.h"
#include "udoc_template.h"
#include "udocument.h"
#include "ui_test_support.h"
#include "uview.h"

namespace kdxutils {
namespace {

class SurveyDoc : public UDocument {
  DECLARE_DYNCREATE(SurveyDoc)
};
IMPLEMENT_DYNCREATE(SurveyDoc, UDocument)

constexpr char kResources[] = R"(<resources module="panestest">
  <string id="500">&#10;survey&#10;Survey&#10;Surveys (*.srv)&#10;.srv&#10;SURVEY&#10;Survey</string>
  <string id="600">Panes Test</string>
</resources>)";

class PanesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CViewPane::m_ViewPanes.clear();
    ASSERT_EQ(platform::ui::ResourceStore::Global().LoadText(kResources, u"panestest", "."), platform::kErrorSuccess);
    fw::AfxSetResourceModule(u"panestest");
    EXPECT_EQ(kdx::UAppUIMgr::GetMainFrameWnd(), nullptr);
    main = new UXTPMDIFrameWnd;
    ASSERT_TRUE(main->LoadFrame(600));
    app.m_pMainWnd = main;
    app.AddDocTemplate(new UDocTemplate(500, RUNTIME_CLASS(SurveyDoc), RUNTIME_CLASS(CViewPane), RUNTIME_CLASS(UView),
                                        u"", 0, false));
    main->ShowWindow(fw::SW_SHOW);
  }
  void TearDown() override {
    if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
    platform::ui::testing::PumpFor(std::chrono::milliseconds(50));
    fw::AfxSetResourceModule(u"");
    CViewPane::m_ViewPanes.clear();
  }

  std::shared_ptr<platform::ui::ScriptedMessageBoxService> boxes =
      std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService boxScope{boxes};
  KDX_WinApp app{u"Panes"};
  UXTPMDIFrameWnd* main = nullptr;
};

TEST_F(PanesTest, PanesFollowTheTabs) {
  EXPECT_EQ(kdx::UAppUIMgr::GetMainFrameWnd(), main);
  EXPECT_EQ(CViewPane::GetActiveViewPane(), nullptr);

  app.OnFileNew();
  ASSERT_NE(CViewPane::GetActiveViewPane(), nullptr);
  auto* first = fw::DynamicDowncast<SurveyDoc>(CViewPane::GetActiveViewPane()->GetDocument());
  app.OnFileNew();
  auto* second = fw::DynamicDowncast<SurveyDoc>(CViewPane::GetActiveViewPane()->GetDocument());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);
  ASSERT_EQ(CViewPane::m_ViewPanes.size(), 2u);
  CViewPane* active = CViewPane::GetActiveViewPane();
  ASSERT_EQ(active, CViewPane::m_ViewPanes[1]);
  EXPECT_EQ(active->GetDocument(), second);
  auto* view = fw::DynamicDowncast<UView>(active->GetView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->GetDocument(), second);
  EXPECT_EQ(view->GetCurrCmdID(), 0u);
  EXPECT_EQ(second->GetActiveOrFirstUView(), view);
  // The first document's view is not the active one: its first view is answered.
  CViewPane* firstPane = CViewPane::m_ViewPanes[0];
  EXPECT_EQ(first->GetActiveOrFirstUView(), firstPane->GetView());

  main->MDIActivate(firstPane);
  EXPECT_EQ(CViewPane::GetActiveViewPane(), firstPane);

  // Closing a tab empties its slot; the next pane takes it.
  firstPane->SendMessage(platform::ui::kWmClose);
  EXPECT_EQ(CViewPane::m_ViewPanes[0], nullptr);
  EXPECT_EQ(CViewPane::GetActiveViewPane(), CViewPane::m_ViewPanes[1]);
  app.OnFileNew();
  ASSERT_EQ(CViewPane::m_ViewPanes.size(), 2u);
  EXPECT_EQ(CViewPane::GetActiveViewPane(), CViewPane::m_ViewPanes[0]);

  main->SendMessage(platform::ui::kWmClose);
  EXPECT_EQ(CViewPane::m_ViewPanes, (std::vector<CViewPane*>{nullptr, nullptr}));
  EXPECT_EQ(kdx::UAppUIMgr::GetMainFrameWnd(), nullptr);
  EXPECT_EQ(CViewPane::GetActiveViewPane(), nullptr);
}

TEST_F(PanesTest, PumpingHandlesWhatIsWaiting) {
  int handled = 0;
  for (int i = 0; i < 3; ++i) wxTheApp->CallAfter([&handled] { ++handled; });
  UDocument::PumpWaitingMessages();
  EXPECT_EQ(handled, 3);
  UDocument::PumpWaitingMessages();  // nothing waiting: returns
  EXPECT_EQ(handled, 3);
}

}  // namespace
}  // namespace kdxutils
