// The bulk methods in process, through the dispatch table, on real jobs: point lists (plain and
// projected), site information, the job's coordinate systems, the job in front, localisation and
// terrain models.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bulk_records.h"
#include "db_objects.h"
#include "db_sqlite.h"
#include "internal/text_field.h"
#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "method_test_support.h"
#include "recorder.h"
#include "status_codes.h"
#include "survey_doc.h"

namespace office::automation {
namespace {

using kdx::CallRecorder;

// A host without windows whose answers the tests set through its fields. The active job and the
// list of open jobs are independent, so a test can take the active job away while `open` still
// keeps it for closing. Activation requests are only recorded, and both zooms are refused.
class FakeHost : public AutomationHost {
 public:
  KdrxDoc* ActiveJob() override { return job; }
  bool IsViewIdle() override { return job && !busy; }
  bool ZoomAll(KdrxDoc&) override { return false; }
  bool ZoomWindow(KdrxDoc&, const kdx::UWRect&) override { return false; }
  std::vector<KdrxDoc*> OpenSurveyJobs() override { return open; }
  bool ActivateJobByPath(const std::u16string& path) override {
    activated.push_back(path);
    return true;
  }
  KdrxDoc* job = nullptr;
  std::vector<KdrxDoc*> open;
  std::vector<std::u16string> activated;
  bool busy = false;
};

// Value-initialises the record first, so whatever is not written here is zero when the raw bytes
// are sent.
CExchangePointListEntry Entry(std::u16string name, double x, double y, std::u16string code = u"", double h = 0) {
  CExchangePointListEntry e{};
  WriteField(e.name, name);
  WriteField(e.code, code);
  e.x = x;
  e.y = y;
  e.height = h;
  return e;
}

// Packs the records byte for byte into a string argument, sizeof(E) / 2 UTF-16 units for each, so
// E has to be trivially copyable and of even size. An empty vector skips the copy, since its data
// pointer may be null.
template <typename E>
AutoValue List(const std::vector<E>& entries) {
  AutoString s{true, std::u16string(entries.size() * sizeof(E) / 2, u'\0')};
  if (!entries.empty()) std::memcpy(s.Bytes(), entries.data(), entries.size() * sizeof(E));
  return AutoValue::Bstr(std::move(s));
}

// The number is half the value, so a test can tell from one entry that both fields arrived: value
// 1 must come with 0.5.
CExchangeSiteInformation Site(std::u16string job, std::int32_t value, std::u16string text) {
  CExchangeSiteInformation e{};
  e.value1 = value;
  e.number4 = value * 0.5;
  WriteField(e.text1, text);
  WriteField(e.job, job);
  return e;
}

// Gives each test one real, unmodified job as both the active and the only open one, with the call
// recorder reset before and after. Jobs belong to `host_.open`: a test that makes another has to
// add it there, or TearDown will not close it.
class BulkMethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.Enter();
    CallRecorder::Instance().Reset();
    host_.job = NewJob();
    host_.open = {host_.job};
  }
  void TearDown() override {
    // The active pointer goes first, as the loop deletes the job behind it. Within the loop the
    // proxy is told before OnCloseDocument, while the survey document it is handed still exists.
    host_.job = nullptr;
    for (KdrxDoc* job : host_.open) {
      proxy_.JobClosing(job->GetSurveyDocument());
      job->OnCloseDocument();
    }
    env_.Leave();
    CallRecorder::Instance().Reset();
  }
  static KdrxDoc* NewJob() {
    auto* job = new KdrxDoc;
    EXPECT_TRUE(job->OnNewDocument());
    // Clears the flag so that a later IsModified answer shows the effect of the calls under test,
    // not of making the job.
    job->SetModifiedFlag(false);
    return job;
  }
  kdx::USurveyDoc* Doc() { return host_.job->GetSurveyDocument(); }
  sqlite3* Db() { return host_.job->GetSQLiteDatabaseFromJob()->handle(); }

  // Passes the arguments by reference, so a test can read what the method wrote back into them.
  int Call(const char* name, std::vector<AutoValue>& args) { return CallMethod(proxy_, name, args); }
  // For argument lists written in place, whose written-back values are lost. The named parameter
  // is an lvalue here, so this reaches the overload above and does not call itself.
  int Call(const char* name, std::vector<AutoValue>&& args) { return Call(name, args); }

