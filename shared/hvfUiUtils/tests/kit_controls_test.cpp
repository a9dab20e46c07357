// The kit's controls on real windows: buttons, check boxes and radio buttons, menus, the
// tri-state tree and the host-window notices.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>

#include <vector>

#include <gtk/gtk.h>

#include "column_widths.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_sound.h"
#include "kit_test_support.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_check_radio.h"
#include "qvs_edit.h"
#include "dlg_base.h"
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include "qvs_menu.h"
#include "qvs_tree.h"
#include "wnd_funcs.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::Message;
using platform::ui::testing::PumpFor;
using platform::ui::testing::PumpUntil;

// A frame that records the messages sent or posted to it.
struct RecordingFrame {
  // The handler stores a copy of each message before answering, and returns false for kWmCommand
  // alone. It captures this, so the struct must stay where it was built.
  RecordingFrame() : frame(new wxFrame(nullptr, wxID_ANY, "kit", wxPoint(10, 10), wxSize(400, 300))) {
    platform::ui::SetMessageHandler(platform::ui::HandleOf(frame), [this](Message& msg) {
      messages.push_back(msg);
      return msg.id != platform::ui::kWmCommand;
    });
    frame->Show();
  }
  // The handler is removed first because Destroy may delete the frame only later, when the
  // messages vector no longer exists.
  ~RecordingFrame() {
    // Messages posted to the frame may still arrive before its delayed destruction.
    platform::ui::SetMessageHandler(platform::ui::HandleOf(frame), {});
    frame->Destroy();
  }
  // Returns copies in arrival order, so a result stays usable after more messages arrive or the
  // record is cleared.
  std::vector<Message> Of(platform::ui::MessageId id) const {
    std::vector<Message> out;
    for (const Message& m : messages)
      if (m.id == id) out.push_back(m);
    return out;
  }
  wxFrame* frame;
  std::vector<Message> messages;
};

// Hands the event straight to the window's handlers, without a real pointer. What the control does
// at once is visible on return; messages it posts need a pump. The position is not checked against
// the window, so a release outside can be played too.
void Mouse(wxWindow* w, wxEventType type, int x, int y) {
  wxMouseEvent event(type);
  event.SetPosition(wxPoint(x, y));
  event.SetEventObject(w);
  w->GetEventHandler()->ProcessEvent(event);
}

// Counts click sounds instead of playing them. Click sounds are switched on for its lifetime and
// left off afterwards, whatever they were before; the player captures this and is therefore
// removed in the destructor.
struct SoundCounter {
  SoundCounter() {
    QvsEnableClickSound(true);
    SetKitSoundPlayer([this](int index, const qvs_text::CQvsStringW&) { played.push_back(index); });
  }
  ~SoundCounter() {
    SetKitSoundPlayer(nullptr);
    QvsEnableClickSound(false);
  }
  std::vector<int> played;
};

