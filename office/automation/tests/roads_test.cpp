// The road methods in process, through the dispatch table, on a real job: the status codes, what
// the importer is handed (split arcs, cut labels, point flags), a road imported and queried back,
// the query's records imported again unchanged, the two-call protocol, and an import whose job
// closed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "alignment.h"
#include "db_sqlite.h"
#include "dispatch_table.h"
#include "internal/text_field.h"
#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "tests/job_fixture.h"
#include "message_box.h"
#include "road_importer.h"
#include "road_records.h"
#include "status_codes.h"
#include "survey_doc.h"
#include "testsupport.h"

namespace office::automation {
namespace {

using test_support::Rec;

// A BSTR is counted in 16-bit units, so a byte count is halved: Bytes(270) is 135 units. An odd
// count would lose its last byte. Bytes(0) is a present but empty buffer, which the methods treat
// differently from Null().
AutoValue Bytes(std::size_t bytes) { return AutoValue::Bstr(AutoString{true, std::u16string(bytes / 2, u'\0')}); }
// A default AutoString is the absent argument; where a record, list or name is required it must
// give kStatusBadArgument.
AutoValue Null() { return AutoValue::Bstr(AutoString{}); }
AutoValue Text(std::u16string text) { return AutoValue::Text(std::move(text)); }

template <typename R>
AutoValue List(const std::vector<R>& entries) {
  // Records travel as raw bytes inside the text, so R must be trivially copyable and of even size
  // for Bytes() to hold all of them.
  AutoValue v = Bytes(entries.size() * sizeof(R));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!entries.empty()) std::memcpy(v.s.Bytes(), entries.data(), entries.size() * sizeof(R));
  return v;
}
template <typename R>
std::vector<R> Entries(const AutoValue& v, std::size_t count, std::size_t at = 0) {
  // The offset `at` is in bytes, not in records, so that a leading value can be skipped. There is
  // no bounds check: the text must hold at + count * sizeof(R) bytes.
  std::vector<R> out(count);
  if (count) std::memcpy(out.data(), v.s.Bytes() + at, count * sizeof(R));
  return out;
}

CExchangeRoadName Name(std::u16string_view text) {
  CExchangeRoadName r{};
  WriteField(r.name, text);
  return r;
}

CExchangeRoadXSectionPoint SectionPoint(double offset, double level, std::u16string_view label) {
  CExchangeRoadXSectionPoint r{};
  r.offset = offset;
  r.level = level;
  WriteField(r.label, label);
  return r;
}

// An arc of radius 100 round the origin from angle `from` sweeping `sweep` (positive turning
// left), its third point in the middle.
CExchangeRoadHalSegment Arc(double from, double sweep, double chain) {
  // The chainages run forward whichever way the arc turns. Arc(0, -narrow, 500) sweeps clockwise,
  // yet its length is positive and it ends at 500 plus that length.
  CExchangeRoadHalSegment r{};
  r.type = 3;
  const double to = from + sweep, mid = from + sweep / 2;
  r.start_x = 100 * std::cos(from), r.start_y = 100 * std::sin(from);
  r.end_x = 100 * std::cos(to), r.end_y = 100 * std::sin(to);
  r.third_x = 100 * std::cos(mid), r.third_y = 100 * std::sin(mid);
  // The sign of the radius carries the turning direction, positive for left, in the same
  // convention as AlignmentRecords.
  r.start_radius = r.end_radius = sweep > 0 ? 100 : -100;
  r.length = 100 * std::fabs(sweep);
  r.start_chainage = chain;
  r.end_chainage = chain + r.length;
  return r;
}

// The records of an alignment with straights, transitions and arcs turning both ways, worked out
// from the geometry library's elements: ends and midpoints from the elements themselves.
std::vector<CExchangeRoadHalSegment> AlignmentRecords(double start_chain) {
  kdx::UWAlignment road;
  // ASSERT macros need a function returning void, so a failed build is recorded with EXPECT here.
  // The two inner points give seven elements: straight, transition, arc, transition, straight,
  // arc, straight. That puts the right-hand arc at index 2 and the left-hand one at index 5.
  EXPECT_TRUE(road.Build({{{1000, 2000, 0}}, {{1000, 2300, 0}, 200, 60, 60}, {{1300, 2600, 0}, 150}, {{1300, 2900, 0}}},
                         start_chain));
  std::vector<CExchangeRoadHalSegment> records;
  for (const kdx::HAlignmentSegment& e : road.Segments()) {
    CExchangeRoadHalSegment r{};
    kdx::UWPoint end, mid;
    // Evaluate also hands back a value through h, which the records do not need.
    double h = 0;
    e.Evaluate(e.length, &end, &h);
    e.Evaluate(e.length / 2, &mid, &h);
    const double sign = e.IsLeftTurn() ? 1 : -1;
    // The element types of the geometry library are renumbered for the records: 0 becomes 1, 1 (an
    // arc) becomes 3, and the remaining type becomes 4.
    r.type = e.type == 0 ? 1 : e.type == 1 ? 3 : 4;
    r.start_x = e.start.x, r.start_y = e.start.y, r.end_x = end.x, r.end_y = end.y;
    // Third points are filled for arcs only and radii for everything but straights. The other
    // fields stay zero, and ExpectSameSegments compares those zeros too, so a query that filled
    // them would fail.
    if (e.type == 1) r.third_x = mid.x, r.third_y = mid.y;
    if (e.type != 0) r.start_radius = e.GetRadius1() * sign, r.end_radius = e.GetRadius2() * sign;
    r.start_chainage = e.startChain;
    r.end_chainage = e.EndChain();
    r.length = e.length;
    records.push_back(r);
  }
  return records;
}

class RoadsTest : public test_support::JobTest {
 protected:
  // Usable only while an import is open on the active job, because the pointer is dereferenced
  // unchecked. A test that expects no importer has to ask proxy_.RoadImporter() itself.
  const kdx::UTervikRoadImporter& Importer() { return *proxy_.RoadImporter(); }