  // The stored point of that number: its position, height and code; false when there is none.
  bool StoredPoint(const std::u16string& number, kdx::UWPoint& at, std::u16string* code = nullptr) {
    const kdx::ObjectId id = Doc()->GetPoint(number);
    kdx::UDBPoint point(Doc());
    if (id == 0 || !point.Load(id)) return false;
    at = point.GetPosition();
    // The height is read separately and replaces whatever z the position carried; a point without
    // a height shows up as NaN.
    at.z = point.GetHeight();
    if (code) *code = point.GetCode();
    return true;
  }
  long long Count(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(Db(), sql, -1, &stmt, nullptr), SQLITE_OK) << sql;
    // -1 stands for a query that gave no row, so it cannot be mistaken for a count of zero.
    long long n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  }
  // A failed ASSERT leaves only this helper: the test is marked failed but runs on.
  void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(Db(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

  MethodTestEnvironment env_;
  FakeHost host_;
  // Declared after host_ because it is constructed with it, and so destroyed before it.
  UKdrxProxy proxy_{host_};
};

// With 4001 of 4500 places taken, 499 more fit and 500 do not. Fits has to refuse a negative
// count, and also 0x7fffffff, whose sum with 4001 would pass the signed 32-bit range.
TEST(SteppedList, GrowsInStepsAndRefusesBeyondItsCap) {
  SteppedList<int, 4500> list;
  for (int k = 0; k < 4001; ++k) ASSERT_TRUE(list.Append(k));
  EXPECT_EQ(list.Steps(), 3u);
  EXPECT_TRUE(list.Fits(499));
  EXPECT_FALSE(list.Fits(500));
  EXPECT_FALSE(list.Fits(-1));
  EXPECT_FALSE(list.Fits(0x7fffffffLL));
  for (int k = 4001; k < 4500; ++k) ASSERT_TRUE(list.Append(k));
  EXPECT_FALSE(list.Append(0));
  EXPECT_EQ(list.Size(), 4500u);
  list.Clear();
  EXPECT_EQ(list.Size(), 0u);
  // Clear gives the steps back too, not just the entries.
  EXPECT_EQ(list.Steps(), 0u);
}

// A point entry is 672 bytes, or 336 UTF-16 units, hence the strings of 335 and 336. The overflow
// case asks for 0x7fffffff * 672 = 1443109010784 bytes; cut to a signed 32-bit number that is
// -672, which a plain comparison with the string's length would let through.
TEST_F(BulkMethodsTest, PointListStringSizesAreCheckedIn64Bits) {
  const std::vector<CExchangePointListEntry> one = {Entry(u"1", 1, 2)};
  struct Case {
    const char* what;
    std::int32_t count;
    AutoValue list;
    int expected;
  } cases[] = {
      {"nothing", 0, AutoValue::Text(u""), kStatusOk},
      {"one entry short of a byte pair", 1, AutoValue::Text(std::u16string(335, u'\0')), kStatusBadArgument},
      {"one entry exactly", 1, AutoValue::Text(std::u16string(336, u'\0')), kStatusOk},
      {"negative count", -1, List(one), kStatusBadArgument},
      {"count whose size overflows 32 bits", 0x7fffffff, List(one), kStatusBadArgument},
      {"null string", 1, AutoValue::Bstr(AutoString{}), kStatusBadArgument},
  };
  for (Case& c : cases) {
    for (const char* method : {"AddToPointList", "AddProjectedPointToPointList"}) {
      // Valid sizes are skipped for the projected method: this job names no projection, so the
      // call would go on to answer a calculator status. The refused sizes still answer
      // kStatusBadArgument, which shows the arguments are checked before the calculators.
      if (std::strcmp(method, "AddProjectedPointToPointList") == 0 && c.expected == kStatusOk) continue;
      EXPECT_EQ(Call(method, {AutoValue::I4(c.count), c.list}), c.expected) << method << ": " << c.what;
    }
    // The 672 bytes that make one point entry are too few for a site entry, so the case that
    // succeeds for points is refused here; a count of zero still succeeds.
    EXPECT_EQ(Call("AddToSiteInfoList", {AutoValue::I4(c.count), c.list}),
              c.expected == kStatusOk && c.count == 1 ? kStatusBadArgument : c.expected)
        << c.what;  // a site entry is 2800 bytes
  }
  // The single entry comes from the "one entry exactly" case: an all-zero record is accepted at
  // this stage, and no refused call left anything behind.
  EXPECT_EQ(proxy_.Lists().points.Size(), 1u);
  EXPECT_TRUE(proxy_.Lists().site_information.Entries().empty());
}

TEST_F(BulkMethodsTest, PointListImportsValidEntriesWithCodesReplaced) {
  // The text named "second" replaces "@" and goes first: "A@B&C" becomes "A&atB&C". The text named
  // "first" then replaces each "&", giving "A<and>atB<and>C". The other order would leave an "&"
  // in the code.
  CallRecorder::Instance().ScriptText("USvyCodeCtrl::Load.first", u"<and>");
  CallRecorder::Instance().ScriptText("USvyCodeCtrl::Load.second", u"&at");
  ASSERT_EQ(Call("StartPointList", {}), kStatusOk);
  const std::vector<CExchangePointListEntry> entries = {Entry(u"A1", 10, 20, u"A@B&C"), Entry(u"bad;name", 1, 1),
                                                        Entry(u"ABCDEFGHIJKLMNOPQRST", 5, 6, u"KERB")};
  // A forbidden character costs only its own entry. The call answers kStatusInvalid, yet the valid
  // entries before and after it are collected, so a caller must not send the whole batch again on
  // this answer.
  EXPECT_EQ(Call("AddToPointList", {AutoValue::I4(3), List(entries)}), kStatusInvalid);
  EXPECT_EQ(proxy_.Lists().points.Size(), 2u);
  EXPECT_EQ(Call("EndPointList", {}), kStatusOk);

  kdx::UWPoint at;
  std::u16string code;
  ASSERT_TRUE(StoredPoint(u"A1", at, &code));
  EXPECT_EQ(at.x, 10);
  EXPECT_EQ(at.y, 20);
  EXPECT_TRUE(std::isnan(at.z)) << "a plain point-list entry brings no height";
  // "@" first, then "&", also the "&" that the first replacement brought in.
  EXPECT_EQ(code, u"A<and>atB<and>C");
  // The name of 20 characters is stored with its first 15.
  EXPECT_TRUE(StoredPoint(u"ABCDEFGHIJKLMNO", at));
  EXPECT_FALSE(StoredPoint(u"bad;name", at));
  EXPECT_TRUE(proxy_.Lists().points.Entries().empty());
  EXPECT_TRUE(host_.job->IsModified());
}

TEST_F(BulkMethodsTest, ListsGrowInStepsAndAllEntriesReachTheJob) {
  std::vector<CExchangePointListEntry> entries;
  for (int k = 0; k < 4001; ++k) {
    const std::string number = "P" + std::to_string(k);
    entries.push_back(Entry(std::u16string(number.begin(), number.end()), k, -k));
  }
  // Parts of 2000, 2000 and 1: the last entry alone has to open the third step, and the import
  // must then read across all step boundaries.
  const std::vector<CExchangePointListEntry> parts[] = {{entries.begin(), entries.begin() + 2000},
                                                        {entries.begin() + 2000, entries.begin() + 4000},
                                                        {entries.begin() + 4000, entries.end()}};
  for (const auto& part : parts)
    ASSERT_EQ(Call("AddToPointList", {AutoValue::I4(static_cast<std::int32_t>(part.size())), List(part)}), kStatusOk);
  EXPECT_EQ(proxy_.Lists().points.Steps(), 3u);
  ASSERT_EQ(Call("EndPointList", {}), kStatusOk);
  EXPECT_EQ(Count("SELECT count(*) FROM points"), 4001);

  // The nine equal coordinates put all three corners on one point; such a triangle is collected
  // all the same, and the 2001st opens a second step.
  for (int k = 0; k < 2001; ++k)
    ASSERT_EQ(Call("AddDTMTriangle", std::vector<AutoValue>(9, AutoValue::R8(k))), kStatusOk);
  EXPECT_EQ(proxy_.Lists().triangles.Steps(), 2u);
}

// Walks one list of two points through each way an end can fail, without adding anything again,
// until the last end stores both.
TEST_F(BulkMethodsTest, AFailedOrRefusedEndKeepsTheListForTheNextEnd) {
  const std::vector<CExchangePointListEntry> entries = {Entry(u"1", 1, 1), Entry(u"2", 2, 2)};
  ASSERT_EQ(Call("AddToPointList", {AutoValue::I4(2), List(entries)}), kStatusOk);
  host_.busy = true;
  // A refused start must not empty the list either; the sizes checked further down would show it.
  EXPECT_EQ(Call("StartPointList", {}), kStatusViewBusy);
  EXPECT_EQ(Call("EndPointList", {}), kStatusViewBusy);
  host_.busy = false;
  KdrxDoc* job = host_.job;
  // Only the host's active pointer is taken away. The job stays open and is put back below.
  host_.job = nullptr;
  EXPECT_EQ(Call("EndPointList", {}), kStatusNoJob);
  host_.job = job;
  // The second point cannot be stored: the import fails as a whole and says so.
  Exec("CREATE TRIGGER no_two BEFORE INSERT ON points WHEN NEW.number = '2' BEGIN SELECT RAISE(ABORT, 'x'); END;");
  EXPECT_EQ(Call("EndPointList", {}), kStatusNotAdded);
  // Point 1 was acceptable on its own, so a count of zero shows that it was rolled back along with
  // point 2.
  EXPECT_EQ(Count("SELECT count(*) FROM points"), 0);
  EXPECT_FALSE(host_.job->IsModified());
  EXPECT_EQ(proxy_.Lists().points.Size(), 2u);
  Exec("DROP TRIGGER no_two");
  EXPECT_EQ(Call("EndPointList", {}), kStatusOk);
  EXPECT_EQ(Count("SELECT count(*) FROM points"), 2);
}

// The version is written over the caller's string in place, which is why the arguments are kept in
// a vector. The string's length never changes: units after the second stay as they were, and one
// with fewer than two units, or a null one, is refused.
TEST_F(BulkMethodsTest, ProductVersionGoesIntoTheFirstTwoUnits) {
  AutoValue two = AutoValue::Text(u"xy");
  std::vector<AutoValue> args = {two};
  EXPECT_EQ(Call("GetProductVersion", args), kStatusOk);
  // The numbers are stored as raw unit values 1 and 7, not as the digits "1" and "7".
  EXPECT_EQ(args[0].s.text, std::u16string({u'\x0001', u'\x0007'}));
  args = {AutoValue::Text(u"abcd")};
  EXPECT_EQ(Call("GetProductVersion", args), kStatusOk);
  EXPECT_EQ(args[0].s.text, std::u16string({u'\x0001', u'\x0007', u'c', u'd'}));
  EXPECT_EQ(Call("GetProductVersion", {AutoValue::Text(u"x")}), kStatusBadArgument);
  EXPECT_EQ(Call("GetProductVersion", {AutoValue::Bstr(AutoString{})}), kStatusBadArgument);
}

// Entries are matched to open jobs by site job name without regard to case, so "NORTH" and "north"
// both reach "North". Entries naming no open job, or nothing, are dropped without changing the
// kStatusOk answer.
TEST_F(BulkMethodsTest, SiteInformationGoesToTheJobEachEntryNames) {
  KdrxDoc* second = NewJob();
  host_.open.push_back(second);
  kdx::UJobSettings settings = host_.job->GetJobSettings();
  settings.m_strSiteJobName = u"North";
  host_.job->UpdateJobSettings(settings);
  settings.m_strSiteJobName = u"South";
  second->UpdateJobSettings(settings);

  const std::vector<CExchangeSiteInformation> entries = {Site(u"NORTH", 1, u"Dozer"), Site(u"South", 2, u"Grader"),
                                                         Site(u"Elsewhere", 3, u"Roller"), Site(u"north", 4, u"Paver"),
                                                         Site(u"", 5, u"Nobody")};
  // Emptying the open list while the active job stays set shows that the end looks at open jobs,
  // not at the active one. The copy has to be put back, as TearDown closes only what the list
  // holds.
  std::vector<KdrxDoc*> open = host_.open;
  host_.open.clear();
  ASSERT_EQ(Call("StartSiteInfoList", {}), kStatusOk);
  ASSERT_EQ(Call("AddToSiteInfoList", {AutoValue::I4(5), List(entries)}), kStatusOk);
  EXPECT_EQ(Call("EndSiteInfoList", {}), kStatusNoJob);
  EXPECT_EQ(proxy_.Lists().site_information.Size(), 5u) << "kept for a later end";
  host_.open = open;
  ASSERT_EQ(Call("EndSiteInfoList", {}), kStatusOk);

  const auto& north = Doc()->GetSiteMachines().Entries();
  ASSERT_EQ(north.size(), 2u);
  EXPECT_EQ(north[0].value[0], 1);
  EXPECT_EQ(north[0].text[0], u"Dozer");
  // The field number4 of the record arrives at index 3, and the entries keep the order in which
  // they were sent.
  EXPECT_EQ(north[0].number[3], 0.5);
  EXPECT_EQ(north[1].text[0], u"Paver");
  const auto& south = second->GetSurveyDocument()->GetSiteMachines().Entries();
  ASSERT_EQ(south.size(), 1u);
  EXPECT_EQ(south[0].text[0], u"Grader");
  EXPECT_TRUE(proxy_.Lists().site_information.Entries().empty());
}

// The CAD setters fill system 0 and the From setters system 1, each call changing only its own
// texts. A null string is accepted by a setter and stored as an empty text.
TEST_F(BulkMethodsTest, CoordinateSystemTextsAreSetAndAnsweredWithTheirSizes) {
  ASSERT_EQ(Call("SetCAD_Projection", {AutoValue::Text(u"UTM"), AutoValue::Text(u"Zone 33")}), kStatusOk);
  ASSERT_EQ(Call("SetCAD_Ellipsoid", {AutoValue::Text(u"GRS80")}), kStatusOk);
  ASSERT_EQ(Call("SetCAD_Geoid", {AutoValue::Text(u"EGM2008")}), kStatusOk);
  ASSERT_EQ(Call("SetFromProjection", {AutoValue::Text(u"Lambert")}), kStatusOk);
  ASSERT_EQ(Call("SetFromEllipsoid", {AutoValue::Text(u"Bessel")}), kStatusOk);
  ASSERT_EQ(Call("SetFromGeoid", {AutoValue::Bstr(AutoString{})}), kStatusOk);
  EXPECT_TRUE(host_.job->IsModified());
  const kdx::UJobSettings& s = host_.job->GetJobSettings();
  EXPECT_EQ(s.m_System[0], (kdx::UCoordinateSystem{u"UTM", u"Zone 33", 0, u"GRS80", u"EGM2008"}));
  EXPECT_EQ(s.m_System[1], (kdx::UCoordinateSystem{u"Lambert", u"", 0, u"Bessel", u""}));

  // The size counts the terminator; a string shorter than that receives nothing.
  std::vector<AutoValue> ellipsoid = {AutoValue::Text(u"-----"), AutoValue::I4(0)};
  // "GRS80" needs 5 + 1 = 6 units, so five dashes are too few: the string stays untouched, but the
  // call still succeeds and answers the size. A caller can therefore ask for the size first and
  // repeat the call with a string long enough.
  EXPECT_EQ(Call("GetCAD_Ellipsoid", ellipsoid), kStatusOk);
  EXPECT_EQ(ellipsoid[1].i, 6);
  EXPECT_EQ(ellipsoid[0].s.text, u"-----");
  ellipsoid[0] = AutoValue::Text(u"------");
  EXPECT_EQ(Call("GetCAD_Ellipsoid", ellipsoid), kStatusOk);
  EXPECT_EQ(ellipsoid[0].s.text, std::u16string(u"GRS80\0", 6));
  std::vector<AutoValue> projection = {AutoValue::Text(u"....."), AutoValue::Bstr(AutoString{}), AutoValue::I4(0),
                                       AutoValue::I4(0)};
  EXPECT_EQ(Call("GetCAD_Projection", projection), kStatusOk);
  // "UTM" and its terminator take 4 of the 5 units; the last dot shows that nothing is written
  // beyond the terminator. The null second string stays null, yet its size is answered: 7 + 1 = 8
  // for "Zone 33".
  EXPECT_EQ(projection[0].s.text, std::u16string(u"UTM\0.", 5));
  EXPECT_FALSE(projection[1].s.present);
  EXPECT_EQ(projection[2].i, 4);
  EXPECT_EQ(projection[3].i, 8);
  std::vector<AutoValue> geoid = {AutoValue::Text(u"........"), AutoValue::I4(0)};
  EXPECT_EQ(Call("GetCAD_Geoid", geoid), kStatusOk);
  EXPECT_EQ(geoid[0].s.text, std::u16string(u"EGM2008\0", 8));

  host_.job = nullptr;
  // Starts at 99 so that the 0 below can only come from the call, which resets the size even when
  // it answers kStatusNoJob.
  geoid[1] = AutoValue::I4(99);
  EXPECT_EQ(Call("GetCAD_Geoid", geoid), kStatusNoJob);
  EXPECT_EQ(geoid[1].i, 0);
  EXPECT_EQ(Call("SetCAD_Ellipsoid", {AutoValue::Text(u"x")}), kStatusNoJob);
  EXPECT_EQ(Call("SetFromGeoid", {AutoValue::Text(u"x")}), kStatusNoJob);
}

// Follows one point through the conversion: Reverse with system 1 turns the source position into
// geodetic values, and Forward with system 0 turns those into the job's coordinates. Both
// calculators take and give y before x, so the scripted "6100000;500000;42" has to end as x
// 500000, y 6100000 and height 42.
TEST_F(BulkMethodsTest, ProjectedPointsGoThroughBothCalculatorsYBeforeX) {
  ASSERT_EQ(Call("SetCAD_Projection", {AutoValue::Text(u"UTM"), AutoValue::Text(u"33")}), kStatusOk);
  ASSERT_EQ(Call("SetFromProjection", {AutoValue::Text(u"Local")}), kStatusOk);
  CallRecorder& rec = CallRecorder::Instance();
  rec.ScriptText("UGeodeticCalculator::Reverse.result", u"0.5;0.25;7");
  rec.ScriptText("UGeodeticCalculator::Forward.result", u"6100000;500000;42");
  const std::vector<CExchangePointListEntry> entries = {Entry(u"G1", 100, 200, u"", 3), Entry(u"G|2", 1, 1)};
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(2), List(entries)}), kStatusInvalid);
  const auto reverse = rec.CallsOf("UGeodeticCalculator::Reverse");
  // One call for two entries: the name "G|2" is refused before any conversion is tried.
  ASSERT_EQ(reverse.size(), 1u);
  EXPECT_EQ(reverse[0].args, (std::vector<std::u16string>{u"1", u"200", u"100", u"3"}));  // system, y, x, h
  const auto forward = rec.CallsOf("UGeodeticCalculator::Forward");
  ASSERT_EQ(forward.size(), 1u);
  EXPECT_EQ(forward[0].args, (std::vector<std::u16string>{u"0", u"0.5", u"0.25", u"7"}));
  ASSERT_EQ(Call("EndPointList", {}), kStatusOk);
  kdx::UWPoint at;
  ASSERT_TRUE(StoredPoint(u"G1", at));
  EXPECT_EQ(at.x, 500000);
  EXPECT_EQ(at.y, 6100000);
  EXPECT_EQ(at.z, 42);

  // A conversion that fails skips its entry and says so.
  rec.Script("UGeodeticCalculator::Forward", 0);
  // The list string still holds two entries, but the count of 1 decides, so only the valid first
  // one is tried. A string longer than the count needs is accepted.
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(1), List(entries)}), kStatusFailed);
  EXPECT_TRUE(proxy_.Lists().points.Entries().empty());
}

