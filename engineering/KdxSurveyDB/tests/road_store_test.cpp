// The road data of a job: stored in one transaction, read back after the job is reopened,
// replaced by name, deleted with everything they hold.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <string>
#include <vector>

#include "road_data.h"
#include "survey_fixture.h"

namespace kdx {
namespace {

// Builds a section whose points are labelled P0, P1 and so on in the order given, each with flag 1
// set, so that a test can tell which point it read back. The label adds the index to the character
// 0, which gives a digit for up to ten points.
UXSect Section(double chainage, std::vector<std::pair<double, double>> points) {
  UXSect section(256);
  section.SetChainage(chainage, true);
  int n = 0;
  for (auto [offset, level] : points) {
    UXSectPt p;
    p.SetOffset(offset, true);
    p.m_level = level;
    p.m_label = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + n++));
    p.SetFlag(1, true);
    section.AddPt(p);
  }
  return section;
}

HAlignmentSegment Element(int type, double x, double y, double heading, double length, double k0, double k1) {
  HAlignmentSegment e;
  e.type = type;
  e.start = {x, y, 0.0};
  e.heading = heading;
  e.length = length;
  e.k0 = k0;
  e.k1 = k1;
  return e;
}

class RoadStoreTest : public testing::SurveyFixture {
 protected:
  // The container is null for a document without a database, so this may be used only while the
  // fixture's job is open.
  URoadDataContainer& Roads() { return *doc_.GetRoadDataContainer(); }

  // The sample road covers the different shapes a string can have: CL has an alignment and
  // vertical points, EDGE a plan only, BARE neither. FINISHED holds sections of three, no and one
  // points, EMPTY no sections, so each road adds four section points. The tests below count on
  // these numbers.
  URoadData Road(const std::u16string& name) {
    URoadData road;
    road.name = name;
    road.templateName = u"T1";
    URoadStringData centre;
    centre.name = u"CL";
    centre.firstNames = {u"CL-H"};
    centre.secondNames = {u"CL-V"};
    // The first element runs 50 along heading pi/2 from (0, 0) to (0, 50), where the second
    // starts. From chainage 100 the lengths 50 and 30 end at 180, the chainage of the second
    // vertical point.
    centre.alignment = URoadAlignment(&doc_, u"CL-H", start_, 100.0,
                                    {Element(0, 0, 0, M_PI / 2, 50, 0, 0), Element(1, 0, 50, M_PI / 2, 30, 0.01, 0.01)});
    UVIP v1, v2;
    v1.SetPegChain(100.0);
    v1.m_level = 12.5;
    v2.SetPegChain(180.0);
    v2.m_level = 14.0;
    v2.SetLength(40.0);
    centre.vertical = std::vector<UVIP>{v1, v2};
    URoadStringData edge;
    edge.name = u"EDGE";
    edge.alignment = URoadAlignment(&doc_, {}, 0, 0.0, {Element(0, 5, 0, M_PI / 2, 80, 0, 0)});
    // This flag makes the alignment come back through GetPlanInfo, while GetAlign(false) gives
    // null.
    edge.planOnly = true;
    URoadStringData bare;
    bare.name = u"BARE";
    road.strings = {centre, edge, bare};
    road.surfaces = {{u"FINISHED", {Section(100, {{-5, 10}, {0, 10.1}, {5, 10}}), Section(120, {}),
                                    Section(140, {{-4, 11}})}},
                     {u"EMPTY", {}}};
    return road;
  }

  // The table name is joined into the text because SQL parameters cannot stand for identifiers. A
  // count that cannot be read gives -1, which no real count equals.
  int64_t Rows(const char* table) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("SELECT COUNT(*) FROM ") + table;
    EXPECT_EQ(sqlite3_prepare_v2(db_.handle(), sql.c_str(), -1, &stmt, nullptr), SQLITE_OK);
    const int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
  }

  // Road() copies this id into the CL alignment, so a test that checks it must set it before
  // building the road; otherwise it is 0.
  ObjectId start_ = 0;
};

TEST_F(RoadStoreTest, AJobWithoutRoadsAnswersNone) {
  EXPECT_TRUE(Roads().GetRoadNames().empty());
  EXPECT_EQ(Roads().GetRoadDoc(u"A"), nullptr);
  EXPECT_FALSE(Roads().DeleteRoad(u"A"));
  // An open job without roads still has a container, only an empty one; a document with no
  // database has none at all.
  USurveyDoc closed;
  EXPECT_EQ(closed.GetRoadDataContainer(), nullptr);
}

