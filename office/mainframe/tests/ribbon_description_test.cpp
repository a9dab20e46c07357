// Reading the ribbon's menu description, its labels, and the minimised state kept in the profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "registry.h"
#include "ribbon_description.h"
#include "ribbon_state.h"
#include "testsupport.h"
#include "utf.h"
#include "win_app.h"
#include "window_state.h"

namespace office {
namespace {

// The description mixes the forms the parser accepts: an id as plain text or as a NAME and VALUE
// pair, categories inside CATEGORIES or directly below the bar, a panel with or without PANELS
// around it, and sub-items under ELEMENTS or ITEMS. One main item has no id and one element has a
// word for an id; both are there to be dropped, so adding or moving entries shifts the counts and
// indexes asserted below.
constexpr const char* kDescription = R"(<?xml version="1.0" encoding="utf-8"?>
<AFX_RIBBON>
  <HEADER><VERSION>1</VERSION></HEADER>
  <RIBBON_BAR>
    <BUTTON_MAIN>
      <ITEM><ID>57600</ID><TEXT>&amp;New</TEXT></ITEM>
      <ITEM><TEXT>a separator has no command</TEXT></ITEM>
      <ITEM><ID><NAME>ID_FILE_OPEN</NAME><VALUE> 57601 </VALUE></ID><TEXT>&amp;Open...</TEXT></ITEM>
    </BUTTON_MAIN>
    <CATEGORIES>
      <CATEGORY ModuleEx="[1]">
        <NAME>Home</NAME>
        <PANELS>
          <PANEL>
            <NAME>Tools</NAME>
            <ELEMENT View3DEx="1"><ID>56001</ID><TEXT>Program Settings</TEXT></ELEMENT>
            <ELEMENT><ID>ID_NOT_A_NUMBER</ID><TEXT>left out</TEXT></ELEMENT>
            <ELEMENT><ID>56100</ID><TEXT>Export</TEXT>
              <ELEMENTS>
                <ELEMENT><ID>56110</ID><TEXT>As &amp;Project</TEXT></ELEMENT>
                <ELEMENT><TEXT>More</TEXT><ITEMS><ITEM><ID>56111</ID><TEXT>Text</TEXT></ITEM></ITEMS></ELEMENT>
              </ELEMENTS>
            </ELEMENT>
          </PANEL>
        </PANELS>
      </CATEGORY>
    </CATEGORIES>
    <CATEGORY><NAME>Help</NAME><PANEL><NAME>Help</NAME><ELEMENT><ID>57670</ID><TEXT>Help</TEXT></ELEMENT></PANEL></CATEGORY>
  </RIBBON_BAR>
</AFX_RIBBON>)";

TEST(RibbonDescription, ReadsMainItemsCategoriesPanelsAndDropDowns) {
  std::string error;
  const std::optional<RibbonDescription> d = ParseRibbonDescription(kDescription, &error);
  // This has to be an ASSERT: the lines below dereference the optional, which would be undefined
  // behaviour if parsing had failed.
  ASSERT_TRUE(d) << error;
  ASSERT_EQ(d->mainItems.size(), 2u);  // the item without an id is left out
  EXPECT_EQ(d->mainItems[0].id, 57600u);
  EXPECT_EQ(d->mainItems[0].text, u"&New");
  EXPECT_EQ(d->mainItems[1].id, 57601u);  // the id's value, blanks around it allowed

  // Categories in a group and directly below the bar, in document order.
  ASSERT_EQ(d->categories.size(), 2u);
  EXPECT_EQ(d->categories[0].name, u"Home");
  EXPECT_EQ(d->categories[1].name, u"Help");
  ASSERT_EQ(d->categories[1].panels.size(), 1u);
  // The elements were not counted first, so at() is used: a missing element throws and fails the
  // test instead of reading past the end.
  EXPECT_EQ(d->categories[1].panels[0].elements.at(0).id, 57670u);

  const RibbonPanel& tools = d->categories[0].panels.at(0);
  EXPECT_EQ(tools.name, u"Tools");
  ASSERT_EQ(tools.elements.size(), 2u);  // the element whose id is no number is left out
  EXPECT_EQ(tools.elements[0].id, 56001u);
  const RibbonElement& exportButton = tools.elements[1];
  EXPECT_EQ(exportButton.id, 56100u);
  ASSERT_EQ(exportButton.items.size(), 2u);
  EXPECT_EQ(exportButton.items[0].id, 56110u);
  // An element without its own command that opens items stays, with its items.
  EXPECT_EQ(exportButton.items[1].id, 0u);
  ASSERT_EQ(exportButton.items[1].items.size(), 1u);
  EXPECT_EQ(exportButton.items[1].items[0].id, 56111u);
}

TEST(RibbonDescription, RefusesWhatIsNoRibbonDescription) {
  const char* cases[] = {
      "<AFX_RIBBON><RIBBON_BAR>",                               // not well-formed
      "<RIBBON><RIBBON_BAR/></RIBBON>",                         // another root
      "<AFX_RIBBON><HEADER/></AFX_RIBBON>",                     // no bar
      "",
  };
  for (const char* text : cases) {
    // A fresh string for each case, so that a message left by an earlier one cannot satisfy the
    // check that this failure was explained.
    std::string error;
    EXPECT_FALSE(ParseRibbonDescription(text, &error)) << text;
    EXPECT_FALSE(error.empty()) << text;
  }
  std::string error;
  EXPECT_FALSE(ReadRibbonDescription(u"/nonexistent/kdxMain-Frame.xml", &error));
  EXPECT_FALSE(error.empty());
}

TEST(RibbonDescription, ReadsAFile) {
  testsupport::TempDir dir;
  const auto path = dir / "kdxMain-Frame.xml";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file before it is read back.
  std::ofstream(path) << kDescription;
  const auto d = ReadRibbonDescription(platform::text::U16(path.string()));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->categories.size(), 2u);
}