// Follows one click through its effects: the check state, the kMsgButtonCheck notice, the command
// and the sound. It then covers the release outside, the right button, the check messages and a
// group of option buttons.
TEST(KitButton, TogglesOptionsAndClicks) {
  RecordingFrame parent;
  SoundCounter sounds;
  auto* toggle = new CQvsButton(parent.frame, 501, "Toggle", wxPoint(0, 0), wxSize(100, 40), 8);
  EXPECT_TRUE(toggle->IsChecked()) << "a toggle starts checked";
  Mouse(toggle, wxEVT_LEFT_DOWN, 10, 10);
  Mouse(toggle, wxEVT_LEFT_UP, 10, 10);
  // Gives posted notices time to reach the frame before they are counted.
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_FALSE(toggle->IsChecked());
  // The check notice carries the button's id in wParam and the new state in lParam, here 0 because
  // the toggle started checked.
  auto checks = parent.Of(kMsgButtonCheck);
  ASSERT_EQ(checks.size(), 1u);
  EXPECT_EQ(checks[0].wParam, 501u);
  EXPECT_EQ(checks[0].lParam, 0);
  auto commands = parent.Of(platform::ui::kWmCommand);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(platform::ui::LowWord(commands[0].wParam), 501u);
  EXPECT_EQ(sounds.played, (std::vector<int>{kClickSound}));

  // A press released outside changes nothing and plays nothing.
  Mouse(toggle, wxEVT_LEFT_DOWN, 10, 10);
  // The button is 100 wide, so x = 150 lies outside it.
  Mouse(toggle, wxEVT_LEFT_UP, 150, 10);
  EXPECT_FALSE(toggle->IsChecked());
  EXPECT_EQ(sounds.played.size(), 1u);
  // A right-button release acts as a left one.
  Mouse(toggle, wxEVT_RIGHT_UP, 10, 10);
  EXPECT_TRUE(toggle->IsChecked());
  // BM_GETCHECK and BM_SETCHECK through the window handle.
  const auto handle = platform::ui::HandleOf(toggle);
  EXPECT_EQ(platform::ui::SendMessage(handle, kBmGetCheck), 1);
  platform::ui::SendMessage(handle, kBmSetCheck, 0);
  EXPECT_FALSE(toggle->IsChecked());

  // Option buttons in a group: checking one unchecks the other; clicking a checked one
  // posts nothing.
  auto group = std::make_shared<ButtonGroup>();
  auto* a = new CQvsButton(parent.frame, 601, "A", wxPoint(0, 50), wxSize(100, 40), 11);
  auto* b = new CQvsButton(parent.frame, 602, "B", wxPoint(0, 100), wxSize(100, 40), 11);
  a->SetGroup(group);
  b->SetGroup(group);
  // SetChecked may send notices of its own; the pump and the clear below remove them, so only
  // those caused by the clicks are counted.
  a->SetChecked(true);
  PumpFor(std::chrono::milliseconds(30));
  parent.messages.clear();
  Mouse(a, wxEVT_LEFT_DOWN, 5, 5);
  Mouse(a, wxEVT_LEFT_UP, 5, 5);
  PumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(parent.Of(kMsgButtonCheck).empty());
  Mouse(b, wxEVT_LEFT_DOWN, 5, 5);
  Mouse(b, wxEVT_LEFT_UP, 5, 5);
  PumpFor(std::chrono::milliseconds(30));
  EXPECT_TRUE(b->IsChecked());
  EXPECT_FALSE(a->IsChecked());

  toggle->SetKind(14);  // reported and ignored
  EXPECT_EQ(toggle->Kind(), 8);
}

// The trailing true starts a new group: "One" and "Two" form the first, "Other group" the second.
// The box is created only 10 high to make it grow.
TEST(KitCheckRadio, GroupsHitAreaAndHeight) {
  testing::ScopedLayout layout(2);
  RecordingFrame parent;
  auto* first = new CQvsCheckRadioButton(parent.frame, 701, "One", wxPoint(0, 0), wxSize(200, 40), 9, true);
  auto* second = new CQvsCheckRadioButton(parent.frame, 702, "Two", wxPoint(0, 40), wxSize(200, 40), 9);
  auto* other = new CQvsCheckRadioButton(parent.frame, 703, "Other group", wxPoint(0, 80), wxSize(200, 40), 9, true);
  auto* box = new CQvsCheckRadioButton(parent.frame, 704, "Box", wxPoint(0, 120), wxSize(200, 10), 3);
  first->SetCheck(1);
  other->SetCheck(1);
  second->SetCheck(1);
  EXPECT_FALSE(first->IsChecked());
  EXPECT_TRUE(second->IsChecked());
  EXPECT_TRUE(other->IsChecked()) << "another group is left alone";
  EXPECT_EQ(first->GlyphKind(), 4);
  EXPECT_EQ(box->GlyphKind(), 0);
  // A window lower than its glyph grows to it around its centre.
  const int glyph = box->GlyphSize().y;
  EXPECT_EQ(box->GetSize().y, glyph);
  // The window began at y = 120 with height 10, so its centre is 125. With a glyph 32 high, for
  // example, it would move to 125 - 16 = 109.
  EXPECT_EQ(box->GetPosition().y, 125 - glyph / 2);

  box->Refresh();
  box->Update();
  PumpFor(std::chrono::milliseconds(50));
  // A press beside the text does nothing; on the glyph it flips the box.
  Mouse(box, wxEVT_LEFT_DOWN, 199, glyph / 2);
  EXPECT_FALSE(box->IsChecked());
  Mouse(box, wxEVT_LEFT_DOWN, 3, glyph / 2);
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(platform::ui::SendMessage(platform::ui::HandleOf(box), kBmGetCheck), 1);
}

