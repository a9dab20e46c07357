// Pages inside their wizard, laying dialogs out again for another screen layout, fitting to the
// screen, the probe templates and dialog units, and the on-screen keyboard's hooks.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include <filesystem>
#include <vector>

#include "dialog_builder.h"
#include "dlg_base.h"
#include "kit_bitmaps.h"
#include "kit_keyboard.h"
#include "kit_relayout.h"
#include "kit_test_support.h"
#include "messages.h"
#include "qvs_combo.h"
#include "qvs_edit.h"
#include "qvs_tablet.h"
#include "resources.h"
#include "wnd_funcs.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::Message;
using platform::ui::testing::PumpFor;
using platform::ui::WindowHandle;

// Opens real dialogs and wizard pages from the kit's templates and test data, switches the screen
// layout underneath them and checks where their controls end up. ScopedLayout supplies the screen;
// a layout message, an activation or the opening itself makes the dialog place its controls again.
// The second half measures the probe templates and then exercises the keyboard hooks, suggestions
// and focus with events sent straight to the windows. Keyboard runner, host window, owner window
// and tablet flag are set through free functions, not on one dialog, so hooks that refer to a
// test's objects are removed before those objects go away.
constexpr const char* kTestData = HVF_UI_TEST_DATA;

void LoadKitPage() {
  auto& store = platform::ui::ResourceStore::Global();
  // A failed assertion here returns from this helper only, so the test goes on and fails again at
  // its own check that the dialog was created.
  ASSERT_EQ(store.LoadFile(std::filesystem::path(kTestData) / "kitpage.res.xml"), platform::kErrorSuccess);
}

template <class Dialog>
wxWindow* Item(Dialog* dialog, int id) {
  // Looks the control up by its id through the dialog's handle, so it works for pages and dialogs
  // alike. Tests check the result for null where a missing control would crash them.
  return platform::ui::WindowFromHandle(platform::ui::GetDlgItem(dialog->Handle(), id));
}

// A top-level window that records the commands sent to it.
struct WizardFrame {
  WizardFrame() : frame(new wxFrame(nullptr, wxID_ANY, "wizard", wxPoint(10, 10), wxSize(600, 500))) {
    // The handler keeps a pointer to this object, so a WizardFrame must stay where it was built.
    // Commands are recorded by the low word of wParam and reported as handled; other messages pass
    // through.
    platform::ui::SetMessageHandler(platform::ui::HandleOf(frame), [this](Message& msg) {
      if (msg.id == platform::ui::kWmCommand) commands.push_back(platform::ui::LowWord(msg.wParam));
      return msg.id == platform::ui::kWmCommand;
    });
    frame->Show();
  }
  ~WizardFrame() {
    // The frame outlives this object until the event loop deletes it, so the handler that refers
    // to the object is taken off first.
    platform::ui::SetMessageHandler(platform::ui::HandleOf(frame), {});
    frame->Destroy();
    PumpFor(std::chrono::milliseconds(30));
  }
  wxFrame* frame;
  std::vector<unsigned> commands;
};

void PressKey(wxWindow* window, int key) {
  // A character hook event travels from the control up through its parents, which lets the page
  // see a key pressed in one of its edits.
  wxKeyEvent event(wxEVT_CHAR_HOOK);
  event.m_keyCode = key;
  event.SetEventObject(window);
  window->GetEventHandler()->ProcessEvent(event);
}

