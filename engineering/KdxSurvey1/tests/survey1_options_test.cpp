#include <gtest/gtest.h>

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
  testsupport::TempDir dir;
  UDBSQLite db;
  ASSERT_TRUE(db.openDB(U16((dir / "HXO.db").string())));
  USurveyDoc doc(&db);
  CallRecorder::Instance().Reset();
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
    EXPECT_EQ(testsupport::ReadFile(dir / c.file), std::string("HALCYRA-EXPORT\t") + c.format + "\t1\nlayer\t1\t$$DEFAULT\nend\t1\n");
  }

  CallRecorder::Instance().Script("ImportAutoCAD", 0);
  CallRecorder::Instance().Script("USurvey1Options::ImportOrtecUniqueFile.count", 12);
  std::u16string path = u"/data/site.DWG";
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
