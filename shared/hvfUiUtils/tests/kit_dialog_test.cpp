// The kit's dialogs on a real display: the dialog base and its title bar, the message box (by
// style bits, time-out, lock, to-all buttons, check box, status line, its own loop) and the
// screenshots of the message box in each layout and of a page with a list and a tree.
#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include <filesystem>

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

// One layout per test, so that each screenshot is the first window its test program shows.
class KitMessageBoxScreenshot : public ::testing::TestWithParam<int> {};

TEST_P(KitMessageBoxScreenshot, InLayout) {
  const int layoutKind = GetParam();
  testing::ScopedLayout layout(layoutKind);
  ASSERT_EQ(GetUiLayout(), layoutKind);
  RefreshTitlebarStyle();
  bool dontShow = false;
  QvsMsgBoxParams options(0, true, true, -1, false, false, &dontShow, qvs_text::CQvsStringW(u"help"));
  auto* box = new QvsMessageBoxDlg(nullptr, u"The job \"Site survey\" was changed. Save the changes before closing?",
                                   u"Save job", 0x3 | 0x20, options);
  ASSERT_TRUE(box->CDlgBase::CreateModeless()) << "layout " << layoutKind;
  EXPECT_EQ(box->CurrentLayout(), layoutKind);
  wxBitmap shot = testing::CaptureKitWindow(box);
  ASSERT_TRUE(shot.IsOk());
  EXPECT_TRUE(platform::ui::testing::HasVariedPixels(shot.ConvertToImage()));
  testing::SaveScreenshot(shot, "kit-message-box-layout" + std::to_string(layoutKind) + ".png");
  box->Destroy();
  RefreshTitlebarStyle();
}

INSTANTIATE_TEST_SUITE_P(Layouts, KitMessageBoxScreenshot, ::testing::Values(0, 1, 2, 3));

TEST(KitScreenshots, PageWithListAndTree) {
  testing::ScopedLayout layout(2);
  SetColorScheme(2);
  RefreshTitlebarStyle();
  auto& store = platform::ui::ResourceStore::Global();
  ASSERT_EQ(store.LoadFile(std::filesystem::path(kTestData) / "kitpage.res.xml"), platform::kErrorSuccess);
  auto* page = new CDlgBase(DlgDef(100, 100, 100, 100), nullptr, true, u"kitpage");
  page->UseOkTitleButton();
  page->UseCancelTitleButton();
  ASSERT_TRUE(page->CreateModeless());
  page->SetTitle(u"Select features");
  auto* list = dynamic_cast<wxListCtrl*>(platform::ui::WindowFromHandle(platform::ui::GetDlgItem(page->Handle(), 3002)));
  ASSERT_NE(list, nullptr);
  list->InsertColumn(0, "Program", wxLIST_FORMAT_LEFT, 150);
  list->InsertColumn(1, "Version", wxLIST_FORMAT_LEFT, 100);
  const char* rows[][2] = {{"Field Office", "4.0"}, {"Road Designer", "2.3"}, {"Drain Tools", "1.9"}};
  for (int i = 0; i < 3; ++i) {
    list->InsertItem(i, rows[i][0]);
    list->SetItem(i, 1, rows[i][1]);
  }
  list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  auto* tree = dynamic_cast<CQvsCheckTriStateTreeCtrl*>(platform::ui::WindowFromHandle(platform::ui::GetDlgItem(page->Handle(), 3004)));
  ASSERT_NE(tree, nullptr);
  wxTreeItemId root = tree->AddRoot("Program");
  wxTreeItemId surveying = tree->AppendItem(root, "Surveying");
  wxTreeItemId roads = tree->AppendItem(root, "Roads");
  wxTreeItemId gnss = tree->AppendItem(surveying, "GNSS");
  wxTreeItemId levels = tree->AppendItem(surveying, "Levelling");
  for (wxTreeItemId id : {root, surveying, roads, gnss, levels}) tree->SetItemState(id, kCheckChecked);
  tree->ExpandAll();
  tree->SetCheckState(CQvsCheckTriStateTreeCtrl::ToItem(levels), kCheckUnchecked);
  EXPECT_EQ(tree->GetItemState(root), kCheckPartial);
  wxBitmap shot = testing::CaptureKitWindow(page);
  ASSERT_TRUE(shot.IsOk());
  testing::SaveScreenshot(shot, "kit-page.png");
  page->Destroy();
  SetColorScheme(0);
  RefreshTitlebarStyle();
  PumpFor(std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace hvf_ui
