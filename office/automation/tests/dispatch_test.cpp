// The dispatch table: identifiers, name look-up, types, and coercion before a handler runs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dispatch_table.h"
#include "kdrx_proxy.h"
#include "status_codes.h"

namespace office::automation {
namespace {

// Checks the dispatch table without a job: first the rows and the look-up by name, then the
// conversion of single arguments, then whole calls through InvokeEntry. NoJobHost reports no
// active job and a view that is not idle, so the calls that get through show what a handler
// answers without either. Identifiers start at 1, and 0 is the look-up's answer for an unknown
// name. The expected identifiers are literal numbers, so a row that is inserted or moved fails
// here.
class NoJobHost : public AutomationHost {
 public:
  office::KdrxDoc* ActiveJob() override { return nullptr; }
  bool IsViewIdle() override { return false; }
  bool ZoomAll(office::KdrxDoc&) override { return false; }
  bool ZoomWindow(office::KdrxDoc&, const kdx::UWRect&) override { return false; }
};

TEST(DispatchTable, HasTheRowsInOrderAndLooksNamesUpWithoutCase) {
  // Ends the test on a wrong row count, because row 137 is dereferenced below and FindEntry gives
  // null outside the table.
  ASSERT_EQ(DispatchTable().size(), 149u);
  struct Case {
    const char* name;
    int id;
  } cases[] = {{"GetPointDataByID", 1}, {"getpointdatabyid", 1}, {"GETPOINTDATABYID", 1},
               {"EnumerateLotData", 26}, {"CreateLayer", 99},     {"DummyFunction", 136},
               {"dummyfunction", 136},   {"GetCadCircle", 138},   {"ImportHcXML", 149},
               {"NoSuchMethod", 0},      {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(LookUpDispatchId(c.name), c.id) << c.name;
  // Rows 136 and 137 share a name and the look-up answers the lower one, so 137 is reached by its
  // identifier alone.
  EXPECT_STREQ(FindEntry(137)->name, "DummyFunction");
  EXPECT_EQ(FindEntry(0), nullptr);
  EXPECT_EQ(FindEntry(150), nullptr);
}

TEST(DispatchTable, TypesFollowTheHandlers) {
  const DispatchEntry* add = FindEntry(3);  // AddPointData(BSTR&, BOOL) -> I2
  ASSERT_EQ(add->param_count, 2);
  EXPECT_EQ(add->params[0].type, VarType::kBstr);
  EXPECT_TRUE(add->params[0].by_ref);
  EXPECT_EQ(add->params[1].type, VarType::kBool);
  EXPECT_FALSE(add->params[1].by_ref);
  EXPECT_EQ(add->result, VarType::kI2);
  EXPECT_EQ(FindEntry(136)->result, VarType::kEmpty);
  EXPECT_EQ(FindEntry(148)->result, VarType::kBool);
  EXPECT_EQ(FindEntry(130)->param_count, 9);  // nine reals
  // Rows 27 and 28 differ in the width of their first parameter, I2 against I4; rows 2 and 3 both
  // take a string, by value and by reference.
  EXPECT_EQ(FindEntry(27)->params[0].type, VarType::kI2);
  EXPECT_EQ(FindEntry(28)->params[0].type, VarType::kI4);
  EXPECT_TRUE(FindEntry(28)->params[0].by_ref);
  EXPECT_EQ(FindEntry(2)->params[0].type, VarType::kBstr);
  EXPECT_FALSE(FindEntry(2)->params[0].by_ref);
}

// The rows sit on the edges: 40000 is past the I2 limit of 32767 while -32768 just fits, true
// becomes -1 as a number, and 0.1 counts as true because it is not zero. Text becomes a number
// only as a whole, so "12x" is refused.
TEST(Coercion, ConvertsOrRefusesLikeAutomation) {
  struct Case {
    AutoValue in;
    VarType target;
    CallError error;
    double expect;
  } cases[] = {
      {AutoValue::I4(7), VarType::kI2, CallError::kNone, 7},
      {AutoValue::I4(40000), VarType::kI2, CallError::kOverflow, 0},
      {AutoValue::I4(-32768), VarType::kI2, CallError::kNone, -32768},
      {AutoValue::R8(2.5), VarType::kI4, CallError::kNone, 2},  // half to even
      {AutoValue::R8(3.5), VarType::kI4, CallError::kNone, 4},
      {AutoValue::R8(std::nan("")), VarType::kI4, CallError::kOverflow, 0},
      {AutoValue::R8(3e9), VarType::kI4, CallError::kOverflow, 0},
      {AutoValue::Bool(true), VarType::kI4, CallError::kNone, -1},
      {AutoValue::I4(0), VarType::kBool, CallError::kNone, 0},
      {AutoValue::R8(0.1), VarType::kBool, CallError::kNone, 1},
      {AutoValue::I2(3), VarType::kR8, CallError::kNone, 3},
      {AutoValue::Text(u"12.5"), VarType::kR8, CallError::kNone, 12.5},
      {AutoValue::Text(u"12x"), VarType::kI4, CallError::kTypeMismatch, 0},
      {AutoValue::Text(u"1"), VarType::kBool, CallError::kTypeMismatch, 0},
      {AutoValue::I4(1), VarType::kBstr, CallError::kTypeMismatch, 0},
      {AutoValue{}, VarType::kI4, CallError::kTypeMismatch, 0},
  };
  for (Case& c : cases) {
    // Coerce changes its argument in place, so it works on a copy and the message can still name
    // the type that came in.
    AutoValue v = c.in;
    EXPECT_EQ(Coerce(v, c.target), c.error) << static_cast<int>(c.in.type) << "->" << static_cast<int>(c.target);
    if (c.error != CallError::kNone) continue;
    EXPECT_EQ(v.type, c.target);
    // Reals are held in d, the other targets of the successful rows in i.
    EXPECT_EQ(c.target == VarType::kR8 ? v.d : v.i, c.expect);
  }
}

// The refusals come in a fixed order: the identifier, then the number of arguments, then their
// types.
TEST(Invoke, RefusesBeforeTheHandlerRuns) {
  NoJobHost host;
  UKdrxProxy proxy(host);
  AutoValue result;
  int bad = 0;
  std::vector<AutoValue> none;
  EXPECT_EQ(InvokeEntry(proxy, 0, none, result, bad), CallError::kMemberNotFound);
  EXPECT_EQ(InvokeEntry(proxy, 150, none, result, bad), CallError::kMemberNotFound);
  EXPECT_EQ(InvokeEntry(proxy, 3, none, result, bad), CallError::kBadParamCount);
  std::vector<AutoValue> wrong = {AutoValue::I4(1), AutoValue::Bool(true)};  // a number for a record
  EXPECT_EQ(InvokeEntry(proxy, 3, wrong, result, bad), CallError::kTypeMismatch);
  EXPECT_EQ(bad, 0);
  // Every row has its handler.
  for (int id = 1; id <= kDispatchCount; ++id) EXPECT_NE(FindEntry(id)->handler, nullptr) << FindEntry(id)->name;

  // A record one character short answers -1013 even with no job; the dummy answers nothing.
  std::vector<AutoValue> shortRecord = {AutoValue::Text(std::u16string(311, u' ')), AutoValue::I4(1)};
  // The call itself succeeds; the refusal of the short record travels as the method's own status
  // in result, not as a CallError.
  ASSERT_EQ(InvokeEntry(proxy, 3, shortRecord, result, bad), CallError::kNone);
  EXPECT_EQ(result.type, VarType::kI2);
  EXPECT_EQ(result.i, kStatusBadArgument);
  EXPECT_EQ(shortRecord[1].type, VarType::kBool);  // coerced in place
  ASSERT_EQ(InvokeEntry(proxy, 137, none, result, bad), CallError::kNone);
  // The call before left an I2 in result, so kEmpty also shows that no old answer survives.
  EXPECT_EQ(result.type, VarType::kEmpty);
  std::vector<AutoValue> preview = {AutoValue::I4(0)};
  ASSERT_EQ(InvokeEntry(proxy, 79, preview, result, bad), CallError::kNone);
  EXPECT_EQ(result.i, 1);
}

}  // namespace
}  // namespace office::automation
