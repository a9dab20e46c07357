// The tabbed MDI main frame with real windows: documents in tabs, commands sent to the main
// window reaching the active view first, menu items updated at idle time, and closing tabs and
// the main window through the save prompt.
#include <gtest/gtest.h>
#include <wx/aui/auibook.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "doc_template.h"
#include "document.h"
#include "frame_wnd.h"
#include "framework_strings.h"
#include "menu_builder.h"
#include "resources.h"
#include "test_app.h"
#include "ui_test_support.h"
#include "view.h"

namespace platform::framework {
namespace {

// These ids match the menu items in kResources. View and frame both handle 700, the document alone
// handles 701, the frame alone 702 and nobody 703, so the log shows the order in which a command
// is offered.
constexpr unsigned kViewCommand = 700;
constexpr unsigned kDocCommand = 701;
constexpr unsigned kFrameCommand = 702;
constexpr unsigned kNobodysCommand = 703;

// Handlers append a word here when they run; Command empties it before each send, so what it
// returns belongs to one command.
std::vector<std::string> g_log;

class TestDoc : public CDocument {
  DECLARE_DYNCREATE(TestDoc)

 public:
  TestDoc() {
    ++alive;
    MapCommand(kDocCommand, [] { g_log.push_back("doc"); });
    // Clears the check mark that the menu resource gives this item, which makes an idle update
    // visible. It leaves the enabled state alone.
    MapUpdateCommandUI(kDocCommand, [](CCmdUI* ui) { ui->SetCheck(0); });
  }
  ~TestDoc() override { --alive; }
  // Counts the documents that exist now, to show when closing a tab or the frame really destroys
  // them. It is shared by the tests, so SetUp puts it back to 0.
  static inline int alive = 0;
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)

class TestView : public CView {
  DECLARE_DYNCREATE(TestView)

 public:
  TestView() {
    // The title is looked up when the command runs, not when the view is built, so the log names
    // the view's document as it is then.
    MapCommand(kViewCommand, [this] { g_log.push_back("view of " + text::U8(GetDocument()->GetTitle())); });
  }
  void OnInitialUpdate() override { ++initialUpdates; }
  int initialUpdates = 0;
};
IMPLEMENT_DYNCREATE(TestView, CView)

class MainFrame : public CMDIFrameWnd {
 public:
  MainFrame() {
    // The frame maps the view's command as well. This handler is the fallback that runs when no
    // view takes the command first.
    MapCommand(kViewCommand, [] { g_log.push_back("frame"); });
    MapCommand(kFrameCommand, [] { g_log.push_back("frame"); });
    // The field is read at each update, so a test can switch the command off and on after the
    // frame exists.
    MapUpdateCommandUI(kFrameCommand, [this](CCmdUI* ui) { ui->Enable(frameCommandEnabled); });
  }
  bool frameCommandEnabled = true;
};

// The &#10; entities are newlines between the fields of string 500; its second field, drawing,
// gives titles such as drawing1. Id 600 names both the frame's title and its menu, which LoadFrame
// finds by that one number.
constexpr char kResources[] = R"(<resources module="frametest">
  <string id="500">&#10;drawing&#10;Drawing&#10;Drawings (*.drw)&#10;.drw&#10;DRAWING&#10;Drawing</string>
  <string id="600">Frame Test</string>
  <menu id="600">
    <popup text="&amp;Test">
      <item id="700" text="View command"/>
      <item id="701" text="Document command" flags="checked"/>
      <item id="702" text="Frame command"/>
      <item id="703" text="Nobody's command"/>
    </popup>
  </menu>
</resources>)";

class FramesTest : public ::testing::Test {
 protected:
  // The order matters: the resources must be loaded and their module made current before the frame
  // with id 600 looks up its title and menu.
  void SetUp() override {
    g_log.clear();
    TestDoc::alive = 0;
    ASSERT_EQ(ui::ResourceStore::Global().LoadText(kResources, u"frametest", "."), kErrorSuccess);
    AfxSetResourceModule(u"frametest");
    main = new MainFrame;
    ASSERT_TRUE(main->LoadFrame(600));
    app.m_pMainWnd = main;
    tmpl = new CMultiDocTemplate(500, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(CMDIChildWnd), RUNTIME_CLASS(TestView));
    app.AddDocTemplate(tmpl);
    main->ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // Goes by the application's pointer, which is null once a test has closed the main window. The
    // member main keeps its old value then and must not be used.
    if (app.m_pMainWnd) app.m_pMainWnd->DestroyWindow();
    // Lets the toolkit finish pending work, such as deleting closed windows, while the application
    // and the services still exist.
    ui::testing::PumpFor(std::chrono::milliseconds(50));
    AfxSetResourceModule(u"");
  }

  std::size_t Tabs() const { return main->GetNotebook()->GetPageCount(); }
  // SendMessage returns after the handlers have run, so the log is complete when it is copied out.
  std::vector<std::string> Command(unsigned id) {
    g_log.clear();
    main->SendMessage(ui::kWmCommand, id, 0);
    return g_log;
  }
  wxMenuItem* MenuItem(unsigned id) const {
    auto* frame = static_cast<wxFrame*>(main->GetWxWindow());
    return frame->GetMenuBar()->FindItem(ui::WxIdForCommand(static_cast<int>(id)));
  }

