// The kit's colours, sounds and layout rules, without a display.
#include <gtest/gtest.h>

#include <vector>

#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_sound.h"
#include "qvs_tablet.h"

namespace hvf_ui {
namespace {

// Checks the kit's colour schemes, screen size rules, column arithmetic and choice of sounds with
// plain calls and values. ScreenOf puts a made-up screen size behind Metrics through these two
// globals, so one run can try the size rules on many screens. The scheme, tablet mode, dialog
// depth and sound player outlive a single call, so the tests first set or read the state they
// depend on and remove the listener and player they installed.
int g_cx = 1920, g_cy = 1080;
int Metrics(int index) { return index == 0 ? g_cx : index == 1 ? g_cy : 0; }

class ScreenOf {
 public:
  ScreenOf(int cx, int cy) : previous_(SetQvsSystemMetricsProvider(Metrics)) {
    g_cx = cx;
    g_cy = cy;
    // The small-screen answer is cached, so it is dropped once the new size is in place; otherwise
    // the next query could still describe the earlier screen.
    ResetSmallScreenCache();
  }
  ~ScreenOf() {
    SetQvsSystemMetricsProvider(previous_);
    ResetSmallScreenCache();
  }

 private:
  QvsSystemMetricsProvider previous_;
};

TEST(KitColors, SchemesAndHelpers) {
  // Static because the listener is a lambda without captures. Choosing scheme 0 first adds nothing
  // to the count, as that scheme is already in use.
  static int changes = 0;
  SetColorSchemeListener([] { ++changes; });
  SetColorScheme(0);
  EXPECT_EQ(QvsGetColor(11), 0x0A92DFu);
  EXPECT_STREQ(reinterpret_cast<const char*>(GetColorSchemeSuffix()), "");
  SetColorScheme(2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(QvsGetColor(0), 0xFFE7CEu);
  EXPECT_EQ(std::u16string(GetColorSchemeSuffix()), u"_cs2");
  SetColorScheme(2);  // the same scheme again: nothing reloads
  SetColorScheme(5);  // out of range: reported and ignored
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(GetColorScheme(), 2);
  EXPECT_EQ(QvsGetColor(31), 0u);
  SetColorScheme(0);
  SetColorSchemeListener(nullptr);

  EXPECT_EQ(MeanColor(0x808080, 0x404040), 0x606060u);
  EXPECT_EQ(MeanColor(0xFF0000, 0x0000FF), 0x7F007Fu);
  // Greys stay grey at the new level; colours keep their hue at the new value.
  EXPECT_EQ(ColorWithValue(0xFFFFFF, 0.5), 0x7F7F7Fu);
  // Half of 255 is 127.5, cut to 127 (0x7F). Black has no hue to keep, so it becomes a grey.
  EXPECT_EQ(ColorWithValue(0x000000, 0.5), 0x7F7F7Fu);
  EXPECT_EQ(ColorWithValue(0x0000FF, 0.5), 0x00007Fu);
}

TEST(KitLayout, SmallScreensKeepTabletMode) {
  struct Case {
    int cx, cy;
    bool small;
  };
  // 1366 x 768 counts as small: its shorter side is at most 800.
  const Case cases[] = {{1280, 800, true}, {1366, 768, true}, {1024, 768, true}, {800, 1280, true},
                        {1920, 1080, false}, {1280, 1024, true}, {1440, 900, false}};
  // 1280 x 1024 is small although its shorter side is above 800, while 1440 x 900 is not, so the
  // shorter side alone does not decide.
  for (const Case& c : cases) {
    ScreenOf screen(c.cx, c.cy);
    EXPECT_EQ(QvsIsSmallScreen(), c.small) << c.cx << "x" << c.cy;
    EXPECT_EQ(IsTabletMode(), c.small) << c.cx << "x" << c.cy;
    SetTabletMode(false);
    EXPECT_EQ(IsTabletMode(), c.small) << "asked off on " << c.cx << "x" << c.cy;
    SetTabletMode(true);
    EXPECT_TRUE(IsTabletMode());
  }
}

TEST(KitLayout, DialogSizesAndFonts) {
  ScreenOf screen(1920, 1080);
  SetTabletMode(false);
  EXPECT_EQ(GetLayoutDialogSize(1), (platform::ui::Size{320, 240}));
  EXPECT_EQ(GetLayoutDialogSize(2), (platform::ui::Size{1280, 800}));
  EXPECT_EQ(GetLayoutDialogSize(3), (platform::ui::Size{641, 514}));
  EXPECT_EQ(GetLayoutDialogSize(7), (platform::ui::Size{0, 0}));
  SetTabletMode(true);
  EXPECT_EQ(GetLayoutDialogSize(2), (platform::ui::Size{1920, 1080}));
  SetTabletMode(false);

  QvsSetBoldDialogFont(true);
  EXPECT_EQ(GetKitDialogFont().weight, 700);
  QvsSetBoldDialogFont(false);
  EXPECT_EQ(GetKitDialogFont().weight, 400);
  EXPECT_EQ(GetKitDialogFont().face, u"Tahoma");
}

TEST(KitLayout, CountersListsAndColumns) {
  // The array really holds 100 ids, so the first call is refused for its count; the other two fail
  // on the state 9 and the null window.
  const int ids[100] = {1};
  EXPECT_FALSE(SetControlsState(WindowHandle{5}, ids, 100, kControlsHide));
  EXPECT_FALSE(SetControlsState(WindowHandle{5}, ids, 1, 9));
  EXPECT_FALSE(SetControlsState(WindowHandle::kNull, ids, 1, kControlsHide));

  // The depth is a running count, so the checks are relative to where it stands now.
  int base = GetDialogDepth();
  EXPECT_EQ(ChangeDialogDepth(true), base + 1);
  EXPECT_EQ(ChangeDialogDepth(false), base);
  if (base == 0) {
    EXPECT_EQ(ChangeDialogDepth(false), 0);  // never below 0
  }

  EXPECT_EQ(ColumnWidthsToPercent({50, 150}, 200), (std::vector<int>{25, 75}));
  EXPECT_EQ(ColumnWidthsToPercent({50, 150}, 0), (std::vector<int>{0, 0}));
  // 25% of 301 is 75.25 and 75% is 225.75; both are cut, so the widths add up to 300.
  EXPECT_EQ(ColumnWidthsFromPercent({25, 75}, 301), (std::vector<int>{75, 225}));
}

TEST(KitSound, PlaysOnlyWhatIsAsked) {
  std::vector<int> played;
  // The player writes into a local vector, so it has to be removed before the test returns.
  SetKitSoundPlayer([&](int index, const qvs_text::CQvsStringW&) { played.push_back(index); });
  PlayKitSound(-1);
  PlayKitSound(22);
  PlayClickSound();  // the click sound is off until switched on
  QvsEnableClickSound(true);
  PlayClickSound();
  QvsEnableClickSound(false);
  PlayKitSound(13);
  SetKitSoundPlayer(nullptr);
  EXPECT_EQ(played, (std::vector<int>{kClickSound, 13}));
  EXPECT_NE(std::u16string_view(GetSoundFile(11).c_str()).find(u"/click.wav"), std::u16string_view::npos);
  EXPECT_EQ(std::u16string_view(GetSoundFile(19).c_str()), u"/Windows/Windmax.wav");
}

}  // namespace
}  // namespace hvf_ui
