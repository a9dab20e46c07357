// The kit's report list and group box: column widths that keep titles readable, the
// selection menu and multi-select mode, a list that refuses selection, tall rows in the large
// layout, and the group box's frame around its (possibly shortened) title.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/timer.h>

#include "dc.h"
#include "kit_colors.h"
#include "kit_test_support.h"
#include "qvs_group_box.h"
#include "qvs_list.h"

namespace hvf_ui {
namespace {

constexpr const char* kTitle = "A rather long column title";

struct ListFrame {
  explicit ListFrame(long style = wxLC_REPORT)
      : frame(new wxFrame(nullptr, wxID_ANY, "list", wxPoint(10, 10), wxSize(500, 400))),
        list(new CQvsListCtrl(frame, 800, wxPoint(0, 0), wxSize(480, 380), style)) {
    frame->Show();
  }
  ~ListFrame() { frame->Destroy(); }
  void Fill(int count) {
    for (int i = 0; i < count; ++i) list->InsertItem(i, wxString::Format("row %d", i));
  }
  std::vector<int> Commands() {
    std::vector<int> ids;
    for (const KitMenuItem& item : list->BuildContextMenu().items) ids.push_back(item.id);
    return ids;
  }
  wxFrame* frame;
  CQvsListCtrl* list;
};

TEST(KitList, ColumnWidthsNeverCutTheTitle) {
  ListFrame f;
  const int need = f.list->GetTextExtent(kTitle).x + 30;
  f.list->InsertColumn(0, kTitle, wxLIST_FORMAT_LEFT, 10);
  EXPECT_GE(f.list->GetColumnWidth(0), need) << "a 10-pixel request is raised to the title";
  f.list->SetColumnWidth(0, 20);
  EXPECT_GE(f.list->GetColumnWidth(0), need);
  f.list->SetColumnWidth(0, need + 50);
  EXPECT_EQ(f.list->GetColumnWidth(0), need + 50) << "wider requests are kept";

  f.list->InsertColumn(1, "", wxLIST_FORMAT_LEFT, 10);
  EXPECT_EQ(f.list->GetColumnWidth(1), 10) << "a column without a title keeps its width";
  wxListItem retitle;
  retitle.SetMask(wxLIST_MASK_TEXT);
  retitle.SetText(kTitle);
  f.list->SetColumn(1, retitle);
  EXPECT_GE(f.list->GetColumnWidth(1), need) << "a new title widens a narrower column";

  f.Fill(3);
  f.list->SetItem(2, 1, "x");
  f.list->SizeColumnToContents(1);
  EXPECT_EQ(f.list->GetColumnWidth(1), f.list->GetTextExtent("x").x + 30);
}

TEST(KitList, SelectionMenuByStateAndCommands) {
  ListFrame f;
  f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
  EXPECT_TRUE(f.Commands().empty()) << "fewer than two items: no selection items";
  f.Fill(5);
  EXPECT_EQ(f.Commands(), (std::vector<int>{kListSelectAll, kListSelectMultiple}));
  f.list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_EQ(f.Commands(), (std::vector<int>{kListSelectAll, kListSelectAllBelow, kListSelectMultiple}));

  f.list->RunContextCommand(kListSelectAllBelow);
  EXPECT_TRUE(f.list->MultiSelectMode());
  EXPECT_EQ(f.list->GetSelectedItemCount(), 4) << "the first selected item and all after it";
  EXPECT_EQ(f.list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
  EXPECT_EQ(f.Commands(), std::vector<int>{kListCancelSelection});

  f.list->RunContextCommand(kListCancelSelection);
  EXPECT_FALSE(f.list->MultiSelectMode());
  EXPECT_EQ(f.list->GetSelectedItemCount(), 0);
  f.list->RunContextCommand(kListSelectMultiple);
  EXPECT_EQ(f.Commands(), (std::vector<int>{kListSelectAll, kListSelectMultiple, 0, kListCancelSelection}))
      << "multi-select mode offers its way out after a separator";
  f.list->RunContextCommand(kListSelectAll);
  EXPECT_EQ(f.list->GetSelectedItemCount(), 5);

  ListFrame single(wxLC_REPORT | wxLC_SINGLE_SEL);
  single.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
  single.Fill(5);
  EXPECT_TRUE(single.Commands().empty()) << "a single-selection list has no selection items";
}

TEST(KitList, UnselectableListKeepsNoSelectionAndOpensNoMenu) {
  ListFrame f;
  f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
  f.Fill(3);
  f.list->SetSelectable(false);
  f.list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(30));
  EXPECT_EQ(f.list->GetSelectedItemCount(), 0);

  // A menu that opened would be seen (and ended) by this timer instead of hanging the test.
  bool menuSeen = false;
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (IsKitMenuTracking()) {
      menuSeen = true;
      QvsEndMenu();
    }
  });
  watch.Start(20);
  auto rightClick = [&] {
    wxRect row;
    f.list->GetItemRect(0, row);
    wxMouseEvent press(wxEVT_RIGHT_DOWN);
    press.SetPosition(row.GetPosition() + wxPoint(5, row.height / 2));
    press.SetEventObject(f.list);
    f.list->GetEventHandler()->ProcessEvent(press);
  };
  rightClick();
  EXPECT_FALSE(menuSeen);
  f.list->SetSelectable(true);
  rightClick();
  EXPECT_TRUE(menuSeen) << "a selectable list opens its menu";
  EXPECT_EQ(f.list->GetSelectedItemCount(), 1) << "the pressed item became selected";
  watch.Stop();
}