TEST(KitPage, LivesInsideItsWizardWithBusyNotices) {
  testing::ScopedLayout layout(2);
  LoadKitPage();
  WizardFrame wizard;
  // The host window is set before the page is created, because creating the page is what sends the
  // notice counted below.
  QvsHostWindow(platform::ui::HandleOf(wizard.frame));
  // The count runs on across tests, so only the difference is checked: one more while the page is
  // active, back to this value after it is left.
  const int notices = GetHostNoticeCount();
  const WindowHandle topBefore = GetTopOpenDialog();
  auto* page = new CPropPgDlgBase(DlgDef(201, 200, 200, 200), wizard.frame, u"kitpage");
  ASSERT_TRUE(page->CreatePage());
  EXPECT_FALSE(page->IsTopLevel());
  EXPECT_EQ(page->GetParent(), wizard.frame);
  EXPECT_FALSE(page->IsShown()) << "the wizard shows its pages";
  EXPECT_FALSE(page->GetTitlebar().IsAttached());
  EXPECT_EQ(GetTopOpenDialog(), topBefore) << "a page is not an open dialog";
  EXPECT_EQ(GetHostNoticeCount(), notices + 1);
  ASSERT_NE(Item(page, 3101), nullptr);
  const wxFont templateFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                            wxString::FromUTF8("DejaVu Sans"));
  // The edit starts 6 dialog units down in its template. Finding it at exactly that height in
  // pixels shows that nothing was added for a title bar.
  EXPECT_EQ(Item(page, 3101)->GetPosition().y,
            platform::ui::MapDialogRect({0, 6, 0, 6}, platform::ui::BaseUnitsOf(page, templateFont)).top)
      << "no title bar above a page's controls";
  page->Show();
  // Enter is swallowed; Escape is the wizard's Cancel.
  PressKey(Item(page, 3101), WXK_RETURN);
  PressKey(Item(page, 3101), WXK_ESCAPE);
  PumpFor(std::chrono::milliseconds(30));
  // Both keys were pressed, yet exactly one command arrived, so Enter produced none.
  EXPECT_EQ(wizard.commands, std::vector<unsigned>{platform::ui::kIdCancel});
  EXPECT_TRUE(page->OnDeactivatePage());
  EXPECT_EQ(GetHostNoticeCount(), notices);
  page->Destroy();
  // The wizard's frame is about to be destroyed, so the kit must forget it as its host first.
  QvsHostWindow(kForgetHostWindow);
}

TEST(KitPage, LaysItselfOutForANewLayoutKeepingColumnShares) {
  testing::ScopedLayout landscape(2);
  SetTabletPcFlag(false);
  LoadKitPage();
  WizardFrame wizard;
  auto* page = new CPropPgDlgBase(DlgDef(201, 200, 200, 200), wizard.frame, u"kitpage");
  ASSERT_TRUE(page->CreatePage());
  auto* list = dynamic_cast<wxListCtrl*>(Item(page, 3102));
  ASSERT_NE(list, nullptr);
  const wxRect wide = list->GetRect();
  // Half the list's width is the share that has to survive the change of layout.
  list->InsertColumn(0, "Folder", wxLIST_FORMAT_LEFT, wide.width / 2);
  {
    testing::ScopedLayout portrait(0);
    // Changing the screen does not move anything by itself; the page lays itself out again when it
    // gets this message.
    platform::ui::SendMessage(page->Handle(), kMsgRecomputeLayout);
    EXPECT_EQ(page->CurrentLayout(), 0);
    const wxRect tall = list->GetRect();
    EXPECT_LT(tall.width, wide.width);
    EXPECT_GT(tall.height, wide.height);
    EXPECT_EQ(tall.y, wide.y) << "the same place in both templates";
    // Two pixels of tolerance allow for rounding when the width is turned into a share and back.
    EXPECT_NEAR(list->GetColumnWidth(0), tall.width / 2, 2) << "the column keeps its share of the list";
    // The list keeps the same margin on both sides, so the page is as wide as the list plus twice
    // its left offset.
    EXPECT_EQ(page->GetClientSize().x, tall.width + 2 * wide.x) << "the page takes the template's size";
  }
  page->Destroy();
}

