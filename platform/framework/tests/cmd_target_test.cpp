// Run-time classes, command maps, update handlers and the routing of a command from the active
// view through its document and the frame to the application.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doc_template.h"
#include "document.h"
#include "frame_wnd.h"
#include "view.h"
#include "win_app.h"

namespace platform::framework {
namespace {

// Two commands that write to the object's own log, so a test can tell which class's handler ran.
class Base : public CCmdTarget {
  DECLARE_DYNCREATE(Base)

 public:
  Base() {
    MapCommand(100, [this] { log.push_back("base 100"); });
    MapCommand(101, [this] { log.push_back("base 101"); });
  }
  std::vector<std::string> log;
};
IMPLEMENT_DYNCREATE(Base, CCmdTarget)

class Derived : public Base {
  DECLARE_DYNCREATE(Derived)

 public:
  Derived() {
    // Base's constructor has already mapped 100, so this entry is added later and yet must be
    // found first.
    MapCommand(100, [this] { log.push_back("derived 100"); });
    // Both ends belong to the range: 205 logs "range 205", while 210 is outside and finds no
    // handler.
    MapCommandRange(200, 209, [this](unsigned id) { log.push_back("range " + std::to_string(id)); });
  }
};
IMPLEMENT_DYNCREATE(Derived, Base)

class Abstract : public CCmdTarget {
  // Declared without a factory, so its record supports kind tests but cannot create objects.
  DECLARE_DYNAMIC(Abstract)
};
IMPLEMENT_DYNAMIC(Abstract, CCmdTarget)

TEST(RuntimeClassTest, CreatesObjectsAndTestsKinds) {
  std::unique_ptr<CObject> made(RUNTIME_CLASS(Derived)->CreateObject());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetRuntimeClass(), RUNTIME_CLASS(Derived));
  EXPECT_STREQ(made->GetRuntimeClass()->m_lpszClassName, "Derived");
  EXPECT_EQ(made->GetRuntimeClass()->m_wSchema, 0xFFFFu);
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(Base)));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  EXPECT_TRUE(made->IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(made->IsKindOf(RUNTIME_CLASS(Abstract)));
  // The cast follows the object's run-time class, so a Derived passes as a Base, and the unrelated
  // Abstract gives null.
  EXPECT_NE(DynamicDowncast<Base>(made.get()), nullptr);
  EXPECT_EQ(DynamicDowncast<Abstract>(made.get()), nullptr);
  std::unique_ptr<CObject> base(RUNTIME_CLASS(Base)->CreateObject());
  EXPECT_FALSE(base->IsKindOf(RUNTIME_CLASS(Derived)));
  EXPECT_EQ(RUNTIME_CLASS(Abstract)->CreateObject(), nullptr);  // not creatable by record
  Abstract plain;
  EXPECT_TRUE(plain.IsKindOf(RUNTIME_CLASS(CCmdTarget)));
  // The records can be compared without creating a window or any object.
  EXPECT_TRUE(RUNTIME_CLASS(CMDIChildWnd)->IsDerivedFrom(RUNTIME_CLASS(CFrameWnd)));
}