  // Sends one road: a horizontal part, a vertical part named as its string, the string, a set of
  // it, a cross-section set of two sections and the road tying them together.
  void SendRoad(const std::u16string& road, const std::vector<CExchangeRoadHalSegment>& segments,
                const CExchangeRoadHalHeader& header) {
    // The caller must already have started the import, and must end it afterwards. An ASSERT that
    // fails in here leaves only this helper, not the calling test.
    ASSERT_EQ(Call("AddRoadRoadHAlignmentPart", {Rec(header), AutoValue::I4(static_cast<int>(segments.size())),
                                                 List(segments)}),
              kStatusOk);
    // Each entry is chainage, level and curve length, 24 bytes in all; a curve length of zero
    // marks a point without a curve.
    const std::vector<CExchangeRoadValSegment> vips = {{100, 50, 0}, {250, 54.5, 80}, {400, 51, 0}};
    ASSERT_EQ(Call("AddRoadRoadVAlignmentPart", {Rec(Name(u"CL")), AutoValue::I4(3), List(vips)}), kStatusOk);
    // The string ties the two parts together by name: its first reference is the name in the
    // horizontal header, its second the vertical part "CL". This is how a query for string "CL"
    // comes to return the header named "CL-H".
    CExchangeRoadString string{};
    WriteField(string.name, u"CL");
    WriteField(string.first_reference, ReadField(header.name));
    WriteField(string.second_reference, u"CL");
    ASSERT_EQ(Call("AddRoadString", {Rec(string)}), kStatusOk);
    ASSERT_EQ(Call("AddRoadStringSet", {Rec(Name(u"STRINGS")), AutoValue::I4(1), List(std::vector{Name(u"CL")})}),
              kStatusOk);
    ASSERT_EQ(Call("StartXSectionSet", {Rec(Name(u"FINISHED"))}), kStatusOk);
    // The first label is longer than the 14 characters that survive the import, so the query can
    // show the cut. "ES" and "CL" are short enough to come back whole.
    const std::vector<CExchangeRoadXSectionPoint> points = {
        SectionPoint(-5, 49.9, u"EDGE OF SEALING LEFT"), SectionPoint(0, 50, u"CL"), SectionPoint(5, 49.9, u"ES")};
    ASSERT_EQ(Call("AddRoadXSection", {AutoValue::R8(100), AutoValue::I4(3), List(points)}), kStatusOk);
    // A section without points is valid and still counts, which is why the surface later reports
    // two sections.
    ASSERT_EQ(Call("AddRoadXSection", {AutoValue::R8(120), AutoValue::I4(0), Bytes(0)}), kStatusOk);
    ASSERT_EQ(Call("EndXSectionSet", {}), kStatusOk);
    // Slot 0 is the road's own name, slot 1 its string set and slot 2 its cross-section set; both
    // sets must carry the names used above.
    CExchangeRoad r{};
    WriteField(r.name[0], road);
    WriteField(r.name[1], u"STRINGS");
    WriteField(r.name[2], u"FINISHED");
    ASSERT_EQ(Call("AddRoad", {Rec(r)}), kStatusOk);
  }