// Goes through the setup failures in order: system 0 without a projection, system 1 without one,
// then an initialisation that fails although both are named.
TEST_F(BulkMethodsTest, ProjectedPointsAnswerWhyNoneWereAdded) {
  const std::vector<CExchangePointListEntry> entries = {Entry(u"1", 1, 1)};
  const AutoValue list = List(entries);
  // Neither system names a projection: the job's own calculator is not set up.
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(1), list}), kStatusFirstCalculator);
  ASSERT_EQ(Call("SetCAD_Projection", {AutoValue::Text(u"UTM"), AutoValue::Text(u"")}), kStatusOk);
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(1), list}), kStatusSecondCalculator);
  // Both calculators were initialised before either answer was looked at.
  EXPECT_EQ(CallRecorder::Instance().CallsOf("UGeodeticCalculator::InitialiseGeoCalculator").size(), 4u);
  ASSERT_EQ(Call("SetFromProjection", {AutoValue::Text(u"UTM")}), kStatusOk);
  // Scripted answers are used up in order: the first calculator initialises and the second does
  // not. The later call finds no script left and succeeds.
  CallRecorder::Instance().Script("UGeodeticCalculator::InitialiseGeoCalculator", 1);
  CallRecorder::Instance().Script("UGeodeticCalculator::InitialiseGeoCalculator", 0);
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(1), list}), kStatusSecondCalculator);
  EXPECT_TRUE(proxy_.Lists().points.Entries().empty());
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(1), list}), kStatusOk);
  host_.job = nullptr;
  EXPECT_EQ(Call("AddProjectedPointToPointList", {AutoValue::I4(1), list}), kStatusNoJob);
  // Still the one entry from the successful call; the call without a job added nothing.
  EXPECT_EQ(proxy_.Lists().points.Size(), 1u);
}