TEST_F(RoadStoreTest, RoadsReadBackAfterTheJobIsReopened) {
  start_ = AddPoint(u"100", 0, 0);
  ASSERT_TRUE(Roads().StoreRoads({Road(u"B"), Road(u"A")}));
  Reopen();
  // Names come in the order the roads were stored, not in alphabetical order.
  EXPECT_EQ(Roads().GetRoadNames(), (std::vector<std::u16string>{u"B", u"A"}));
  auto road = Roads().GetRoadDoc(u"A");
  ASSERT_NE(road, nullptr);
  EXPECT_EQ(Roads().GetRoadDoc(u"a"), nullptr) << "names compare exactly";
  EXPECT_EQ(road->GetStringList(), (std::vector<std::u16string>{u"CL", u"EDGE", u"BARE"}));
  EXPECT_EQ(road->GetSurfaceList(), (std::vector<std::u16string>{u"FINISHED", u"EMPTY"}));

  auto centre = road->GetString(u"CL");
  ASSERT_NE(centre, nullptr);
  EXPECT_EQ(centre->GetFirstNames(), std::vector<std::u16string>{u"CL-H"});
  EXPECT_EQ(centre->GetSecondNames(), std::vector<std::u16string>{u"CL-V"});
  const URoadAlignment* align = centre->GetAlign(false);
  ASSERT_NE(align, nullptr);
  EXPECT_EQ(centre->GetPlanInfo(), nullptr);
  EXPECT_EQ(align->GetName(), u"CL-H");
  EXPECT_EQ(align->GetIdAt(0), start_);
  EXPECT_EQ(align->GetStartChain(), 100.0);
  ASSERT_EQ(align->Elements().size(), 2u);
  EXPECT_EQ(align->Elements()[1].type, 1);
  EXPECT_EQ(align->Elements()[1].k0, 0.01);
  EXPECT_EQ(align->Elements()[1].start.y, 50.0);
  UWAlignment plan;
  ASSERT_TRUE(align->Convert(&plan));
  // Start chainage 100 plus lengths 50 and 30.
  EXPECT_NEAR(plan.GetEndChain(), 180.0, 1e-12);
  const URoadVCBlock* vertical = centre->GetVCBlock();
  ASSERT_NE(vertical, nullptr);
  EXPECT_EQ(vertical->GetString()->GetName(), u"CL");
  ASSERT_EQ(vertical->GetSize(), 2);
  EXPECT_EQ(vertical->GetElement(1).GetPegChain(true), 180.0);
  EXPECT_EQ(vertical->GetElement(1).m_level, 14.0);
  EXPECT_EQ(vertical->GetElement(1).GetLength(true), 40.0);

  auto edge = road->GetString(u"EDGE");
  ASSERT_NE(edge, nullptr);
  EXPECT_EQ(edge->GetAlign(false), nullptr);
  ASSERT_NE(edge->GetPlanInfo(), nullptr);
  // EDGE starts at chainage 0 and has one element of length 80.
  EXPECT_NEAR(edge->GetPlanInfo()->GetEndChain(), 80.0, 1e-12);
  auto bare = road->GetString(u"BARE");
  ASSERT_NE(bare, nullptr);
  // A string stored without geometry must give null for each kind, not an empty object.
  EXPECT_TRUE(bare->GetAlign() == nullptr && bare->GetPlanInfo() == nullptr && bare->GetVCBlock() == nullptr);
  EXPECT_EQ(road->GetString(u"NONE"), nullptr);
  EXPECT_EQ(road->GetSurface(u"NONE"), nullptr);
}

