// The command-alias lists: sections, entries and the renames of the options file.
#include <gtest/gtest.h>

#include <string>

#include "auto_save_dlg.h"
#include "command_lists.h"

namespace office {
namespace {

TEST(CommandLists, SectionsTakeTheirEntriesOnlyFromTheFirstHeaderOfAMarker) {
  CommandLists lists;
  lists.ParseCommandList(
      u"\xFEFFPT, 1, before any header\n"
      u"[Survey]\n"
      u"; comment\n"
      u"  PT , 33001 , Place point  \r\n"
      u"[Drawing]\n"
      u"LN,33100,Line\n"
      u"[Survey]\n"            // seen before: an entry line of the drawing section (never three fields)
      u"AR,33101,Arc,extra\n"  // four fields: no entry
      u"[survey]\n"            // markers compare with their case: no header
      u"CI,33102,Circle\n");
  const CommandSection* survey = lists.Section(1);
  const CommandSection* drawing = lists.Section(5);
  ASSERT_NE(survey, nullptr);
  ASSERT_NE(drawing, nullptr);
  EXPECT_EQ(survey->aliases, (std::map<std::u16string, unsigned>{{u"pt", 33001}}));
  EXPECT_EQ(survey->display, (std::map<std::u16string, unsigned>{{u"pt  |  Place point", 33001}}));
  EXPECT_EQ(drawing->aliases, (std::map<std::u16string, unsigned>{{u"ln", 33100}, {u"ci", 33102}}));
  EXPECT_EQ(lists.Section(2), nullptr);

  // An alias in any case, or an entry exactly as listed.
  EXPECT_EQ(FindAliasCommand(*survey, u"PT"), 33001u);
  EXPECT_EQ(FindAliasCommand(*survey, u"pt  |  Place point"), 33001u);
  EXPECT_EQ(FindAliasCommand(*survey, u"pt | Place point"), 0u);
  EXPECT_EQ(FindAliasCommand(*survey, u"ln"), 0u);
}

TEST(CommandLists, TheOptionsFileRenamesCommandsOfTheSectionsTheListHas) {
  CommandLists lists;
  lists.ParseCommandList(u"[Survey]\nPT,33001,Place point\nLN,33002,Line\n[Road]\nAL,34000,Alignment\n");
  int current = 0;
  lists.ParseOptionsList(
      u"pnt,33001,Point\n"     // before any header: no section yet
      u"[Survey]\n"
      u"pnt,33001,Point\n"
      u" Lx , 33002 ,Line two\n"  // the fields keep their blanks
      u"zz,39999,Unknown\n"    // an id the section does not have
      u"[Drainage]\n"          // a section the list does not have: skipped
      u"dr,35000,Drain\n",
      current);
  EXPECT_EQ(current, 3);
  const CommandSection* survey = lists.Section(1);
  ASSERT_NE(survey, nullptr);
  // The line itself is trimmed, its fields are not.
  EXPECT_EQ(survey->aliases, (std::map<std::u16string, unsigned>{{u"pnt", 33001}, {u"lx ", 33002}}));
  EXPECT_EQ(survey->display,
            (std::map<std::u16string, unsigned>{{u"pnt  |  Point", 33001}, {u"lx   |  Line two", 33002}}));
  EXPECT_EQ(FindAliasCommand(*survey, u"pt"), 0u);  // the old alias is gone
  EXPECT_EQ(FindAliasCommand(*survey, u"PNT"), 33001u);
  EXPECT_EQ(lists.Section(3), nullptr);
  EXPECT_EQ(lists.Section(2)->aliases.size(), 1u);
}

TEST(ReminderInterval, TakesWholeMinutesFromOneTo1440) {
  const struct {
    const char16_t* text;
    int expected;  // -1: refused
  } cases[] = {{u"1", 1}, {u"1440", 1440}, {u" 5 ", 5}, {u"0", -1}, {u"1441", -1}, {u"", -1},
               {u"-3", -1}, {u"2.5", -1}, {u"12a", -1}, {u"9999999999", -1}};
  for (const auto& c : cases) {
    const std::optional<int> read = ParseReminderInterval(c.text);
    EXPECT_EQ(read.value_or(-1), c.expected) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

}  // namespace
}  // namespace office