TEST_F(BulkMethodsTest, SetProjectToStoresThePathAndBringsThatJobToTheFront) {
  host_.busy = true;
  // The path is stored before the view is checked, so a refused call still changes project_path
  // while the host is not asked to activate anything.
  EXPECT_EQ(Call("SetProjectTo", {AutoValue::Text(u"/jobs/a.rvp")}), kStatusViewBusy);
  EXPECT_EQ(proxy_.Lists().project_path, u"/jobs/a.rvp");
  EXPECT_TRUE(host_.activated.empty());
  host_.busy = false;
  EXPECT_EQ(Call("SetProjectTo", {AutoValue::Text(u"/jobs/B.rvp")}), kStatusOk);
  // An empty path succeeds without asking the host for a job, so the record below holds just the
  // one activation.
  EXPECT_EQ(Call("SetProjectTo", {AutoValue::Text(u"")}), kStatusOk);
  EXPECT_EQ(host_.activated, std::vector<std::u16string>{u"/jobs/B.rvp"});
}

TEST_F(BulkMethodsTest, LocalisationHandsControlPointsAndAValidLocalisationOver) {
  CallRecorder& rec = CallRecorder::Instance();
  ASSERT_EQ(Call("StartLocalizationWrite", {}), kStatusOk);
  ASSERT_EQ(
      Call("AddLocalizationPoint", {AutoValue::Text(u"C1"), AutoValue::Text(u"K1"), AutoValue::R8(1), AutoValue::R8(2),
                                    AutoValue::R8(3), AutoValue::R8(4), AutoValue::R8(5), AutoValue::R8(6)}),
      kStatusOk);
  const kdx::UControlPointObject& point = proxy_.Lists().control_points.Entries().at(0);
  EXPECT_EQ(point.FirstName(), u"C1");
  EXPECT_EQ(point.SecondName(), u"K1");
  // The object holds the two coordinate triples in the opposite order to the arguments: arguments
  // 4, 5, 6 become values 0 to 2, and 1, 2, 3 become values 3 to 5.
  const double expected[] = {4, 5, 6, 1, 2, 3};
  for (int k = 0; k < 6; ++k) EXPECT_EQ(point.Value(k), expected[k]) << k;

  // A parameter marked missing: the control points are saved without a localisation.
  rec.Script("QuorvaneOrtecData::LocalizationData", 1);
  // Only the sixth of the nine values carries the mark; one is enough to withhold the whole
  // localisation, and the end still answers kStatusOk.
  rec.ScriptText("QuorvaneOrtecData::LocalizationData.values", u"1;2;3;4;5;2e-308;7;8;9");
  EXPECT_EQ(Call("EndLocalizationWrite", {}), kStatusOk);
  EXPECT_TRUE(rec.CallsOf("UOrtecGC3::SetLocalizationObject").empty());
  ASSERT_EQ(rec.CallsOf("UOrtecGC3::UpdateObjectsData").size(), 1u);
  EXPECT_EQ(rec.CallsOf("UOrtecGC3::UpdateObjectsData")[0].args[0], u"1");

  // The third, fourth and sixth parameters go from radians to degrees.
  rec.Script("QuorvaneOrtecData::LocalizationData", 1);
  // Pi in third place must become 180 and half pi in fourth place 90. The fifth value stays 5,
  // which shows that the conversion picks its parameters and is not applied to all nine.
  rec.ScriptText("QuorvaneOrtecData::LocalizationData.values", u"1;2;3.141592653589793;1.5707963267948966;5;0;7;8;9");
  EXPECT_EQ(Call("EndLocalizationWrite", {}), kStatusOk);
  const auto handed = rec.CallsOf("UOrtecGC3::SetLocalizationObject");
  ASSERT_EQ(handed.size(), 1u);
  EXPECT_EQ(handed[0].args,
            (std::vector<std::u16string>{u"1", u"2", u"180", u"90", u"5", u"0", u"7", u"8", u"9", u"1"}));

  rec.Script("UOrtecGC3::SaveObjectsData", 0);
  EXPECT_EQ(Call("EndLocalizationWrite", {}), kStatusInvalid);
  // The two successful ends above did not empty the list either, unlike EndPointList; a new start
  // is what begins a fresh one.
  EXPECT_EQ(proxy_.Lists().control_points.Size(), 1u) << "the list stays for another end";
  host_.job = nullptr;
  EXPECT_EQ(Call("StartLocalizationWrite", {}), kStatusNoJob);
  EXPECT_EQ(Call("EndLocalizationWrite", {}), kStatusNoJob);
}

