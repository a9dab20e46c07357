// The main window's status bar with real windows: the settings panes and their buttons, the
// views' idle text, command prompts and the Stop Loading pane.
#include <gtest/gtest.h>
#include <wx/frame.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework_strings.h"
#include "main_frame.h"
#include "message_box.h"
#include "paths.h"
#include "resources.h"
#include "status_buttons.h"
#include "testsupport.h"
#include "ui_test_support.h"
#include "ustatus_bar.h"
#include "uview.h"

namespace office {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::ui::testing::PumpFor;

// A main window made as the program makes it: its resources, the working copy of the menu
// descriptions in a private temporary folder, then the status bar's buttons.
class FrameStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", temp_.path().c_str(), 1);
    const fs::path resources = OFFICE_RESOURCES;
    ASSERT_EQ(ui::ResourceStore::Global().LoadFile(resources / "HalcyraOffice.res.xml"), platform::kErrorSuccess);
    platform::framework::AfxSetResourceModule(u"HalcyraOffice");
    const platform::paths::FolderResult folder = platform::paths::TempFolder();
    ASSERT_TRUE(folder);
    fs::create_directories(fs::path(folder.path) / "Menu");
    for (const auto& entry : fs::directory_iterator(resources / "Menu"))
      fs::copy_file(entry.path(), fs::path(folder.path) / "Menu" / entry.path().filename());
    frame_ = new CMainFrame;
    ASSERT_TRUE(frame_->LoadFrame(kMainFrameResourceId));
    frame_->ShowWindow(platform::framework::SW_SHOW);
    frame_->AddStatusBarButtons();
    PumpFor(std::chrono::milliseconds(300));
    bar_ = frame_->GetStatusBar();
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    if (frame_) frame_->DestroyWindow();
    PumpFor(std::chrono::milliseconds(20));
    if (old_.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", old_.c_str(), 1);
  }

  std::vector<unsigned> PaneIds() const {
    std::vector<unsigned> ids;
    for (int i = 0; i < bar_->GetCount(); ++i) ids.push_back(bar_->GetItemID(i));
    return ids;
  }
  std::u16string MessagePane() const { return bar_->GetPaneText(0); }
  ui::LResult Send(unsigned message, ui::WParam w, ui::LParam l) { return frame_->SendMessage(message, w, l); }

  testsupport::TempDir temp_;
  std::string old_;
  ui::ScopedMessageBoxService boxes_{std::make_shared<ui::ScriptedMessageBoxService>()};
  CMainFrame* frame_ = nullptr;
  kdxutils::UStatusBar* bar_ = nullptr;
};

TEST_F(FrameStatus, SettingsPanesStandBetweenTheMessagePaneAndTheKeysWithTheirButtonsOnThem) {
  using namespace kdxutils;
  EXPECT_EQ(PaneIds(), (std::vector<unsigned>{ID_SEPARATOR, 56014, 56013, 56012, 56007, 56006, ID_INDICATOR_CAPS,
                                              ID_INDICATOR_NUM, ID_INDICATOR_SCRL}));
  // A narrower window moves the panes: each button follows its own.
  frame_->GetWxWindow()->SetSize(700, 500);
  PumpFor(std::chrono::milliseconds(300));
  for (int kind = 0; kind < kSettingsPaneCount; ++kind) {
    CSettingsButton* button = frame_->GetSettingsButton(kind);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetRect(), bar_->GetItemRect(bar_->CommandToIndex(SettingsPane(kind).command))) << kind;
  }
  // Without a survey view the view's settings cannot be changed; the display settings button says
  // what it is.
  frame_->OnIdleUpdateCmdUI();
  EXPECT_FALSE(frame_->GetSettingsButton(1)->IsEnabled());
  EXPECT_EQ(frame_->GetSettingsButton(0)->GetToolTipText(), "Display Settings");
  EXPECT_TRUE(frame_->GetSettingsButton(2)->GetToolTipText().empty());
}

TEST_F(FrameStatus, TheIdleTextOfTheViewsIsKeptAndRestoredOneLevelDeep) {
  const std::u16string first = u"first text\nsecond line", second = u"another";
  Send(kdxutils::kWmSetIdleText, 0, reinterpret_cast<ui::LParam>(first.c_str()));
  EXPECT_EQ(MessagePane(), u"first text");
  Send(kdxutils::kWmSetIdleText, 0, 0);  // keep
  Send(kdxutils::kWmSetIdleText, 0, reinterpret_cast<ui::LParam>(second.c_str()));
  EXPECT_EQ(MessagePane(), u"another");
  Send(kdxutils::kWmSetIdleText, 0, -1);  // back to the kept text
  EXPECT_EQ(MessagePane(), u"first text");
  Send(kdxutils::kWmSetIdleText, 0, -1);  // nothing kept: no idle text, the standard message
  EXPECT_EQ(frame_->GetIdleStatusText(), u"");
  EXPECT_EQ(MessagePane(), platform::framework::AfxLoadString(platform::framework::AFX_IDS_IDLEMESSAGE));
  // A command's prompt: the text before the line break of its string.
  Send(kWmSetMessageString, 33401, 0);
  EXPECT_EQ(MessagePane(), u"Add a point at the next free number");
}

TEST_F(FrameStatus, StopLoadingComesAndGoesWithItsPaneWhileTheCoordinatePaneStays) {
  Send(kdxutils::kWmShowStopLoading, 0, 0);
  Send(kdxutils::kWmShowStopLoading, 0, 0);  // the first button goes, a second pane comes
  std::vector<unsigned> ids = PaneIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 1201u), 2);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 55201u), 1);
  EXPECT_EQ(ids[1], 1201u);
  ASSERT_NE(frame_->GetStopLoadingButton(), nullptr);
  EXPECT_EQ(frame_->GetStopLoadingButton()->GetLabel(), "Stop Loading");
  Send(kdxutils::kWmHideStopLoading, 0, 0);
  ids = PaneIds();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 1201u), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 55201u), 1);
  EXPECT_EQ(frame_->GetStopLoadingButton(), nullptr);
  Send(kdxutils::kWmHideStopLoading, 0, 0);  // no button: nothing changes
  EXPECT_EQ(PaneIds(), ids);
}

TEST_F(FrameStatus, TheKeyIndicatorsShowOnlyTheLocksThatAreOn) {
  const int caps = bar_->CommandToIndex(kdxutils::ID_INDICATOR_CAPS);
  const int num = bar_->CommandToIndex(kdxutils::ID_INDICATOR_NUM);
  const int scroll = bar_->CommandToIndex(kdxutils::ID_INDICATOR_SCRL);
  ASSERT_GE(caps, 0);
  const struct {
    bool caps, num, scroll;
    const char16_t *capsText, *numText, *scrollText;
  } cases[] = {
      {true, false, true, u"CAP", u"", u"SCRL"},
      {false, true, false, u"", u"NUM", u""},
      {false, false, false, u"", u"", u""},
  };
  for (const auto& c : cases) {
    bar_->ShowKeyIndicators(c.caps, c.num, c.scroll);
    EXPECT_EQ(bar_->GetPaneText(caps), c.capsText);
    EXPECT_EQ(bar_->GetPaneText(num), c.numText);
    EXPECT_EQ(bar_->GetPaneText(scroll), c.scrollText);
  }
}

}  // namespace
}  // namespace office
