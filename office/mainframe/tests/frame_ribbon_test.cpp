// The ribbon with real windows: pages from the description, a click arriving as the frame's menu
// command, command states from the update handlers, the element under the mouse, minimising.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/sizer.h>

#include <vector>

#include "cmd_target.h"
#include "frame_ribbon.h"
#include "menu_builder.h"
#include "ui_test_support.h"

namespace office {
namespace {

namespace fw = platform::framework;
using platform::ui::testing::PumpFor;

constexpr const char* kDescription = R"(<AFX_RIBBON><RIBBON_BAR>
  <BUTTON_MAIN><ITEM><ID>57600</ID><TEXT>&amp;New</TEXT></ITEM></BUTTON_MAIN>
  <CATEGORIES>
    <CATEGORY><NAME>Home</NAME><PANELS>
      <PANEL><NAME>Tools</NAME>
        <ELEMENT><ID>56001</ID><TEXT>Program Settings</TEXT></ELEMENT>
        <ELEMENT><ID>56105</ID><TEXT>Job Folder</TEXT></ELEMENT>
        <ELEMENT><TEXT>More</TEXT><ELEMENTS><ELEMENT><ID>56110</ID><TEXT>Export</TEXT></ELEMENT></ELEMENTS></ELEMENT>
      </PANEL>
    </PANELS></CATEGORY>
    <CATEGORY><NAME>Help</NAME><PANELS><PANEL><NAME>Help</NAME>
      <ELEMENT><ID>57670</ID><TEXT>Help</TEXT></ELEMENT>
    </PANEL></PANELS></CATEGORY>
  </CATEGORIES>
</RIBBON_BAR></AFX_RIBBON>)";

// A frame holding the ribbon above nothing else; menu commands that reach it are recorded.
class RibbonFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    frame = new wxFrame(nullptr, wxID_ANY, "ribbon", wxPoint(20, 20), wxSize(900, 400));
    ribbon = std::make_unique<FrameRibbon>(frame);
    const auto description = ParseRibbonDescription(kDescription);
    ASSERT_TRUE(description);
    ribbon->Fill(*description, u"File");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(ribbon->Bar(), 0, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent& e) { commands.push_back(platform::ui::CommandIdFromWx(e.GetId())); });
    frame->Show();
    frame->Layout();
    PumpFor(std::chrono::milliseconds(200));
  }
  void TearDown() override {
    ribbon.reset();
    frame->Destroy();
    PumpFor(std::chrono::milliseconds(20));
  }

  // The button bar that holds `command`, and the point in the middle of its button.
  wxRibbonButtonBar* BarOf(unsigned command, wxPoint& middle) {
    const int id = platform::ui::WxIdForCommand(static_cast<int>(command));
    for (wxWindow* page : ribbon->Bar()->GetChildren()) {
      for (wxWindow* panel : page->GetChildren())
        for (wxWindow* child : panel->GetChildren())
          if (auto* bar = dynamic_cast<wxRibbonButtonBar*>(child); bar && bar->GetItemById(id)) {
            const wxRect rect = bar->GetItemRect(id);
            middle = wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 4);
            return bar;
          }
    }
    return nullptr;
  }
  static void Mouse(wxWindow* window, wxEventType type, wxPoint at) {
    wxMouseEvent event(type);
    event.SetPosition(at);
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
  }

  static void Click(wxWindow* window, wxPoint at) {
    Mouse(window, wxEVT_MOTION, at);
    Mouse(window, wxEVT_LEFT_DOWN, at);
    Mouse(window, wxEVT_LEFT_UP, at);
  }

  wxFrame* frame = nullptr;
  std::unique_ptr<FrameRibbon> ribbon;
  std::vector<int> commands;
};

TEST_F(RibbonFrame, PagesFollowTheDescriptionAndTheFirstCategoryIsActive) {
  wxRibbonBar* bar = ribbon->Bar();
  ASSERT_EQ(bar->GetPageCount(), 3u);
  EXPECT_EQ(bar->GetPage(0)->GetLabel(), "File");
  EXPECT_EQ(bar->GetPage(1)->GetLabel(), "Home");
  EXPECT_EQ(bar->GetPage(2)->GetLabel(), "Help");
  EXPECT_EQ(bar->GetActivePage(), 1);
  EXPECT_EQ(ribbon->Commands(), (std::vector<unsigned>{57600, 56001, 56105, 57670}));
}

TEST_F(RibbonFrame, AClickArrivesAsTheFramesMenuCommand) {
  wxPoint middle;
  wxRibbonButtonBar* bar = BarOf(56105, middle);
  ASSERT_NE(bar, nullptr);
  Click(bar, middle);
  EXPECT_EQ(commands, std::vector<int>{56105});
}