  struct HAnswer {
    int status;
    CExchangeRoadHalHeader header;
    std::vector<CExchangeRoadHalSegment> segments;
  };
  // Asks twice, as a client would: once with an empty list to learn the count, then with a list of
  // exactly that size. When the first call fails, its status comes back with a zeroed header and
  // no segments.
  HAnswer QueryH(const std::u16string& road, const std::u16string& string) {
    // The count starts at -7, a value no query can answer, so a method that forgot to write it
    // would not go unnoticed.
    std::vector<AutoValue> args = {Text(road), Text(string), Rec(CExchangeRoadHalHeader{}), Bytes(0), AutoValue::I4(-7)};
    HAnswer a{Call("GetRoadStringHAlignment", args), {}, {}};
    if (a.status != kStatusOk) return a;
    // The header is taken from the first call: it is filled in even when the segment list has no
    // room.
    a.header = Entries<CExchangeRoadHalHeader>(args[2], 1)[0];
    const auto count = static_cast<std::size_t>(args[4].i);
    args[3] = Bytes(count * sizeof(CExchangeRoadHalSegment));
    EXPECT_EQ(Call("GetRoadStringHAlignment", args), kStatusOk);
    a.segments = Entries<CExchangeRoadHalSegment>(args[3], count);
    return a;
  }
};

void ExpectSameSegments(const std::vector<CExchangeRoadHalSegment>& got,
                        const std::vector<CExchangeRoadHalSegment>& sent, double tolerance) {
  // The sizes must match before the loop, which indexes both vectors with the same k.
  ASSERT_EQ(got.size(), sent.size());
  for (std::size_t k = 0; k < got.size(); ++k) {
    const auto& g = got[k];
    const auto& s = sent[k];
    SCOPED_TRACE("segment " + std::to_string(k));
    EXPECT_EQ(g.type, s.type);
    // One absolute tolerance serves coordinates, chainages, radii and lengths alike. Only the
    // first pair spells out its type; the braces after it take theirs from it.
    for (auto [a, b] : {std::pair{g.start_x, s.start_x}, {g.start_y, s.start_y}, {g.end_x, s.end_x},
                        {g.end_y, s.end_y}, {g.third_x, s.third_x}, {g.third_y, s.third_y},
                        {g.start_chainage, s.start_chainage}, {g.end_chainage, s.end_chainage},
                        {g.start_radius, s.start_radius}, {g.end_radius, s.end_radius}, {g.length, s.length}})
      EXPECT_NEAR(a, b, tolerance);
  }
}

TEST_F(RoadsTest, StatusCodes) {
  const auto header = Rec(CExchangeRoadHalHeader{});
  const auto name = Rec(Name(u"N"));
  // The state each case runs in: a job without an import, no job at all, or a job with an import
  // just started.
  enum When { kJob, kNoJob, kImport };
  // The rows pin the order of the checks as well as the codes. DeleteRoad without a job answers
  // kStatusBadArgument for a null name but kStatusNoJob for a real one, so arguments are looked at
  // first. Likewise a count of 1,000,001 is out of range before the short list is noticed, and 142
  // bytes fall one unit short of a 144-byte section point.
  struct Case {
    const char* method;
    std::vector<AutoValue> args;
    When when;
    int expected;
  } cases[] = {
      // Pieces before the import starts; with no job, the methods without a document step.
      {"EndRoadTransaction", {}, kJob, kStatusNotAdded},
      {"AddRoadString", {Rec(CExchangeRoadString{})}, kJob, kStatusNotAdded},
      {"AddRoadXSection", {AutoValue::R8(0), AutoValue::I4(0), Bytes(0)}, kJob, kStatusNotAdded},
      {"EndTemplateXSectionSet", {}, kNoJob, kStatusNoJob},
      {"StartRoadTransaction", {}, kNoJob, kStatusNoJob},
      {"AddRoadXSection", {AutoValue::R8(0), AutoValue::I4(0), Bytes(0)}, kNoJob, kStatusNotAdded},
      {"AddRoadTemplate", {Text(u"T"), AutoValue::I4(0), Bytes(0)}, kNoJob, kStatusNotAdded},
      // Argument checks come first: short records, bad counts, lists too short or too long.
      {"AddRoadRoadHAlignmentPart", {Bytes(270), AutoValue::I4(0), Bytes(0)}, kNoJob, kStatusBadArgument},
      {"AddRoadRoadHAlignmentPart", {header, AutoValue::I4(-1), Bytes(0)}, kImport, kStatusBadArgument},
      {"AddRoadRoadHAlignmentPart", {header, AutoValue::I4(2), Bytes(96)}, kImport, kStatusBadArgument},
      {"AddRoadRoadHAlignmentPart", {header, AutoValue::I4(2), Null()}, kImport, kStatusBadArgument},
      {"AddRoadRoadHAlignmentPart", {header, AutoValue::I4(1'000'001), Bytes(96)}, kImport, kStatusOutOfRange},
      {"AddRoadRoadHAlignmentPart", {header, AutoValue::I4(0x7fffffff), Bytes(96)}, kNoJob, kStatusOutOfRange},
      {"AddRoadRoadVAlignmentPart", {name, AutoValue::I4(-5), Bytes(0)}, kNoJob, kStatusBadArgument},
      {"AddRoadStringSet", {Null(), AutoValue::I4(0), Bytes(0)}, kImport, kStatusBadArgument},
      {"AddRoadXSection", {AutoValue::R8(0), AutoValue::I4(1), Bytes(142)}, kImport, kStatusBadArgument},
      {"AddRoadTemplate", {Null(), AutoValue::I4(0), Bytes(0)}, kImport, kStatusBadArgument},
      {"AddRoad", {Bytes(638)}, kNoJob, kStatusBadArgument},
      {"AddTemplateXSection", {AutoValue::R8(0), Bytes(262)}, kImport, kStatusBadArgument},
      {"AddRoadString", {Rec(CExchangeRoadString{})}, kImport, kStatusOk},
      {"DeleteRoad", {Null()}, kNoJob, kStatusBadArgument},
      {"DeleteRoad", {Text(u"NONE")}, kNoJob, kStatusNoJob},
      {"DeleteRoad", {Text(u"NONE")}, kJob, kStatusNotDeleted},
      // Queries: no job, no road, names missing, headers short.
      {"GetRoadNames", {Bytes(0), AutoValue::I4(0)}, kNoJob, kStatusNoJob},
      {"GetRoadStringSet", {Text(u"R"), Bytes(0), AutoValue::I4(0)}, kNoJob, kStatusInvalid},
      {"GetRoadStringSet", {Text(u"R"), Bytes(0), AutoValue::I4(0)}, kJob, kStatusInvalid},
      {"GetRoadStringSet", {Null(), Bytes(0), AutoValue::I4(0)}, kJob, kStatusBadArgument},
      {"GetRoadSurfaces", {Text(u""), Bytes(0), AutoValue::I4(0)}, kJob, kStatusInvalid},
      {"GetRoadStringHAlignment", {Text(u"R"), Null(), header, Bytes(0), AutoValue::I4(0)}, kJob, kStatusBadArgument},
      {"GetRoadStringHAlignment", {Text(u"R"), Text(u"S"), Bytes(270), Bytes(0), AutoValue::I4(0)}, kJob,
       kStatusBadArgument},
      {"GetRoadStringHAlignment", {Text(u"R"), Text(u"S"), header, Bytes(0), AutoValue::I4(0)}, kJob, kStatusInvalid},
      {"GetRoadStringVAlignment", {Text(u"R"), Text(u"S"), Bytes(126), Bytes(0), AutoValue::I4(0)}, kJob,
       kStatusBadArgument},
      {"GetRoadSurfaceXSectionCount", {Text(u"R"), Text(u"S"), AutoValue::I4(0)}, kJob, kStatusInvalid},
      {"GetRoadSurfaceNthXSection", {Text(u"R"), Text(u"S"), AutoValue::I4(0), Bytes(8), AutoValue::I4(0)}, kNoJob,
       kStatusInvalid},
  };
  // Kept because the no-job cases clear host_.job, and it has to be put back before the next case.
  KdrxDoc* job = host_.job;
  for (Case& c : cases) {
    SCOPED_TRACE(c.method);
    // Without this, an import left open by an earlier case would change the answers of those that
    // expect none, such as kStatusNotAdded.
    proxy_.DiscardRoadImport();
    if (c.when == kImport) {
      // Started while the job is still set, since starting without one is refused with
      // kStatusNoJob.
      ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
    }
    host_.job = c.when == kNoJob ? nullptr : job;
    EXPECT_EQ(Call(c.method, c.args), c.expected);
    host_.job = job;
  }
  // Even the accepted AddRoadString leaves the job unmodified: pieces sent to an import do not
  // touch it until the import ends.
  EXPECT_FALSE(job->IsModified());
}

TEST_F(RoadsTest, ARoadImportedIsQueriedBackEqualAndImportsAgainUnchanged) {
  const auto sent = AlignmentRecords(100);
  CExchangeRoadHalHeader header{};
  WriteField(header.name, u"CL-H");
  WriteField(header.start_point, u"IP1");
  // The header's start point is given the coordinates where the first segment begins, so the two
  // agree.
  header.start_x = sent[0].start_x;
  header.start_y = sent[0].start_y;
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  SendRoad(u"MAIN", sent, header);
  ASSERT_EQ(Call("EndRoadTransaction", {}), kStatusOk);
  EXPECT_TRUE(host_.job->IsModified());

  std::vector<AutoValue> names = {Bytes(0), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  // The count is in characters and includes the closing zero: "MAIN" gives 5, hence the 10 bytes
  // of the next call.
  EXPECT_EQ(names[1].i, 5);
  names[0] = Bytes(10);
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  // The length is passed because the literal contains a zero, where the plain constructor would
  // stop.
  EXPECT_EQ(names[0].s.text, std::u16string(u"MAIN\0", 5));
  // A caller that knows the size can skip the first call: 6 bytes hold "CL" and its zero exactly,
  // as 18 hold "FINISHED" and its zero below.
  std::vector<AutoValue> strings = {Text(u"MAIN"), Bytes(6), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadStringSet", strings), kStatusOk);
  EXPECT_EQ(strings[1].s.text, std::u16string(u"CL\0", 3));
  std::vector<AutoValue> surfaces = {Text(u"MAIN"), Bytes(18), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadSurfaces", surfaces), kStatusOk);
  EXPECT_EQ(surfaces[1].s.text, std::u16string(u"FINISHED\0", 9));

  // The horizontal alignment: the header as sent (its start point is a point of the job now) and
  // every segment, arcs with their midpoint as the third point.
  const HAnswer h = QueryH(u"MAIN", u"CL");
  ASSERT_EQ(h.status, kStatusOk);
  EXPECT_EQ(ReadField(h.header.name), u"CL-H");
  EXPECT_EQ(ReadField(h.header.start_point), u"IP1");
  EXPECT_EQ(h.header.start_x, header.start_x);
  EXPECT_EQ(h.header.start_y, header.start_y);
  ExpectSameSegments(h.segments, sent, 1e-6);
  EXPECT_LT(h.segments[2].start_radius, 0.0) << "the right turn";
  EXPECT_GT(h.segments[5].start_radius, 0.0) << "the left turn";

  std::vector<AutoValue> v = {Text(u"MAIN"), Text(u"CL"), Rec(Name(u"")), Bytes(3 * 24), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadStringVAlignment", v), kStatusOk);
  EXPECT_EQ(ReadField(Entries<CExchangeRoadName>(v[2], 1)[0].name), u"CL");
  ASSERT_EQ(v[4].i, 3);
  const auto vips = Entries<CExchangeRoadValSegment>(v[3], 3);
  EXPECT_EQ(vips[1].chainage, 250);
  EXPECT_EQ(vips[1].level, 54.5);
  EXPECT_EQ(vips[1].curve_length, 80);

  std::vector<AutoValue> count = {Text(u"MAIN"), Text(u"FINISHED"), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadSurfaceXSectionCount", count), kStatusOk);
  EXPECT_EQ(count[2].i, 2);
  // A section is returned as one block, its chainage as an 8-byte double followed by 144 bytes for
  // each point: 8 + 3 * 144 = 440 bytes here.
  std::vector<AutoValue> nth = {Text(u"MAIN"), Text(u"FINISHED"), AutoValue::I4(0), Bytes(8 + 3 * 144),
                                AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadSurfaceNthXSection", nth), kStatusOk);
  ASSERT_EQ(nth[4].i, 3);
  double chainage = 0;
  std::memcpy(&chainage, nth[3].s.Bytes(), 8);
  EXPECT_EQ(chainage, 100);
  // The points start after the 8 bytes of the chainage.
  const auto points = Entries<CExchangeRoadXSectionPoint>(nth[3], 3, 8);
  EXPECT_EQ(points[0].offset, -5);
  EXPECT_EQ(points[2].level, 49.9);
  EXPECT_EQ(ReadField(points[0].label), u"EDGE OF SEALIN") << "labels arrive cut to 14 characters";
  EXPECT_EQ(ReadField(points[1].label), u"CL");

  // What the query gave, imported again under another name, comes back the same.
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  // The string and both sets go in again under the names the first road used; only the road's name
  // differs.
  SendRoad(u"AGAIN", h.segments, h.header);
  ASSERT_EQ(Call("EndRoadTransaction", {}), kStatusOk);
  const HAnswer again = QueryH(u"AGAIN", u"CL");
  ASSERT_EQ(again.status, kStatusOk);
  // Compared byte for byte, so whatever follows the names inside their fields has to match as
  // well.
  EXPECT_EQ(std::memcmp(&again.header, &h.header, sizeof h.header), 0);
  // Tighter than the 1e-6 of the first round: data that has been through an import once must not
  // drift when it goes through again.
  ExpectSameSegments(again.segments, h.segments, 1e-9);
  // Names are joined with a bar: "MAIN|AGAIN" and its zero make 11 characters, or 22 bytes.
  names[0] = Bytes(22);
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[0].s.text.substr(0, 11), std::u16string(u"MAIN|AGAIN\0", 11));
}

TEST_F(RoadsTest, WideArcsReachTheImporterAsTwoHalves) {
  // The tangent of a quarter of the sweep decides whether an arc is split. These two angles put it
  // at 0.90000001 and 0.89, just on either side of the limit, or about 2.931 and 2.909 radians.
  const double wide = 4 * std::atan(0.90000001), narrow = 4 * std::atan(0.89);
  CExchangeRoadHalSegment straight{};
  straight.type = 1;
  // Wide arcs occur turning left and right and away from angle zero, with a narrow arc and a
  // straight between them to show that these pass through whole.
  const std::vector<CExchangeRoadHalSegment> sent = {Arc(0, wide, 0), Arc(0, -narrow, 500), straight,
                                                     Arc(1, wide, 700), Arc(2, -wide, 900)};
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  ASSERT_EQ(Call("AddRoadRoadHAlignmentPart", {Rec(CExchangeRoadHalHeader{}), AutoValue::I4(5), List(sent)}),
            kStatusOk);
  const auto& got = Importer().HorizontalAlignments().at(0)->segments;
  ASSERT_EQ(got.size(), 8u);
  // Maps each received segment to the one it was sent as. Three of the five are split, so 5 + 3 =
  // 8 arrive, the halves next to each other and in order.
  const int from[] = {0, 0, 1, 2, 3, 3, 4, 4};
  for (std::size_t k = 0; k < got.size(); ++k) {
    const CExchangeRoadHalSegment& s = sent[static_cast<std::size_t>(from[k])];
    SCOPED_TRACE(k);
    EXPECT_EQ(got[k].type, s.type);
    EXPECT_EQ(got[k].third.x, s.third_x) << "halves keep the third point";
    EXPECT_EQ(got[k].startRadius, s.start_radius);
  }
  // The first arc's halves meet at its midpoint, half the length each.
  EXPECT_NEAR(got[0].end.x, sent[0].third_x, 1e-9);
  EXPECT_NEAR(got[1].start.y, sent[0].third_y, 1e-9);
  // Halving a double is exact, so no tolerance is needed. The arc is about 293.13 long; its first
  // half ends at chainage 146.56, where the second begins.
  EXPECT_EQ(got[0].length, sent[0].length / 2);
  EXPECT_EQ(got[0].endChain, got[1].startChain);
  EXPECT_EQ(got[0].endChain, sent[0].length / 2);
  EXPECT_EQ(got[1].endChain, sent[0].end_chainage);
  EXPECT_EQ(got[2].length, sent[1].length) << "a narrower arc stays whole";
  // Index 6 is the first half of the last arc, which keeps the start chainage it was sent with.
  EXPECT_EQ(got[6].startChain, 900);
}

TEST_F(RoadsTest, SectionsTemplatesAndSetsReachTheImporterAsSent) {
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  const std::vector points = {SectionPoint(-3, 1, u"ABCDEFGHIJKLMNOPQRST"), SectionPoint(3, 2, u"B")};
  ASSERT_EQ(Call("StartXSectionSet", {Rec(Name(u"SET"))}), kStatusOk);
  ASSERT_EQ(Call("AddRoadXSection", {AutoValue::R8(12.5), AutoValue::I4(2), List(points)}), kStatusOk);
  ASSERT_EQ(Call("EndXSectionSet", {}), kStatusOk);
  // The text is 8 characters long with a zero after the third. The template's name must end at
  // that zero, so "junk" is dropped.
  ASSERT_EQ(Call("AddRoadTemplate", {Text(std::u16string(u"TPL\0junk", 8)), AutoValue::I4(2), List(points)}),
            kStatusOk);
  ASSERT_EQ(Call("StartTemplateXSectionSet", {Rec(Name(u"TSET"))}), kStatusOk);
  CExchangeRoadTemplateXSection entry{};
  entry.chainage = 40;
  WriteField(entry.first_name, u"TPL");
  WriteField(entry.second_name, u"TPL2");
  // The chainage is given twice with different values, -99 as the argument and 40 in the record,
  // to show which of them is used.
  ASSERT_EQ(Call("AddTemplateXSection", {AutoValue::R8(-99), Rec(entry)}), kStatusOk);
  ASSERT_EQ(Call("EndTemplateXSectionSet", {}), kStatusOk);
  CExchangeRoad road{};
  // Slots 0 to 4 are named "1" to "5", so that any change of order shows up in the result.
  for (int k = 0; k < 5; ++k) WriteField(road.name[k], std::u16string(1, static_cast<char16_t>(u'1' + k)));
  ASSERT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);

  // These references point into the importer's own storage, so they are read while the import is
  // still open.
  const auto& section = Importer().XSectSets().at(0).sections.at(0);
  EXPECT_EQ(Importer().XSectSets()[0].name, u"SET");
  EXPECT_EQ(section.GetChainage(), 12.5);
  ASSERT_EQ(section.GetCount(), 2);
  EXPECT_EQ(section.Element(0).m_label, u"ABCDEFGHIJKLMN");
  EXPECT_EQ(section.Element(1).GetOffset(), 3);
  const auto& tpl = *Importer().Templates().at(0);
  EXPECT_EQ(tpl.name, u"TPL");
  ASSERT_EQ(tpl.points.size(), 2u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(section.Element(k).GetFlag(), 1u) << "section points are flagged";
    EXPECT_EQ(tpl.points[static_cast<std::size_t>(k)].GetFlag(), 0u) << "template points are not";
  }
  EXPECT_EQ(tpl.points[0].m_label, u"ABCDEFGHIJKLMN");
  const auto& tset = Importer().TemplateXSectSets().at(0);
  EXPECT_EQ(tset.name, u"TSET");
  ASSERT_EQ(tset.entries.size(), 1u);
  EXPECT_EQ(tset.entries[0].chainage, 40) << "the real argument is not read";
  EXPECT_EQ(tset.entries[0].second, u"TPL2");
  const auto& elements = Importer().Roads().at(0)->element;
  // The importer orders the names differently from the record: slots 3 and 4 move up to elements 1
  // and 2, slots 1 and 2 go to elements 3 and 4, and the sixth element stays empty.
  EXPECT_EQ(elements, (std::array<std::u16string, 6>{u"1", u"4", u"5", u"2", u"3", u""}));
}

TEST_F(RoadsTest, TwoCallProtocolAndStepsThroughSections) {
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  // Asked while an import is open, so only roads already in the job could be listed.
  std::vector<AutoValue> names = {Bytes(0), AutoValue::I4(-3)};
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[1].i, 1) << "no roads: the empty text";
  ASSERT_EQ(Call("StartXSectionSet", {Rec(Name(u"S"))}), kStatusOk);
  // Section k has k points, lies at chainage 10 * k and repeats k as offset and level, so any
  // answer tells which section it came from.
  for (int k = 0; k < 5; ++k) {
    std::vector<CExchangeRoadXSectionPoint> points(static_cast<std::size_t>(k), SectionPoint(k, k, u"P"));
    ASSERT_EQ(Call("AddRoadXSection", {AutoValue::R8(10.0 * k), AutoValue::I4(k), List(points)}), kStatusOk);
  }
  ASSERT_EQ(Call("EndXSectionSet", {}), kStatusOk);
  // Both roads name the same cross-section set and leave the string set empty.
  for (const char16_t* name : {u"A", u"B"}) {
    CExchangeRoad road{};
    WriteField(road.name[0], name);
    WriteField(road.name[2], u"S");
    ASSERT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);
  }
  ASSERT_EQ(Call("EndRoadTransaction", {}), kStatusOk);

  // The list "A|B" with its zero needs four characters. Three are offered, so the call still
  // succeeds and reports 4 but must not write a part of it.
  names[0] = AutoValue::Text(u"xyz");
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[1].i, 4);
  EXPECT_EQ(names[0].s.text, u"xyz") << "too small: left untouched";
  names[0] = AutoValue::Text(u"wxyz");
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[0].s.text, std::u16string(u"A|B\0", 4));

  // Section 3, then 1: the surface steps back twice; the index equal to the count is refused and
  // leaves the caller's count as it was.
  auto nth = [&](int index, std::size_t bytes) {
    std::vector<AutoValue> args = {Text(u"A"), Text(u"S"), AutoValue::I4(index), Bytes(bytes), AutoValue::I4(77)};
    const int status = Call("GetRoadSurfaceNthXSection", args);
    return std::pair{status, args};
  };
  auto [s3, a3] = nth(3, 8 + 3 * 144);
  ASSERT_EQ(s3, kStatusOk);
  EXPECT_EQ(a3[4].i, 3);
  EXPECT_EQ(Entries<CExchangeRoadXSectionPoint>(a3[3], 3, 8)[2].offset, 3);
  // 150 bytes, one 16-bit unit less than the 152 that one point and the chainage take. The call
  // still succeeds and reports the count.
  auto [s1, a1] = nth(1, 8 + 144 - 2);
  EXPECT_EQ(s1, kStatusOk);
  EXPECT_EQ(a1[4].i, 1);
  EXPECT_EQ(a1[3].s.text, std::u16string(a1[3].s.text.size(), u'\0')) << "too small: nothing written";
  auto host_doc = host_.job->GetSurveyDocument();
  // The surface has moved to section 1 although the buffer was too small to receive it.
  EXPECT_EQ(host_doc->GetRoadDataContainer()->GetRoadDoc(u"A")->GetSurface(u"S")->GetCurrentPos(), 1);
  // An empty section needs room for its chainage alone.
  auto [s0, a0] = nth(0, 8);
  ASSERT_EQ(s0, kStatusOk);
  EXPECT_EQ(a0[4].i, 0);
  auto [s5, a5] = nth(5, 8);
  EXPECT_EQ(s5, kStatusInvalid);
  EXPECT_EQ(a5[4].i, 77);
  EXPECT_EQ(nth(-1, 8).first, kStatusInvalid);
  // Going from section 0 to 4 steps the surface forward, after the earlier steps back; its
  // chainage is 10 * 4 = 40.
  auto [s4, a4] = nth(4, 8 + 4 * 144);
  ASSERT_EQ(s4, kStatusOk);
  double chainage = 0;
  std::memcpy(&chainage, a4[3].s.Bytes(), 8);
  EXPECT_EQ(chainage, 40);

  EXPECT_EQ(Call("DeleteRoad", {Text(u"A")}), kStatusOk);
  EXPECT_EQ(Call("DeleteRoad", {Text(u"A")}), kStatusNotDeleted);
  // Four bytes hold exactly "B" and its zero, so the text is written only if "A" is gone from the
  // list.
  names[0] = Bytes(4);
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[0].s.text, std::u16string(u"B\0", 2));
}

