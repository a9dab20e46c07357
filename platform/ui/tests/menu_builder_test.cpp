// Menus and accelerator tables from resources.
#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include "menu_builder.h"
#include "messages.h"
#include "resources.h"
#include "ui_test_support.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

// The store is built on the first call and never deleted, so the reference into it stays good
// until the process ends. Later calls reuse it without reading the file again.
const MenuTemplate& SampleMenu() {
  static ResourceStore* store = [] {
    auto* s = new ResourceStore;
    EXPECT_EQ(s->LoadFile(std::filesystem::path(HAL_TEST_DATA_DIR) / "tests/data/sample.res.xml"), kErrorSuccess);
    return s;
  }();
  return *store->FindMenu(u"sample", 128);
}

TEST(Menus, BarFromTemplateWithStatesAndCommands) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "menus");
  wxMenuBar* bar = CreateMenuBar(SampleMenu());
  frame->SetMenuBar(bar);
  ASSERT_EQ(bar->GetMenuCount(), 2u);
  EXPECT_EQ(bar->GetMenuLabel(0), "&File");
  wxMenu* file = bar->GetMenu(0);
  // The separator counts as an item, so the four are two plain commands, the separator and a
  // checked command.
  ASSERT_EQ(file->GetMenuItemCount(), 4u);
  // The item does not carry 57600 itself as its wx id, so the test goes both ways through the
  // mapping. 57600 is above 32767, the top of a signed 16-bit id, while 1001 below fits and maps
  // to itself.
  EXPECT_EQ(CommandIdFromWx(file->FindItemByPosition(0)->GetId()), 57600);
  EXPECT_EQ(file->FindItemByPosition(0)->GetId(), WxIdForCommand(57600));
  EXPECT_EQ(file->FindItemByPosition(0)->GetItemLabel(), "&New\tCtrl+N");
  EXPECT_FALSE(file->IsEnabled(WxIdForCommand(57601)));
  EXPECT_TRUE(file->FindItemByPosition(2)->IsSeparator());
  EXPECT_TRUE(file->IsChecked(WxIdForCommand(57665)));
  EXPECT_NE(bar->GetMenu(1)->FindItem(WxIdForCommand(57664)), nullptr);
  EXPECT_EQ(WxIdForCommand(1001), 1001);  // small ids stay as they are
  EXPECT_EQ(CommandIdFromWx(1001), 1001);

  std::vector<Message> commands;
  RouteMenuCommands(frame);
  SetMessageHandler(HandleOf(frame), [&](Message& msg) {
    if (msg.id == kWmCommand) commands.push_back(msg);
    return true;
  });
  // The event is built by hand and handled before ProcessWindowEvent returns, so the handler's
  // record can be checked at once, without pumping the event loop.
  wxCommandEvent chosen(wxEVT_MENU, WxIdForCommand(57600));
  frame->ProcessWindowEvent(chosen);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(LowWord(commands[0].wParam), 57600u);
  frame->Destroy();
}

TEST(Menus, AcceleratorKeys) {
  EXPECT_EQ(WxKeyFromVirtualKey('N'), 'N');
  EXPECT_EQ(WxKeyFromVirtualKey(0x70), WXK_F1);
  // The function keys run without a gap from 0x70 to 0x87, which is 24 codes for F1 to F24. A code
  // with no wx key, such as 0xFF, gives 0.
  EXPECT_EQ(WxKeyFromVirtualKey(0x87), WXK_F24);
  EXPECT_EQ(WxKeyFromVirtualKey(0x2E), WXK_DELETE);
  EXPECT_EQ(WxKeyFromVirtualKey(0xFF), 0);
  wxAcceleratorTable table = CreateAcceleratorTable(
      {{kFVirtKey | kFControl, 'N', 57600}, {kFVirtKey, 0x70, 57664}});
  EXPECT_TRUE(table.IsOk());
}

}  // namespace
}  // namespace platform::ui