class TerrainTest : public BulkMethodsTest {
 protected:
  // Triangle k has the corners (k, 0, z), (k + 1, 0, z) and (k, 1, z), so its index can be read
  // back from its x. Different z values tell an old surface from its replacement.
  void AddTriangles(int count, double z) {
    for (int k = 0; k < count; ++k)
      ASSERT_EQ(Call("AddDTMTriangle",
                     {AutoValue::R8(k), AutoValue::R8(0), AutoValue::R8(z), AutoValue::R8(k + 1), AutoValue::R8(0),
                      AutoValue::R8(z), AutoValue::R8(k), AutoValue::R8(1), AutoValue::R8(z)}),
                kStatusOk);
  }
  // Answers an empty list both for a missing surface and for one without triangles; a test that
  // cares has to look the model up itself.
  std::vector<std::array<kdx::UDB3DPoint, 3>> Surface(const std::u16string& name) {
    auto model = Doc()->GetSurfaceModel(name);
    return model ? model->GetTriangles() : std::vector<std::array<kdx::UDB3DPoint, 3>>{};
  }
};

TEST_F(TerrainTest, WriteBuildsTheSurfaceAndAReplaceRebuildsIt) {
  ASSERT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Ground"), AutoValue::Bool(false)}), kStatusOk);
  AddTriangles(2001, 10);
  ASSERT_EQ(Call("EndDTMWrite", {}), kStatusOk);
  EXPECT_TRUE(host_.job->IsModified());
  // Written as "Ground" and found as "GROUND": surface names are compared without regard to case.
  // The 2001 triangles also check the order of reading across a step boundary.
  auto triangles = Surface(u"GROUND");
  ASSERT_EQ(triangles.size(), 2001u);
  for (std::size_t k = 0; k < triangles.size(); ++k) {
    ASSERT_EQ(triangles[k][0], (kdx::UDB3DPoint{double(k), 0, 10, 0})) << k;
    ASSERT_EQ(triangles[k][1].x, double(k + 1));
    ASSERT_EQ(triangles[k][2].y, 1.0);
  }
  EXPECT_EQ(CallRecorder::Instance().CallsOf("USurfaceModelDoc::CreateContours").size(), 1u);

  // The same triangles again: the surface is rebuilt, not doubled.
  ASSERT_EQ(Call("EndDTMWrite", {}), kStatusOk);
  // EndDTMWrite keeps both the name and the triangles, so it can be called again without a start,
  // and still one model is left.
  EXPECT_EQ(Doc()->GetSurfaceModelNames(), std::vector<std::u16string>{u"Ground"});
  EXPECT_EQ(Surface(u"Ground").size(), 2001u);

  // A name in use without leave to replace: refused, and the triangles collected so far stay.
  EXPECT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"ground"), AutoValue::Bool(false)}), kStatusInvalid);
  EXPECT_EQ(proxy_.Lists().triangles.Size(), 2001u);
  ASSERT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Ground"), AutoValue::Bool(true)}), kStatusOk);
  // A start that is accepted empties the triangles; the refused one above left all 2001 in place.
  EXPECT_EQ(proxy_.Lists().triangles.Size(), 0u);
  AddTriangles(3, 20);
  ASSERT_EQ(Call("EndDTMWrite", {}), kStatusOk);
  triangles = Surface(u"Ground");
  ASSERT_EQ(triangles.size(), 3u);
  EXPECT_EQ(triangles[2][2].z, 20);
  // Counts the rows of every surface, so 3 shows that the 2001 rows of the replaced one are gone
  // and not merely detached.
  EXPECT_EQ(Count("SELECT count(*) FROM surface_triangles"), 3);

  // No triangles: an empty surface.
  ASSERT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Empty"), AutoValue::Bool(false)}), kStatusOk);
  ASSERT_EQ(Call("EndDTMWrite", {}), kStatusOk);
  // Surface alone could not tell an empty surface from a missing one, so the model is checked
  // first.
  ASSERT_NE(Doc()->GetSurfaceModel(u"Empty"), nullptr);
  EXPECT_TRUE(Surface(u"Empty").empty());
}

