// The kit's combo box on real windows: the drop button and edit field, keys while the list is
// open and closed, choosing and drag-scrolling in the list, and the dialogs' key pause.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/panel.h>

#include <vector>

#include "kit_test_support.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_combo.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::Message;

// An editable or drop-down-list combo box with the rows "one", "two" and "three", "two" selected,
// inside a shown frame. The panel is the combo box's parent, so its handler collects the
// kWmCommand notices in arrival order. Tests drive the combo box directly and then compare Codes()
// with the notices they expect; they clear commands first when earlier steps should not count.
struct ComboFrame {
  explicit ComboFrame(bool editable) : frame(new wxFrame(nullptr, wxID_ANY, "combo", wxPoint(10, 10), wxSize(400, 300))) {
    // A panel between frame and combo box: a frame stretches a sole child over its client area.
    panel = new wxPanel(frame);
    platform::ui::SetMessageHandler(platform::ui::HandleOf(panel), [this](Message& msg) {
      if (msg.id == platform::ui::kWmCommand) commands.push_back(msg);
      return true;
    });
    combo = new CQvsComboBox(panel, 700, wxPoint(10, 10), wxSize(200, 30), editable);
    for (const char* text : {"one", "two", "three"}) combo->Append(text);
    // Row 1 leaves one row above and one below, so both Up and Down have somewhere to go.
    combo->SetSelection(1);
    frame->Show();
    hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(50));
  }
  // The handler captures this, while Destroy may delete the frame later, so the handler is removed
  // first.
  ~ComboFrame() {
    platform::ui::SetMessageHandler(platform::ui::HandleOf(panel), {});
    frame->Destroy();
  }
  // Splits each notice: the low word must be the control id 700, the high word is the notice code
  // that is returned.
  std::vector<unsigned> Codes() const {
    std::vector<unsigned> out;
    for (const Message& m : commands) {
      EXPECT_EQ(m.wParam & 0xFFFF, 700u);
      out.push_back(static_cast<unsigned>(m.wParam >> 16));
    }
    return out;
  }
  wxFrame* frame;
  wxPanel* panel;
  CQvsComboBox* combo;
  std::vector<Message> commands;
};

TEST(KitCombo, DropButtonAndEditFieldShareTheWidth) {
  ComboFrame f(true);
  CQvsButton* button = f.combo->DropButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Kind(), 3);
  EXPECT_EQ(button->CommandId(), kComboDropButtonId);
  // The button's side is the client height: in 200 x 30 it starts at 200 - 30 = 170.
  EXPECT_EQ(button->GetRect(), wxRect(170, 0, 30, 30)) << "the right-hand square of the client area";
  ASSERT_NE(f.combo->EditField(), nullptr);
  EXPECT_EQ(f.combo->EditField()->GetId(), kComboEditId);
  EXPECT_EQ(f.combo->EditField()->GetValue(), "two");
  f.combo->SetSize(300, 40);
  hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(50));
  // After the resize to 300 x 40 the square is 40 wide and starts at 300 - 40 = 260.
  EXPECT_EQ(button->GetRect(), wxRect(260, 0, 40, 40));
  // GetRight is the last column inside the rectangle, so 1 is added to get the edge.
  EXPECT_EQ(f.combo->EditField()->GetRect().GetRight() + 1, 260) << "the edit ends at the button";

  f.combo->Enable(false);
  EXPECT_FALSE(button->IsEnabled());
  f.combo->Enable(true);
  EXPECT_TRUE(button->IsEnabled());

  ComboFrame plain(false);
  EXPECT_EQ(plain.combo->EditField(), nullptr) << "a drop-down list has no edit field";
  // The text is filled beforehand to show that index -1 leaves the caller's string untouched.
  std::u16string text = u"kept";
  plain.combo->GetItemText(-1, text);
  EXPECT_EQ(text, u"kept");
  plain.combo->GetItemText(2, text);
  EXPECT_EQ(text, u"three");
}