// Checks three things in turn: the entries and sizes of a menu built by hand, the copy of a
// KitMenu, and the pixels drawn for a separator and a selected item.
TEST(KitMenu, MeasuresLikeTheKit) {
  CQvsMenu menu(32, 32);
  menu.SetMinWidth(200);
  ASSERT_TRUE(menu.AppendCommand(10, u"Short"));
  ASSERT_TRUE(menu.AppendCommand(11, u"Taller"));
  menu.AppendSeparator(0);
  // A null text is refused and adds no entry, so the count below stays at 3.
  EXPECT_FALSE(menu.AppendCommand(12, nullptr));
  const auto& entries = menu.Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[2].id, 0xFFFF);
  // The text size comes from the caller, which keeps the expected numbers independent of the
  // installed font.
  auto size = [&](int data, int textWidth, int textHeight) {
    return menu.MeasureItem(data, [&](const std::u16string&) { return platform::ui::Size{textWidth, textHeight}; });
  };
  // minWidth 200 less 28, for a short text.
  EXPECT_EQ(size(0, 20, 16).width, 172);
  // 16 x 1.7 = 27 is below 32 + 2; 21 x 1.7 = 35, and 35 - 32 is odd.
  EXPECT_EQ(size(0, 20, 16).height, 34);
  // The odd difference of 3 is rounded up to 4, which gives 32 + 4 = 36.
  EXPECT_EQ(size(1, 20, 21).height, 36);
  EXPECT_EQ(size(2, 20, 21).height, 4);
  // An index that names no entry measures as width 0.
  EXPECT_EQ(size(-1, 20, 21).width, 0);

  KitMenu source;
  source.Append(7, u"Seven", platform::ui::kMfChecked);
  source.AppendSeparator();
  source.Append(8, u"Eight", platform::ui::kMfGrayed);
  CQvsMenu copy(32, 32);
  ASSERT_TRUE(copy.CopyFrom(source));
  // A menu that already holds a copy refuses another one, and the four entries stay as they were.
  EXPECT_FALSE(copy.CopyFrom(source));
  // Three source items give four entries because the copy begins with one of id -1. Records has no
  // such extra element, so entry 1 belongs to record 0.
  ASSERT_EQ(copy.Entries().size(), 4u);
  EXPECT_EQ(copy.Entries()[0].id, -1);
  EXPECT_EQ(copy.Entries()[0].data, -1);
  EXPECT_EQ(copy.Entries()[1].id, 7);
  EXPECT_EQ(copy.Entries()[3].id, 8);
  EXPECT_TRUE(copy.Records()[0].flags & platform::ui::kMfChecked);
  EXPECT_TRUE(copy.Records()[1].flags & platform::ui::kMfSeparator);
  EXPECT_TRUE(copy.Records()[2].flags & platform::ui::kMfGrayed);

  // Drawing: the selected item's colour, the separator's two halves.
  platform::ui::MemoryCanvas canvas(200, 40, 0x123456);
  // The separator fills rows 0 to 19: row 2 samples its upper half, row 15 its lower half, and x =
  // 5 the strip at the left, which has its own colour.
  copy.DrawItem(canvas.Dc(), 1, platform::ui::Rect{0, 0, 200, 20}, false, false, false, false);
  EXPECT_EQ(canvas.GetPixel(100, 2), QvsGetColor(28));
  EXPECT_EQ(canvas.GetPixel(100, 15), QvsGetColor(26));
  EXPECT_EQ(canvas.GetPixel(5, 2), QvsGetColor(9));
  copy.DrawItem(canvas.Dc(), 0, platform::ui::Rect{0, 20, 200, 40}, true, false, false, false);
  // The rectangle's right and bottom edges are exclusive, so (199, 39) is the last pixel of the
  // selected item.
  EXPECT_EQ(canvas.GetPixel(199, 39), QvsGetColor(11));
}