TEST(KitDialogBase, LaysItselfOutAgainOnALayoutChange) {
  testing::ScopedLayout landscape(2);
  SetTabletPcFlag(false);
  LoadKitPage();
  auto* dialog = new CDlgBase(DlgDef(101, 100, 100, 100), nullptr, true, u"kitpage");
  // The button is requested before the dialog is created; the check on slot 'Z' at the end shows
  // that it survives the new layout.
  dialog->UseOkTitleButton();
  ASSERT_TRUE(dialog->CreateModeless());
  wxWindow* list = Item(dialog, 3002);
  wxWindow* tree = Item(dialog, 3004);
  ASSERT_TRUE(list && tree);
  EXPECT_EQ(tree->GetPosition().y, list->GetPosition().y) << "side by side in landscape";
  {
    testing::ScopedLayout portrait(0);  // a small screen: full-screen mode
    // The same dialog object is laid out again, so the list and tree pointers taken before the
    // change stay valid and show the new places.
    platform::ui::SendMessage(dialog->Handle(), kMsgRecomputeLayout);
    EXPECT_EQ(dialog->CurrentLayout(), 0);
    EXPECT_GE(tree->GetPosition().y, list->GetRect().GetBottom()) << "the tree below the list in portrait";
    EXPECT_GE(list->GetPosition().y, GetTitlebarHeight()) << "the controls stay below the title bar";
    EXPECT_EQ(dialog->GetSize(), wxSize(768, 1024)) << "full-screen mode covers the screen";
    // The dialog's Cancel control has to end inside the 1024-pixel screen height, so the controls
    // may not run off the bottom.
    EXPECT_LE(Item(dialog, 2)->GetRect().GetBottom(), 1024);
    EXPECT_TRUE(dialog->GetTitlebar().IsAttached());
    EXPECT_EQ(dialog->GetTitlebar().GetSlot('Z')->command, 1) << "the title bar keeps its buttons";
  }
  dialog->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

// A dialog that counts the notices of an applied layout.
class LayoutCountingDialog : public CDlgBase {
 public:
  using CDlgBase::CDlgBase;
  // Only counts; it does not call the base version, so a notice has no other effect in this class.
  void OnLayoutApplied() override { ++applied; }
  int applied = 0;
};

TEST(KitDialogBase, OpensFittedToTheScreenLayoutWithOneNotice) {
  struct Case {
    int layout;
    wxSize size;  // the dialog's size once open
  };
  SetTabletPcFlag(false);
  LoadKitPage();
  // An empty size means the layout's nominal size is expected. Layout 1 is an 800 x 600 screen,
  // which the dialog covers entirely.
  for (const Case& c : {Case{2, wxSize()}, Case{1, wxSize(800, 600)}}) {
    testing::ScopedLayout layout(c.layout);
    // Read while the layout is in force, since the nominal size depends on the current one.
    const platform::ui::Size nominal = GetCurrentLayoutDialogSize();
    const wxSize expected = c.size == wxSize() ? wxSize(nominal.cx, nominal.cy) : c.size;
    auto* dialog = new LayoutCountingDialog(DlgDef(101, 100, 100, 100), nullptr, true, u"kitpage");
    ASSERT_TRUE(dialog->CreateModeless());
    EXPECT_EQ(dialog->GetSize(), expected) << "layout " << c.layout;
    // Opening both places the controls and fits the dialog, and the subclass must still hear of it
    // once, or it would do its own arranging twice.
    EXPECT_EQ(dialog->applied, 1) << "layout " << c.layout;
    wxWindow* list = Item(dialog, 3002);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(list->GetPosition().y, GetTitlebarHeight()) << "the controls stay below the title bar";
    EXPECT_LE(list->GetRect().GetRight(), expected.x) << "the controls are scaled into the dialog";
    EXPECT_EQ(dialog->GetTitlebar().GetRect().Width(), expected.x) << "the title bar spans the fitted dialog";
    dialog->Destroy();
  }
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitDialogBase, FitDialogToLayoutLeavesADialogOfTheTargetSizeAlone) {
  testing::ScopedLayout layout(2);
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "fit", wxPoint(0, 0), wxSize(400, 300));
  wxWindow* child = new wxWindow(frame, 120, wxPoint(10, 20), wxSize(100, 50));
  new wxWindow(frame, 121, wxPoint(0, 0), wxSize(5, 5));  // a lone child would fill the frame
  const wxSize client = frame->GetClientSize();
  // The template size is the current client area and the target is twice that, so a child at (10,
  // 20) sized 100 x 50 moves to (20, 40) and becomes 200 x 100.
  const platform::ui::Size same{client.x, client.y};
  const platform::ui::Rect target{0, 0, client.x * 2, client.y * 2};
  FitDialogToLayout(frame, &target, &same, true);
  EXPECT_EQ(child->GetRect(), wxRect(20, 40, 200, 100)) << "scaled from the template size to the target";
  const wxRect after = frame->GetRect();
  // This target sits where the frame already is and has the size passed as the template's, so the
  // scale is 1. Fitting again must not double the controls a second time.
  const platform::ui::Rect own{after.x, after.y, after.x + client.x * 2, after.y + client.y * 2};
  const platform::ui::Size grown{client.x * 2, client.y * 2};
  FitDialogToLayout(frame, &own, &grown, true);
  EXPECT_EQ(child->GetRect(), wxRect(20, 40, 200, 100)) << "nothing to scale when the sizes agree";
  FitDialogToLayout(nullptr, nullptr, nullptr, true);  // reported, no crash
  frame->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitDialogBase, CopyControlLayoutTakesTheTemplatesPlaces) {
  testing::ScopedLayout layout(2);
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "copy");
  wxWindow* target = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 300));
  wxWindow* model = new wxWindow(frame, wxID_ANY, wxPoint(0, 0), wxSize(300, 300));
  // Controls are paired by id: 120 exists in both windows and takes the model's rectangle, while
  // 121 has no partner and keeps its own.
  wxWindow* a = new wxWindow(target, 120, wxPoint(1, 1), wxSize(10, 10));
  wxWindow* orphan = new wxWindow(target, 121, wxPoint(2, 2), wxSize(10, 10));
  new wxWindow(model, 120, wxPoint(40, 50), wxSize(60, 70));
  EXPECT_TRUE(CopyControlLayout(target, model, nullptr, false));
  EXPECT_EQ(a->GetRect(), wxRect(40, 50, 60, 70));
  EXPECT_EQ(orphan->GetRect(), wxRect(2, 2, 10, 10)) << "a control the template lacks stays";
  // Without a model window there is nothing to copy, and the call reports false.
  EXPECT_FALSE(CopyControlLayout(target, nullptr, nullptr, true));
  frame->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitDialogBase, FitsToTheScreenOnlyWhenActiveInFullScreenMode) {
  struct Case {
    int layout;
    bool fit, active, covers;
  };
  const Case cases[] = {
      {1, true, true, true},     // 800 x 600: a small screen, full-screen mode
      {1, false, true, false},   // the dialog asked not to be fitted
      {1, true, false, false},   // deactivation
      {2, true, true, false},    // 1920 x 1080: full-screen mode off
  };
  for (const Case& c : cases) {
    testing::ScopedLayout layout(c.layout);
    auto* dialog = new CDlgBase(DlgDef(13646, 13644, 13645, 29002), nullptr);
    dialog->SetFitToScreen(c.fit);
    ASSERT_TRUE(dialog->CreateModeless());
    dialog->SetSize(300, 200);  // smaller than the screen, whatever the fit on opening gave
    const wxSize before = dialog->GetSize();
    // Activation is triggered by hand, so the result does not depend on whether the display really
    // gives the dialog the focus.
    dialog->OnActivate(c.active);
    // A case that should not cover the screen must leave the 300 x 200 request's result untouched,
    // hence the comparison with the size read just before.
    EXPECT_EQ(dialog->GetSize(), c.covers ? wxSize(800, 600) : before) << "layout " << c.layout << " fit " << c.fit
                                                                        << " active " << c.active;
    dialog->Destroy();
  }
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitProbes, LayoutSizesAndDialogUnitsComeFromTheProbeTemplates) {
  testing::ScopedLayout layout(2);
  // The small landscape size is the size probe's client size, measured on this display.
  const platform::ui::Size probed = MeasureProbeTemplate(SizeProbeTemplateId(1));
  ASSERT_GT(probed.cx, 0);
  EXPECT_EQ(GetLayoutDialogSize(1), probed);
  // An id without a template yields an empty size, which callers can test for.
  EXPECT_EQ(MeasureProbeTemplate(4711), (platform::ui::Size{0, 0}));

  // Dialog units map with the probe's font: 4 x 8 units are one base unit each way.
  const platform::ui::DialogTemplate* probe =
      platform::ui::ResourceStore::Global().FindDialog(kKitModule, DialogUnitProbeTemplateId(2));
  ASSERT_NE(probe, nullptr);
  wxFrame* owner = new wxFrame(nullptr, wxID_ANY, "owner");
  // The expected values are measured with the probe's own point size, because base units depend on
  // the font.
  const wxFont font(probe->fontPointSize, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                    wxString::FromUTF8("DejaVu Sans"));
  const platform::ui::DialogBaseUnits base = platform::ui::BaseUnitsOf(owner, font);
  // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of the
  // base height.
  EXPECT_EQ(MapDialogUnits({0, 0, 4, 8}, false), (platform::ui::Rect{0, 0, base.x, base.y}));
  // Scaled to an owner twice the probe's size, everything doubles.
  const platform::ui::Rect whole = MapDialogUnits({0, 0, probe->rect.Width(), probe->rect.Height()}, false);
  // The whole probe in pixels, doubled, becomes the owner's size, which sets the scale to 2 both
  // ways.
  owner->SetSize(2 * whole.Width(), 2 * whole.Height());
  SetDialogOwnerWindow(platform::ui::HandleOf(owner));
  const platform::ui::Rect scaled = MapDialogUnits({0, 0, 40, 80}, true);
  // 40 / 4 = 10 base units across, doubled by the owner to 20; down, 80 / 8 = 10 also becomes 20.
  // One pixel is allowed for rounding.
  EXPECT_NEAR(scaled.right, 20 * base.x, 1);
  EXPECT_NEAR(scaled.bottom, 20 * base.y, 1);
  // The owner setting is cleared before the window it names is destroyed.
  SetDialogOwnerWindow(WindowHandle::kNull);
  owner->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

// Sends a left press and release to `press` and `release`.
void Tap(wxWindow* press, wxWindow* release) {
  // Press and release are separate windows, so a test can let go somewhere other than where it
  // pressed. The pump at the end gives a keyboard started after the release time to run.
  wxMouseEvent down(wxEVT_LEFT_DOWN);
  down.SetEventObject(press);
  press->GetEventHandler()->ProcessEvent(down);
  wxMouseEvent up(wxEVT_LEFT_UP);
  up.SetEventObject(release);
  release->GetEventHandler()->ProcessEvent(up);
  PumpFor(std::chrono::milliseconds(20));
}

TEST(KitKeyboard, ATapOnAnEditOpensTheKeyboardForIt) {
  testing::ScopedLayout layout(2);
  LoadKitPage();
  std::vector<std::pair<wxWindow*, WindowHandle>> runs;
  SetOnScreenKeyboardRunner([&](wxWindow* dialog, WindowHandle edit, int mode) {
    EXPECT_EQ(mode, 1);
    runs.emplace_back(dialog, edit);
    return true;
  });
  WizardFrame wizard;
  auto* page = new CPropPgDlgBase(DlgDef(200, 200, 200, 200), wizard.frame, u"kitpage");
  ASSERT_TRUE(page->CreatePage());
  page->Show();
  wxWindow* edit = Item(page, 3101);
  wxWindow* list = Item(page, 3102);
  const bool autoInvoke = IsTouchKeyboardAutoInvoke();  // the desktop's own keyboard opens by itself

  SetTabletPcFlag(false);
  Tap(edit, edit);
  EXPECT_TRUE(runs.empty()) << "not a tablet PC";

  SetTabletPcFlag(true);
  Tap(edit, edit);
  // Where the desktop opens its own keyboard, the kit must not open a second one, so the expected
  // number of runs is 0 there and 1 elsewhere.
  ASSERT_EQ(runs.size(), autoInvoke ? 0u : 1u);
  if (!autoInvoke) {
    EXPECT_EQ(runs[0].first, page);
    EXPECT_EQ(runs[0].second, platform::ui::HandleOf(edit));
  }
  runs.clear();
  // Each of these taps breaks one condition while the others hold; the edit is made editable again
  // before the dialog's own switch is turned off.
  Tap(edit, list);
  Tap(list, list);
  static_cast<wxTextCtrl*>(edit)->SetEditable(false);
  Tap(edit, edit);
  static_cast<wxTextCtrl*>(edit)->SetEditable(true);
  page->keyboardOnTap = false;
  Tap(edit, edit);
  EXPECT_TRUE(runs.empty()) << "released elsewhere, not an edit, read-only, or switched off";

  SetOnScreenKeyboardRunner({});
  // With no runner installed the call returns false, so a caller can tell that no keyboard was
  // shown.
  EXPECT_FALSE(RunKeyboardFor(page, platform::ui::HandleOf(edit))) << "no keyboard installed";
  SetTabletPcFlag(false);
  page->Destroy();
}

TEST(KitKeyboard, TitleBarSlotShowsWhetherTheKeyboardTypesLetters) {
  testing::ScopedLayout layout(2);
  auto* dialog = new CDlgBase(DlgDef(13646, 13644, 13645, 29002), nullptr);
  ASSERT_TRUE(dialog->CreateModeless());
  auto slotPicture = [&] {
    const CTitlebar::Slot* slot = dialog->GetTitlebar().GetSlot('R');
    // A missing slot gives an invalid image, which the comparison below treats as different from
    // everything, so the test fails instead of crashing.
    return slot ? slot->bitmap.ConvertToImage() : wxImage();
  };
  auto same = [](const wxImage& a, const wxImage& b) {
    // Sizes are compared before the bytes, so the byte comparison cannot run past the end of the
    // smaller picture.
    return a.IsOk() && b.IsOk() && a.GetSize() == b.GetSize() &&
           std::equal(a.GetData(), a.GetData() + a.GetWidth() * a.GetHeight() * 3, b.GetData());
  };
  const wxImage empty = LoadKitBitmap(platform::ui::ResourceId(u"IDB_TITLEBAR_EMPTY")).ConvertToImage();
  const wxImage letters = LoadKitBitmap(platform::ui::ResourceId(u"IDB_ALPHAKEY")).ConvertToImage();
  dialog->UpdateKeyboardButton();
  EXPECT_TRUE(same(slotPicture(), empty)) << "no keyboard window";

  // The dialog is not handed this window; it has to find it by itself. The title's spelling is
  // part of the test and must stay as it is.
  wxFrame* keyboard = new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8("Keybord Window"));
  platform::ui::SetMessageHandler(platform::ui::HandleOf(keyboard), [](Message& msg) {
    // Command 7 is answered with 1, which the dialog takes as typing letters; other messages are
    // left to the window.
    if (msg.id != platform::ui::kWmCommand || msg.wParam != 7) return false;
    msg.result = 1;
    return true;
  });
  dialog->UpdateKeyboardButton();
  EXPECT_TRUE(same(slotPicture(), letters)) << "the keyboard types letters";
  keyboard->Destroy();
  dialog->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitKeyboard, ComboEditHandsOutItsSuggestions) {
  testing::ScopedLayout layout(2);
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "combo");
  auto* combo = new CQvsComboBox(frame, 700, wxPoint(10, 10), wxSize(200, 30), true);
  CQvsComboEdit* edit = combo->EditField();
  ASSERT_NE(edit, nullptr);
  edit->Suggestions().AddWord(u"benchmark");
  edit->Suggestions().AddWord(u"bearing");
  // Words are added first and the dictionary rebuilt once afterwards, before it is queried.
  edit->Suggestions().Rebuild();
  auto* offered = reinterpret_cast<SuggestionDictBase*>(
      platform::ui::SendMessage(platform::ui::HandleOf(edit), kMsgGetSuggestions));
  // The message result is a plain integer holding a pointer to the base class. Both sides must use
  // that same type, since a cast through an integer cannot adjust the address.
  ASSERT_EQ(offered, static_cast<SuggestionDictBase*>(&edit->Suggestions()));
  std::vector<std::u16string> words;
  // Both words start with "be", so two come back although up to four were allowed.
  EXPECT_EQ(offered->GetSuggestions(u"be", words, 4), 2);
  auto* plain = new CQvsEdit(frame, 701, "", wxDefaultPosition, wxDefaultSize);
  EXPECT_EQ(platform::ui::SendMessage(platform::ui::HandleOf(plain), kMsgGetSuggestions), 0)
      << "a plain edit has no suggestions";
  frame->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

