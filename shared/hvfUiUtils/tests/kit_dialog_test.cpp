// The kit's dialogs on a real display: the dialog base and its title bar, the message box (by
// style bits, time-out, lock, to-all buttons, check box, status line, its own loop) and the
// screenshots of the message box in each layout and of a page with a list and a tree.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dlg_base.h"
#include "kit_colors.h"
#include "kit_test_support.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_message_box.h"
#include "qvs_msgbox_dlg.h"
#include "qvs_tree.h"
#include "resources.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::testing::PumpFor;
using platform::ui::testing::PumpUntil;
using platform::ui::WindowHandle;

constexpr const char* kTestData = HVF_UI_TEST_DATA;

// Runs `action` on the UI thread once the kit's top dialog is open, while a modal call waits;
// if nothing opens within the time, the test fails and any modal dialog is ended, so no test
// hangs on a modal box.
[[nodiscard]] std::unique_ptr<wxTimer> WhenTopDialogOpens(std::function<void(WindowHandle)> action) {
  auto timer = std::make_unique<wxTimer>();
  wxTimer* self = timer.get();
  auto started = std::chrono::steady_clock::now();
  self->Bind(wxEVT_TIMER, [self, action, started](wxTimerEvent&) {
    WindowHandle top = GetTopOpenDialog();
    if (top != WindowHandle::kNull && platform::ui::WindowFromHandle(top)->IsShown()) {
      self->Stop();
      action(top);
    } else if (std::chrono::steady_clock::now() - started > std::chrono::seconds(10)) {
      self->Stop();
      ADD_FAILURE() << "no dialog opened";
      // Never leave a modal dialog waiting.
      for (wxWindow* w : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(w); dialog && dialog->IsModal()) dialog->EndModal(platform::ui::kIdCancel);
    }
  });
  self->Start(20);
  return timer;
}

TEST(KitMessageBoxLayout, ButtonsByStyle) {
  struct Case {
    std::uint32_t style;
    bool yesToAll, noToAll;
    std::vector<int> results;  // per control 20005-20009, 0 hidden
    int defaultIndex;
  };
  const Case cases[] = {
      {0x0, false, false, {0, 1, 0, 0, 0}, 1},
      {0x1, false, false, {0, 0, 0, 1, 2}, 3},
      {0x101, false, false, {0, 0, 0, 1, 2}, 4},
      {0x202, false, false, {3, 4, 5, 0, 0}, 2},
      {0x3, true, true, {6, 7, 2, 24, 25}, 0},
      {0x4, false, false, {0, 0, 0, 6, 7}, 3},
      {0x104, false, false, {0, 0, 0, 6, 7}, 4},
      {0x4, true, false, {24, 6, 7, 0, 0}, 1},
      {0x4, false, true, {25, 6, 7, 0, 0}, 1},
      {0x104, true, true, {24, 0, 25, 6, 7}, 4},
      {0x105, false, false, {0, 0, 0, 4, 2}, 4},
      {0x6, false, false, {0, 0, 0, 0, 0}, -1},
  };
  for (const Case& c : cases) {
    MsgBoxButtons b = LayoutMessageBoxButtons(c.style, c.yesToAll, c.noToAll);
    for (int i = 0; i < 5; ++i) {
      const auto& button = b[static_cast<std::size_t>(i)];
      EXPECT_EQ(button.shown ? button.result : 0, c.results[static_cast<std::size_t>(i)])
          << "style " << c.style << " control " << 20005 + i;
      if (c.defaultIndex >= 0 && i == c.defaultIndex) {
        EXPECT_TRUE(button.isDefault) << "style " << c.style;
      }
    }
  }
  // Yes/No/Cancel without No to All also marks Cancel default.
  EXPECT_TRUE(LayoutMessageBoxButtons(0x3, false, false)[2].isDefault);
  EXPECT_EQ(MessageBoxIconControl(0x10), kMsgBoxIconStop);
  EXPECT_EQ(MessageBoxIconControl(0x40), kMsgBoxIconInfo);
  EXPECT_EQ(MessageBoxIconControl(0x50), 0);
}

