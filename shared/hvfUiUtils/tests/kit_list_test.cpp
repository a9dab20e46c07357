// The kit's report list and group box: column widths that keep titles readable, the
// selection menu and multi-select mode, a list that refuses selection, tall rows in the large
// layout, the list's colours, header, cut items and check-box pictures, the picture static,
// and the group box's frame around its (possibly shortened) title.
#include <gtest/gtest.h>

#include <wx/frame.h>
#include <wx/renderer.h>
#include <wx/timer.h>

#include "dc.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_wx.h"
#include "messages.h"
#include "kit_test_support.h"
#include "qvs_group_box.h"
#include "qvs_list.h"
#include "qvs_static.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

// Drives the list, group box and picture static on real wx windows, with made-up mouse events in
// place of a user, and compares what they draw pixel by pixel on memory canvases. ListFrame gives
// a test a fresh list inside a shown frame; the tests then change the list through its public
// calls and read back widths, menu commands, selection or colours. Expected widths come from the
// list's own text measuring, so they hold for whatever font the display supplies. Where work may
// finish after a call returns, events are pumped before the result is read.
constexpr const char* kTitle = "A rather long column title";

struct ListFrame {
  explicit ListFrame(long style = wxLC_REPORT)
      : frame(new wxFrame(nullptr, wxID_ANY, "list", wxPoint(10, 10), wxSize(500, 400))),
        list(new CQvsListCtrl(frame, 800, wxPoint(0, 0), wxSize(480, 380), style)) {
    frame->Show();
  }
  // The list is a child of the frame and goes with it, so it is not deleted separately.
  ~ListFrame() { frame->Destroy(); }
  void Fill(int count) {
    for (int i = 0; i < count; ++i) list->InsertItem(i, wxString::Format("row %d", i));
  }
  // Reduces the menu to its command ids in order; a separator shows up as id 0.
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
  // The narrowest width allowed for this title is its text width plus 30 pixels of padding.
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
  // With only the text flag set, the change carries no width, so any widening comes from the list
  // itself.
  retitle.SetMask(wxLIST_MASK_TEXT);
  retitle.SetText(kTitle);
  f.list->SetColumn(1, retitle);
  EXPECT_GE(f.list->GetColumnWidth(1), need) << "a new title widens a narrower column";

  f.Fill(3);
  f.list->SetItem(2, 1, "x");
  // Sizing to contents may go below the title's width: the only text in this column is "x", so the
  // result is far narrower than the title just set.
  f.list->SizeColumnToContents(1);
  EXPECT_EQ(f.list->GetColumnWidth(1), f.list->GetTextExtent("x").x + 30);
}