// Walks the three sections of FINISHED, at 100, 120 and 140, to check both ends of the range and
// that moving and reading are separate steps.
TEST_F(RoadStoreTest, ASurfaceReadsOneSectionAtItsCurrentPosition) {
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A")}));
  auto road = Roads().GetRoadDoc(u"A");
  auto surface = road->GetSurface(u"FINISHED");
  ASSERT_NE(surface, nullptr);
  ASSERT_EQ(surface->GetCount(), 3);
  EXPECT_EQ(surface->GetCurrentPos(), 0);
  EXPECT_FALSE(surface->PrevXSect());
  UXSect section(256);
  ASSERT_TRUE(surface->ReadXSect(section));
  EXPECT_EQ(section.GetChainage(true), 100.0);
  ASSERT_EQ(section.GetCount(), 3);
  EXPECT_EQ(section.Element(section.GetStart() + 2).GetOffset(true), 5.0);
  EXPECT_EQ(section.Element(1).m_level, 10.1);
  EXPECT_EQ(section.Element(1).m_label, u"P1");
  EXPECT_EQ(section.Element(1).GetFlag(), 1u);
  EXPECT_TRUE(surface->NextXSect());
  ASSERT_TRUE(surface->ReadXSect(section));
  EXPECT_EQ(section.GetChainage(), 120.0);
  // The same object held three points from the read before, so a count of 0 also shows that
  // reading clears the old points. A section without points still reads successfully and keeps its
  // place in the surface.
  EXPECT_EQ(section.GetCount(), 0);
  EXPECT_TRUE(surface->NextXSect());
  // A step past the last section fails and leaves the position at 2, as the check below finds
  // through a newly fetched road.
  EXPECT_FALSE(surface->NextXSect());

  // The position stays with the road's surface for the next reader...
  EXPECT_EQ(Roads().GetRoadDoc(u"A")->GetSurface(u"FINISHED")->GetCurrentPos(), 2);
  EXPECT_EQ(Roads().GetRoadDoc(u"A")->GetSurface(u"EMPTY")->GetCurrentPos(), 0);
  auto empty = road->GetSurface(u"EMPTY");
  // Position 0 does not mean there is a section to read: a surface without sections refuses.
  EXPECT_FALSE(empty->ReadXSect(section));
  // ...until the road is stored again.
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A")}));
  EXPECT_EQ(Roads().GetRoadDoc(u"A")->GetSurface(u"FINISHED")->GetCurrentPos(), 0);
}

TEST_F(RoadStoreTest, ARoadReplacesItsNamesakeAndDeletesWithAllItHolds) {
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A"), Road(u"B")}));
  // Two roads with four section points each make 8 rows; replacing A by a road without surfaces
  // must leave the 4 of B.
  const int64_t points = Rows("road_section_points");
  URoadData smaller = Road(u"A");
  smaller.strings.resize(1);
  smaller.surfaces.clear();
  ASSERT_TRUE(Roads().StoreRoads({smaller}));
  // A was stored last but is still listed first, so replacing a road must not move it to the end.
  EXPECT_EQ(Roads().GetRoadNames(), (std::vector<std::u16string>{u"A", u"B"})) << "A keeps its place";
  EXPECT_EQ(Roads().GetRoadDoc(u"A")->GetStringList(), std::vector<std::u16string>{u"CL"});
  EXPECT_TRUE(Roads().GetRoadDoc(u"A")->GetSurfaceList().empty());
  EXPECT_EQ(Rows("road_section_points"), points / 2);

  ASSERT_TRUE(Roads().DeleteRoad(u"B"));
  EXPECT_FALSE(Roads().DeleteRoad(u"B"));
  EXPECT_EQ(Roads().GetRoadNames(), std::vector<std::u16string>{u"A"});
  // The rows are counted in the tables themselves, since rows left behind by a deleted road would
  // not show through the container. A has no surfaces by now, so these tables must be empty, and
  // its CL is the one string left.
  for (const char* table : {"road_section_points", "road_sections", "road_surfaces"}) EXPECT_EQ(Rows(table), 0) << table;
  EXPECT_EQ(Rows("road_strings"), 1);
}

