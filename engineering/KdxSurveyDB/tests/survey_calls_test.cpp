/*
 * Exercises calls that write files, give scripted answers or leave a record, and compares the file
 * in the temporary folder, the returned value or the recorded arguments. CallRecorder is one
 * instance shared by the tests, so it is reset before and after each; otherwise scripts and calls
 * would leak from one to the next. A script is set by function name before the call it steers. The
 * remaining checks cover file names, plot window records and settings held per document.
 */
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "recorder.h"
#include "survey_calls.h"
#include "survey_fixture.h"

namespace kdx::testing {
namespace {

using platform::text::U16;
using platform::text::U8;

class SurveyCallsTest : public SurveyFixture {
 protected:
  void SetUp() override {
    SurveyFixture::SetUp();
    // Comes after the database is opened, so whatever that might record does not count among a
    // test's calls.
    CallRecorder::Instance().Reset();
  }
  void TearDown() override { CallRecorder::Instance().Reset(); }
  std::u16string P(const std::string& name) const { return U16((dir_ / name).string()); }
};

TEST_F(SurveyCallsTest, ExportWritesItsFileAndRecordsTheCall) {
  ObjectId roads = doc_.AddLayer(u"ROADS");
  ObjectId a = AddPoint(u"1", 1.5, 2.0, 3.25);
  // NaN stands for a point without height, which the export writes as "-".
  ObjectId b = AddPoint(u"2", 4.0, 5.0, std::nan(""));
  UDBLine line(&doc_);
  line.SetStartPoint(a);
  line.SetEndPoint(b);
  line.SetLayer(roads);
  ASSERT_TRUE(line.Save(1));
  UDBPolygon lot(&doc_);
  // Tabs part the fields of the export, so the one in this name has to come out as a space.
  lot.SetName(u"Lot\t7");
  lot.Add(a, 0);
  lot.Add(b, 0);
  ASSERT_TRUE(lot.Save(1));
  UDBText text(&doc_);
  text.SetInsertPoint({0.5, 0.25, 0});
  text.SetText(u"Kerb");
  ASSERT_TRUE(text.Save(1));

  ASSERT_TRUE(doc_.ExportAcad(P("job.dwg"), nullptr, 7));
  // Comparing the whole text also fixes the order of the sections, from layers to texts, and the
  // number format: 2.0 is written as 2.
  EXPECT_EQ(testsupport::ReadFile(dir_ / "job.dwg"),
            "HALCYRA-EXPORT\tDWG\t1\n"
            "layer\t1\t$$DEFAULT\n"
            "layer\t2\tROADS\n"
            "point\t1\t1.5\t2\t3.25\n"
            "point\t2\t4\t5\t-\n"
            "line\t1\t2\n"
            "polyline\t6\tLot 7\t2\n"
            "text\t0.5\t0.25\tKerb\n"
            "end\t7\n");
  auto calls = CallRecorder::Instance().CallsOf("USurveyDoc::ExportAcad");
  ASSERT_EQ(calls.size(), 1u);
  // Arguments are recorded as text: a null pointer as "null", a number as its digits and, further
  // below, a bool as "1" or "0".
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{P("job.dwg"), u"null", u"7"}));

  // The scripted 0 serves one call: the first export fails without creating a file, and the same
  // call then succeeds.
  CallRecorder::Instance().Script("USurveyDoc::ExportV5", 0);
  EXPECT_FALSE(doc_.ExportV5(P("job.cfg"), nullptr));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "job.cfg"));
  EXPECT_TRUE(doc_.ExportV5(P("job.cfg"), nullptr));
  // The 18 characters are the 14 of the heading, a tab, the two of the format and another tab.
  EXPECT_EQ(testsupport::ReadFile(dir_ / "job.cfg").substr(0, 18), "HALCYRA-EXPORT\tV5\t");
  // A target that cannot be written fails and leaves nothing behind.
  EXPECT_FALSE(doc_.ExportAcad(P("missing/job.dwg"), nullptr, 7));
}