TEST(KitMessageBox, AnsweredThroughItsButtonsAndStatus) {
  testing::ScopedLayout layout(2);
  QvsMessageBoxDlg* box = QvsMessageBoxDlg::CreateModeless(nullptr, u"Overwrite the files?", u"Copy", 0x4 | 0x20,
                                                           0, true, true, false);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetTopOpenDialog(), box->Handle());
  // Yes to All, No to All, Yes, No on 20005, 20007, 20008, 20009.
  auto shown = [&](int id) { return platform::ui::WindowFromHandle(platform::ui::GetDlgItem(box->Handle(), id))->IsShown(); };
  EXPECT_TRUE(shown(20005));
  EXPECT_FALSE(shown(20006));
  EXPECT_TRUE(shown(20009));
  EXPECT_TRUE(shown(kMsgBoxIconQuestion));
  EXPECT_FALSE(shown(kMsgBoxIconStop));
  EXPECT_FALSE(shown(kMsgBoxStatus));
  const std::u16string status = u"Copying 3 of 9";
  platform::ui::SendMessage(box->Handle(), kMsgBoxSetStatus, 0, reinterpret_cast<platform::ui::LParam>(status.c_str()));
  EXPECT_TRUE(shown(kMsgBoxStatus));
  EXPECT_EQ(platform::ui::GetWindowText(platform::ui::GetDlgItem(box->Handle(), kMsgBoxStatus)), status);
  // Escape cannot dismiss a Yes/No box.
  platform::ui::SendMessage(box->Handle(), platform::ui::kWmCommand, platform::ui::kIdCancel, 0);
  EXPECT_EQ(box->EndedWith(), 0);
  platform::ui::SendMessage(box->Handle(), platform::ui::kWmCommand, 20005, 0);
  EXPECT_EQ(box->EndedWith(), kIdYesToAll);
  box->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitMessageBox, TimeOutLockAndCheckBox) {
  testing::ScopedLayout layout(2);
  // A locked box with a time-out: every button is disabled, and the box closes by itself with
  // its default button's answer.
  bool lockedButtons = false;
  auto watcher = WhenTopDialogOpens([&](WindowHandle box) {
    lockedButtons = true;
    for (int id = 20005; id <= 20009; ++id)
      lockedButtons &= !platform::ui::WindowFromHandle(platform::ui::GetDlgItem(box, id))->IsEnabled();
  });
  QvsMsgBoxParams locked(300, false, false, -1, false, true);
  EXPECT_EQ(QvsMessageBoxEx(WindowHandle::kNull, u"Waiting", u"Locked", 0x4 | 0x100, locked), platform::ui::kIdNo);
  EXPECT_TRUE(lockedButtons);

  // The check box's state is written back; the box answers the pressed button.
  bool dontShow = false;
  auto watcher2 = WhenTopDialogOpens([](WindowHandle box) {
    WindowHandle check = platform::ui::GetDlgItem(box, kMsgBoxCheck);
    EXPECT_TRUE(platform::ui::WindowFromHandle(check)->IsShown());
    platform::ui::SendMessage(check, kBmSetCheck, 1);
    platform::ui::SendMessage(box, platform::ui::kWmCommand, 20009, 0);
  });
  QvsMsgBoxParams withCheck(5000, false, false, -1, false, false, &dontShow);
  EXPECT_EQ(QvsMessageBoxEx(WindowHandle::kNull, u"Cancel the job?", nullptr, 0x1, withCheck), platform::ui::kIdCancel);
  EXPECT_TRUE(dontShow);

  // MB_OK with no caption: one "Close" button answering 1, caption "Warning!".
  std::u16string caption, close;
  auto watcher3 = WhenTopDialogOpens([&](WindowHandle box) {
    caption = platform::ui::GetWindowText(box);
    close = platform::ui::GetWindowText(platform::ui::GetDlgItem(box, 20006));
    platform::ui::SendMessage(box, platform::ui::kWmCommand, platform::ui::kIdCancel, 0);  // Escape
  });
  EXPECT_EQ(QvsMessageBoxEx(WindowHandle::kNull, u"Done", u"", 0x0, QvsMsgBoxParams(5000)), platform::ui::kIdOk);
  EXPECT_EQ(caption, u"Warning!");
  EXPECT_EQ(close, u"Close");
}

