// The methods in process, through the dispatch table, on a real job: the status codes of each
// family, and the mended behaviours (nothing stored by a refused or failed call, range checks,
// kind checks on deletes, enumerations of a closed job, the modified flag).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db_objects.h"
#include "db_sqlite.h"
#include "dispatch_table.h"
#include "internal/record_conversions.h"
#include "internal/text_field.h"
#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "message_box.h"
#include "method_test_support.h"
#include "records.h"
#include "status_codes.h"
#include "survey_doc.h"
#include "testsupport.h"

namespace office::automation {
namespace {

// Runs the automation methods by name on a real new job and checks their status codes, what they
// write back into their arguments and what they leave in the job. Records travel as the raw bytes
// of a string argument: Rec packs one and Out unpacks it after the call. The host hands out the
// fixture's job, so a test simulates a missing job or a busy view by changing its two fields and
// must restore them before the job is closed. Later tests look beneath the methods, at the
// enumeration slots and the record conversions.
class FakeHost : public AutomationHost {
 public:
  KdrxDoc* ActiveJob() override { return job; }
  bool IsViewIdle() override { return !busy; }
  // This false is what the status table meets as kStatusFailed for the ZoomAll method.
  bool ZoomAll(KdrxDoc&) override { return false; }
  bool ZoomWindow(KdrxDoc&, const kdx::UWRect&) override { return false; }
  KdrxDoc* job = nullptr;
  bool busy = false;
};

// The string gets one character for every two bytes of the record, so R must be plain data of even
// size; with an odd size the copy would run past the string.
template <typename R>
AutoValue Rec(const R& r) {
  AutoString s{true, std::u16string(sizeof(R) / 2, u'\0')};
  std::memcpy(s.Bytes(), &r, sizeof(R));
  return AutoValue::Bstr(std::move(s));
}

// The reverse of Rec. It copies the full size of R, so the string must hold at least that many
// bytes.
template <typename R>
R Out(const AutoValue& v) {
  R r{};
  std::memcpy(&r, v.s.Bytes(), sizeof(R));
  return r;
}

// A record whose first field (an identifier) holds `id`, everything else zero.
template <typename R>
R IdRecord(std::int32_t id) {
  R r{};
  // Copies over the first four bytes whatever the field is called, so it suits only records that
  // begin with a 32-bit identifier.
  std::memcpy(&r, &id, sizeof id);
  return r;
}

UExLinkedText LinkedTo(std::int32_t object) {
  UExLinkedText r{};
  r.object = object;
  return r;
}

// A name or layer longer than its field is cut by WriteField. Fields not set here stay zero, the
// identifier among them.
UExPoint Point(std::u16string name, double x, double y, std::u16string layer = u"") {
  UExPoint p{};
  WriteField(p.name, name);
  WriteField(p.layer, layer);
  p.x = x;
  p.y = y;
  return p;
}

class MethodsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the job is made, because a job puts its working folder under TMPDIR.
    env_.Enter();
    host_.job = new KdrxDoc;
    ASSERT_TRUE(host_.job->OnNewDocument());
    // Starts from a clear flag, so a test that finds it set knows a method did it.
    host_.job->SetModifiedFlag(false);
  }
  void TearDown() override {
    CloseJob();
    // Comes after the job is closed, so a message box shown while closing is caught too.
    env_.Leave();
  }
  void CloseJob() {
    // Nothing is left to close when a test has already closed its job.
    if (!host_.job) return;
    // The proxy learns of the closing while the survey document still exists; enumerations open on
    // that document are cut off here.
    proxy_.JobClosing(host_.job->GetSurveyDocument());
    host_.job->OnCloseDocument();
    host_.job = nullptr;
  }
  kdx::USurveyDoc* Doc() { return host_.job->GetSurveyDocument(); }

  // Runs a method by name; the arguments come back changed where the method writes them.
  int Call(const char* name, std::vector<AutoValue>& args) { return CallMethod(proxy_, name, args); }
  // A named argument is an lvalue even when it was passed as a temporary, so this reaches the
  // other overload and does not call itself.
  int Call(const char* name, std::vector<AutoValue>&& args) { return Call(name, args); }