// The old surface has z 1 and its replacement z 2, so each height read back tells which version is
// stored after a failure.
TEST_F(TerrainTest, AFailedWriteKeepsTheOldSurface) {
  ASSERT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Ground"), AutoValue::Bool(false)}), kStatusOk);
  AddTriangles(10, 1);
  ASSERT_EQ(Call("EndDTMWrite", {}), kStatusOk);
  host_.job->SetModifiedFlag(false);

  ASSERT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Ground"), AutoValue::Bool(true)}), kStatusOk);
  AddTriangles(10, 2);
  // Fails in the middle of the triangles, when the replacement has already begun; the old ten must
  // come back whole, with a single model row and the job unmodified.
  Exec("CREATE TRIGGER full BEFORE INSERT ON surface_triangles WHEN NEW.seq = 5 BEGIN SELECT RAISE(ABORT, 'x'); END;");
  EXPECT_EQ(Call("EndDTMWrite", {}), kStatusNotAdded);
  const auto kept = Surface(u"Ground");
  ASSERT_EQ(kept.size(), 10u);
  EXPECT_EQ(kept[9][0].z, 1);
  EXPECT_EQ(Count("SELECT count(*) FROM surface_models"), 1);
  EXPECT_FALSE(host_.job->IsModified());
  Exec("DROP TRIGGER full");
  // The model itself cannot be made.
  Exec("CREATE TRIGGER no_model BEFORE INSERT ON surface_models BEGIN SELECT RAISE(ABORT, 'x'); END;");
  EXPECT_EQ(Call("EndDTMWrite", {}), kStatusNotAdded);
  EXPECT_EQ(Surface(u"Ground").size(), 10u);
  Exec("DROP TRIGGER no_model");
  // Neither failure used up the collected triangles: with the triggers gone, a plain end writes
  // them, and z changes to 2.
  ASSERT_EQ(Call("EndDTMWrite", {}), kStatusOk);
  EXPECT_EQ(Surface(u"Ground")[9][0].z, 2);

  host_.busy = true;
  // Leave to replace does not get past a busy view; the same call without a job answers
  // kStatusNoJob.
  EXPECT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Other"), AutoValue::Bool(true)}), kStatusViewBusy);
  host_.busy = false;
  host_.job = nullptr;
  EXPECT_EQ(Call("StartDTMWrite", {AutoValue::Text(u"Other"), AutoValue::Bool(true)}), kStatusNoJob);
  EXPECT_EQ(Call("EndDTMWrite", {}), kStatusNoJob);
}

}  // namespace
}  // namespace office::automation