// Uses the owner frame as host window too, so the busy notices and the menu-closed notice land in
// the same record.
TEST(KitMenu, TrackingNoticesAndEnd) {
  RecordingFrame owner;
  SoundCounter sounds;
  QvsHostWindow(platform::ui::HandleOf(owner.frame));
  EXPECT_EQ(QvsTrackPopupMenu(KitMenu{}, kTpmReturnCmd, 50, 50, owner.frame), 0);
  EXPECT_TRUE(owner.Of(kMsgHostBusyBegin).empty()) << "an empty menu sends no busy notice";

  KitMenu menu;
  menu.Append(31, u"Select All");
  // Queued before tracking starts because QvsTrackPopupMenu returns only when the menu ends. The
  // call runs inside the tracking loop and closes the menu without a choice, hence the result 0.
  owner.frame->CallAfter([] { QvsEndMenu(); });
  EXPECT_EQ(QvsTrackPopupMenu(menu, kTpmReturnCmd, 50, 50, owner.frame), 0);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_EQ(owner.Of(kMsgHostBusyBegin).size(), 1u);
  EXPECT_EQ(owner.Of(kMsgHostBusyEnd).size(), 1u);
  EXPECT_EQ(owner.Of(kMsgMenuClosed).size(), 1u);
  EXPECT_TRUE(sounds.played.empty());
  EXPECT_FALSE(IsKitMenuTracking());
  // The host window is remembered outside this test, so it is forgotten before the frame goes
  // away.
  QvsHostWindow(kForgetHostWindow);
}

TEST(KitMenuButton, ClickShowsItsMenuInsteadOfACommand) {
  RecordingFrame parent;
  auto* button = new CQvsMenuButton(parent.frame, 801, "More", wxPoint(0, 0), wxSize(120, 40));
  EXPECT_EQ(button->Kind(), 5);
  button->AppendItem(71, u"Export");
  button->AppendSeparator();
  button->AppendItem(72, u"Print");
  ASSERT_EQ(button->Menu().items.size(), 3u);
  // The click below enters menu tracking, so the call that ends it has to be queued first.
  parent.frame->CallAfter([] { QvsEndMenu(); });
  Mouse(button, wxEVT_LEFT_DOWN, 5, 5);
  Mouse(button, wxEVT_LEFT_UP, 5, 5);
  PumpFor(std::chrono::milliseconds(50));
  EXPECT_TRUE(parent.Of(platform::ui::kWmCommand).empty()) << "the menu took the click";
  EXPECT_EQ(parent.Of(kMsgMenuClosed).size(), 1u);
  // As a plain kind, the click is an ordinary button click.
  button->SetKind(1);
  Mouse(button, wxEVT_LEFT_DOWN, 5, 5);
  Mouse(button, wxEVT_LEFT_UP, 5, 5);
  // The record was not cleared, so a count of 1 also shows that the earlier menu click sent no
  // command.
  EXPECT_EQ(parent.Of(platform::ui::kWmCommand).size(), 1u);
}