// Runs two list sessions: one dropped with Escape, which must undo the move from row 1 to row 2,
// and one accepted with Enter after moving from row 1 to row 0.
TEST(KitCombo, KeysOpenChooseAndRestore) {
  ComboFrame f(false);
  EXPECT_FALSE(IsComboListDropped());
  EXPECT_FALSE(f.combo->HandleKey(WXK_ESCAPE)) << "Escape with the list closed is left to the dialog";

  EXPECT_TRUE(f.combo->HandleKey(WXK_DOWN));
  EXPECT_TRUE(f.combo->IsListDropped()) << "Down opens the list";
  EXPECT_TRUE(IsComboListDropped());
  EXPECT_EQ(f.combo->GetSelection(), 1) << "opening does not move the selection";
  f.combo->HandleKey(WXK_DOWN);
  EXPECT_EQ(f.combo->GetSelection(), 2);
  f.combo->HandleKey(WXK_ESCAPE);
  EXPECT_FALSE(f.combo->IsListDropped());
  EXPECT_FALSE(IsComboListDropped());
  EXPECT_EQ(f.combo->GetSelection(), 1) << "Escape restores the selection from the opening";

  // Forgets the first session, so the codes below belong to opening, Up and Enter alone.
  f.commands.clear();
  f.combo->HandleKey(WXK_RETURN);
  EXPECT_TRUE(f.combo->IsListDropped()) << "Enter opens a closed list";
  f.combo->HandleKey(WXK_UP);
  f.combo->HandleKey(WXK_RETURN);
  EXPECT_FALSE(f.combo->IsListDropped());
  EXPECT_EQ(f.combo->GetSelection(), 0);
  EXPECT_EQ(f.Codes(), (std::vector<unsigned>{kCbnSelChange, kCbnSelEndOk}));
}

TEST(KitCombo, DropButtonTogglesTheListAndDragsChooseNothing) {
  ComboFrame f(false);
  // With the three rows of the fixture this makes 33, enough for the list to scroll.
  for (int i = 0; i < 30; ++i) f.combo->Append(wxString::Format("item %d", i));
  // Sends the combo box the command of its drop button, with the button's id in the low word.
  platform::ui::SendMessage(platform::ui::HandleOf(f.combo), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(kComboDropButtonId, 0), 0);
  ASSERT_TRUE(f.combo->IsListDropped());
  hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(50));
  wxVListBox* list = f.combo->List();
  ASSERT_NE(list, nullptr);
  list->ScrollToRow(10);
  const size_t first = list->GetVisibleRowsBegin();
  // Also guards the first - 1 below, which would wrap around at 0 because size_t is unsigned.
  ASSERT_GT(first, 0u);

  f.commands.clear();
  // A move from 20 to 28 is too short to scroll, yet it already counts as a drag, so the release
  // must not choose a row.
  f.combo->ListPress(20);
  f.combo->ListMove(28);
  EXPECT_EQ(list->GetVisibleRowsBegin(), first) << "8 pixels do not scroll";
  EXPECT_TRUE(f.combo->ListRelease(28));
  EXPECT_TRUE(f.combo->IsListDropped()) << "a release after a drag chooses nothing";
  EXPECT_TRUE(f.commands.empty());

  f.combo->ListPress(20);
  f.combo->ListMove(40);
  EXPECT_EQ(list->GetVisibleRowsBegin(), first - 1) << "dragging down scrolls back a row";
  f.combo->ListRelease(40);

  // Aims at the middle of the row the drag has just brought to the top; GetItemRect gives an empty
  // rectangle for a row that is not visible.
  const int rowY = list->GetItemRect(first - 1).GetY() + list->GetItemRect(first - 1).height / 2;
  f.combo->ListPress(rowY);
  EXPECT_TRUE(f.combo->ListRelease(rowY));
  EXPECT_FALSE(f.combo->IsListDropped()) << "a plain tap chooses the row and closes";
  EXPECT_EQ(f.combo->GetSelection(), static_cast<int>(first) - 1);
  // A tap reports the change only, while choosing with Enter also sends kCbnSelEndOk.
  EXPECT_EQ(f.Codes(), std::vector<unsigned>{kCbnSelChange});

  platform::ui::SendMessage(platform::ui::HandleOf(f.combo), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(kComboDropButtonId, 0), 0);
  EXPECT_TRUE(f.combo->IsListDropped());
  platform::ui::SendMessage(platform::ui::HandleOf(f.combo), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(kComboDropButtonId, 0), 0);
  EXPECT_FALSE(f.combo->IsListDropped()) << "the drop button closes an open list";
}

}  // namespace
}  // namespace hvf_ui