TEST(KitList, SelectionMenuByStateAndCommands) {
  ListFrame f;
  f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
  EXPECT_TRUE(f.Commands().empty()) << "fewer than two items: no selection items";
  f.Fill(5);
  EXPECT_EQ(f.Commands(), (std::vector<int>{kListSelectAll, kListSelectMultiple}));
  // The command for everything below needs a selected item to start from, so it appears only now.
  f.list->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  EXPECT_EQ(f.Commands(), (std::vector<int>{kListSelectAll, kListSelectAllBelow, kListSelectMultiple}));

  // With item 1 of 0 to 4 selected, items 1, 2, 3 and 4 end up selected, and the list enters
  // multi-select mode.
  f.list->RunContextCommand(kListSelectAllBelow);
  EXPECT_TRUE(f.list->MultiSelectMode());
  EXPECT_EQ(f.list->GetSelectedItemCount(), 4) << "the first selected item and all after it";
  EXPECT_EQ(f.list->GetItemState(0, wxLIST_STATE_SELECTED), 0);
  // Once multi-select mode has a selection, cancelling is the single command left.
  EXPECT_EQ(f.Commands(), std::vector<int>{kListCancelSelection});

  f.list->RunContextCommand(kListCancelSelection);
  EXPECT_FALSE(f.list->MultiSelectMode());
  EXPECT_EQ(f.list->GetSelectedItemCount(), 0);
  // This enters the mode without selecting anything, so the selecting commands are still offered,
  // unlike after the command that selected items 1 to 4.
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
  // The selection is requested from code, not by a click, so this covers callers that bypass the
  // mouse. The count is read after events and idle work had time to run.
  f.list->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(30));
  EXPECT_EQ(f.list->GetSelectedItemCount(), 0);

  // A menu that opened would be seen (and ended) by this timer instead of hanging the test.
  bool menuSeen = false;
  wxTimer watch;
  watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
    if (IsKitMenuTracking()) {
      menuSeen = true;
      // Opening the menu keeps the right click from returning, so the timer has to end it from
      // inside the menu's own event loop.
      QvsEndMenu();
    }
  });
  watch.Start(20);
  auto rightClick = [&] {
    wxRect row;
    f.list->GetItemRect(0, row);
    // The press lands 5 pixels into row 0 at half its height. It goes straight to the list's event
    // handler, so no real pointer is needed.
    wxMouseEvent press(wxEVT_RIGHT_DOWN);
    press.SetPosition(row.GetPosition() + wxPoint(5, row.height / 2));
    press.SetEventObject(f.list);
    f.list->GetEventHandler()->ProcessEvent(press);
  };
  rightClick();
  EXPECT_FALSE(menuSeen);
  // The same click is repeated on the same list, which shows that the menu stayed away because of
  // the setting and not because the press missed the row.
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
  // A pretend font of 10 pixels per character makes the fitting independent of the display.
  auto tenPerChar = [](const std::u16string& s) { return static_cast<int>(s.size()) * 10; };
  EXPECT_EQ(FitGroupTitle(u"Options", 200, tenPerChar), u"Options");
  // A width of 84 leaves 60 pixels, so 24 go to the margins. "Options" needs 70; five letters and
  // the ellipsis need exactly 60.
  EXPECT_EQ(FitGroupTitle(u"Options", 84, tenPerChar), u"Optio\u2026") << "60 pixels of room";
  // With no room at all, the first letter still stays in front of the ellipsis, so the title does
  // not vanish.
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
  // The top edge runs through the title's height rather than along the top of the rectangle: 20 /
  // 2 + 2 = 12.
  const int y = height / 2 + 2;  // 12
  EXPECT_EQ(canvas.GetPixel(0, y + 30), ink) << "left side";
  EXPECT_EQ(canvas.GetPixel(100, 99), ink) << "bottom";
  EXPECT_EQ(canvas.GetPixel(199, 50), ink) << "right side";
  // The edge is drawn at x = 4, left open from before the text at x = 10, and drawn again well
  // past the 40-pixel title at x = 150.
  EXPECT_EQ(canvas.GetPixel(4, y), ink) << "stub before the title";
  EXPECT_EQ(canvas.GetPixel(10, y), kBack) << "gap before the text";
  EXPECT_EQ(canvas.GetPixel(150, y), ink) << "top edge after the title";
  EXPECT_EQ(canvas.GetPixel(0, y - 2), kBack) << "nothing above the top edge on the left";
  EXPECT_EQ(canvas.GetPixel(100, 50), kBack) << "the inside is left alone";
}