TEST(KitEdit, PasteDropsLineBreaksAndFocusIsReported) {
  // Carriage returns and line feeds are dropped one by one, so a pair, a lone "\n" and a lone "\r"
  // all vanish.
  EXPECT_EQ(WithoutLineBreaks(u"12\r\n34\n5\r"), u"12345");
  RecordingFrame parent;
  auto* edit = new CQvsEdit(parent.frame, 901, "", wxPoint(0, 0), wxSize(200, 30));
  auto* other = new CQvsEdit(parent.frame, 902, "", wxPoint(0, 40), wxSize(200, 30));
  edit->SetFocus();
  // Focus may arrive only after events are processed, so the test waits for the notice instead of
  // expecting it at once.
  PumpUntil([&] { return !parent.Of(kMsgEditFocus).empty(); });
  auto notices = parent.Of(kMsgEditFocus);
  ASSERT_FALSE(notices.empty());
  // The newest notice counts: wParam 1 for focus gained, with the edit's handle in lParam.
  EXPECT_EQ(notices.back().wParam, 1u);
  EXPECT_EQ(notices.back().lParam, platform::ui::ToLParam(platform::ui::HandleOf(edit)));
  // The context menu: nothing selected and empty, so only Paste may act (when the clipboard
  // holds text).
  KitMenu menu = edit->BuildContextMenu();
  ASSERT_EQ(menu.items.size(), 6u);
  EXPECT_TRUE(menu.items[0].flags & platform::ui::kMfGrayed);
  EXPECT_TRUE(menu.items[5].flags & platform::ui::kMfGrayed);
  if (wxTheClipboard->Open()) {
    // The clipboard takes ownership of the data object. It is closed again before command 26 so
    // that the edit can open it for the paste.
    wxTheClipboard->SetData(new wxTextDataObject("line one\r\nline two"));
    wxTheClipboard->Close();
    edit->RunContextCommand(26);
    EXPECT_EQ(edit->GetValue(), "line oneline two");
    ASSERT_TRUE(wxTheClipboard->Open());
    wxTextDataObject data;
    EXPECT_TRUE(wxTheClipboard->GetData(data));
    wxTheClipboard->Close();
    EXPECT_EQ(data.GetText(), "line oneline two") << "the clipboard keeps the shortened text";
  }
  // Command 17 removes the selection, so everything is selected first and the field must end up
  // empty.
  edit->SelectAll();
  edit->RunContextCommand(17);
  EXPECT_TRUE(edit->IsEmpty());
  other->SetFocus();
}

// The reveal button is a separate window placed over the edit, in the same parent coordinates.
// Being disabled, moved or deleted therefore does not reach it by itself; the edit has to pass
// each of these on, and the test checks them one after the other.
TEST(KitEdit, PasswordRevealButtonShowsAndHidesTheText) {
  RecordingFrame parent;
  auto* plain = new CQvsEdit(parent.frame, 903, "", wxPoint(0, 0), wxSize(200, 30));
  EXPECT_EQ(plain->RevealButton(), nullptr);
  auto* edit = new CQvsEdit(parent.frame, 904, "secret", wxPoint(10, 40), wxSize(200, 30), wxTE_PASSWORD);
  CQvsButton* button = edit->RevealButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetRect().GetRight(), edit->GetRect().GetRight()) << "over the edit's right end";
  EXPECT_EQ(button->GetRect().height, edit->GetRect().height);
  const int hiddenPicture = button->BitmapId();
  EXPECT_EQ(hiddenPicture, GetEyeBitmapId(true));
  // On GTK the handle of a single-line text control is the GtkEntry, which shows whether the
  // characters are really visible and not just what the edit reports.
  auto* entry = GTK_ENTRY(edit->GetHandle());
  EXPECT_FALSE(gtk_entry_get_visibility(entry));

  Mouse(button, wxEVT_LEFT_DOWN, 5, 5);
  Mouse(button, wxEVT_LEFT_UP, 5, 5);
  EXPECT_TRUE(edit->PasswordShown());
  EXPECT_TRUE(gtk_entry_get_visibility(entry)) << "the text shows";
  EXPECT_NE(button->BitmapId(), hiddenPicture);
  EXPECT_TRUE(parent.Of(platform::ui::kWmCommand).empty()) << "the dialog is not told";
  edit->TogglePasswordShown();
  EXPECT_FALSE(gtk_entry_get_visibility(entry));
  EXPECT_EQ(button->BitmapId(), hiddenPicture);

  edit->Enable(false);
  EXPECT_FALSE(button->IsShown()) << "a disabled password edit hides its button";
  edit->Enable(true);
  EXPECT_TRUE(button->IsShown());
  // The right edge moves from 10 + 200 - 1 = 209 to 20 + 150 - 1 = 169, and the button has to go
  // with it.
  edit->SetSize(20, 40, 150, 36);
  EXPECT_EQ(button->GetRect().GetRight(), edit->GetRect().GetRight()) << "follows the edit";
  delete edit;
  PumpFor(std::chrono::milliseconds(20));
  EXPECT_EQ(parent.frame->FindWindow(kRevealButtonId), nullptr) << "goes with its edit";
}