TEST(KitMessageBox, OwnLoopPassesAQuitOn) {
  testing::ScopedLayout layout(2);
  // An outer loop runs the box's own loop; a quit that arrives while the box is up ends the
  // box with a real answer and then ends the outer loop too.
  wxGUIEventLoop outer;
  int answer = -1;
  bool outerEnded = false;
  std::unique_ptr<wxTimer> quitter;
  wxTheApp->CallAfter([&] {
    wxTheApp->CallAfter([&] {
      quitter = WhenTopDialogOpens([](WindowHandle) { wxEventLoopBase::GetActive()->Exit(0); });
    });
    answer = QvsMessageBoxOwnLoop(u"Keep the changes?", u"Question", 0x3 | 0x20, QvsMsgBoxParams());
  });
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    ADD_FAILURE() << "the quit was not passed on";
    outer.Exit(1);
  });
  guard.StartOnce(15000);
  outerEnded = outer.Run() == 0;
  guard.Stop();
  EXPECT_TRUE(outerEnded);
  EXPECT_EQ(answer, platform::ui::kIdCancel);
}

TEST(KitRenameDialog, OkStoresTheEditedName) {
  testing::ScopedLayout layout(2);
  for (bool ok : {true, false}) {
    std::u16string name = u"Job 12";
    std::u16string shownName, caption;
    auto watcher = WhenTopDialogOpens([&](WindowHandle dialog) {
      WindowHandle edit = platform::ui::GetDlgItem(dialog, 20085);
      shownName = platform::ui::GetWindowText(edit);
      caption = platform::ui::GetWindowText(dialog);
      platform::ui::SetWindowText(edit, u"Job 13");
      platform::ui::SendMessage(dialog, platform::ui::kWmCommand, ok ? platform::ui::kIdOk : platform::ui::kIdCancel, 0);
    });
    auto* dialog = new QvsRenameDlg(nullptr, name, u"Rename job");
    EXPECT_EQ(dialog->DoModal(), ok ? platform::ui::kIdOk : platform::ui::kIdCancel);
    dialog->Destroy();
    EXPECT_EQ(shownName, u"Job 12");
    EXPECT_EQ(caption, u"Rename job");
    EXPECT_EQ(name, ok ? u"Job 13" : u"Job 12");
  }
}

TEST(KitDialogBase, TitleButtonsByOptions) {
  testing::ScopedLayout layout(2);
  const DlgDef rename(13646, 13644, 13645, 29002);
  struct Case {
    const char* name;
    std::function<void(CDlgBase&)> options;
    int z, y;  // commands at 'Z' and 'Y', 0 for none
  };
  const Case cases[] = {
      {"OK only", [](CDlgBase& d) { d.UseOkTitleButton(); }, 1, 0},
      {"OK and Cancel", [](CDlgBase& d) { d.UseOkTitleButton(); d.UseCancelTitleButton(); }, 2, 1},
      {"default: Back", [](CDlgBase&) {}, kCmdBack, 0},
      {"nested: Cancel", [](CDlgBase& d) { d.nestedPreset = 1; }, 2, 0},
  };
  for (const Case& c : cases) {
    auto* dialog = new CDlgBase(rename, nullptr);
    c.options(*dialog);
    ASSERT_TRUE(dialog->CreateModeless()) << c.name;
    const CTitlebar& bar = dialog->GetTitlebar();
    auto command = [&](int key) { return bar.HasSlot(key) ? bar.GetSlot(key)->command : 0; };
    EXPECT_EQ(command('Z'), c.z) << c.name;
    EXPECT_EQ(command('Y'), c.y) << c.name;
    EXPECT_EQ(command('A'), kCmdTitleMenu) << c.name;
    dialog->Destroy();
  }
  PumpFor(std::chrono::milliseconds(30));
}

