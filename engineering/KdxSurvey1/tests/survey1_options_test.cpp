/*
 * Exercises the recorded exports and imports, the job comparison report and the copying of survey
 * data, with SQLite databases in temporary directories. Documents are built on databases that have
 * been opened first, and points are stored through a small helper before a comparison or copy
 * runs. The recorder is shared by the whole process, so the first test resets it at both ends to
 * keep scripted results and recorded calls from leaking into other tests.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "db_sqlite.h"
#include "recorder.h"
#include "survey1_options.h"
#include "survey_doc.h"
#include "testsupport.h"
#include "utf.h"

namespace kdx {
namespace {

using platform::text::U16;

TEST(Survey1OptionsTest, ExportsWriteTheirFormatAndImportsOnlyRecord) {
  // Locals are destroyed in reverse order, so the document goes before the database it points to,
  // and the directory outlives both.
  testsupport::TempDir dir;
  UDBSQLite db;
  ASSERT_TRUE(db.openDB(U16((dir / "HXO.db").string())));
  USurveyDoc doc(&db);
  CallRecorder::Instance().Reset();
  // Lambdas without captures convert to a plain function pointer, which lets static, member and
  // free functions with different parameters share one table.
  struct Case {
    const char* file;
    const char* format;
    bool (*run)(USurveyDoc*, const std::u16string&);
  } cases[] = {
      {"a.kqz", "KQZ", [](USurveyDoc* d, const std::u16string& p) { return USurvey1Options::ExportOrtecUniqueFile(d, nullptr, p, u"", true); }},
      {"a.xml", "HalcyraXML", [](USurveyDoc* d, const std::u16string& p) { std::u16string out; return USurvey1Options::ExportHalcyraOfficeXML(d, p, true, false, out); }},
      {"b.xml", "LANDXML", [](USurveyDoc* d, const std::u16string& p) { return USurvey1Options().ExportLandXML(d, nullptr, p); }},
      {"a.rvd", "RVD", [](USurveyDoc* d, const std::u16string& p) { return ExportTervikJob(p, 0, d); }},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.run(&doc, U16((dir / c.file).string()))) << c.file;
    // The whole file is compared, so a changed tab or line end fails the test; between the rows
    // just the format name differs. The document has had nothing added, yet the $$DEFAULT layer is
    // expected.
    EXPECT_EQ(testsupport::ReadFile(dir / c.file), std::string("HALCYRA-EXPORT\t") + c.format + "\t1\nlayer\t1\t$$DEFAULT\nend\t1\n");
  }

  CallRecorder::Instance().Script("ImportAutoCAD", 0);
  CallRecorder::Instance().Script("USurvey1Options::ImportOrtecUniqueFile.count", 12);
  std::u16string path = u"/data/site.DWG";
  // Starting at -1 shows that the failed import still writes the count: nothing is scripted for
  // "ImportAutoCAD.count", so it becomes 0.
  int count = -1;
  EXPECT_FALSE(ImportAutoCAD(u"dwg", u"CL2", &doc, nullptr, path, &count, nullptr, 0.0, 0.0, false, 0));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(USurvey1Options::ImportOrtecUniqueFile(&doc, u"/data/a.kqz", nullptr, count, false));
  EXPECT_EQ(count, 12);
  auto calls = CallRecorder::Instance().CallsOf("ImportAutoCAD");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[1], u"CL2");
  EXPECT_EQ(calls[0].args[4], u"/data/site.DWG");
  CallRecorder::Instance().Reset();
}

}  // namespace
}  // namespace kdx

#include "compare_job.h"
#include "db_objects.h"
#include "report_window.h"

namespace kdx {
namespace {

// Points (number, east, north) stored in the survey data.
void AddPoints(USurveyDoc& doc, const std::vector<std::tuple<const char16_t*, double, double>>& points) {
  // A failed ASSERT_TRUE leaves this helper but not the calling test, which carries on with the
  // points stored so far.
  for (const auto& [name, x, y] : points) {
    UDBPoint p(&doc);
    p.SetName(name);
    p.SetPosition(x, y);
    ASSERT_TRUE(p.Save(1));
  }
}

TEST(CompareJob, TheReportListsMovedMissingAndExtraPointsOfTheChosenObjects) {
  testsupport::TempDir dir;
  UDBSQLite mineDb, theirsDb;
  ASSERT_TRUE(mineDb.openDB(U16((dir / "mine.db").string())));
  ASSERT_TRUE(theirsDb.openDB(U16((dir / "theirs.db").string())));
  USurveyDoc mine(&mineDb), theirs(&theirsDb);
  // Point 101 is equal in both jobs, 102 is moved by 0.3 east and 0.4 north, 103 exists only here
  // and 104 only in the other job. That gives three points compared and three differences: 102,
  // 103 and 104.
  AddPoints(mine, {{u"101", 0, 0}, {u"102", 10, 0}, {u"103", 20, 0}});
  AddPoints(theirs, {{u"101", 0, 0}, {u"102", 10.3, 0.4}, {u"104", 30, 0}});
  UCompareJobSettings settings;
  // The path serves as text for the report heading; the document to compare with is handed to
  // ListPoints directly.
  settings.m_strComparePath = u"/jobs/other.rvp";
  UCompareJobRepDoc all(&mine, settings);
  all.ListPoints(&theirs);
  EXPECT_EQ(all.GetReport()->m_Lines,
            (std::vector<std::u16string>{u"Comparison with /jobs/other.rvp", u"102: dE 0.300, dN 0.400, dZ 0.000",
                                         u"Point 103: not in the comparison job",
                                         u"Point 104: only in the comparison job", u"3 points compared, 3 differ"}));

  // Only the selected points count when the selection is chosen; the other job's extra points
  // are no difference then.
  ASSERT_EQ(mine.SelectAll(nullptr, 0), 3);
  // The ids are copied out before SetSelection changes the document's own list. Expecting no
  // difference relies on the first selected id being point 101, the one that is equal in both
  // jobs.
  std::vector<ObjectId> first(mine.GetSelectionList()->begin(), mine.GetSelectionList()->begin() + 1);
  mine.SetSelection(first);
  settings.m_nChoice = UCompareJobSettings::kCurrentSelection;
  UCompareJobRepDoc selected(&mine, settings);
  selected.ListPoints(&theirs);
  EXPECT_EQ(selected.GetReport()->m_Lines.back(), u"1 points compared, 0 differ");

  // The settings stay with the survey data.
  settings.Save(&mine);
  // A fresh object is loaded, so the values checked below must have come from the survey data and
  // not from the settings saved above.
  UCompareJobSettings read;
  read.Load(&mine);
  EXPECT_EQ(read.m_nChoice, UCompareJobSettings::kCurrentSelection);
  EXPECT_EQ(read.m_strComparePath, u"/jobs/other.rvp");
}

TEST(CompareJob, CopiedSurveyDataKeepEveryObjectAndItsIdentifier) {
  testsupport::TempDir dir;
  UDBSQLite fromDb, toDb;
  ASSERT_TRUE(fromDb.openDB(U16((dir / "from.db").string())));
  ASSERT_TRUE(toDb.openDB(U16((dir / "to.db").string())));
  USurveyDoc from(&fromDb), to(&toDb);
  AddPoints(from, {{u"7", 1, 2}, {u"8", 3, 4}});
  AddPoints(to, {{u"99", 0, 0}});  // replaced by the copy
  ASSERT_TRUE(from.CopyDocument(to));
  EXPECT_TRUE(from.GetIdMap().empty());
  // GetPoint answers an object id, so equal results mean the copy kept the identifiers and did not
  // number the points anew.
  EXPECT_EQ(to.GetPoint(u"7"), from.GetPoint(u"7"));
  EXPECT_EQ(to.GetPoint(u"8"), from.GetPoint(u"8"));
  // Id 0 stands for a name that is not found.
  EXPECT_EQ(to.GetPoint(u"99"), 0u);
  EXPECT_TRUE(to.IsModified());
}

}  // namespace
}  // namespace kdx