TEST(KitColumnWidths, KeptAsPercentagesAcrossAResize) {
  RecordingFrame parent;
  auto* list = new wxListCtrl(parent.frame, 950, wxPoint(0, 0), wxSize(200, 100), wxLC_REPORT);
  list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 50);
  list->InsertColumn(1, "Size", wxLIST_FORMAT_LEFT, 150);
  // A list without columns has no widths to convert; it is resized as well to show that the
  // snapshot copes with it.
  auto* empty = new wxListCtrl(parent.frame, 951, wxPoint(0, 100), wxSize(200, 100), wxLC_REPORT);
  {
    // The snapshot measures on construction and restores in its destructor, so the resizing has to
    // happen inside this block.
    ColumnWidthSnapshot keep(parent.frame);
    list->SetSize(400, 100);
    empty->SetSize(10, 10);
  }
  // 50 of 200 is 25 percent, and 25 percent of 400 is 100; the other column's 75 percent becomes
  // 300.
  EXPECT_EQ(list->GetColumnWidth(0), 100);
  EXPECT_EQ(list->GetColumnWidth(1), 300);
}

TEST(KitHostWindow, RememberForgetAndCount) {
  RecordingFrame host;
  EXPECT_EQ(QvsHostWindow(kForgetHostWindow), platform::ui::WindowHandle::kNull);
  HostNoticeBeginPosted(1);
  EXPECT_EQ(GetHostNoticeCount(), 0) << "no host: nothing";
  EXPECT_EQ(QvsHostWindow(platform::ui::HandleOf(host.frame)), platform::ui::HandleOf(host.frame));
  // The count goes 1, 2, then 1, 0, 0. Both begins reach the host, the first end is silent because
  // one notice is still open, and the two ends that finish at 0 are sent, which gives two of each.
  HostNoticeBeginSent(1);
  HostNoticeBeginSent(1);
  HostNoticeEndSent();
  EXPECT_EQ(host.Of(kMsgHostBusyEnd).size(), 0u);
  HostNoticeEndSent();
  HostNoticeEndSent();  // at 0 already: still tells the host
  EXPECT_EQ(GetHostNoticeCount(), 0);
  EXPECT_EQ(host.Of(kMsgHostBusyBegin).size(), 2u);
  EXPECT_EQ(host.Of(kMsgHostBusyEnd).size(), 2u);
  QvsHostWindow(kForgetHostWindow);
  // Passing kNull hands back what is remembered, which is nothing after the forget above.
  EXPECT_EQ(QvsHostWindow(platform::ui::WindowHandle::kNull), platform::ui::WindowHandle::kNull);
}