TEST_F(RoadsTest, ASecondStartDiscardsTheFirstImport) {
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  CExchangeRoad road{};
  WriteField(road.name[0], u"FIRST");
  ASSERT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  // Checked before the import ends, so it is the second start itself that dropped the road.
  EXPECT_TRUE(Importer().Roads().empty());
  // Ending an import without pieces succeeds, and the job must not count as modified by it.
  ASSERT_EQ(Call("EndRoadTransaction", {}), kStatusOk);
  std::vector<AutoValue> names = {Bytes(2), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[1].i, 1);
  EXPECT_FALSE(host_.job->IsModified());
}

TEST_F(RoadsTest, AnImportWhoseJobClosedAnswersNoJob) {
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  CExchangeRoad road{};
  WriteField(road.name[0], u"R");
  ASSERT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);
  CloseJob();
  OpenJob();  // another job is active now: the pieces must not go anywhere
  // The import belongs to the job it was started on and does not attach itself to the one opened
  // since.
  EXPECT_EQ(proxy_.RoadImporter(), nullptr);
  EXPECT_EQ(Call("AddRoad", {Rec(road)}), kStatusNoJob);
  // With no import at all this method answers kStatusNotAdded, as in StatusCodes. An import that
  // lost its job answers kStatusNoJob instead.
  EXPECT_EQ(Call("AddRoadXSection", {AutoValue::R8(0), AutoValue::I4(0), Bytes(0)}), kStatusNoJob);
  EXPECT_EQ(Call("EndRoadTransaction", {}), kStatusNoJob);
  std::vector<AutoValue> names = {Bytes(2), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[1].i, 1) << "nothing was built in the new job";
  // A new start replaces the stranded import, and the same piece is then accepted by the new job.
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  EXPECT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);
  EXPECT_EQ(Call("EndRoadTransaction", {}), kStatusOk);
}