  kdx::ObjectId AddPoint(std::u16string name, double x, double y) {
    std::vector<AutoValue> args = {Rec(Point(name, x, y)), AutoValue::Bool(false)};
    EXPECT_EQ(Call("AddPointData", args), kStatusOk);
    // The method writes the new object's identifier into the record, and that is where it is read
    // from.
    return static_cast<kdx::ObjectId>(Out<UExPoint>(args[0]).id);
  }

  // Makes every store of extended data fail, as a full disk or a broken file would.
  void FailExtendedData() {
    sqlite3* db = host_.job->GetSQLiteDatabaseFromJob()->handle();
    // ABORT undoes only the failing insert and leaves an open transaction standing, so whatever
    // was stored earlier in the same call must be taken back by the code that made the call.
    ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER no_data BEFORE INSERT ON extended_data BEGIN SELECT RAISE(ABORT, 'full'); END;",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
  }

  MethodTestEnvironment env_;
  FakeHost host_;
  // Holds a reference to host_, so it must be declared after it; members are built in order and
  // destroyed in reverse.
  UKdrxProxy proxy_{host_};
};

// One table covers the methods family by family. The line and point made first supply identifiers
// that exist but are of the wrong kind for the method called, which is a different case from an
// identifier that is not there at all.
TEST_F(MethodsTest, StatusCodesOfEachFamily) {
  const kdx::ObjectId p1 = AddPoint(u"1", 0, 0);
  AddPoint(u"2", 10, 0);
  UExLine line{};
  // A line names its end points, so points "1" and "2" have to exist before it is added.
  WriteField(line.start, u"1");
  WriteField(line.end, u"2");
  std::vector<AutoValue> add_line = {Rec(line), AutoValue::Bool(false)};
  ASSERT_EQ(Call("AddLineData", add_line), kStatusOk);
  const auto line_id = static_cast<std::int32_t>(Out<UExLine>(add_line[0]).id);
  const auto point_id = static_cast<std::int32_t>(p1);
  UExLine thick = line;
  // Thickness is kept in hundredths in 16 bits, so 655.35 is the largest value and 700 must be
  // refused.
  thick.thickness = 700.0;

  // The state of the host during one row: job present, job taken away, or job present with a view
  // that is not idle.
  enum When { kJob, kNoJob, kBusy };
  struct Case {
    const char* family;
    const char* method;
    std::vector<AutoValue> args;
    When when;
    // The status belongs to the method, not just to the state: without a job SetTextString answers
    // kStatusNotFound where the other kNoJob rows answer kStatusNoJob. The length unit 65537 is
    // there because its low 16 bits are 1, which a check made after narrowing would accept.
    int expected;
  } cases[] = {
      {"points", "GetPointDataByID", {AutoValue::I4(0), Rec(UExPoint{})}, kJob, kStatusNotFound},
      {"points", "GetPointDataByID", {AutoValue::I4(line_id), Rec(UExPoint{})}, kJob, kStatusNotFound},
      {"points", "GetPointDataByID", {AutoValue::I4(point_id), Rec(UExPoint{})}, kNoJob, kStatusNoJob},
      {"points", "AddPointData", {Rec(Point(u"9", 0, 0)), AutoValue::Bool(false)}, kBusy, kStatusViewBusy},
      {"points", "DeletePointData", {Rec(IdRecord<UExPoint>(line_id))}, kJob, kStatusNotDeleted},
      {"lines", "GetLineDataById", {AutoValue::I4(point_id), Rec(UExLine{})}, kJob, kStatusNotFound},
      {"lines", "AddLineData", {Rec(line), AutoValue::Bool(false)}, kNoJob, kStatusNoJob},
      {"lines", "AddLineData", {Rec(thick), AutoValue::Bool(true)}, kJob, kStatusOutOfRange},
      {"lines", "DeleteArcData", {Rec(IdRecord<UExArc>(line_id))}, kJob, kStatusNotDeleted},
      {"lines", "DeleteCadCircle", {Rec(IdRecord<UExCircle>(line_id))}, kJob, kStatusNotFound},
      {"lines", "AddLineDataArray", {AutoValue::I4(-5), AutoValue::Text(u"")}, kJob, kStatusBadArgument},
      {"lines", "AddArcDataArray", {AutoValue::I4(0x7fffffff), AutoValue::Text(std::u16string(400, u' '))}, kJob,
       kStatusBadArgument},
      {"texts", "GetTextData", {AutoValue::I4(point_id), Rec(UExText{})}, kJob, kStatusNotFound},
      {"texts", "SetTextString", {AutoValue::Text(u"x"), AutoValue::I4(0)}, kNoJob, kStatusNotFound},
      {"texts", "GetExtendedData", {AutoValue::I4(point_id), AutoValue::Text(u"     ")}, kJob, kStatusNotFound},
      {"texts", "SetScaleFactor", {AutoValue::R8(-1.0)}, kJob, kStatusOutOfRange},
      {"texts", "SetScaleFactor", {AutoValue::R8(std::nan(""))}, kJob, kStatusOutOfRange},
      {"texts", "SetScaleFactor", {AutoValue::R8(2.0)}, kNoJob, kStatusNoJob},
      {"job", "SetKdrxLengthUnit", {AutoValue::I4(3)}, kJob, kStatusOutOfRange},
      {"job", "SetKdrxLengthUnit", {AutoValue::I4(65537)}, kJob, kStatusOutOfRange},
      {"job", "SetKdrxLengthUnit", {AutoValue::I4(-1)}, kJob, kStatusOutOfRange},
      {"job", "GetKdrxLengthUnit", {AutoValue::I4(0)}, kNoJob, kStatusNoJob},
      {"strings", "GetStringDataById", {AutoValue::I4(line_id), Rec(UExString{})}, kJob, kStatusNotFound},
      {"strings", "GetVertexDataById", {AutoValue::I4(0), AutoValue::Text(u"")}, kJob, kStatusNotFound},
      {"strings", "DeleteStringData", {Rec(UExString{})}, kBusy, kStatusViewBusy},
      {"layers", "CreateLayer", {Rec(UExLayer{}), AutoValue::Bool(false)}, kNoJob, kStatusNoJob},
      {"layers", "GetSymbolLength", {AutoValue::Text(u" ")}, kJob, kStatusBadArgument},
      {"lots", "GetLotArea", {AutoValue::I4(point_id), AutoValue::Text(u"    ")}, kJob, kStatusNotFound},
      {"lots", "DeletePolylineData", {AutoValue::I4(line_id)}, kJob, kStatusNotDeleted},
      {"lots", "AddPolygonData", {Rec(UExPolygon{}), AutoValue::Text(u""), AutoValue::Bool(false)}, kBusy,
       kStatusViewBusy},
      {"attachments", "AttachNotesToEntity", {AutoValue::I4(line_id), AutoValue::Text(u"n")}, kJob, kStatusOk},
      {"attachments", "AttachNotesToEntity", {AutoValue::I4(point_id + 50), AutoValue::Text(u"n")}, kJob,
       kStatusNotAdded},
      {"attachments", "ZoomAll", {}, kJob, kStatusFailed},
      {"attachments", "RegenJob", {}, kBusy, kStatusViewBusy},
      {"annotations", "CreateLinkedText", {Rec(LinkedTo(line_id + 7)), AutoValue::Text(u""),
                                           AutoValue::Bool(false)}, kJob, kStatusNotFound},
      {"annotations", "DeleteLinkedText", {AutoValue::I4(0x1C000001), AutoValue::Text(std::u16string(16, u'\0'))},
       kJob, kStatusNotFound},
      {"annotations", "CreateAnnotationText", {Rec(IdRecord<UExAnnotationText>(point_id)), AutoValue::Bool(false)}, kJob,
       kStatusNotFound},
      {"enumerations", "GetNextPointData", {Rec(UExPoint{}), AutoValue::I4(129)}, kJob, kStatusNoMore},
      {"enumerations", "EnumerateLotData", {AutoValue::Text(std::u16string(16, u'\0')), AutoValue::I4(0)}, kNoJob,
       kStatusNoJob},
  };
  for (Case& c : cases) {
    KdrxDoc* job = host_.job;
    if (c.when == kNoJob) host_.job = nullptr;
    host_.busy = c.when == kBusy;
    // Keeps the arguments as sent, since the call may write into its own list.
    const std::vector<AutoValue> sent = c.args;
    EXPECT_EQ(Call(c.method, c.args), c.expected) << c.family << ": " << c.method;
    // Compares the string arguments only; numbers that a method writes back are not looked at.
    for (std::size_t k = 0; k < sent.size(); ++k)
      EXPECT_EQ(sent[k].s.text, c.args[k].s.text) << c.method << ": a refused call changes no string";
    // Restored after every row, for the next row and for TearDown, which closes the job through
    // the host.
    host_.job = job;
    host_.busy = false;
  }
  kdx::UDBLine kept(Doc());
  // Several rows tried to delete this line as a point, an arc, a circle or a polyline, and it must
  // have outlived them all.
  EXPECT_TRUE(kept.Load(static_cast<kdx::ObjectId>(line_id)));
}