TEST(KitTriStateTree, ExpandMarkIsPlusWhileCollapsedAndMinusWhileExpanded) {
  constexpr platform::ui::ColorRef kBack = 0x123456;
  const platform::ui::ColorRef ink = QvsGetColor(29);
  for (bool expanded : {false, true}) {
    // An item at depth 1 whose text starts at 114: u = 40, x = 94, a = 5.
    const ExpandMark mark = ExpandMarkFor(114, 1, 50, expanded);
    platform::ui::MemoryCanvas canvas(120, 100, kBack);
    DrawExpandMark(canvas.Dc(), mark);
    // The bar covers 94 - 5 - 35 = 54 up to, but not including, 94 + 5 - 34 = 65, so 64 is its
    // last pixel and the neighbours on both sides keep the background.
    EXPECT_EQ(canvas.GetPixel(54, 50), ink) << "horizontal bar from x - a - 35";
    EXPECT_EQ(canvas.GetPixel(64, 50), ink) << "to x + a - 34";
    EXPECT_EQ(canvas.GetPixel(53, 50), kBack);
    EXPECT_EQ(canvas.GetPixel(65, 50), kBack);
    // The vertical bar stands at the middle column 59 and reaches 5 pixels up and down from y =
    // 50, from 45 to 55.
    EXPECT_EQ(canvas.GetPixel(59, 45), expanded ? kBack : ink) << "vertical bar only while collapsed";
    EXPECT_EQ(canvas.GetPixel(59, 55), expanded ? kBack : ink);
    EXPECT_EQ(canvas.GetPixel(59, 44), kBack);
    EXPECT_EQ(canvas.GetPixel(59, 56), kBack);
  }
}

// Builds root with children A and B, and A1 below A, all checked. Unchecking A1 must travel up the
// tree; checking the root must travel down again.
TEST(KitTriStateTree, StatesPropagateOnTheControl) {
  testing::ScopedLayout layout(2);
  RecordingFrame owner;
  auto* tree = new CQvsCheckTriStateTreeCtrl(owner.frame, 900, wxPoint(0, 0), wxSize(300, 250));
  EXPECT_EQ(tree->GetStateImageList()->GetImageCount(), 4);
  EXPECT_GE(tree->CellHeight(), 48);
  wxTreeItemId root = tree->AddRoot("Features");
  wxTreeItemId a = tree->AppendItem(root, "A");
  wxTreeItemId b = tree->AppendItem(root, "B");
  wxTreeItemId a1 = tree->AppendItem(a, "A1");
  for (wxTreeItemId id : {root, a, b, a1}) tree->SetItemState(id, kCheckChecked);
  using T = CQvsCheckTriStateTreeCtrl;
  tree->ToggleByUser(T::ToItem(a1));  // the tree shows 2 at once; the kit's rules run after it
  EXPECT_EQ(tree->GetItemState(a1), kCheckUnchecked);
  // Waits for the delayed rules. A has only the unchecked A1 and becomes unchecked; the root then
  // has A unchecked and B checked, so it becomes partial.
  PumpUntil([&] { return tree->GetItemState(root) == kCheckPartial; });
  EXPECT_EQ(tree->GetItemState(a), kCheckUnchecked);
  EXPECT_EQ(tree->GetItemState(root), kCheckPartial);
  EXPECT_EQ(tree->GetSelection(), a1);
  PumpFor(std::chrono::milliseconds(30));
  auto notices = owner.Of(kMsgTreeCheckChange);
  ASSERT_FALSE(notices.empty()) << "the owner is asked and told";
  // The last notice carries the new state in wParam.
  EXPECT_EQ(notices.back().wParam, static_cast<platform::ui::WParam>(kCheckUnchecked));

  // Unlike the user's toggle, this call has carried the state down to A1 by the time it returns;
  // no pump is needed.
  tree->SetCheckState(T::ToItem(root), kCheckChecked);
  EXPECT_EQ(tree->GetItemState(a1), kCheckChecked);
  // Depth counts from the root at 0, so A is 1 and A1 is 2.
  EXPECT_EQ(tree->GetItemDepth(T::ToItem(a1)), 2);

  // A double-click neither expands nor collapses.
  tree->Collapse(a);
  // The activation event stands in for the double-click; A is collapsed first, so an expansion
  // would show.
  wxTreeEvent activated(wxEVT_TREE_ITEM_ACTIVATED, tree, a);
  tree->GetEventHandler()->ProcessEvent(activated);
  EXPECT_FALSE(tree->IsExpanded(a));
}

}  // namespace
}  // namespace hvf_ui