// The colour of a pixel of a picture.
platform::ui::ColorRef PixelAt(const wxImage& image, int x, int y) {
  // Packs the three channels into a ColorRef, so that picture pixels compare directly with kit
  // colours.
  return platform::ui::MakeRgb(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

TEST(KitListPixels, SelectedRowsAndPressedHeaderInKitColours) {
  ListFrame f;
  f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 150);
  f.list->InsertColumn(1, "Size", wxLIST_FORMAT_LEFT, 150);
  f.Fill(3);
  wxWindow* header = f.list->HeaderWindow();
  wxWindow* rows = f.list->RowsWindow();
  ASSERT_TRUE(header && rows);
  EXPECT_LT(header->GetPosition().y, rows->GetPosition().y);
  wxRendererNative& renderer = wxRendererNative::Get();

  // A selected row: colour 11, and its text is drawn next in colour 12.
  platform::ui::MemoryCanvas canvas(300, 60, 0x123456);
  wxDC& dc = canvas.Dc().Native();
  // The window handed to the renderer decides the look: the list's rows get kit colours, while the
  // plain frame at the end of the test does not.
  renderer.DrawItemSelectionRect(rows, dc, wxRect(0, 0, 300, 30), wxCONTROL_SELECTED | wxCONTROL_FOCUSED);
  // The renderer leaves the text colour set in the device context, which is how the text drawn
  // afterwards picks it up.
  EXPECT_EQ(dc.GetTextForeground(), ToWxColour(QvsGetColor(12)));
  EXPECT_EQ(canvas.GetPixel(150, 15), QvsGetColor(11));
  EXPECT_EQ(canvas.GetPixel(150, 45), 0x123456u) << "nothing outside the row";

  // Header items: colour 6, colour 7 for the pressed one (no text in the compared pixels).
  wxMouseEvent press(wxEVT_LEFT_DOWN);
  press.SetPosition(wxPoint(40, header->GetSize().y / 2));  // on the first column's title
  press.SetEventObject(header);
  header->GetEventHandler()->ProcessEvent(press);
  EXPECT_EQ(f.list->PressedHeaderColumn(), 0);
  // Both calls pass the same window and flags 0, so only the rectangle's place tells the items
  // apart: x = 0 is the pressed first column, x = 150 the second.
  renderer.DrawHeaderButton(header, dc, wxRect(0, 30, 150, 30), 0);
  renderer.DrawHeaderButton(header, dc, wxRect(150, 30, 150, 30), 0);
  EXPECT_EQ(canvas.GetPixel(75, 45), QvsGetColor(7)) << "the pressed header item";
  EXPECT_EQ(canvas.GetPixel(225, 45), QvsGetColor(6)) << "the other header item";
  // The release carries no position, and it still ends the press.
  wxMouseEvent release(wxEVT_LEFT_UP);
  release.SetEventObject(header);
  header->GetEventHandler()->ProcessEvent(release);
  EXPECT_EQ(f.list->PressedHeaderColumn(), -1);
  // The canvas keeps its old pixels, so the item is drawn again before its colour is checked.
  renderer.DrawHeaderButton(header, dc, wxRect(0, 30, 150, 30), 0);
  EXPECT_EQ(canvas.GetPixel(75, 45), QvsGetColor(6)) << "released";

  // Other windows keep the desktop's look.
  platform::ui::MemoryCanvas plain(100, 30, 0x123456);
  renderer.DrawItemSelectionRect(f.frame, plain.Dc().Native(), wxRect(0, 0, 100, 30), wxCONTROL_SELECTED);
  EXPECT_NE(plain.GetPixel(50, 15), QvsGetColor(11));
}

TEST(KitList, CutItemsAndDividerDoubleClick) {
  ListFrame f;
  f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 300);
  f.Fill(3);
  f.list->SetItemCut(1, true);
  EXPECT_TRUE(f.list->IsItemCut(1));
  // A cut item is recognisable by its text colour, kit colour 29.
  EXPECT_EQ(f.list->GetItemTextColour(1), ToWxColour(QvsGetColor(29)));
  EXPECT_FALSE(f.list->IsItemCut(0));
  f.list->SetItemCut(1, false);
  EXPECT_FALSE(f.list->IsItemCut(1));

  // A double-click on the divider after the column sizes it to its texts, unless locked.
  wxWindow* header = f.list->HeaderWindow();
  ASSERT_NE(header, nullptr);
  auto doubleClickDivider = [&] {
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    // One pixel inside the column's right edge, so x = 299 for the 300-pixel column, which is
    // close enough to count as the divider.
    click.SetPosition(wxPoint(f.list->GetColumnWidth(0) - 1, header->GetSize().y / 2));
    click.SetEventObject(header);
    header->GetEventHandler()->ProcessEvent(click);
    hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(30));
  };
  // The locked case runs first, while the column still has its wide starting width, so a refusal
  // shows as an unchanged 300.
  f.list->SetLockHeader(true);
  doubleClickDivider();
  EXPECT_EQ(f.list->GetColumnWidth(0), 300) << "a locked header refuses";
  f.list->SetLockHeader(false);
  doubleClickDivider();
  // The rows differ only in their last digit, so "row 0" stands for them all as long as the font's
  // digits are equally wide.
  EXPECT_EQ(f.list->GetColumnWidth(0), f.list->GetTextExtent("row 0").x + 30);
}