// The point, its new layer and its note belong to one save. The note is what goes into extended
// data, so the failure comes at that store and everything else must be undone with it.
TEST_F(MethodsTest, AFailedSaveKeepsNeitherObjectNorNoteNorNewLayer) {
  FailExtendedData();
  // The layer does not exist yet, so the call would have to make it. It is looked up below in
  // capitals, the form in which layer names are stored.
  UExPoint p = Point(u"77", 1, 2, u"fresh");
  WriteField(p.note, u"a note");
  std::vector<AutoValue> args = {Rec(p), AutoValue::Bool(false)};
  EXPECT_EQ(Call("AddPointData", args), kStatusNotAdded);
  EXPECT_EQ(Doc()->GetPoint(u"77"), 0u);
  EXPECT_EQ(Doc()->GetLayerId(u"FRESH"), 0u);
  EXPECT_EQ(Out<UExPoint>(args[0]).id, 0) << "nothing written back";
  EXPECT_FALSE(host_.job->IsModified());
}

TEST_F(MethodsTest, ARefusedCallCreatesNoLayerAndSettersMarkTheJobModified) {
  AddPoint(u"5", 0, 0);
  host_.job->SetModifiedFlag(false);
  // Point "5" exists and the flag is false, so the call is refused; the layer it names must not be
  // made on the way.
  std::vector<AutoValue> again = {Rec(Point(u"5", 9, 9, u"never")), AutoValue::Bool(false)};
  EXPECT_EQ(Call("AddPointData", again), kStatusNotAdded);
  EXPECT_EQ(Doc()->GetLayerId(u"NEVER"), 0u);
  EXPECT_FALSE(host_.job->IsModified());
  // A call that only reads leaves the flag alone, while the setter below raises it.
  EXPECT_EQ(Call("GetLayerLength", {AutoValue::I4(0)}), kStatusOk);
  EXPECT_FALSE(host_.job->IsModified());
  EXPECT_EQ(Call("SetScaleFactor", {AutoValue::R8(0.5)}), kStatusOk);
  EXPECT_TRUE(host_.job->IsModified());
  std::vector<AutoValue> scale = {AutoValue::R8(0)};
  EXPECT_EQ(Call("GetScaleFactor", scale), kStatusOk);
  // 0.5 has an exact binary form, so comparing with equality is sound here.
  EXPECT_EQ(scale[0].d, 0.5);
  EXPECT_EQ(Call("SetKdrxLengthUnit", {AutoValue::I4(2)}), kStatusOk);
  std::vector<AutoValue> unit = {AutoValue::I4(0)};
  EXPECT_EQ(Call("GetKdrxLengthUnit", unit), kStatusOk);
  EXPECT_EQ(unit[0].i, 2);
}

