/*
 * Checks the text rules behind exporting and importing a job: where an export lands, what a
 * project archive is called, and which kind an import file is. These cases work on path strings
 * alone. The last test asks a fresh application object with no job open and expects a refusal from
 * each call.
 */
#include <gtest/gtest.h>

#include "job_services.h"
#include "kestrad_app.h"
#include "utf.h"

namespace office {
namespace {

TEST(JobServices, ExportTargets) {
  const struct {
    const char16_t* folder;
    const char16_t* name;
    int format;
    const char16_t* target;
  } cases[] = {
      {u"/out", u"", 1, u"/out/Site.dwg"},           // the job's own name
      {u"/out/", u"", 3, u"/out/Site.kqz"},          // a folder with its separator
      {u"/out", u"plan.dwg", 5, u"/out/plan.xml"},   // the format's extension replaces the name's
      {u"/out", u"plan.dwg", 3, u"/out/plan.kqz"},
      {u"/out", u"plan", 2, u"/out/plan.rvd"},       // a name without a dot keeps it whole
      {u"/out.d", u"plan", 4, u"/out.d/plan.xml"},   // a dot in the folder is no extension
      {u"/out", u"a.b.c", 1, u"/out/a.b.dwg"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExportTargetPath(c.folder, c.name, u"Site.rvp", c.format), c.target) << platform::text::U8(c.target);
}

TEST(JobServices, ProjectArchiveNames) {
  EXPECT_EQ(ProjectArchiveName(u"Site"), u"Site.rvp");
  // A name that already ends in the archive extension keeps its own spelling; a lone trailing dot
  // is absorbed, while a foreign extension stays and gets .rvp after it.
  EXPECT_EQ(ProjectArchiveName(u"Site.RVP"), u"Site.RVP");
  EXPECT_EQ(ProjectArchiveName(u"Site."), u"Site.rvp");
  EXPECT_EQ(ProjectArchiveName(u"Site.kdxx"), u"Site.kdxx.rvp");
}

TEST(JobServices, ImportKindsByExtension) {
  EXPECT_EQ(ImportKindOf(u"/in/a.KQZ"), ImportKind::kKqz);
  EXPECT_EQ(ImportKindOf(u"/in/a.DWG"), ImportKind::kDwg);
  EXPECT_EQ(ImportKindOf(u"/in/a.rvd"), ImportKind::kRvd);
  EXPECT_EQ(ImportKindOf(u"/in/a.RvdZip"), ImportKind::kRvd);
  EXPECT_EQ(ImportKindOf(u"/in/a.txt"), ImportKind::kNone);
  EXPECT_EQ(ImportKindOf(u"/in.dwg/a"), ImportKind::kNone);
  // Fifteen letters plus the dot make the 16.
  EXPECT_EQ(ImportKindOf(u"/in/a.dwgdwgdwgdwgdwg"), ImportKind::kNone);  // an extension of 16 characters
  EXPECT_EQ(ImportKindOf(u"/in/" + std::u16string(256, u'n') + u".dwg"), ImportKind::kNone);
  // Formats 1 to 5 have extensions; 0 and 6 lie just outside.
  EXPECT_EQ(ExportExtension(0), u"");
  EXPECT_EQ(ExportExtension(6), u"");
}

TEST(JobServices, WithoutAnActiveJobNothingIsExportedOrImported) {
  CKestradApp app;
  // Passed by reference, so a refused export must leave it untouched.
  std::u16string path = u"unchanged";
  EXPECT_FALSE(app.ExportActiveJob(u"/out", path, u"", 1));
  EXPECT_EQ(path, u"unchanged");
  EXPECT_FALSE(app.ImportIntoActiveJob(u"/in/a.dwg"));
  EXPECT_FALSE(app.ExportActiveJobAsProject(u"/out"));
  EXPECT_EQ(app.GetActiveJobName(), u"");
}

}  // namespace
}  // namespace office
