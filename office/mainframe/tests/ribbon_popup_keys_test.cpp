// F1 while a ribbon drop-down's menu is open. The menu holds the keyboard, so the keys are typed
// by xdotool, as a user's would be, on a display of this test program's own: the application's
// key pre-translation must see F1 and the ribbon must name the highlighted item, not the button
// that opened the menu.
#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/ribbon/bar.h>
#include <wx/ribbon/buttonbar.h>
#include <wx/ribbon/page.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <chrono>
#include <string>
#include <vector>

#include "private_display.h"
#include "testsupport.h"

// Set up before the wx environment below, so that wx opens this program's own display.
inline const bool kPrivateDisplayRegistered =
    (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay), true);

#include "frame_ribbon.h"
#include "menu_builder.h"
#include "ui_test_support.h"
#include "win_app.h"

namespace office {
namespace {

namespace fw = platform::framework;
using platform::ui::testing::PumpFor;

constexpr unsigned kExport = 56120, kExportDxf = 56122;

constexpr const char* kDescription = R"(<AFX_RIBBON><RIBBON_BAR><CATEGORIES>
  <CATEGORY><NAME>Home</NAME><PANELS><PANEL><NAME>Output</NAME>
    <ELEMENT><ID>56120</ID><TEXT>Export</TEXT><ELEMENTS>
      <ELEMENT><ID>56121</ID><TEXT>Export XML</TEXT></ELEMENT>
      <ELEMENT><ID>56122</ID><TEXT>Export DXF</TEXT></ELEMENT>
    </ELEMENTS></ELEMENT>
  </PANEL></PANELS></CATEGORY>
</CATEGORIES></RIBBON_BAR></AFX_RIBBON>)";

// Records, for each F1 the application sees, the command the ribbon names for help.
class HelpApp : public fw::CWinApp {
 public:
  HelpApp() : fw::CWinApp(u"RibbonHelp") {}
  bool PreTranslateMessage(fw::MSG& msg) override {
    if (msg.message == platform::ui::kWmKeyDown && msg.wParam == 0x70 && ribbon) recorded.push_back(ribbon->HighlightedCommand());
    return false;
  }
  FrameRibbon* ribbon = nullptr;
  std::vector<unsigned> recorded;
};

void Type(const char* key) { testsupport::RunTool({"xdotool", "key", key}); }

TEST(RibbonPopupKeys, F1OnAnOpenDropDownNamesTheHighlightedItem) {
  ASSERT_TRUE(testsupport::HaveTool("xdotool"));
  HelpApp app;
  auto* frame = new wxFrame(nullptr, wxID_ANY, "ribbon", wxPoint(20, 20), wxSize(700, 300));
  FrameRibbon ribbon(frame);
  app.ribbon = &ribbon;
  const auto description = ParseRibbonDescription(kDescription);
  ASSERT_TRUE(description);
  ribbon.Fill(*description, u"File");
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(ribbon.Bar(), 0, wxEXPAND);
  frame->SetSizer(sizer);
  frame->Show();
  frame->Layout();
  PumpFor(std::chrono::milliseconds(200));

  wxRibbonButtonBar* bar = nullptr;
  const int exportId = platform::ui::WxIdForCommand(static_cast<int>(kExport));
  for (wxWindow* page : ribbon.Bar()->GetChildren())
    for (wxWindow* panel : page->GetChildren())
      for (wxWindow* child : panel->GetChildren())
        if (auto* buttons = dynamic_cast<wxRibbonButtonBar*>(child); buttons && buttons->GetItemById(exportId)) bar = buttons;
  ASSERT_NE(bar, nullptr);

  // The steps run from a timer inside the menu's own loop: F1 at once (nothing highlighted),
  // then Down until the second item is highlighted, F1 again, then Escape closes the menu.
  int step = 0;
  int downs = 0;
  // The highlight when the last Down was typed: the next one waits until that one has arrived
  // (a busy machine delivers keys late, and a second Down would pass the item).
  unsigned beforeDown = ~0u;
  const auto start = std::chrono::steady_clock::now();
  wxTimer driver;
  driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (std::chrono::steady_clock::now() - start > std::chrono::seconds(30)) {
      Type("Escape");  // something went wrong: never leave the menu open
      return;
    }
    if (!ribbon.IsPopupOpen()) return;
    switch (step) {
      case 0:
        Type("F1");
        step = 1;
        break;
      case 1:
        if (app.recorded.size() < 1) break;
        if (ribbon.HighlightedCommand() == kExportDxf) {
          Type("F1");
          step = 2;
        } else if (downs < 6 && ribbon.HighlightedCommand() != beforeDown) {
          beforeDown = ribbon.HighlightedCommand();
          ++downs;
          Type("Down");
        }
        break;
      case 2:
        if (app.recorded.size() < 2) break;
        Type("Escape");
        step = 3;
        break;
      default:
        break;
    }
  });
  driver.Start(100);
  wxRibbonButtonBarEvent open(wxEVT_RIBBONBUTTONBAR_DROPDOWN_CLICKED, exportId, bar, bar->GetItemById(exportId));
  open.SetEventObject(bar);
  bar->GetEventHandler()->ProcessEvent(open);  // returns when the menu has closed
  driver.Stop();

  EXPECT_FALSE(ribbon.IsPopupOpen());
  EXPECT_EQ(step, 3);
  ASSERT_EQ(app.recorded.size(), 2u);
  EXPECT_EQ(app.recorded[0], kExport);     // nothing highlighted yet: the split button's own command
  EXPECT_EQ(app.recorded[1], kExportDxf);  // the highlighted item, not the button that opened it
  EXPECT_EQ(ribbon.HighlightedCommand(), 0u);  // the menu has gone

  frame->Destroy();
  PumpFor(std::chrono::milliseconds(20));
}

}  // namespace
}  // namespace office