TEST_F(MethodsTest, DeletesCheckKindAndSubType) {
  for (auto [name, x, y] : {std::tuple{u"a", 0.0, 0.0}, {u"b", 10.0, 0.0}, {u"c", 10.0, 10.0}}) AddPoint(name, x, y);
  std::u16string vertices;
  for (const char16_t* name : {u"a", u"b", u"c"}) {
    UExStringVertexName v{};
    WriteField(v.point, name);
    // The vertex records follow one another with no separator, each taking sizeof v / 2
    // characters.
    vertices.append(reinterpret_cast<const char16_t*>(&v), sizeof v / 2);
  }
  UExPolygon polygon{};
  // Must agree with the three vertex records packed above.
  polygon.vertex_count = 3;
  std::vector<AutoValue> add = {Rec(polygon), AutoValue::Text(vertices), AutoValue::Bool(false)};
  ASSERT_EQ(Call("AddPolygonData", add), kStatusOk);
  const std::int32_t id = Out<UExPolygon>(add[0]).id;
  // The identifier is real but belongs to a polygon, so the delete methods for strings, lots and
  // polylines must each refuse it.
  EXPECT_EQ(Call("DeleteStringData", {Rec(IdRecord<UExString>(id))}), kStatusNotDeleted);
  EXPECT_EQ(Call("DeleteLotData", {Rec(IdRecord<UExLot>(id))}), kStatusNotDeleted);
  EXPECT_EQ(Call("DeletePolylineData", {AutoValue::I4(id)}), kStatusNotDeleted);
  kdx::UDBPolygon still(Doc());
  // Loads the object afresh from the document, so the refusals are checked against what is stored
  // and not only by their status.
  EXPECT_TRUE(still.Load(static_cast<kdx::ObjectId>(id)));
  EXPECT_EQ(Call("DeletePolygonData", {Rec(IdRecord<UExPolygon>(id))}), kStatusOk);
}