TEST(KitList, CheckBoxImagesByKind) {
  // Layout 1 is fixed because the expected pictures below are looked up for that layout.
  hvf_ui::testing::ScopedLayout scope(1);
  for (bool big : {false, true}) {
    for (bool withBlank : {false, true}) {
      ListFrame f;
      // The size of the boxes is chosen before the pictures are requested, because the image list
      // is made once and then kept.
      f.list->SetBigCheckBoxes(big);
      f.list->InsertColumn(0, "Name", wxLIST_FORMAT_LEFT, 200);
      f.list->SetCheckBoxImages(withBlank);
      wxImageList* images = f.list->CheckImages();
      ASSERT_NE(images, nullptr);
      EXPECT_EQ(images->GetImageCount(), withBlank ? 3 : 2);
      // With a blank picture the list serves as the small item images; without one it serves as
      // the state images.
      EXPECT_EQ(f.list->GetImageList(withBlank ? wxIMAGE_LIST_SMALL : wxIMAGE_LIST_STATE), images);
      const wxBitmap checked = LoadKitBitmap(platform::ui::ResourceId(static_cast<std::uint32_t>(
          big ? LayoutBitmap(kBmpListChecked, 1) : CheckStateBitmapId(kGlyphChecked, 1))));
      int w = 0, h = 0;
      images->GetSize(0, w, h);
      EXPECT_EQ(w, checked.GetWidth());
      // A small box gets at least 4 pixels of extra height: a picture 16 high in a 17-pixel row
      // gives max(17, 20) = 20.
      if (big) EXPECT_EQ(h, checked.GetHeight()) << "big boxes are used as they are";
      else EXPECT_EQ(h, std::max(f.list->GetRowHeight(), checked.GetHeight() + 4)) << "a row high";
      // The blank picture takes index 0 and moves the unchecked box to 2, while the checked box is
      // at 1 in both kinds. Code that sets an item's image has to know which kind is in use.
      const int checkedIndex = 1, uncheckedIndex = withBlank ? 2 : 0;
      const wxImage on = images->GetBitmap(checkedIndex).ConvertToImage();
      const wxImage off = images->GetBitmap(uncheckedIndex).ConvertToImage();
      // The pictures hold three bytes per pixel, hence w * h * 3. The checked and unchecked
      // pictures must differ somewhere in them.
      EXPECT_FALSE(std::equal(on.GetData(), on.GetData() + w * h * 3, off.GetData())) << "checked differs";
      if (withBlank) {
        const wxImage blank = images->GetBitmap(0).ConvertToImage();
        EXPECT_EQ(PixelAt(blank, w / 2, h / 2), QvsGetColor(2));
      }
      // Asking for the other kind afterwards returns the same list, so the first call settles the
      // kind for this control.
      f.list->SetCheckBoxImages(!withBlank);
      EXPECT_EQ(f.list->CheckImages(), images) << "made once";
    }
  }
}

TEST(KitStatic, OwnedPicturesAreReplacedAndDrawn) {
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "static", wxPoint(10, 10), wxSize(200, 100));
  // The statics fill the area around their picture with this colour, which the last pixel checks
  // look for.
  frame->SetBackgroundColour(wxColour(0x30, 0x60, 0x90));
  auto* owner = new CQvsStatic(frame, 900, wxPoint(0, 0), wxSize(40, 40), true);
  auto* borrower = new CQvsStatic(frame, 901, wxPoint(50, 0), wxSize(40, 40), false);
  // Makes a 20 x 20 magenta picture with a 10 x 10 square from 5 to 15 in the given colour. The
  // caller receives a new bitmap and must pass it to an owner or delete it.
  auto square = [](platform::ui::ColorRef colour) {
    platform::ui::MemoryCanvas canvas(20, 20, 0xFF00FF);
    canvas.Dc().FillRect(platform::ui::Rect{5, 5, 15, 15}, colour);
    return new wxBitmap(canvas.Bitmap());
  };
  EXPECT_EQ(owner->SetImage(square(0x0000FF)), nullptr);
  // A null result tells the caller that there is nothing to delete, since the first picture is
  // already gone. Using the earlier pointer after this would be an error.
  EXPECT_EQ(owner->SetImage(square(0x00FF00)), nullptr) << "the owner deleted the old picture";
  wxBitmap* lent = square(0xFF0000);
  EXPECT_EQ(borrower->SetImage(lent), nullptr);
  // Sending no picture takes the current one out, and the message result carries the old pointer
  // back.
  EXPECT_EQ(reinterpret_cast<wxBitmap*>(platform::ui::SendMessage(platform::ui::HandleOf(borrower), kStmSetImage, 0, 0)),
            lent) << "a static that does not own its picture hands it back";
  // The picture is lent again, so the static still holds it when the frame goes and must leave it
  // for the test to delete.
  borrower->SetImage(lent);
  EXPECT_TRUE(IsPictureStatic(owner));

  platform::ui::MemoryCanvas canvas(40, 40, 0);
  owner->Draw(canvas.Dc().Native());
  // The static is 40 x 40 and the picture 20 x 20: (10, 10) is in the green square, (2, 2) in the
  // magenta border and (30, 30) outside the picture.
  EXPECT_EQ(canvas.GetPixel(10, 10), 0x00FF00u) << "drawn at the top-left in its own size";
  EXPECT_EQ(canvas.GetPixel(2, 2), platform::ui::MakeRgb(0x30, 0x60, 0x90)) << "its key colour is left out";
  EXPECT_EQ(canvas.GetPixel(30, 30), platform::ui::MakeRgb(0x30, 0x60, 0x90)) << "beyond the picture";
  frame->Destroy();
  // Destroying a top-level window is finished later from the event loop. The pump lets the static
  // go before the bitmap it was lent is deleted.
  hvf_ui::testing::PumpWithIdle(std::chrono::milliseconds(30));
  delete lent;
}

}  // namespace
}  // namespace hvf_ui