class Handlers : public fw::CCmdTarget {
 public:
  Handlers() {
    MapCommand(56001, [] {});
    MapCommand(56105, [] {});
    MapUpdateCommandUI(56105, [this](fw::CCmdUI* ui) { ui->Enable(jobOpen); });
  }
  bool jobOpen = false;
};

TEST_F(RibbonFrame, ButtonStatesComeFromTheUpdateHandlers) {
  Handlers handlers;
  ribbon->UpdateCommandUI(&handlers, true);
  EXPECT_TRUE(ribbon->IsCommandEnabled(56001));   // a command handler and no update handler
  EXPECT_FALSE(ribbon->IsCommandEnabled(56105));  // the update handler says no
  EXPECT_FALSE(ribbon->IsCommandEnabled(57670));  // nobody handles it
  handlers.jobOpen = true;
  ribbon->UpdateCommandUI(&handlers, true);
  EXPECT_TRUE(ribbon->IsCommandEnabled(56105));
  ribbon->UpdateCommandUI(&handlers, false);
  EXPECT_FALSE(ribbon->IsCommandEnabled(57670));  // without auto-disabling, unhandled keeps its state
  EXPECT_FALSE(ribbon->IsCommandEnabled(12345));  // no such button

  // A disabled button sends nothing.
  handlers.jobOpen = false;
  ribbon->UpdateCommandUI(&handlers, true);
  wxPoint middle;
  wxRibbonButtonBar* bar = BarOf(56105, middle);
  ASSERT_NE(bar, nullptr);
  Click(bar, middle);
  EXPECT_TRUE(commands.empty());
}

// Another page gets its buttons when it is first chosen, in the state the update handlers gave
// them before, and they follow the handlers from then on.
TEST_F(RibbonFrame, APageMadeWhenFirstChosenKeepsTheStatesSetBefore) {
  Handlers handlers;
  ribbon->UpdateCommandUI(&handlers, true);
  EXPECT_FALSE(ribbon->IsCommandEnabled(57670));  // nobody handles it, its page not made yet
  EXPECT_TRUE(ribbon->IsCommandEnabled(56001));

  wxRibbonBar* ribbonBar = ribbon->Bar();
  // What a click on the "Help" tab does.
  wxRibbonBarEvent changing(wxEVT_RIBBONBAR_PAGE_CHANGING, ribbonBar->GetId(), ribbonBar->GetPage(2));
  changing.SetEventObject(ribbonBar);
  ribbonBar->ProcessWindowEvent(changing);
  ASSERT_TRUE(ribbonBar->SetActivePage(2));
  PumpFor(std::chrono::milliseconds(100));
  wxPoint middle;
  wxRibbonButtonBar* bar = BarOf(57670, middle);
  ASSERT_NE(bar, nullptr);
  Click(bar, middle);
  EXPECT_TRUE(commands.empty()) << "made disabled";

  struct WithHelp : Handlers {
    WithHelp() { MapCommand(57670, [] {}); }
  } withHelp;
  ribbon->UpdateCommandUI(&withHelp, true);
  EXPECT_TRUE(ribbon->IsCommandEnabled(57670));
  Click(bar, middle);
  EXPECT_EQ(commands, std::vector<int>{57670});
  EXPECT_EQ(ribbon->Commands(), (std::vector<unsigned>{57600, 56001, 56105, 57670}));
}

TEST_F(RibbonFrame, TheHighlightedCommandIsTheOneUnderTheMouse) {
  EXPECT_EQ(ribbon->HighlightedCommand(), 0u);  // nothing under the mouse
  wxPoint middle;
  wxRibbonButtonBar* bar = BarOf(56001, middle);
  ASSERT_NE(bar, nullptr);
  Mouse(bar, wxEVT_MOTION, middle);
  EXPECT_EQ(ribbon->HighlightedCommand(), 56001u);
  Mouse(bar, wxEVT_LEAVE_WINDOW, middle);
  EXPECT_EQ(ribbon->HighlightedCommand(), 0u);

  // The button that only opens its items has no command of its own.
  const wxRect first = bar->GetItemRect(bar->GetItemId(bar->GetItem(2)));
  Mouse(bar, wxEVT_MOTION, wxPoint(first.x + first.width / 2, first.y + first.height / 4));
  EXPECT_NE(bar->GetHoveredItem(), nullptr);
  EXPECT_EQ(ribbon->HighlightedCommand(), 0u);
}

TEST_F(RibbonFrame, MinimisingKeepsOnlyTheTabs) {
  const int full = ribbon->Bar()->GetBestSize().y;
  EXPECT_FALSE(ribbon->IsMinimized());
  ribbon->SetMinimized(true);
  EXPECT_TRUE(ribbon->IsMinimized());
  EXPECT_LT(ribbon->Bar()->GetBestSize().y, full);
  ribbon->SetMinimized(false);
  EXPECT_FALSE(ribbon->IsMinimized());
  EXPECT_EQ(ribbon->Bar()->GetBestSize().y, full);
}

}  // namespace
}  // namespace office