// A handle is a slot number from 1 to kEnumerationSlots, and the lowest free slot is given out
// first. Each slot remembers the kind of object it runs over and the job it was opened on.
TEST_F(MethodsTest, EnumerationSlotsAndAClosedJob) {
  AddPoint(u"1", 0, 0);
  const AutoValue window = AutoValue::Text(std::u16string(16, u'\0'));
  EXPECT_EQ(Call("EnumeratePointData", {window, AutoValue::I4(0)}), 1);
  EXPECT_EQ(Call("EnumerateLineData", {window, AutoValue::I4(0)}), 2);
  EXPECT_EQ(Call("GetNextLineData", {Rec(UExLine{}), AutoValue::I4(1)}), kStatusNoMore);  // a point cursor
  // Still succeeds after the mismatched fetch, so asking for a line did not end the point
  // enumeration. Slot 1 is free now, and the next enumeration gets it although slot 2 is in use.
  EXPECT_EQ(Call("EndEnumerator", {AutoValue::I2(1)}), kStatusOk);
  EXPECT_EQ(Call("EnumerateText", {window, AutoValue::I4(0)}), 1);
  for (int k = 3; k <= kEnumerationSlots; ++k) EXPECT_EQ(Call("EnumeratePointData", {window, AutoValue::I4(0)}), k);
  // With all slots taken the answer is 0, which is no handle.
  EXPECT_EQ(Call("EnumeratePointData", {window, AutoValue::I4(0)}), 0);
  // Frees every slot, so that the second half starts at handle 1 again.
  for (int k = 1; k <= kEnumerationSlots; ++k) proxy_.EndHandle(k);

  const int handle = Call("EnumeratePointData", {window, AutoValue::I4(0)});
  ASSERT_EQ(handle, 1);
  std::vector<AutoValue> next = {Rec(UExPoint{}), AutoValue::I4(handle)};
  EXPECT_EQ(Call("GetNextPointData", next), kStatusOk);
  EXPECT_EQ(ReadField(Out<UExPoint>(next[0]).name), u"1");
  // The job closes under the open enumeration; a new job comes to the front.
  CloseJob();
  host_.job = new KdrxDoc;
  ASSERT_TRUE(host_.job->OnNewDocument());
  // A new job is active, but the handle belongs to the closed one; it must not carry on in the new
  // job.
  EXPECT_EQ(Call("GetNextPointData", {Rec(UExPoint{}), AutoValue::I4(handle)}), kStatusNoJob);
  // The closed job's slot stays taken until the client ends it, and only then does the handle
  // answer kStatusNoMore.
  EXPECT_EQ(Call("EndEnumerator", {AutoValue::I2(static_cast<std::int16_t>(handle))}), kStatusOk);
  EXPECT_EQ(Call("GetNextPointData", {Rec(UExPoint{}), AutoValue::I4(handle)}), kStatusNoMore);
}

