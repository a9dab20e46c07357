#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LangThemeFile.h"
#include "LanguageChoice.h"

namespace instlogic {
namespace {

TEST(LanguageChoiceTest, InitialLanguageForTheUsersLanguage) {
  struct Case {
    std::vector<uint16_t> offered;
    uint16_t user;
    uint16_t chosen;
  };
  const Case cases[] = {
      {{}, 1031, 0},                       // nothing offered
      {{1033, 972, 1031}, 1031, 972},      // the custom language wins
      {{1033, 1031}, 1031, 1031},          // the user's own
      {{1033, 3082}, 1034, 3082},          // traditional Spanish is taken as modern Spanish
      {{1033, 1031}, 2055, 1031},          // Swiss German: the primary language with sub-language 1
      {{1033, 7}, 2055, 7},                // the bare primary language
      {{1033, 5127, 3079}, 2055, 3079},    // the lowest offered of the same primary language
      {{1036, 1033}, 1041, 1033},          // none of it: English
      {{1036, 1040}, 1041, 1036},          // no English either: the first offered
  };
  for (const Case& c : cases) EXPECT_EQ(ChooseInitialLanguage(c.offered, c.user), c.chosen) << c.user;
}

TEST(LanguageChoiceTest, LanguageOfALocaleName) {
  const std::pair<const char*, uint16_t> cases[] = {
      {"de_DE.UTF-8", 1031}, {"de_AT@euro", 3079}, {"fr", 1036}, {"pt_BR.ISO-8859-1", 1046},
      {"C", 1033},           {"POSIX", 1033},      {"", 1033}, {"xx_YY.UTF-8", 1033},
  };
  for (const auto& [locale, id] : cases) EXPECT_EQ(LanguageIdFromLocaleName(locale), id) << locale;
}

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

TEST(LanguageChoiceTest, LanguageAndThemeFile) {
  LangThemeXmlHandler handler;
  std::vector<uint8_t> bytes = Bytes("x");
  EXPECT_FALSE(handler.WriteXml(&bytes));  // no language yet
  EXPECT_TRUE(bytes.empty());
  handler.SetLanguageId(972);
  handler.SetThemeId(2);
  ASSERT_TRUE(handler.WriteXml(&bytes));
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("<data>\n <Lang>custm</Lang>\n <Theme>Blue</Theme>\n</data>"), std::string::npos) << text;
  LangThemeXmlHandler read;
  ASSERT_TRUE(read.Parse(bytes));
  EXPECT_EQ(read.GetLanguageId(), 972);
  EXPECT_EQ(read.GetThemeId(), 2);
  handler.SetThemeId(-1);
  EXPECT_FALSE(handler.WriteXml(&bytes));  // no theme: nothing to write

  struct Case {
    const char* xml;
    bool parses;
    uint16_t language;
    int theme;
  };
  const Case cases[] = {
      {"<data><lang>fr-FR</lang><THEME>green</THEME></data>", true, 1036, 4},
      {"<data><Lang>de-DE</Lang><Theme>Sepia</Theme><Other/></data>", true, 1031, 0},  // unknown theme: 0
      {"<data><Lang>de-DE</Lang><Theme>NoTheme</Theme></data>", false, 1031, 0},
      {"<data><Lang>zz-ZZ</Lang></data>", false, 0, 0},
      {"<data><Lang>de-DE</Lang>", false, 1031, 0},
      {"", false, 0, 0},
  };
  for (const Case& c : cases) {
    LangThemeXmlHandler h;
    EXPECT_EQ(h.Parse(Bytes(c.xml)), c.parses) << c.xml;
    EXPECT_EQ(h.GetLanguageId(), c.language) << c.xml;
    EXPECT_EQ(h.GetThemeId(), c.theme) << c.xml;
  }
}

}  // namespace
}  // namespace instlogic