TEST_F(SurveyCallsTest, UpgradersAndLibrariesAnswerWhatIsScripted) {
  std::u16string job = P("job.rvp");
  UVersionUpgrader_V2_V3 v2(&db_);
  // Nothing is scripted for this upgrader, so it answers 1, success.
  EXPECT_EQ(v2.UpgradeVersion2Job(job, u"", u"SQLite.db", job), 1);
  CallRecorder::Instance().Script("UVersionUpgrader_V3_1_V4::UpgradeVersion31Job", 0);
  UVersionUpgrader_V3_1_V4 v31;
  EXPECT_EQ(v31.UpgradeVersion31Job(job, u"SQLite.db", u"HXO.db", u"HalcyraOfficeData.xml", u"", true, job), 0);
  auto calls = CallRecorder::Instance().Calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].args, (std::vector<std::u16string>{job, u"SQLite.db", u"HXO.db", u"HalcyraOfficeData.xml", u"", u"1", job}));

  USvyCodeLib lib(true);
  bool changed = false;
  // The suffix scripts the output parameter and not the result, which stays true.
  CallRecorder::Instance().Script("USvyCodeLib::LoadFromDB.changed", 1);
  EXPECT_TRUE(lib.LoadFromDB(P("SurveyCodes.db"), changed));
  EXPECT_TRUE(changed);
  EXPECT_FALSE(lib.UpdateLayerData(&doc_));

  std::u16string answer;
  int value = -1;
  CallRecorder::Instance().Script("USurveyDoc::GetGeodeticParameters", 1);
  CallRecorder::Instance().ScriptText("USurveyDoc::GetGeodeticParameters.answer", u"UTM;33");
  EXPECT_TRUE(USurveyDoc::GetGeodeticParameters(u"ZONE?", answer, value));
  EXPECT_EQ(answer, u"UTM;33");
  // Started at -1, so the 0 shows that the call sets the value even when no script gives one.
  EXPECT_EQ(value, 0);

  // Both separators are covered. An extension is replaced, job.kdx6 becoming job.db, and a name
  // without one gets .db added. The code database has a fixed name in the same folder.
  struct Case {
    std::u16string working, database, codes;
  } names[] = {{u"C:\\w\\job_tmp1", u"C:\\w\\job_tmp1.db", u"C:\\w\\SurveyCodes.db"},
               {u"/w/job.kdx6", u"/w/job.db", u"/w/SurveyCodes.db"}};
  for (const Case& c : names) {
    EXPECT_EQ(U8(UDatabase::GetDatabaseFileName(c.working)), U8(c.database));
    EXPECT_EQ(U8(UDatabase::GetSurveyCodeDatabaseFileName(c.working)), U8(c.codes));
  }

  PBX config;
  EXPECT_EQ(config.Open(P("missing.cfg"), 0), 0);
  testsupport::WriteFile(dir_ / "JOB.cfg", "config");
  EXPECT_NE(config.Open(P("JOB.cfg"), 0), 0);
  std::string companion;
  // Builds on the path given to the last Open, swapping .cfg for .win.
  config.MakeFileName(companion, ".win");
  EXPECT_EQ(companion, (dir_ / "JOB.win").string());
  PBX_PLOT_WIN_DATA record;
  EXPECT_FALSE(config.ReadPlotWinData(nullptr, record));
  // Records are tab-separated lines; a line not of that form ends the reading.
  testsupport::WriteFile(dir_ / "JOB.win", "Sheet 1\tA3\t2.5\t30\t100.5\t-20\r\nbad line\nW\tT\t1\t2\t3\t4\n");
  std::FILE* win = std::fopen((dir_ / "JOB.win").c_str(), "rb");
  ASSERT_NE(win, nullptr);
  // The first line ends in "\r\n", and the carriage return must not spoil the last number, -20.
  ASSERT_TRUE(config.ReadPlotWinData(win, record));
  EXPECT_EQ(record.windowName, "Sheet 1");
  EXPECT_EQ(record.titleBlockName, "A3");
  EXPECT_DOUBLE_EQ(record.value, 2.5);
  EXPECT_DOUBLE_EQ(record.rotation, 30);
  EXPECT_DOUBLE_EQ(record.x, 100.5);
  EXPECT_DOUBLE_EQ(record.y, -20);
  EXPECT_FALSE(config.ReadPlotWinData(win, record));
  std::fclose(win);
}

TEST_F(SurveyCallsTest, MdbConversionWritesTheSqliteFormBesideIt) {
  // The content is no real database, so this covers the naming and the output file, not a transfer
  // of data.
  testsupport::WriteFile(dir_ / "codes.mdb", "old");
  CMdbDatabase mdb(P("codes.mdb"));
  ASSERT_TRUE(mdb.ConvertToSQLite(nullptr, false));
  auto read = testsupport::RunTool({"sqlite3", (dir_ / "codes.db").string(), "SELECT source FROM converted;"});
  EXPECT_EQ(read.exit_code, 0);
  EXPECT_EQ(read.output, (dir_ / "codes.mdb").string() + "\n");
}

TEST_F(SurveyCallsTest, SurveySettingsKeepTheirValuesPerDocumentAndRecordEachChange) {
  // A reference into the document, so changes made through it show up when the settings are
  // fetched again.
  USurveySettings& settings = doc_.GetSurveySettings();
  EXPECT_FALSE(settings.GetDisplayGroupLayerOthers());
  EXPECT_TRUE(settings.GetDisplayGroupLayerOthersOn());
  EXPECT_FALSE(settings.get_ePlan());
  // Each setting is moved away from its default, so a setter without effect would be noticed.
  settings.SetDisplayGroupLayerOthers(true);
  settings.SetDisplayGroupLayerOthersOn(false);
  settings.set_ePlan(true);
  EXPECT_TRUE(doc_.GetSurveySettings().GetDisplayGroupLayerOthers());
  EXPECT_FALSE(doc_.GetSurveySettings().GetDisplayGroupLayerOthersOn());
  EXPECT_TRUE(doc_.GetSurveySettings().get_ePlan());
  // Another document keeps its own.
  USurveyDoc other(&db_);
  // Both documents share one database, so the values belong to the document object and not to the
  // file.
  EXPECT_FALSE(other.GetSurveySettings().get_ePlan());
  const auto calls = CallRecorder::Instance().Calls();
  // Only the three setters are recorded; the getters called in between leave no trace.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].function, "USurveySettings::SetDisplayGroupLayerOthers");
  EXPECT_EQ(calls[1].function, "USurveySettings::SetDisplayGroupLayerOthersOn");
  EXPECT_EQ(calls[2].function, "USurveySettings::set_ePlan");
  EXPECT_EQ(calls[0].args, std::vector<std::u16string>{u"1"});
  EXPECT_EQ(calls[1].args, std::vector<std::u16string>{u"0"});
}

}  // namespace
}  // namespace kdx::testing