TEST(RibbonDescription, LabelsDropMnemonicsAndKeyNames) {
  // A doubled ampersand becomes one literal ampersand, a single one is dropped even at the very
  // end, and the text is cut at a tab. Simply removing every ampersand would pass the first two
  // rows but turn "Survey && Stake" into a text with two blanks and no sign.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"&New", u"New"},
      {u"Save &As...", u"Save As..."},
      {u"Survey && Stake", u"Survey & Stake"},
      {u"&Open...\tCtrl+O", u"Open..."},
      {u"trailing &", u"trailing "},
      {u"", u""},
  };
  for (const auto& [text, label] : cases) EXPECT_EQ(RibbonLabel(text), label) << platform::text::U8(text);
}

class RibbonStateTest : public ::testing::Test {
 protected:
  void SetUp() override { app.SetRegistryKey(key); }
  void TearDown() override {
    using namespace platform::registry;
    RegDeleteTree(HKEY_CURRENT_USER, u"Software\\" + key);
    RegDeleteKey(HKEY_CURRENT_USER, u"Software\\" + key);
  }
  // The default of 7 marks a missing entry. It differs from the 0 and 1 that Note writes and from
  // the 5 the test plants, so each outcome can be told apart.
  unsigned Stored() { return app.GetProfileInt(kWindowStateSection, kMinimizedRibbonEntry, 7); }

  // The process id keeps test runs going on at the same time from sharing, or deleting, each
  // other's profile key.
  const std::u16string key = platform::text::U16("HalRibbonStateTest-" + std::to_string(::getpid()));
  platform::framework::CWinApp app{u"Halcyra\\Devedu"};
};

TEST_F(RibbonStateTest, WrittenOnlyWhenTheStateChanges) {
  RibbonMinimizedState state;
  state.Load(&app);
  EXPECT_FALSE(state.Remembered());  // nothing stored: not minimised
  EXPECT_FALSE(state.Note(false, &app));
  EXPECT_EQ(Stored(), 7u);  // a pass without a change writes nothing

  EXPECT_TRUE(state.Note(true, &app));
  EXPECT_EQ(Stored(), 1u);
  // Planting 5 behind the state's back exposes a needless write: had the next Note(true) stored
  // its 1 again, the 5 would be gone.
  ASSERT_TRUE(app.WriteProfileInt(kWindowStateSection, kMinimizedRibbonEntry, 5));
  EXPECT_FALSE(state.Note(true, &app));
  EXPECT_EQ(Stored(), 5u);  // still minimised: the value is left as it is
  EXPECT_TRUE(state.Note(false, &app));
  EXPECT_EQ(Stored(), 0u);

  // Read back at the next start: any non-zero value means minimised.
  ASSERT_TRUE(app.WriteProfileInt(kWindowStateSection, kMinimizedRibbonEntry, 5));
  RibbonMinimizedState again;
  again.Load(&app);
  EXPECT_TRUE(again.Remembered());
  RibbonMinimizedState withoutApp;
  // Without an application there is no profile to read, and the state stays at not minimised.
  withoutApp.Load(nullptr);
  EXPECT_FALSE(withoutApp.Remembered());
}

}  // namespace
}  // namespace office
