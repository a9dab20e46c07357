/*
 * Stores survey objects through the fixture's document and reads them back, in several tests after
 * closing and reopening, so that the compared values come from the file and not from memory.
 * Points are saved first because lines, arcs, circles and polylines refer to them by identifier.
 * An identifier joins a kind and a serial number, and 0 means that nothing was found or added. The
 * same objects then serve to check how older databases are brought up to date, how names and
 * numbers are matched, and what a walk over the points passes over.
 */
#include <cmath>
#include <string>

#include "survey_fixture.h"

namespace kdx::testing {
namespace {

using platform::text::U8;

class SurveyStoreTest : public SurveyFixture {};

TEST_F(SurveyStoreTest, EveryKindIsStoredReloadedAfterReopenAndDeleted) {
  ObjectId roads = doc_.AddLayer(u"ROADS");
  ASSERT_NE(roads, 0u);
  ObjectId p1 = AddPoint(u"101", 0, 0, 10.5);
  ObjectId p2 = AddPoint(u"102", 10, 0);
  ObjectId p3 = AddPoint(u"103", 10, 10);
  UDBPoint noHeight(&doc_);
  // The blanks are trimmed: the point loads as "104" and is found under that number.
  noHeight.SetName(u" 104 ");
  // No height is set, and it must come back as NaN, distinct from a real height of 0.
  noHeight.SetPosition(0, 10);
  noHeight.SetCode(u"TREE");
  noHeight.SetLayer(roads);
  noHeight.SetContourable();
  ASSERT_TRUE(noHeight.Save(1));
  // Extended data is stored under the point's identifier and a number, so the point is saved
  // first. Number 3 is never written and reads as an empty string.
  ASSERT_TRUE(noHeight.SaveExtendedData(1, u"note"));
  ASSERT_TRUE(noHeight.SaveExtendedData(2, u"long data"));
  ObjectId p4 = noHeight.GetId();

  UDBLine line(&doc_);
  line.SetStartPoint(p1);
  line.SetEndPoint(p2);
  line.SetLineStyle(3);
  line.SetThickness(25);
  line.SetColour(0x8000);
  line.SetLayer(roads);
  ASSERT_TRUE(line.Save(1));

  UDBArc arc(&doc_);
  arc.SetStartPoint(p2);
  arc.SetEndPoint(p3);
  arc.SetCentrePoint(p1);
  arc.SetArcForm(2);
  ASSERT_TRUE(arc.Save(1));

  UDBCircle circle(&doc_);
  circle.SetCentrePoint(p1);
  circle.SetRadius(4.25);
  ASSERT_TRUE(circle.Save(1));

  UDBText text(&doc_);
  text.SetInsertPoint({5, 5, 0});
  // The accented letter checks that text outside ASCII survives storage.
  text.SetText(u"Kerb \u00e9");
  text.SetTextFont(u"Arial");
  text.SetTextHeight(2.5);
  text.SetTextRotation(UAngle(0.5));
  text.SetAttribute(2, 7);
  text.SetMark(3);
  ASSERT_TRUE(text.Save(1));
  // Linked after the save and not saved again, so the link found after reopening was written by
  // this call itself.
  ASSERT_TRUE(text.LinkObject(p1));

  UDBPolyLine string(&doc_);
  string.SetName(u"EDGE");
  string.Add(p1, 0.0);
  // Each vertex carries a value beside its point; only the middle one differs from 0, so a mix-up
  // of positions would show.
  string.Add(p2, 1.5);
  string.Add(p3, 0.0);
  ASSERT_TRUE(string.Save(1));

  UDBPolygon lot(&doc_);
  lot.SetSubType(1);
  for (ObjectId p : {p1, p2, p3, p4}) lot.Add(p, 0.0);
  lot.SetFillColor(5);
  lot.SetFillDensity(70);
  lot.SetHatchStyle(2);
  // Needs the vertices, so it follows the loop. The corners (0,0), (10,0), (10,10) and (0,10) give
  // the centre (5,5) and the area 100 checked later.
  lot.SetCentroid();
  ASSERT_TRUE(lot.Save(1));

  UDBDimension dimension(&doc_);
  dimension.SetType(6);
  dimension.SetHeightFlag(true);
  dimension.SetHeight(3.0);
  // Dimensions hold coordinates of their own, where polylines refer to points.
  dimension.Add(UWPoint{1, 2, 3}, 0.25);
  dimension.Add(UWPoint{4, 5, 3}, 0.0);
  ASSERT_TRUE(dimension.Save(1));

  Reopen();

  UDBPoint point(&doc_);
  ASSERT_TRUE(point.Load(p1));
  EXPECT_EQ(point.GetName(), u"101");
  EXPECT_DOUBLE_EQ(point.GetHeight(), 10.5);
  // The object is reused for a second point, so Load has to replace what the first left in it. It
  // still holds p4 when the deletions begin.
  ASSERT_TRUE(point.Load(p4));
  EXPECT_EQ(point.GetName(), u"104");
  EXPECT_TRUE(std::isnan(point.GetHeight()));
  EXPECT_EQ(point.GetCode(), u"TREE");
  EXPECT_EQ(point.GetLayer(), roads);
  // Compared as a whole, so no flag other than the contourable one may have been set.
  EXPECT_EQ(point.GetFlags(), kPointContourable);
  EXPECT_EQ(point.GetExtendedData(1), u"note");
  EXPECT_EQ(point.GetExtendedData(2), u"long data");
  EXPECT_EQ(point.GetExtendedData(3), u"");
  EXPECT_EQ(doc_.GetPointId(UPointNumber(u"104")), p4);

  UDBLine lineBack(&doc_);
  ASSERT_TRUE(lineBack.Load(line.GetId()));
  EXPECT_EQ(lineBack.GetStartPoint(), p1);
  EXPECT_EQ(lineBack.GetEndPoint(), p2);
  EXPECT_EQ(lineBack.GetLineStyle(), 3);
  EXPECT_EQ(lineBack.GetThickness(), 25);
  EXPECT_EQ(lineBack.GetColour(), 0x8000u);
  EXPECT_EQ(doc_.GetLayerName(lineBack.GetLayer()), u"ROADS");

  UDBArc arcBack(&doc_);
  ASSERT_TRUE(arcBack.Load(arc.GetId()));
  EXPECT_EQ(arcBack.GetCentrePoint(), p1);
  EXPECT_EQ(arcBack.GetArcForm(), 2);

  UDBCircle circleBack(&doc_);
  ASSERT_TRUE(circleBack.Load(circle.GetId()));
  EXPECT_DOUBLE_EQ(circleBack.GetRadius(), 4.25);

  UDBText textBack(&doc_);
  ASSERT_TRUE(textBack.Load(text.GetId()));
  EXPECT_EQ(textBack.GetText(), u"Kerb \u00e9");
  EXPECT_EQ(textBack.GetTextFont(), u"Arial");
  EXPECT_DOUBLE_EQ(textBack.GetTextRotation().Radians(), 0.5);
  EXPECT_EQ(textBack.GetAttribute(2), 7);
  EXPECT_EQ(textBack.GetMark(), 3);
  ASSERT_EQ(textBack.GetTotalAnnotationLinkageCount(), 1);
  // Links count from 0.
  EXPECT_EQ(textBack.GetLinkedObjectId(0), p1);

  UDBPolyLine stringBack(&doc_);
  ASSERT_TRUE(stringBack.Load(string.GetId()));
  EXPECT_EQ(stringBack.GetName(), u"EDGE");
  ASSERT_EQ(stringBack.GetCount(), 3);
  EXPECT_EQ(stringBack.GetIdAt(1), p2);
  EXPECT_DOUBLE_EQ(stringBack.GetAt(1).value, 1.5);

  UDBPolygon lotBack(&doc_);
  ASSERT_TRUE(lotBack.Load(lot.GetId()));
  EXPECT_EQ(lotBack.GetSubType(), 1);
  EXPECT_EQ(lotBack.GetHatchStyle(), 2);
  EXPECT_EQ(lotBack.GetFillDensity(), 70);
  EXPECT_DOUBLE_EQ(lotBack.GetArea(), 100.0);
  EXPECT_DOUBLE_EQ(lotBack.GetCentroid().x, 5.0);
  EXPECT_DOUBLE_EQ(lotBack.GetCentroid().y, 5.0);

  UDBDimension dimensionBack(&doc_);
  ASSERT_TRUE(dimensionBack.Load(dimension.GetId()));
  EXPECT_EQ(dimensionBack.GetType(), 6);
  EXPECT_TRUE(dimensionBack.GetHeightFlag());
  ASSERT_EQ(dimensionBack.GetCount(), 2);
  EXPECT_DOUBLE_EQ(dimensionBack.GetAt(0).position.y, 2.0);
  EXPECT_DOUBLE_EQ(dimensionBack.GetAt(0).value, 0.25);

  // The uses of a point.
  UDBPoint user(&doc_, p2);
  ASSERT_TRUE(user.Load(p2));
  // Point p2 ends the line, starts the arc and is a vertex of the string and the lot. The last two
  // are told apart, each appearing in its own list only.
  EXPECT_EQ(user.GetAllLines(), std::vector<ObjectId>{line.GetId()});
  EXPECT_EQ(user.GetAllArcs(), std::vector<ObjectId>{arc.GetId()});
  EXPECT_EQ(user.GetAllPolylines(), std::vector<ObjectId>{string.GetId()});
  EXPECT_EQ(user.GetAllPolygons(), std::vector<ObjectId>{lot.GetId()});

  // Delete every kind; after reopening none loads, and the point's extras are gone with it.
  UDBObject* all[] = {&lineBack, &arcBack, &circleBack, &textBack, &stringBack, &lotBack, &dimensionBack, &point};
  std::vector<ObjectId> ids;
  for (UDBObject* object : all) {
    // Identifiers are noted before the deletion, to be looked up after the reopen.
    ids.push_back(object->GetId());
    EXPECT_TRUE(object->Delete(2, true)) << object->GetId();
    // A second deletion finds no row and reports failure.
    EXPECT_FALSE(object->Delete(2, true));
  }
  Reopen();
  for (ObjectId id : ids) EXPECT_EQ(doc_.GetDBObject(id), nullptr) << id;
  EXPECT_EQ(doc_.GetPointId(UPointNumber(u"104")), 0u);
  std::u16string message;
  // A count of 0 shows that the deletions took vertices, links and extended data along, leaving
  // nothing for the purge to collect.
  EXPECT_TRUE(db_.purge(true, message));
  EXPECT_EQ(message, u"Removed 0 unused rows");
}

TEST_F(SurveyStoreTest, IdentifiersCarryTheKind) {
  ObjectId point = AddPoint(u"1", 0, 0);
  UDBText text(&doc_);
  text.SetText(u"T");
  ASSERT_TRUE(text.Save(1));
  // The serial takes the low 26 bits and the kind those above. So 0x80000000 shifted right by 26
  // gives 32, and a point with the largest serial, 0x3FFFFFF, is 0x7FFFFFF, which still gives 1.
  EXPECT_EQ(GetObjectTypeFromId(point), 1u);
  EXPECT_EQ(GetObjectTypeFromId(text.GetId()), 7u);
  EXPECT_EQ(GetObjectTypeFromId(0x80000000u), 32u);
  EXPECT_EQ(GetObjectTypeFromId(MakeObjectId(ObjectKind::kPoint, 0x3FFFFFF)), 1u);
  // The kind in the identifier decides which class is created, so the caller needs no type of its
  // own.
  auto object = doc_.GetDBObject(text.GetId());
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetKind(), ObjectKind::kText);
  EXPECT_NE(dynamic_cast<UDBText*>(object.get()), nullptr);
  // An identifier of another kind with the same serial does not load.
  UDBLine line(&doc_);
  EXPECT_FALSE(line.Load(MakeObjectId(ObjectKind::kLine, point & kObjectSerialMask)));
  // This row exists, but the identifier says point, so a line refuses it.
  EXPECT_FALSE(line.Load(point));
}

// A database written when dimensions were kind 8 and text styles had no colour opens with its
// dimensions under kind 10 (their vertices and links with them) and its styles coloured 7.
TEST_F(SurveyStoreTest, DatabasesOfEarlierBuildsAreBroughtUpToDate) {
  const ObjectId point = AddPoint(u"P1", 1, 2);
  UDBDimension dimension(&doc_);
  dimension.Add(UWPoint{1, 2}, 0);
  dimension.Add(UWPoint{5, 2}, 0);
  ASSERT_TRUE(dimension.Save(1));
  const ObjectId id = dimension.GetId();
  EXPECT_EQ(GetObjectTypeFromId(id), 10u);
  UDBPoint linked(&doc_);
  ASSERT_TRUE(linked.Load(point));
  // The link stores the dimension's identifier in a second table, which has to change along with
  // the dimension when kinds are renumbered.
  ASSERT_TRUE(linked.LinkObject(id));
  ASSERT_TRUE(linked.Save(4));
  // Colour 3 differs from the 7 expected after the upgrade, so a value that merely survived would
  // be noticed.
  ASSERT_EQ(doc_.AddTextStyle({0, u"LABEL", u"Arial", 2.5, 3}), 1);
  UTextTableEntry entry;
  ASSERT_TRUE(doc_.Load(entry, u"LABEL"));
  EXPECT_EQ(entry.colour, 3u);

  // What an earlier build wrote, made with the sqlite3 tool.
  db_.closeDB();
  // Two kinds' worth of serials, 134217728. Taking it from an identifier of kind 10 gives kind 8
  // with the same serial.
  const std::string shift = std::to_string(int64_t{2} << 26);
  // The range of kind 10 runs from 671088640 to 738197503, just below the first identifier of kind
  // 11.
  const std::string low = std::to_string(int64_t{10} << 26), high = std::to_string((int64_t{11} << 26) - 1);
  const std::string in = " BETWEEN " + low + " AND " + high;
  // The identifier is moved back in the three places that hold it: the row, the owner of its
  // vertices and the link from the point. Missing one would leave a database with broken
  // references.
  const testsupport::ToolResult old = testsupport::RunTool(
      {"sqlite3", U8(DbPath()),
       "UPDATE polylines SET id = id - " + shift + " WHERE id" + in + "; UPDATE vertices SET owner = owner - " + shift +
           " WHERE owner" + in + "; UPDATE links SET linked_id = linked_id - " + shift + " WHERE linked_id" + in +
           "; ALTER TABLE styles DROP COLUMN colour; SELECT count(*) FROM polylines WHERE id BETWEEN " +
           std::to_string(int64_t{8} << 26) + " AND " + std::to_string((int64_t{9} << 26) - 1) + ";"});
  ASSERT_EQ(old.exit_code, 0) << old.output;
  // Proves that a dimension of kind 8 is really there; otherwise the upgrade would have nothing to
  // do and the checks below would mean little.
  ASSERT_EQ(old.output, "1\n");

  ASSERT_TRUE(Open());
  UDBDimension back(&doc_);
  // Loaded by the identifier it had at first, so the upgrade has to keep the serial and change
  // only the kind.
  ASSERT_TRUE(back.Load(id));
  EXPECT_EQ(back.GetCount(), 2);
  UDBPoint again(&doc_);
  ASSERT_TRUE(again.Load(point));
  EXPECT_EQ(again.GetLinkedObjectId(0), id);
  ASSERT_TRUE(doc_.Load(entry, u"LABEL"));
  // The 3 went with the dropped column, so the style gets the default.
  EXPECT_EQ(entry.colour, 7u);
  Reopen();  // once brought up to date, an open changes nothing
  ASSERT_TRUE(back.Load(id));
}

TEST_F(SurveyStoreTest, LayersCurrentLayerAndLists) {
  // Layer 1 is there in a new database, and names are matched without case.
  EXPECT_EQ(doc_.GetLayerId(u"$$default"), 1u);
  ObjectId roads = doc_.AddLayer(u"ROADS");
  EXPECT_EQ(doc_.AddLayer(u"roads"), roads);
  EXPECT_EQ(doc_.FindLayer(u"Roads"), roads);
  EXPECT_EQ(doc_.GetLayerId(u"NONE"), 0u);
  UDBLayer clash(&doc_, std::u16string(u"ROADS"));
  // Add refuses a taken name with 0, while AddLayer above hands back the layer that already has
  // it.
  EXPECT_EQ(doc_.Add(clash), 0u);

  EXPECT_EQ(doc_.GetCurrentLayerId(), 1u);
  EXPECT_TRUE(doc_.SetCurrentLayerId(roads, true));
  // An unknown layer is refused and the current one stays, as the check after the reopen shows.
  EXPECT_FALSE(doc_.SetCurrentLayerId(999, true));
  // The current layer is kept with the settings, so these are saved before the database is closed.
  ASSERT_TRUE(db_.saveSettings());
  Reopen();
  EXPECT_EQ(doc_.GetCurrentLayerId(), roads);
  EXPECT_EQ(doc_.GetLayerList(0), (std::vector<std::u16string>{u"$$DEFAULT", u"ROADS"}));

  // Deleting a layer moves its objects to layer 1; layer 1 itself stays.
  UDBPoint point(&doc_);
  point.SetName(u"7");
  point.SetLayer(roads);
  ASSERT_TRUE(point.Save(1));
  UDBLayer layer(&doc_);
  ASSERT_TRUE(layer.Load(roads));
  EXPECT_TRUE(layer.Delete(2, true));
  // The object in memory still names the deleted layer; only loading it again shows the move.
  ASSERT_TRUE(point.Load(point.GetId()));
  EXPECT_EQ(point.GetLayer(), 1u);
  UDBLayer first(&doc_);
  ASSERT_TRUE(first.Load(1));
  EXPECT_FALSE(first.Delete(2, true));
  EXPECT_EQ(doc_.GetLayerId(u"$$DEFAULT"), 1u);

  EXPECT_EQ(doc_.AddStyle(StyleList::kSymbols, u"_!NONE"), 1);
  EXPECT_EQ(doc_.AddStyle(StyleList::kSymbols, u"TREE"), 2);
  // A duplicate gives 0 here, unlike AddLayer, and the comparison ignores case.
  EXPECT_EQ(doc_.AddStyle(StyleList::kSymbols, u"tree"), 0);
  // Text styles are numbered on their own: this one gets 1 although the symbols have already used
  // 1 and 2.
  EXPECT_EQ(doc_.AddTextStyle({0, u"LABEL", u"Arial", 2.5}), 1);
  EXPECT_EQ(doc_.GetSymbolList(), (std::vector<std::u16string>{u"_!NONE", u"TREE"}));
  EXPECT_EQ(doc_.GetTextTableList(), std::vector<std::u16string>{u"LABEL"});
  UTextTableEntry entry;
  EXPECT_TRUE(doc_.Load(entry, u"label"));
  EXPECT_EQ(entry.font, u"Arial");
  EXPECT_TRUE(doc_.Load(entry, 1));
  EXPECT_FALSE(doc_.Load(entry, u"MISSING"));
}

TEST_F(SurveyStoreTest, NextPointNumberSkipsTakenNumbers) {
  // Without a start and without a current number, counting begins at 1.
  EXPECT_EQ(doc_.GetNextPointNumber(u""), u"1");
  AddPoint(u"A9", 0, 0);
  AddPoint(u"A10", 0, 0);
  AddPoint(u"99", 0, 0);
  // A free start is returned as it is, so B and A09 stay; A09 is not taken for A9. A taken one is
  // counted up until free: A9 and A10 are in use, giving A11, and 99 grows a digit to 100.
  struct Case {
    std::u16string start, next;
  } cases[] = {{u"A9", u"A11"}, {u"99", u"100"}, {u"B", u"B"}, {u"A09", u"A09"}};
  for (const Case& c : cases) EXPECT_EQ(U8(doc_.GetNextPointNumber(c.start)), U8(c.next));
  // The current number serves as the start when none is given.
  doc_.SetCurrentPointNumber(u"A9");
  EXPECT_EQ(doc_.GetNextPointNumber(u""), u"A11");
}

TEST_F(SurveyStoreTest, EnumerationsByWindowLayerAndFlags) {
  // The second argument switches the layer off, which is what hides point 3 from a walk with flags
  // 0.
  ObjectId off = doc_.AddLayer(u"HIDDEN", true);
  ObjectId inside = AddPoint(u"1", 1, 1);
  AddPoint(u"2", 50, 50);
  UDBPoint hidden(&doc_);
  hidden.SetName(u"3");
  hidden.SetPosition(2, 2);
  hidden.SetLayer(off);
  ASSERT_TRUE(hidden.Save(1));

  // Collects names in the order of the walk. Enumerate must come first, and each Next loads the
  // following point into the cursor until it returns 0.
  auto walk = [&](const UWRect& window, uint32_t flags) {
    UDBPoint cursor(&doc_);
    std::vector<std::u16string> names;
    if (!cursor.Enumerate(window, flags)) return names;
    while (cursor.Next() != 0) names.push_back(cursor.GetName());
    EXPECT_EQ(cursor.Next(), 0u);  // stays at the end
    return names;
  };
  using Names = std::vector<std::u16string>;
  // An empty window does not limit the walk, and this flag value takes in layers that are off.
  EXPECT_EQ(walk(UWRect{}, 0x500000), (Names{u"1", u"2", u"3"}));
  EXPECT_EQ(walk(UWRect{}, 0), (Names{u"1", u"2"}));
  // The corners are given in reverse and still mean the square from 0 to 10. Point 2 at (50,50)
  // lies outside; point 3 lies inside but on the layer that is off.
  EXPECT_EQ(walk(UWRect{10, 10, 0, 0}, 0), Names{u"1"});
  // This flag brings in the layer that is off but keeps the window, so point 2 stays out.
  EXPECT_EQ(walk(UWRect{0, 0, 10, 10}, kEnumAllLayers), (Names{u"1", u"3"}));
  // With this value the window is ignored too, and point 2 at (50,50) is returned.
  EXPECT_EQ(walk(UWRect{0, 0, 10, 10}, 0x500000), (Names{u"1", u"2", u"3"}));

  // An object deleted during the walk is passed over.
  UDBPoint cursor(&doc_);
  ASSERT_NE(cursor.Enumerate(UWRect{}, 0x500000), nullptr);
  UDBPoint victim(&doc_);
  ASSERT_TRUE(victim.Load(inside));
  ASSERT_TRUE(victim.Delete(2, true));
  // Point 1 was deleted after the walk had begun, so the first step already lands on point 2.
  EXPECT_EQ(cursor.Next(), doc_.GetPointId(UPointNumber(u"2")));

  // A document without a database: the walk cannot start, and Next gives 0 as at the end of a
  // list.
  USurveyDoc closed;
  UDBLine nothing(&closed);
  EXPECT_EQ(nothing.Enumerate(UWRect{}, 0x500000), nullptr);
  EXPECT_EQ(nothing.Next(), 0u);
}

}  // namespace
}  // namespace kdx::testing