  // Declared before the application, so the scripted answers are in place before it is built and
  // outlive it.
  testing::ScriptedServices services;
  CWinApp app{u"Frames"};
  MainFrame* main = nullptr;
  CDocTemplate* tmpl = nullptr;
};

TEST_F(FramesTest, FileNewOpensADocumentInATab) {
  app.OnFileNew();
  ASSERT_EQ(Tabs(), 1u);
  CMDIChildWnd* child = main->MDIGetActive();
  ASSERT_NE(child, nullptr);
  auto* view = static_cast<TestView*>(child->GetActiveView());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->initialUpdates, 1);
  EXPECT_EQ(view->GetParentFrame(), child);
  CDocument* doc = view->GetDocument();
  EXPECT_EQ(doc->GetTitle(), u"drawing1");
  EXPECT_EQ(main->GetNotebook()->GetPageText(0), "drawing1");
  // The active document's title comes first, then the frame's own title from string 600.
  EXPECT_EQ(main->GetWindowText(), u"drawing1 - Frame Test");
  doc->SetTitle(u"renamed");
  // The new title reaches the tab at once, without an idle pass in between.
  EXPECT_EQ(main->GetNotebook()->GetPageText(0), "renamed");
}

TEST_F(FramesTest, CommandsReachTheActiveViewBeforeTheFrame) {
  app.OnFileNew();
  app.OnFileNew();
  ASSERT_EQ(Tabs(), 2u);
  // The second document is the active one. One entry in the log means that the view's handler
  // ended the search and the frame's handler for the same id did not run.
  EXPECT_EQ(Command(kViewCommand), std::vector<std::string>{"view of drawing2"});
  // The view has no handler for this id, so the command goes on to its document.
  EXPECT_EQ(Command(kDocCommand), std::vector<std::string>{"doc"});
  EXPECT_EQ(Command(kFrameCommand), std::vector<std::string>{"frame"});
  EXPECT_TRUE(Command(kNobodysCommand).empty());
  main->MDIActivate(main->MDIChildren().front());
  EXPECT_EQ(Command(kViewCommand), std::vector<std::string>{"view of drawing1"});
  // A disabled menu command is not run.
  main->frameCommandEnabled = false;
  EXPECT_TRUE(Command(kFrameCommand).empty());
}

TEST_F(FramesTest, IdleUpdatesTheMenu) {
  app.OnIdle(0);
  // No document: the frame handles the view's command too, nobody the document's.
  EXPECT_TRUE(MenuItem(kViewCommand)->IsEnabled());
  EXPECT_FALSE(MenuItem(kDocCommand)->IsEnabled());
  app.OnFileNew();
  main->frameCommandEnabled = false;
  // The mark from the resource is still there, because nobody handled the item in the first idle
  // pass. The next pass has a document whose update handler removes it.
  ASSERT_TRUE(MenuItem(kDocCommand)->IsChecked());
  app.OnIdle(0);
  EXPECT_TRUE(MenuItem(kViewCommand)->IsEnabled());
  EXPECT_TRUE(MenuItem(kDocCommand)->IsEnabled());
  EXPECT_FALSE(MenuItem(kDocCommand)->IsChecked());
  EXPECT_FALSE(MenuItem(kFrameCommand)->IsEnabled());
  // An item without a handler is greyed out at idle time.
  EXPECT_FALSE(MenuItem(kNobodysCommand)->IsEnabled());
  main->frameCommandEnabled = true;
  app.OnIdle(0);
  EXPECT_TRUE(MenuItem(kFrameCommand)->IsEnabled());
}

TEST_F(FramesTest, ClosingATabAsksToSaveAModifiedDocument) {
  app.OnFileNew();
  CMDIChildWnd* child = main->MDIGetActive();
  child->GetActiveDocument()->SetModifiedFlag(true);
  // Queued before the close message, because the prompt appears and is answered while that message
  // is being handled.
  services.boxes->QueueAnswer(ui::kIdCancel);
  child->SendMessage(ui::kWmClose);
  EXPECT_EQ(Tabs(), 1u);
  EXPECT_EQ(TestDoc::alive, 1);
  services.boxes->QueueAnswer(ui::kIdNo);
  child->SendMessage(ui::kWmClose);
  EXPECT_EQ(Tabs(), 0u);
  EXPECT_EQ(TestDoc::alive, 0);  // the last view went: the document closed itself
  EXPECT_EQ(services.boxes->Boxes().back().text, u"Save changes to drawing1?");
  EXPECT_EQ(main->MDIGetActive(), nullptr);
  EXPECT_EQ(main->GetWindowText(), u"Frame Test");
}

TEST_F(FramesTest, ClosingTheMainWindowSavesOrStays) {
  app.OnFileNew();
  app.OnFileNew();
  // One of the two documents is modified, so each attempt to close brings up one prompt, two in
  // the whole test.
  main->MDIGetActive()->GetActiveDocument()->SetModifiedFlag(true);
  services.boxes->QueueAnswer(ui::kIdCancel);
  main->SendMessage(ui::kWmClose);
  EXPECT_EQ(AfxGetMainWnd(), main);  // cancelled: everything stays
  // The unmodified document is still there too: a cancel comes before either document is closed.
  EXPECT_EQ(TestDoc::alive, 2);
  services.boxes->QueueAnswer(ui::kIdNo);
  main->SendMessage(ui::kWmClose);
  EXPECT_EQ(AfxGetMainWnd(), nullptr);
  EXPECT_EQ(TestDoc::alive, 0);
  EXPECT_EQ(services.boxes->Boxes().size(), 2u);
}

}  // namespace
}  // namespace platform::framework
