// Alignments, annotation settings, station equations, job symbols and undo steps in the job
// database, read back after a reopen and with the sqlite3 command line.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <string>

#include "db_alignment.h"
#include "survey_fixture.h"

namespace kdx::testing {
namespace {

using testsupport::RunTool;

// Returns what the tool printed: columns parted by '|', rows ended by a newline. EXPECT is used
// because ASSERT cannot stand in a function that returns a value, so a failed query still hands
// its output to the caller.
std::string Sql(const std::string& db, const std::string& query) {
  const auto r = RunTool({"sqlite3", db, query});
  EXPECT_EQ(r.exit_code, 0) << r.output;
  return r.output;
}

class SurveyAnnotationTest : public SurveyFixture {
 protected:
  // The legs are 100 and about 111.8 long and meet in a curve of radius 50. Cutting the corner
  // costs only a few units, so the end chainage lies well beyond 1150. An identifier is returned
  // even if the save failed.
  ObjectId AddAlignment(const std::u16string& name) {
    UDBAlignment alignment(&doc_);
    alignment.SetName(name);
    alignment.SetStartChain(1000.0);
    alignment.SetHIPs({{{0, 0, 0}}, {{0, 100, 0}, 50.0, 10.0, 10.0, 0}, {{100, 150, 0}}});
    EXPECT_TRUE(alignment.Save(1));
    return alignment.GetId();
  }
};

TEST_F(SurveyAnnotationTest, AlignmentGeometrySettingsAndEquationsSurviveAReopen) {
  const ObjectId id = AddAlignment(u"CL1");
  EXPECT_EQ(GetObjectKind(id), ObjectKind::kAlignment);
  UAlignmentText settings;
  settings.GetHeader().m_bDrawTicks = true;
  settings.GetHeader().m_strLayer = u"Chainages";
  settings.GetHeader().m_nCodePosition = 1;
  settings.Add({1000.0, 1050.0, 5.0, 1, false, u"Small", u""});
  settings.Add({1050.0, 1200.0, -5.0, 2, true, u"", u"$$KM"});
  // True only while nothing is stored under the name; after the save the same question is answered
  // with false.
  EXPECT_TRUE(doc_.GetAlignmentTextData()->IsNewStreamName(u"CL1"));
  ASSERT_TRUE(doc_.GetAlignmentTextData()->Save(settings, u"CL1"));
  // Handed over in descending order, 1080 before 1020, so the ascending order found after loading
  // cannot be the order of insertion.
  ASSERT_TRUE(doc_.GetStationEquationTable()->Save({{1080.0, 1080.0, 2000.0}, {1020.0, 1020.0, 1500.0}}, id));
  Reopen();

  UDBAlignment back(&doc_);
  ASSERT_TRUE(back.Load(id));
  EXPECT_EQ(back.GetName(), u"CL1");
  ASSERT_EQ(back.GetHIPs().size(), 3u);
  EXPECT_DOUBLE_EQ(back.GetHIPs()[1].radius, 50.0);
  EXPECT_DOUBLE_EQ(back.GetHIPs()[1].spiralOut, 10.0);
  UWAlignment geometry;
  ASSERT_TRUE(back.Convert(geometry));
  EXPECT_DOUBLE_EQ(back.GetStartChain(), 1000.0);
  // The end chainage is never set by the test. It has to agree with the geometry built from the
  // reloaded intersection points, up to rounding.
  EXPECT_NEAR(back.GetEndChain(), geometry.GetEndChain(), 1e-9);
  EXPECT_GT(back.GetEndChain(), 1150.0);

  // Names compare without case, as the container files them.
  EXPECT_FALSE(doc_.GetAlignmentTextData()->IsNewStreamName(u"cl1"));
  UAlignmentText loaded;
  ASSERT_TRUE(doc_.GetAlignmentTextData()->Load(loaded, u"cl1"));
  EXPECT_EQ(loaded.GetHeader(), settings.GetHeader());
  ASSERT_EQ(loaded.GetCount(), 2);
  UAlignmentTextEntry entry;
  // Entries count from 0: of the two stored, 1 is the last, and 2 is past the end and gives false.
  ASSERT_TRUE(loaded.GetEntry(1, entry));
  EXPECT_EQ(entry, (UAlignmentTextEntry{1050.0, 1200.0, -5.0, 2, true, u"", u"$$KM"}));
  EXPECT_FALSE(loaded.GetEntry(2, entry));

  std::vector<UStationEquationObject> equations;
  ASSERT_TRUE(doc_.GetStationEquationTable()->Load(equations, id));
  ASSERT_EQ(equations.size(), 2u);
  EXPECT_DOUBLE_EQ(equations[0].m_dChainage, 1020.0);  // in chainage order
  EXPECT_DOUBLE_EQ(equations[1].m_dAheadStation, 2000.0);

  // Saving again replaces; deleting the alignment takes its vertices and equations along.
  settings.RemoveAll();
  ASSERT_TRUE(doc_.GetAlignmentTextData()->Save(settings, u"CL1"));
  // The object still holds two entries from the earlier load, so a count of 0 also shows that Load
  // empties its target first.
  ASSERT_TRUE(doc_.GetAlignmentTextData()->Load(loaded, u"CL1"));
  EXPECT_EQ(loaded.GetCount(), 0);
  ASSERT_TRUE(back.Delete());
  // The tables are counted whole, without a filter, because this was the only alignment in the
  // job.
  EXPECT_EQ(Sql(CommittedReaderUri(), "SELECT count(*) FROM alignment_hips; SELECT count(*) FROM station_equations;"), "0\n0\n");
}

// The point is saved before the tables are dropped, to show that adding them leaves existing rows
// alone.
TEST_F(SurveyAnnotationTest, ADatabaseWithoutTheAnnotationTablesGainsThemOnOpen) {
  const ObjectId point = AddPoint(u"1", 5, 5);
  // The job locks its file while open, so it must be closed before another process can change the
  // tables.
  db_.closeDB();
  Sql(platform::text::U8(DbPath()),
      "DROP TABLE alignments; DROP TABLE alignment_hips; DROP TABLE alignment_text; DROP TABLE alignment_text_entries;"
      "DROP TABLE station_equations; DROP TABLE symbol_lines; DROP TABLE symbol_origins; DROP TABLE point_symbols;");
  ASSERT_TRUE(Open());
  // Saving an alignment writes to tables dropped above, so an identifier other than 0 means that
  // opening created them again.
  EXPECT_NE(AddAlignment(u"A"), 0u);
  UDBPoint p(&doc_);
  EXPECT_TRUE(p.Load(point));
  EXPECT_EQ(Sql(CommittedReaderUri(), "PRAGMA integrity_check; SELECT count(*) FROM points;"), "ok\n1\n");
}

TEST_F(SurveyAnnotationTest, AnnotationLinkedToTheAlignmentIsFoundAndDeleted) {
  const ObjectId id = AddAlignment(u"CL");
  UDBAlignment alignment(&doc_);
  ASSERT_TRUE(alignment.Load(id));
  // Nothing is linked yet. The answer turns true once flagged objects are linked, and false again
  // when these are deleted.
  EXPECT_FALSE(alignment.HasAlignmentText());

  UDBText label(&doc_);
  label.SetText(u"0+000");
  label.SetFlags(kAlignmentTextFlag);
  ASSERT_TRUE(label.Save(1));
  UDBText note(&doc_);  // linked, but not annotation
  note.SetText(u"note");
  ASSERT_TRUE(note.Save(1));
  UDBPoint tick(&doc_);
  tick.SetName(u"$$Mark1");
  // Points are marked as annotation with a flag of their own, not the one that texts and
  // dimensions carry.
  tick.SetFlags(kAlignmentTextPointFlag);
  tick.SetSymbolScale(1.0, 2.5);
  tick.SetSymbolRotation(45.0);
  ASSERT_TRUE(tick.Save(1));
  UDBDimension leader(&doc_);
  leader.Add(UWPoint{0, 0, 0}, 0.0);
  leader.Add(UWPoint{1, 0, 0}, 0.0);
  leader.SetType(kDimensionNPLine);
  leader.SetFlags(kAlignmentTextFlag);
  ASSERT_TRUE(leader.Save(1));
  // Linking works by identifier, so the four objects have to be saved before this call.
  ASSERT_TRUE(alignment.SaveAndLinkObject({label.GetId(), note.GetId(), tick.GetId(), leader.GetId()}));
  EXPECT_TRUE(alignment.HasAlignmentText());

  UDBPoint tickBack(&doc_);
  ASSERT_TRUE(tickBack.Load(tick.GetId()));
  EXPECT_DOUBLE_EQ(tickBack.GetSymbolScaleY(), 2.5);
  EXPECT_DOUBLE_EQ(tickBack.GetSymbolRotation(), 45.0);

  // Of the linked objects, those with an annotation flag are deleted together with their links.
  // The plain note keeps both its row and its link.
  ASSERT_TRUE(alignment.DeleteAlignmentTextData(2, true));
  EXPECT_FALSE(alignment.HasAlignmentText());
  std::vector<ObjectId> linked;
  alignment.GetLinkedObject(linked);
  EXPECT_EQ(linked, std::vector<ObjectId>{note.GetId()});
  // The one text left is the note. The leader was a row in polylines, and the tick's scale and
  // rotation lived in point_symbols, which must not outlast the point.
  EXPECT_EQ(Sql(CommittedReaderUri(), "SELECT count(*) FROM texts; SELECT count(*) FROM points; SELECT count(*) FROM polylines;"
                          "SELECT count(*) FROM point_symbols;"),
            "1\n0\n0\n0\n");
}

TEST_F(SurveyAnnotationTest, JobSymbolsKeepTheirDrawing) {
  const int mark = doc_.CreateSymbol(u"$$Mark", {{{0, 0, 0}, {0, 1, 0}}}, {0, 0.5, 0});
  ASSERT_GT(mark, 0);
  // The lookup ignores case. Failure values differ: an unknown name gives -1 here, while a refused
  // CreateSymbol gives 0.
  EXPECT_EQ(doc_.GetSymbolId(u"$$MARK"), mark);
  EXPECT_EQ(doc_.CreateSymbol(u"$$Mark", {}, {}), 0) << "a name is taken once";
  EXPECT_EQ(doc_.GetSymbolId(u"none"), -1);
  Reopen();
  std::vector<USymbolLine> lines;
  UWPoint insert;
  ASSERT_TRUE(doc_.GetSymbolDrawing(mark, lines, insert));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_DOUBLE_EQ(lines[0].to.y, 1.0);
  EXPECT_DOUBLE_EQ(insert.y, 0.5);
}

TEST_F(SurveyAnnotationTest, UndoAndRedoPutAStepsChangesBackAndForward) {
  const ObjectId kept = AddPoint(u"1", 0, 0);
  doc_.StartUndo(77);
  doc_.StartUndo(78);  // nested: one step
  // The step mixes an added point with a changed one, so undoing it has to remove one row and
  // restore the other.
  const ObjectId added = AddPoint(u"2", 1, 1);
  UDBPoint moved(&doc_);
  ASSERT_TRUE(moved.Load(kept));
  moved.SetPosition(9, 9);
  ASSERT_TRUE(moved.Save(4));
  doc_.EndUndo();
  EXPECT_FALSE(doc_.CanUndo()) << "the step is still open";
  doc_.EndUndo();
  ASSERT_TRUE(doc_.CanUndo());
  // The outer identifier names the whole step; the nested 78 is not kept.
  EXPECT_EQ(doc_.GetUndoId(), 77);

  ASSERT_TRUE(doc_.Undo());
  // Point 2 is gone and point 1 is back from x 9 to 0.
  EXPECT_EQ(Sql(CommittedReaderUri(), "SELECT number, x FROM points ORDER BY id;"), "1|0.0\n");
  // The lookup by number has to follow the undo as well as the table does; 0 means not found.
  EXPECT_EQ(doc_.GetPointId(UPointNumber(u"2")), 0u);
  // Point 1 was added outside StartUndo and EndUndo, so it left no step to take back.
  EXPECT_FALSE(doc_.Undo());
  ASSERT_TRUE(doc_.Redo());
  EXPECT_EQ(Sql(CommittedReaderUri(), "SELECT number, x FROM points ORDER BY id;"), "1|9.0\n2|1.0\n");
  // Redo brings the point back under its old identifier, so references to it hold again.
  EXPECT_EQ(doc_.GetPointId(UPointNumber(u"2")), added);

  // A layer made current inside a step and undone stops being current.
  doc_.StartUndo(5);
  const ObjectId layer = doc_.AddLayer(u"TEMP");
  ASSERT_TRUE(doc_.SetCurrentLayerId(layer, false));
  doc_.EndUndo();
  ASSERT_TRUE(doc_.Undo());
  EXPECT_EQ(doc_.GetCurrentLayerId(), 1u);

  // A new step clears what could be redone; a step without changes records nothing.
  ASSERT_TRUE(doc_.Undo());
  // Both earlier steps are undone by now and could be redone. The empty step leaves them so; the
  // next one, which adds a point, drops them.
  doc_.StartUndo(1);
  doc_.EndUndo();
  EXPECT_TRUE(doc_.CanRedo());
  doc_.StartUndo(2);
  AddPoint(u"3", 3, 3);
  doc_.EndUndo();
  EXPECT_FALSE(doc_.CanRedo());
}

TEST_F(SurveyAnnotationTest, CodeStepsGoBackToTheirHandler) {
  std::vector<std::pair<int, size_t>> calls;
  doc_.SetSurveyCodeUndoHandler([&](const SurveyCodeList& codes, int operation) {
    calls.emplace_back(operation, codes.size());
    return true;
  });
  // Stores a complete step in one call, without StartUndo and EndUndo.
  doc_.StoreUndo(SurveyCodeList{{u"TREE", {}}, {u"FENCE", {}}});
  ASSERT_TRUE(doc_.Undo());
  ASSERT_TRUE(doc_.Redo());
  // The handler is told 1 for undo and 2 for redo, with both codes each time.
  EXPECT_EQ(calls, (std::vector<std::pair<int, size_t>>{{1, 2}, {2, 2}}));
  // The redo made the step undoable again, so there is one to refuse. The handler also refers to
  // the local list of calls, which ends before the document does.
  doc_.SetSurveyCodeUndoHandler(nullptr);
  EXPECT_FALSE(doc_.Undo()) << "without a handler the step stays";
  EXPECT_TRUE(doc_.CanUndo());
}

}  // namespace
}  // namespace kdx::testing