TEST_F(MethodsTest, RecordConversionRules) {
  ConvertContext c{Doc(), host_.job};
  // Units are cut to whole hundredths, not rounded: 0.257 gives 25. The top is 65535 hundredths,
  // so 655.36 is refused, as is anything below zero.
  struct Thickness {
    double units;
    bool ok;
    std::uint16_t hundredths;
  } thicknesses[] = {{0.257, true, 25}, {0, true, 0}, {655.35, true, 65535}, {655.36, false, 0}, {-0.01, false, 0}};
  for (const Thickness& t : thicknesses) {
    std::uint16_t h = 0;
    EXPECT_EQ(ThicknessFromRecord(t.units, h), t.ok) << t.units;
    // The output is compared only for accepted values.
    if (t.ok) {
      EXPECT_EQ(h, t.hundredths) << t.units;
    }
  }
  // Line style names match whatever their letter case.
  EXPECT_EQ(LineStyleFromName(c, u"kdrxlinetype_PHANTOM2"), 7);
  EXPECT_EQ(LineStyleFromName(c, u"KdrxLineType_ByLayer"), 0x8000);
  EXPECT_EQ(LineStyleFromName(c, u"KdrxLineType_DashDot"), 0);
  EXPECT_EQ(RecordColourToIndex(c, 0x00123456u), 0x00123456u);  // an index, however large
  // A top byte that is not zero marks a direct colour, which is given an index in the job's colour
  // table; the top byte itself is not part of the colour.
  const std::uint32_t direct = RecordColourToIndex(c, 0xFF00FF00u);
  EXPECT_EQ(direct, RecordColourToIndex(c, 0x0100FF00u));  // the same colour, any top byte
  EXPECT_EQ(host_.job->GetColourTable()->GetColour(direct), 0x00FF00u);

  UExPoint r = Point(u"  P  ", 1, 2);
  r.flags = 0xFFFF;
  r.height = 4.0;
  kdx::UDBPoint p(Doc());
  PointFromRecord(c, r, p);
  // Bits 5 to 7 do not come through: 0xFFFF turns into 0xFF1F, which already contains the three
  // bits joined to it here.
  EXPECT_EQ(p.GetFlags(), 0xFF1Fu | 0x1000u | 0x2000u | 0x4000u);
  EXPECT_EQ(p.GetHeight(), 4.0);
  r.flags = 0;
  r.height = 12.5;
  PointFromRecord(c, r, p);
  // With the flags clear, the 12.5 in the record is ignored and the height becomes NaN, replacing
  // the 4.0 that the same object held from the first conversion.
  EXPECT_TRUE(std::isnan(p.GetHeight()));

  UExLayer layer{};
  WriteField(layer.name, u" roads ");
  layer.colour = 0x8000;
  kdx::UDBLayer l(Doc());
  LayerFromRecord(c, layer, l);
  // The name is trimmed and put in capitals.
  EXPECT_EQ(l.GetName(), u"ROADS");
  EXPECT_EQ(l.GetColour(), 0u);

  char16_t unterminated[4] = {u'A', u'B', u'C', u'D'};
  // A field filled to its last character has no NUL, so reading must stop at the size of the
  // array.
  EXPECT_EQ(ReadField(unterminated), u"ABCD");
  WriteField(unterminated, u"LONGER");
  // Writing always leaves room for the NUL: a field of four takes three characters.
  EXPECT_EQ(std::u16string(unterminated, 4), std::u16string(u"LON\0", 4));
  EXPECT_EQ(SubTypeFromText(u"BOUNDARY"), 2);
  // Unlike line style names, this text must match in letter case; -1 means no match.
  EXPECT_EQ(SubTypeFromText(u"boundary"), -1);
}