TEST(KitList, TallRowsInTheLargeLayout) {
  for (int layout : {1, 2}) {
    hvf_ui::testing::ScopedLayout scope(layout);
    ListFrame f;
    f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
    f.Fill(2);
    if (layout == 2) EXPECT_GE(f.list->GetRowHeight(), 48);
    else EXPECT_LT(f.list->GetRowHeight(), 48);
  }
}

TEST(KitGroupBox, TitleThatNeverFitsEndsInAnEllipsis) {
  auto tenPerChar = [](const std::u16string& s) { return static_cast<int>(s.size()) * 10; };
  EXPECT_EQ(FitGroupTitle(u"Options", 200, tenPerChar), u"Options");
  EXPECT_EQ(FitGroupTitle(u"Options", 84, tenPerChar), u"Optio\u2026") << "60 pixels of room";
  EXPECT_EQ(FitGroupTitle(u"Options", 0, tenPerChar), u"O\u2026");
  EXPECT_EQ(FitGroupTitle(u"Op", 0, tenPerChar), u"Op") << "two characters are never cut";
  EXPECT_EQ(FitGroupTitle(u"", 0, tenPerChar), u"");
}

TEST(KitGroupBox, FrameLinesLeaveRoomForTheTitle) {
  constexpr platform::ui::ColorRef kBack = 0x123456;
  platform::ui::MemoryCanvas canvas(200, 100, kBack);
  int width = 40, height = 20;  // a known title size keeps text measuring out of the picture
  DrawGroupBox(canvas.Dc(), platform::ui::Rect{0, 0, 200, 100}, u"Title", width, height);
  const platform::ui::ColorRef ink = QvsGetColor(3);
  const int y = height / 2 + 2;  // 12
  EXPECT_EQ(canvas.GetPixel(0, y + 30), ink) << "left side";
  EXPECT_EQ(canvas.GetPixel(100, 99), ink) << "bottom";
  EXPECT_EQ(canvas.GetPixel(199, 50), ink) << "right side";
  EXPECT_EQ(canvas.GetPixel(4, y), ink) << "stub before the title";
  EXPECT_EQ(canvas.GetPixel(10, y), kBack) << "gap before the text";
  EXPECT_EQ(canvas.GetPixel(150, y), ink) << "top edge after the title";
  EXPECT_EQ(canvas.GetPixel(0, y - 2), kBack) << "nothing above the top edge on the left";
  EXPECT_EQ(canvas.GetPixel(100, 50), kBack) << "the inside is left alone";
}

}  // namespace
}  // namespace hvf_ui