TEST(CommandMapTest, DerivedEntriesComeFirstAndRangesCarryTheId) {
  Derived target;
  EXPECT_TRUE(target.OnCmdMsg(100, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(target.OnCmdMsg(101, CN_COMMAND, nullptr, nullptr));
  EXPECT_TRUE(target.OnCmdMsg(205, CN_COMMAND, nullptr, nullptr));
  EXPECT_FALSE(target.OnCmdMsg(210, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(target.log, (std::vector<std::string>{"derived 100", "base 101", "range 205"}));
  // Asking whether a handler exists runs nothing.
  AFX_CMDHANDLERINFO info;
  // With a handler record passed in, the call only fills in the target, which is why the log still
  // has three entries.
  EXPECT_TRUE(target.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &target);
  EXPECT_EQ(target.log.size(), 3u);
}

// Each id stands for one combination: 1 has only a command handler, 3 has both kinds, 4 and 5 have
// only an update handler, and 2 is left unmapped.
class UpdateTarget : public CCmdTarget {
 public:
  UpdateTarget() {
    MapCommand(1, [] {});
    MapCommand(3, [] {});
    MapUpdateCommandUI(3, [](CCmdUI* ui) {
      ui->Enable(false);
      ui->SetCheck(1);
      ui->SetText(u"&Three");
    });
    MapUpdateCommandUI(4, [](CCmdUI* ui) { ui->SetCheck(2); });  // decides nothing about enabling
    // The handler runs but passes the item on, so DoUpdate answers as if this target had none.
    MapUpdateCommandUI(5, [](CCmdUI* ui) { ui->ContinueRouting(); });
  }
};

TEST(CommandUpdateTest, HandlersEnableCheckAndNameItems) {
  UpdateTarget target;
  struct Case {
    unsigned id;
    // What DoUpdate answers. It tells whether an update handler settled the item, so id 1 gives
    // false although its command handler enables it.
    bool handled;
    bool enabled;  // with items without handlers disabled
    // No value means that SetCheck was not called, which differs from a check state of 0.
    std::optional<int> checked;
  } cases[] = {
      {1, false, true, std::nullopt},   // only a command handler: enabled
      {2, false, false, std::nullopt},  // no handler at all: disabled
      {3, true, false, 1},              // the update handler disables it
      {4, true, false, 2},              // an update handler that does not enable: by the command handler
      {5, false, false, std::nullopt},  // routing continues past this target
  };
  for (const Case& c : cases) {
    // Adds the id to a failure message, since all cases share the same checks.
    SCOPED_TRACE(c.id);
    CCmdUIState ui(c.id);
    EXPECT_EQ(ui.DoUpdate(&target, true), c.handled);
    EXPECT_EQ(ui.enabled, c.enabled);
    EXPECT_EQ(ui.checked, c.checked);
  }
  CCmdUIState three(3);
  three.DoUpdate(&target, false);
  EXPECT_EQ(three.text, u"&Three");
  // The same id as the loop's second case, but with disabling switched off: the state stays
  // without a value, where the loop got false.
  CCmdUIState none(2);
  none.DoUpdate(&target, false);
  EXPECT_FALSE(none.enabled.has_value());  // left as it was
}

// Routing: each of the view, document, template, frame and application handles some commands.
std::vector<std::string> g_route;

// The handlers overlap on purpose: the view takes 1, the document 1 and 2, the frame 1 to 3 and
// the application 1 to 4. The name in g_route therefore shows who was asked first.
class RouteView : public CView {
 public:
  RouteView() {
    MapCommand(1, [] { g_route.push_back("view"); });
    MapUpdateCommandUI(1, [](CCmdUI* ui) { ui->SetText(u"view"); });
  }
};
class RouteDoc : public CDocument {
 public:
  RouteDoc() {
    MapCommand(1, [] { g_route.push_back("doc"); });
    MapCommand(2, [] { g_route.push_back("doc"); });
    MapUpdateCommandUI(2, [](CCmdUI* ui) { ui->SetText(u"doc"); });
  }
};
class RouteFrame : public CFrameWnd {
 public:
  RouteFrame() {
    for (unsigned id : {1u, 2u, 3u}) MapCommand(id, [] { g_route.push_back("frame"); });
    MapUpdateCommandUI(3, [](CCmdUI* ui) { ui->SetText(u"frame"); });
  }
  // The frame is a local variable in the test, so it must not delete itself as a heap frame does
  // when its window goes.
  void PostNcDestroy() override {}
};
class RouteApp : public CWinApp {
 public:
  RouteApp() : CWinApp(u"Route") {
    for (unsigned id : {1u, 2u, 3u, 4u}) MapCommand(id, [] { g_route.push_back("app"); });
  }
};

TEST(CommandRoutingTest, ViewThenDocumentThenFrameThenApplication) {
  // Nothing below connects the frame to this object; being the current application is enough for
  // routing to end at it.
  RouteApp app;
  RouteDoc doc;
  // The document is a local variable too, so losing its last view must not delete it.
  doc.m_bAutoDelete = false;
  RouteView view;
  RouteFrame frame;
  // This link lets a command the view does not handle, such as 2, reach the document.
  doc.AddView(&view);
  // Routing starts from the frame's active view, so without this call neither view nor document
  // would be asked.
  frame.SetActiveView(&view);
  for (unsigned id : {1u, 2u, 3u, 4u}) {
    g_route.clear();
    EXPECT_TRUE(frame.OnCmdMsg(id, CN_COMMAND, nullptr, nullptr));
    ASSERT_EQ(g_route.size(), 1u) << "each command runs exactly one handler";
  }
  g_route.clear();
  frame.OnCmdMsg(1, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(g_route, std::vector<std::string>{"view"});  // never reaches the frame
  g_route.clear();
  frame.OnCmdMsg(2, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(g_route, std::vector<std::string>{"doc"});
  g_route.clear();
  frame.OnCmdMsg(3, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(g_route, std::vector<std::string>{"frame"});
  g_route.clear();
  frame.OnCmdMsg(4, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(g_route, std::vector<std::string>{"app"});
  // Nobody on the route maps 5, so the whole chain answers false.
  EXPECT_FALSE(frame.OnCmdMsg(5, CN_COMMAND, nullptr, nullptr));

  // Update handlers are found along the same road.
  for (auto [id, who] : {std::pair{1u, u"view"}, {2u, u"doc"}, {3u, u"frame"}}) {
    CCmdUIState ui(id);
    ui.DoUpdate(&frame, true);
    // Each update handler writes its owner's name as the text, which shows whose handler ran. None
    // of them calls Enable, so the enabled state comes from the matching command handler.
    EXPECT_EQ(ui.text, std::u16string(who));
    EXPECT_EQ(ui.enabled, true);
  }
  CCmdUIState appOnly(4);
  appOnly.DoUpdate(&frame, true);
  EXPECT_EQ(appOnly.enabled, true);  // the application's handler counts

  // Without an active view the frame comes first.
  frame.SetActiveView(nullptr);
  g_route.clear();
  frame.OnCmdMsg(1, CN_COMMAND, nullptr, nullptr);
  EXPECT_EQ(g_route, std::vector<std::string>{"frame"});
  // The view is destroyed before the document, which would otherwise be left holding a pointer to
  // it.
  doc.RemoveView(&view);
}

TEST(CommandRoutingTest, DocumentsAskTheirTemplateLast) {
  class Tmpl : public CMultiDocTemplate {
   public:
    // The null classes are enough because this template creates nothing; only its command map is
    // used.
    Tmpl() : CMultiDocTemplate(0, nullptr, nullptr, nullptr) { MapCommand(9, [] { g_route.push_back("template"); }); }
  } tmpl;
  RouteDoc doc;
  // Adding the document gives it the link to the template that its routing follows. RouteDoc does
  // not map 9, so the command has to travel on.
  tmpl.AddDocument(&doc);
  g_route.clear();
  EXPECT_TRUE(doc.OnCmdMsg(9, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(g_route, std::vector<std::string>{"template"});
  // Both objects are local variables, so the link is undone before either is destroyed.
  tmpl.RemoveDocument(&doc);
}

}  // namespace
}  // namespace platform::framework