TEST_F(RoadsTest, AFailedBuildAnswersFailureAndStoresNothing) {
  ASSERT_EQ(Call("StartRoadTransaction", {}), kStatusOk);
  CExchangeRoad road{};
  WriteField(road.name[0], u"R");
  ASSERT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);
  ASSERT_EQ(Call("EndRoadTransaction", {}), kStatusOk);
  // The first import marked the job modified. The flag is cleared so that the check after the
  // failure speaks for the second import alone.
  host_.job->SetModifiedFlag(false);
  // The handle still belongs to the job's database and is not closed here.
  sqlite3* db = host_.job->GetSQLiteDatabaseFromJob()->handle();
  // From here on the trigger aborts every insert into the roads table, which makes the build fail
  // at the moment of storing while each piece is still accepted.
  ASSERT_EQ(sqlite3_exec(db, "CREATE TRIGGER full BEFORE INSERT ON roads BEGIN SELECT RAISE(ABORT, 'full'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  WriteField(road.name[0], u"S");
  ASSERT_EQ(Call("AddRoad", {Rec(road)}), kStatusOk);
  EXPECT_EQ(Call("EndRoadTransaction", {}), kStatusFailed);
  EXPECT_FALSE(host_.job->IsModified());
  // Four bytes fit "R" and its zero but not a second name, so the earlier road must be there and
  // "S" must not.
  std::vector<AutoValue> names = {Bytes(4), AutoValue::I4(0)};
  ASSERT_EQ(Call("GetRoadNames", names), kStatusOk);
  EXPECT_EQ(names[0].s.text, std::u16string(u"R\0", 2));
}

}  // namespace
}  // namespace office::automation