TEST(KitDialogBase, RunKeepingFocusGivesTheFocusBack) {
  testing::ScopedLayout layout(2);
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "focus");
  auto* first = new wxTextCtrl(frame, 801, "", wxPoint(0, 0), wxSize(100, 30));
  auto* second = new wxTextCtrl(frame, 802, "", wxPoint(0, 40), wxSize(100, 30));
  frame->Show();
  frame->Raise();
  second->SetFocus();
  PumpFor(std::chrono::milliseconds(50));
  // Without real keyboard focus the rest would prove nothing, so the test is skipped rather than
  // failed.
  if (wxWindow::FindFocus() != second) GTEST_SKIP() << "this display gives no keyboard focus";
  auto* dialog = new CDlgBase(DlgDef(13646, 13644, 13645, 29002), frame);
  wxTimer closer;
  closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    // The focus is moved to the other edit on purpose; finding it on the second one afterwards
    // shows that it was given back and did not simply stay there.
    first->SetFocus();  // the focus moves away while the dialog runs
    platform::ui::SendMessage(dialog->Handle(), platform::ui::kWmCommand, platform::ui::kIdOk, 0);
  });
  // The run below does not return until the dialog closes, so the timer that closes it has to be
  // started first.
  closer.StartOnce(100);
  EXPECT_EQ(RunKeepingFocus(*dialog), platform::ui::kIdOk);
  PumpFor(std::chrono::milliseconds(30));
  // Programs that share this display can take the keyboard focus from the whole program.
  if (wxWindow::FindFocus() == nullptr) GTEST_SKIP() << "another program took the focus";
  EXPECT_EQ(wxWindow::FindFocus(), second);
  dialog->Destroy();
  frame->Destroy();
  PumpFor(std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace hvf_ui
