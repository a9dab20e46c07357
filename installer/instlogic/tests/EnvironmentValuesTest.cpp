// Environment values placed by an installation: how they combine with what was there and how
// exactly the added part goes again.
#include <gtest/gtest.h>

#include "EnvironmentValues.h"

using namespace instlogic;

namespace {

CQvsStringW W(const char* s) { return CQvsStringW(s, 65001u); }
std::string U8(const CQvsStringW& s) { return CQvsStringA(s.c_str(), 65001u).c_str(); }

}  // namespace

TEST(EnvironmentValuesTest, PlacementsCombineWithTheOldValue) {
  EXPECT_EQ(U8(CombineEnvironmentValue(kPlaceAppend, true, W("/usr/bin"), W("/opt/h/bin"))), "/usr/bin;/opt/h/bin");
  EXPECT_EQ(U8(CombineEnvironmentValue(kPlacePrepend, true, W("/usr/bin"), W("/opt/h/bin"))), "/opt/h/bin;/usr/bin");
  EXPECT_EQ(U8(CombineEnvironmentValue(kPlaceReplace, true, W("/usr/bin"), W("/opt/h/bin"))), "/opt/h/bin");
  EXPECT_EQ(U8(CombineEnvironmentValue(kPlaceAppend, false, W(""), W("/opt/h/bin"))), "/opt/h/bin");
}

TEST(EnvironmentValuesTest, OnlyTheAddedWholeItemIsTakenOut) {
  struct Case {
    const char* list;
    const char* item;
    bool found;
    const char* rest;
  } cases[] = {
      {"C:\\A;X", "x", true, "C:\\A"},              // at the end, without case
      {"C:\\A;X;", "X", true, "C:\\A"},             // at the end with one trailing separator
      {"X;C:\\A", "X", true, "C:\\A"},              // at the start
      {"C:\\A;X;C:\\B", "X", true, "C:\\A;C:\\B"},  // in the middle
      {"X", "X", true, ""},                         // the whole list
      {"C:\\Ab;C:\\B", "C:\\A", false, ""},         // only part of a longer item
      {"XX;X;Y", "X", true, "XX;Y"},                // a later occurrence is the whole item
      {"C:\\A", "", false, ""},
  };
  for (const Case& c : cases) {
    CQvsStringW rest;
    EXPECT_EQ(RemoveListItem(W(c.list), W(c.item), &rest), c.found) << c.list << " - " << c.item;
    if (c.found) {
      EXPECT_EQ(U8(rest), c.rest) << c.list << " - " << c.item;
    }
  }
}

TEST(EnvironmentValuesTest, UninstallRestoresWhatWasThereBefore) {
  struct Case {
    bool exists;
    const char* current;
    const char* added;
    bool wasPresent;
    const char* before;
    int action;
    const char* value;
  } cases[] = {
      {true, "/opt/h;/other", "/opt/h", false, "", kUndoDelete, ""},      // new value: goes even when others appended
      {true, "/usr/bin;/opt/h", "/opt/h", true, "/usr/bin", kUndoWrite, "/usr/bin"},
      {true, "/opt/h", "/opt/h", true, "/usr/bin", kUndoWrite, "/usr/bin"},  // replaced: the old value returns
      {true, "/usr/bin", "/opt/h", true, "/usr/bin", kUndoLeave, ""},       // someone already took it out
      {false, "", "/opt/h", true, "/usr/bin", kUndoLeave, ""},
  };
  for (const Case& c : cases) {
    CQvsStringW value;
    EXPECT_EQ(UndoEnvironmentValue(c.exists, W(c.current), W(c.added), c.wasPresent, W(c.before), &value), c.action) << c.current;
    if (c.action == kUndoWrite) {
      EXPECT_EQ(U8(value), c.value) << c.current;
    }
  }
}