// The menu button shows what the program's host names for the layout; without a host (or an
// answer) there is no menu button, and the dialog works on.
TEST(KitDialogBase, MenuButtonPictureComesFromTheHost) {
  testing::ScopedLayout layout(1);
  const DlgDef rename(13646, 13644, 13645, 29002);
  const int before = testing::g_kitHost.queries;
  auto* dialog = new CDlgBase(rename, nullptr);
  ASSERT_TRUE(dialog->CreateModeless());
  EXPECT_GT(testing::g_kitHost.queries, before);
  ASSERT_TRUE(dialog->GetTitlebar().HasSlot('A'));
  EXPECT_EQ(dialog->GetTitlebar().GetSlot('A')->bitmapId, kBmpMenu[1]);
  EXPECT_EQ(dialog->GetTitlebar().GetSlot('A')->module, u"hvfUiUtils");
  dialog->Destroy();

  QvsSetApplicationInfo(0, nullptr);
  auto* hostless = new CDlgBase(rename, nullptr);
  const bool made = hostless->CreateModeless();
  QvsSetApplicationInfo(0, &testing::g_kitHost);
  ASSERT_TRUE(made);
  EXPECT_FALSE(hostless->GetTitlebar().HasSlot('A'));
  EXPECT_TRUE(hostless->GetTitlebar().HasSlot('Z'));
  hostless->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

// The title-bar menu: items inserted, appended and removed around Help, and trimmed with Help
// and its separator kept; the calculator button reaches OnCalculatorButton.
TEST(KitDialogBase, TitleMenuCallsAndTheCalculatorButton) {
  testing::ScopedLayout layout(2);
  struct Calculating : CDlgBase {
    using CDlgBase::CDlgBase;
    void OnCalculatorButton() override { ++calculated; }
    int calculated = 0;
  };
  auto* dialog = new Calculating(DlgDef(13646, 13644, 13645, 29002), nullptr);
  ASSERT_TRUE(dialog->CreateModeless());
  CTitlebar& bar = dialog->GetTitlebar();
  auto ids = [&] {
    std::vector<int> seen;  // -1 for a separator
    for (const auto& item : bar.ButtonMenu('A')->items)
      seen.push_back((item.flags & platform::ui::kMfSeparator) ? -1 : static_cast<int>(item.id));
    return seen;
  };
  ASSERT_NE(bar.ButtonMenu('A'), nullptr);
  EXPECT_EQ(ids(), (std::vector<int>{kCmdHelp})) << "Help alone: no separator before it";
  dialog->InsertTitleMenuItem(u"First", 101, 0);
  EXPECT_EQ(ids(), (std::vector<int>{101, -1, kCmdHelp})) << "Help that stood first is set apart";
  dialog->AppendTitleMenuItem(u"Second", 102);
  dialog->AppendTitleMenuSeparator();
  dialog->AppendTitleMenuItem(u"Third", 103);
  EXPECT_EQ(ids(), (std::vector<int>{101, 102, -1, 103, -1, kCmdHelp}));
  dialog->InsertTitleMenuSeparator(1);
  EXPECT_EQ(ids(), (std::vector<int>{101, -1, 102, -1, 103, -1, kCmdHelp}));
  dialog->RemoveTitleMenuItem(0);
  EXPECT_EQ(ids(), (std::vector<int>{102, -1, 103, -1, kCmdHelp})) << "a separator left first goes too";
  dialog->RemoveTitleMenuItem(-1);  // reported, nothing removed
  EXPECT_EQ(ids().size(), 5u);
  dialog->TrimTitleMenu(1, 0);
  EXPECT_EQ(ids(), (std::vector<int>{102, -1, kCmdHelp})) << "Help and its separator kept";
  dialog->TrimTitleMenu(-1, 0);
  EXPECT_EQ(ids().size(), 3u);
  dialog->TrimTitleMenu(0, 0);
  EXPECT_EQ(ids(), (std::vector<int>{kCmdHelp}));

  dialog->AddCalculatorTitleButton('C');
  ASSERT_TRUE(bar.HasSlot('C'));
  EXPECT_EQ(bar.GetSlot('C')->command, kCmdCalculator);
  EXPECT_EQ(bar.GetSlot('C')->bitmapId, kBmpCalculator[2]);
  platform::ui::SendMessage(dialog->Handle(), platform::ui::kWmCommand, platform::ui::MakeWParam(kCmdCalculator, 0), 0);
  EXPECT_EQ(dialog->calculated, 1);
  dialog->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

// The numeric pad's add and subtract, released while Ctrl is down, reach their handlers; without
// Ctrl they do not.
TEST(KitDialogBase, CtrlPlusAndMinusReleases) {
  testing::ScopedLayout layout(2);
  struct Zooming : CDlgBase {
    using CDlgBase::CDlgBase;
    int OnCtrlPlusReleased() override { ++plus; return 1; }
    int OnCtrlMinusReleased() override { ++minus; return 1; }
    int plus = 0;
    int minus = 0;
  };
  auto* dialog = new Zooming(DlgDef(13646, 13644, 13645, 29002), nullptr);
  ASSERT_TRUE(dialog->CreateModeless());
  ASSERT_FALSE(dialog->GetChildren().empty());
  wxWindow* control = dialog->GetChildren().front();  // a control of the template
  auto release = [&](int key) {
    wxKeyEvent up(wxEVT_KEY_UP);
    up.m_keyCode = key;
    up.SetEventObject(control);
    control->GetEventHandler()->ProcessEvent(up);
  };
  release(WXK_NUMPAD_ADD);
  EXPECT_EQ(dialog->plus, 0) << "not without Ctrl";
  wxKeyEvent ctrl(wxEVT_CHAR_HOOK);
  ctrl.m_keyCode = WXK_CONTROL;
  dialog->GetEventHandler()->ProcessEvent(ctrl);
  ASSERT_TRUE(dialog->ctrlDown);
  release(WXK_NUMPAD_ADD);
  release(WXK_NUMPAD_SUBTRACT);
  release(WXK_NUMPAD_SUBTRACT);
  EXPECT_EQ(dialog->plus, 1);
  EXPECT_EQ(dialog->minus, 2);
  release(WXK_CONTROL);
  release(WXK_NUMPAD_ADD);
  EXPECT_EQ(dialog->plus, 1) << "Ctrl released first";
  dialog->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitDialogBase, KeysSizesAndTheOpenList) {
  testing::ScopedLayout layout(2);
  const DlgDef rename(13646, 13644, 13645, 29002);
  auto* first = new CDlgBase(rename, nullptr);
  ASSERT_TRUE(first->CreateModeless());
  auto* second = new CDlgBase(rename, first);
  ASSERT_TRUE(second->CreateModeless());
  EXPECT_TRUE(second->nested) << "opened over a kit dialog";
  EXPECT_EQ(GetTopOpenDialog(), second->Handle());
  // The title bar takes the top; the template's controls lie below it.
  wxWindow* edit = platform::ui::WindowFromHandle(platform::ui::GetDlgItem(first->Handle(), 20085));
  EXPECT_GE(edit->GetPosition().y, GetTitlebarHeight());
  // Enter in a dialog without IDOK, 41830 and 41829 posts IDOK, which ends it.
  wxKeyEvent enter(wxEVT_CHAR_HOOK);
  enter.m_keyCode = WXK_RETURN;
  second->GetEventHandler()->ProcessEvent(enter);
  PumpUntil([&] { return second->EndedWith() != 0; });
  EXPECT_EQ(second->EndedWith(), 1);
  EXPECT_EQ(second->Result(), 4);
  // Ctrl alone never reaches the controls.
  wxKeyEvent ctrl(wxEVT_CHAR_HOOK);
  ctrl.m_keyCode = WXK_CONTROL;
  first->GetEventHandler()->ProcessEvent(ctrl);
  EXPECT_TRUE(first->ctrlDown);
  // A destroyed dialog drops out of the list without unregistering: the one before it is top.
  second->Destroy();
  PumpFor(std::chrono::milliseconds(30));
  EXPECT_EQ(GetTopOpenDialog(), first->Handle());
  first->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

// The kit's message box in one layout, as the screen shows it.
wxBitmap ShootMessageBox(int layoutKind) {
  testing::ScopedLayout layout(layoutKind);
  EXPECT_EQ(GetUiLayout(), layoutKind);
  RefreshTitlebarStyle();
  bool dontShow = false;
  QvsMsgBoxParams options(0, true, true, -1, false, false, &dontShow, qvs_text::CQvsStringW(u"help"));
  auto* box = new QvsMessageBoxDlg(nullptr, u"The job \"Site survey\" was changed. Save the changes before closing?",
                                   u"Save job", 0x3 | 0x20, options);
  if (!box->CDlgBase::CreateModeless()) {
    ADD_FAILURE() << "layout " << layoutKind;
    return wxBitmap();
  }
  EXPECT_EQ(box->CurrentLayout(), layoutKind);
  wxBitmap shot = testing::CaptureKitWindow(box);
  EXPECT_TRUE(shot.IsOk() && shot.GetSize() == box->GetSize()) << "layout " << layoutKind;
  box->Destroy();
  RefreshTitlebarStyle();
  return shot;
}

// A page with a list and a tri-state tree, as the screen shows it.
wxBitmap ShootPage() {
  testing::ScopedLayout layout(2);
  SetColorScheme(2);
  RefreshTitlebarStyle();
  auto& store = platform::ui::ResourceStore::Global();
  EXPECT_EQ(store.LoadFile(std::filesystem::path(kTestData) / "kitpage.res.xml"), platform::kErrorSuccess);
  auto* page = new CDlgBase(DlgDef(100, 100, 100, 100), nullptr, true, u"kitpage");
  page->UseOkTitleButton();
  page->UseCancelTitleButton();
  if (!page->CreateModeless()) {
    ADD_FAILURE() << "the page was not made";
    return wxBitmap();
  }
  page->SetTitle(u"Select features");
  auto* list = dynamic_cast<wxListCtrl*>(platform::ui::WindowFromHandle(platform::ui::GetDlgItem(page->Handle(), 3002)));
  auto* tree = dynamic_cast<CQvsCheckTriStateTreeCtrl*>(platform::ui::WindowFromHandle(platform::ui::GetDlgItem(page->Handle(), 3004)));
  EXPECT_NE(list, nullptr);
  EXPECT_NE(tree, nullptr);
  wxBitmap shot;
  if (list && tree) {
    list->InsertColumn(0, "Program", wxLIST_FORMAT_LEFT, 150);
    list->InsertColumn(1, "Version", wxLIST_FORMAT_LEFT, 100);
    const char* rows[][2] = {{"Field Office", "4.0"}, {"Road Designer", "2.3"}, {"Drain Tools", "1.9"}};
    for (int i = 0; i < 3; ++i) {
      list->InsertItem(i, rows[i][0]);
      list->SetItem(i, 1, rows[i][1]);
    }
    list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxTreeItemId root = tree->AddRoot("Program");
    wxTreeItemId surveying = tree->AppendItem(root, "Surveying");
    wxTreeItemId roads = tree->AppendItem(root, "Roads");
    wxTreeItemId gnss = tree->AppendItem(surveying, "GNSS");
    wxTreeItemId levels = tree->AppendItem(surveying, "Levelling");
    for (wxTreeItemId id : {root, surveying, roads, gnss, levels}) tree->SetItemState(id, kCheckChecked);
    tree->ExpandAll();
    tree->SetCheckState(CQvsCheckTriStateTreeCtrl::ToItem(levels), kCheckUnchecked);
    EXPECT_EQ(tree->GetItemState(root), kCheckPartial);
    shot = testing::CaptureKitWindow(page);
    EXPECT_TRUE(shot.IsOk() && shot.GetSize() == page->GetSize());
  }
  page->Destroy();
  SetColorScheme(0);
  RefreshTitlebarStyle();
  PumpFor(std::chrono::milliseconds(30));
  return shot;
}

bool SamePixels(const wxBitmap& a, const wxBitmap& b) {
  const wxImage x = a.ConvertToImage();
  const wxImage y = b.ConvertToImage();
  return x.GetSize() == y.GetSize() &&
         std::equal(x.GetData(), x.GetData() + 3 * x.GetWidth() * x.GetHeight(), y.GetData());
}

// The four message boxes and the page, one after the other in one program (each window opens
// where the one before it closed a moment ago): each picture is its own window's, so no two
// agree, and each is kept under its name.
TEST(KitScreenshots, EachWindowIsPicturedAsItself) {
  std::vector<std::pair<std::string, wxBitmap>> shots;
  for (int layoutKind : {0, 1, 2, 3})
    shots.emplace_back("kit-message-box-layout" + std::to_string(layoutKind) + ".png", ShootMessageBox(layoutKind));
  shots.emplace_back("kit-page.png", ShootPage());
  for (std::size_t k = 0; k < shots.size(); ++k) {
    ASSERT_TRUE(shots[k].second.IsOk()) << shots[k].first;
    EXPECT_TRUE(platform::ui::testing::HasVariedPixels(shots[k].second.ConvertToImage())) << shots[k].first;
    for (std::size_t j = 0; j < k; ++j)
      EXPECT_FALSE(SamePixels(shots[j].second, shots[k].second)) << shots[k].first << " shows " << shots[j].first;
    testing::SaveScreenshot(shots[k].second, shots[k].first);
  }
}

}  // namespace
}  // namespace hvf_ui