TEST_F(RoadStoreTest, AFailedStoreLeavesTheRoadsAsTheyWere) {
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A")}));
  // The nameless road comes second, so C, which is valid by itself, must not be kept either; the
  // name list below checks this.
  EXPECT_FALSE(Roads().StoreRoads({Road(u"C"), URoadData{}})) << "a road without a name";
  // The trigger makes SQLite refuse the vertical points of CL, so this store fails inside the
  // database although its roads are complete.
  ASSERT_EQ(sqlite3_exec(db_.handle(),
                         "CREATE TRIGGER full BEFORE INSERT ON road_vips BEGIN SELECT RAISE(ABORT, 'full'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_FALSE(Roads().StoreRoads({Road(u"C"), Road(u"A")}));
  EXPECT_EQ(Roads().GetRoadNames(), std::vector<std::u16string>{u"A"});
  EXPECT_EQ(Roads().GetRoadDoc(u"A")->GetStringList().size(), 3u);
}

// The current string's chain block holds the road's cross-section chainages; the chainage
// selection kept with the road survives a reopen and a new import of the road, goes with the
// road, and keeps single chainages apart from ranges.
TEST_F(RoadStoreTest, ChainBlockAndChainageSelectionKeptWithTheRoad) {
  URoadData road = Road(u"A");
  // The sections are out of order and 120 also occurs in FINISHED, to test both sorting and
  // duplicates.
  road.surfaces.push_back({u"SUBGRADE", {Section(120, {}), Section(90, {})}});
  ASSERT_TRUE(Roads().StoreRoads({road, Road(u"B")}));
  auto current = Roads().GetRoadDoc(u"A")->GetCurrentString();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->GetName(), u"CL");
  // FINISHED gives 100, 120 and 140, SUBGRADE 120 and 90; the block merges them in ascending order
  // with 120 once.
  EXPECT_EQ(current->GetChainBlock(), (std::vector<ULSectPt>{ULSectPt(90), ULSectPt(100), ULSectPt(120), ULSectPt(140)}));

  std::vector<UXSectChainageEntry> entries;
  EXPECT_FALSE(Roads().LoadChainageSelection(u"A", u"XSectSelecChainages", entries));
  // A selection can be saved only for a road that exists.
  EXPECT_FALSE(Roads().SaveChainageSelection(u"no such road", u"XSectSelecChainages", {{1.0}}));
  // One entry of each form: the single chainage 25.3 with NaN as its end, the range 100 to 130 in
  // steps of 10, and an omitted range from 20 with no upper end.
  const std::vector<UXSectChainageEntry> selection{
      {25.3, NAN, 0.0, false}, {100.0, 130.0, 10.0, false}, {20.0, INFINITY, 0.0, true}};
  ASSERT_TRUE(Roads().SaveChainageSelection(u"A", u"XSectSelecChainages", selection));
  ASSERT_TRUE(Roads().SaveChainageSelection(u"B", u"XSectSelecChainages", {{7.0}}));
  Reopen();
  // Storing over A must keep its selection, whereas deleting A and storing it again, further down,
  // must lose it. Replacing a road therefore cannot be done as a plain delete that takes the
  // selection along.
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A")})) << "a new import of the road";
  ASSERT_TRUE(Roads().LoadChainageSelection(u"A", u"XSectSelecChainages", entries));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].m_dFrom, 25.3);
  // NaN equals nothing, itself included, so the test asks whether the end is finite instead of
  // comparing values.
  EXPECT_FALSE(std::isfinite(entries[0].m_dTo));
  EXPECT_EQ(entries[1].m_dTo, 130.0);
  EXPECT_EQ(entries[1].m_dStep, 10.0);
  EXPECT_FALSE(std::isfinite(entries[2].m_dTo));
  EXPECT_TRUE(entries[2].m_bOmit);
  // A selection is found by road and selection name together.
  EXPECT_FALSE(Roads().LoadChainageSelection(u"A", u"OtherSelection", entries));

  ASSERT_TRUE(Roads().DeleteRoad(u"A"));
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A")}));
  EXPECT_FALSE(Roads().LoadChainageSelection(u"A", u"XSectSelecChainages", entries)) << "went with the road";
  // B's selection is still there, so the delete took only what belonged to A.
  EXPECT_TRUE(Roads().LoadChainageSelection(u"B", u"XSectSelecChainages", entries));
}

// A job whose road tables were made before selections existed still deletes its roads.
TEST_F(RoadStoreTest, ARoadOfAnOlderJobDeletesWithoutTheSelectionTable) {
  ASSERT_TRUE(Roads().StoreRoads({Road(u"A")}));
  // Dropping the table puts the job in the older state. Loading must then answer false, as for a
  // selection never saved, and the delete must still succeed.
  ASSERT_EQ(sqlite3_exec(db_.handle(), "DROP TABLE road_chainage_selections", nullptr, nullptr, nullptr), SQLITE_OK);
  std::vector<UXSectChainageEntry> entries;
  EXPECT_FALSE(Roads().LoadChainageSelection(u"A", u"XSectSelecChainages", entries));
  EXPECT_TRUE(Roads().DeleteRoad(u"A"));
  EXPECT_TRUE(Roads().GetRoadNames().empty());
}

}  // namespace
}  // namespace kdx