TEST_F(MethodsTest, NameListsArePackedAndCutAtTheCallersSize) {
  // The first name is not listed, as the length of 11 below shows: TREE and POLE with a separator
  // each make 10, and the closing NUL is one more.
  for (const char16_t* name : {u"_!none", u"TREE", u"POLE"}) Doc()->AddStyle(kdx::StyleList::kSymbols, name);
  // Two characters are four bytes, just enough for the 32-bit length that the method writes as raw
  // bytes into the string.
  std::vector<AutoValue> length = {AutoValue::Text(u"  ")};
  ASSERT_EQ(Call("GetSymbolLength", length), kStatusOk);
  std::int32_t n = 0;
  std::memcpy(&n, length[0].s.Bytes(), 4);
  EXPECT_EQ(n, 11);
  // The size argument counts bytes, so 11 characters are 22.
  std::vector<AutoValue> list = {AutoValue::Text(std::u16string(11, u'x')), AutoValue::I4(22)};
  ASSERT_EQ(Call("GetSymbolList", list), kStatusOk);
  EXPECT_EQ(list[0].s.text, std::u16string(u"TREE\x0001POLE\x0001\0", 11));

  Doc()->AddLayer(u"ROADS");
  std::vector<AutoValue> layers = {AutoValue::I4(0)};
  ASSERT_EQ(Call("GetLayerLength", layers), kStatusOk);
  // Layer names end in a NUL each: 10 characters for the first and 6 for the second make 16. The
  // explicit length keeps the NULs in the expected text.
  const std::u16string all = std::u16string(u"$$DEFAULT\0ROADS\0", 16);
  EXPECT_EQ(layers[0].i, 16);
  std::vector<AutoValue> cut = {AutoValue::Text(std::u16string(20, u'x')), AutoValue::I4(8)};
  ASSERT_EQ(Call("GetLayerList", cut), kStatusOk);
  // Eight bytes are four characters. The cut list gets no NUL, so the client has to go by the size
  // it sent.
  EXPECT_EQ(cut[0].s.text, u"$$DExxxxxxxxxxxxxxxx");  // 8 bytes; the rest keeps its content
  std::vector<AutoValue> whole = {AutoValue::Text(std::u16string(20, u'x')), AutoValue::I4(36)};
  ASSERT_EQ(Call("GetLayerList", whole), kStatusOk);
  // The size of 36 bytes is 18 characters: 16 of list and 2 of zero, after which the last two keep
  // their content.
  EXPECT_EQ(whole[0].s.text, all + std::u16string(2, u'\0') + u"xx");  // zero past the list up to size
  // Four characters are 8 bytes, so a size of 10 claims more than the string has and is refused.
  EXPECT_EQ(Call("GetLayerList", {AutoValue::Text(std::u16string(4, u'x')), AutoValue::I4(10)}), kStatusBadArgument);
  EXPECT_EQ(Call("GetLayerList", {AutoValue::Text(u""), AutoValue::I4(0)}), kStatusOk);
}

TEST_F(MethodsTest, TextReservedBytesAreNotAKey) {
  UExText t{};
  t.x = 1;
  t.y = 2;
  t.attribute[1] = 4;
  std::vector<AutoValue> first = {Rec(t), AutoValue::Bool(false)};
  // Stops on failure, since the identifier written back into this record is compared below.
  ASSERT_EQ(Call("AddTextData", first), kStatusOk);
  std::memset(t.reserved1 + 6, 0x5A, 8);  // bytes 240 to 247
  std::vector<AutoValue> again = {Rec(t), AutoValue::Bool(true)};
  ASSERT_EQ(Call("AddTextData", again), kStatusOk);
  // With the flag true the call finds the text added before and answers its identifier, although
  // the reserved bytes differ.
  EXPECT_EQ(Out<UExText>(again[0]).id, Out<UExText>(first[0]).id);
  // Rotation does tell texts apart: the turned one is added as a new object.
  t.rotation = 0.25f;
  std::vector<AutoValue> turned = {Rec(t), AutoValue::Bool(false)};
  ASSERT_EQ(Call("AddTextData", turned), kStatusOk);
  EXPECT_NE(Out<UExText>(turned[0]).id, Out<UExText>(first[0]).id);
}

}  // namespace
}  // namespace office::automation
