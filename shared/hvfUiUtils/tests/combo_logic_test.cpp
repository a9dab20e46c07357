// The combo box's list rules without a display: drag-scrolling by pointer steps and the width
// of the dropped list.
#include <gtest/gtest.h>

#include <vector>

#include "qvs_combo.h"

namespace hvf_ui {
namespace {

// Each case presses at y 100 and replays its moves. In the last one 111 scrolls and becomes the
// new reference, 115 is only 4 away, 122 is 11 away and scrolls again, and 100 lies 22 above that
// yet scrolls a single row.
TEST(ComboListDrag, SmallMovesOnlyMarkADragAndLargeStepsScroll) {
  struct Step {
    int y;
    int scroll;
  };
  struct Case {
    const char* name;
    std::vector<Step> moves;
    bool releaseSwallowed;
  };
  const Case cases[] = {
      {"no movement chooses on release", {{100, 0}}, false},
      {"8 pixels down neither scrolls nor chooses", {{108, 0}}, true},
      {"exactly 10 pixels does not scroll", {{110, 0}}, true},
      {"11 pixels down scrolls back one row", {{111, -1}}, true},
      {"11 pixels up scrolls on one row", {{89, 1}}, true},
      {"steps are measured from the last scroll", {{111, -1}, {115, 0}, {122, -1}, {100, 1}}, true},
  };
  for (const Case& c : cases) {
    ComboListDrag drag;
    EXPECT_FALSE(drag.Press(100)) << c.name;
    for (const Step& s : c.moves) EXPECT_EQ(drag.Move(s.y), s.scroll) << c.name << " at y " << s.y;
    EXPECT_EQ(drag.Release(), c.releaseSwallowed) << c.name;
    EXPECT_FALSE(drag.Dragged()) << c.name << ": the release ends the drag";
  }
}

// Two pixels are enough to mark a drag although nothing scrolls, so the second press answers true.
TEST(ComboListDrag, PressDuringADragIsSwallowed) {
  ComboListDrag drag;
  drag.Press(50);
  drag.Move(52);
  EXPECT_TRUE(drag.Press(52));
}

TEST(ComboDroppedWidth, WidensToTheFirstHundredTextsWithinTheLimit) {
  std::vector<int> widths(150, 40);
  // Index 99 is the hundredth text, the last that counts. The 230 expected below is its 200 plus
  // 30; counting index 100 would exceed 900.
  widths[99] = 200;   // counted
  widths[100] = 900;  // beyond the first 100: ignored
  EXPECT_EQ(DroppedListWidth(100, widths, 20, 1000), 230);
  EXPECT_EQ(DroppedListWidth(100, widths, 20, 180), 180) << "limited by the owner's right edge";
  EXPECT_EQ(DroppedListWidth(300, widths, 20, 1000), 300) << "never narrower than it is";
  EXPECT_EQ(DroppedListWidth(100, {}, 20, 1000), 100);
  // The limit caps only the widening: 50 is below the current 100, so 100 stays.
  EXPECT_EQ(DroppedListWidth(100, widths, 20, 50), 100) << "a limit left of the box keeps the width";
}

}  // namespace
}  // namespace hvf_ui
