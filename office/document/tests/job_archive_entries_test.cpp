// Every kind of entry a job archive holds survives an open and a save in place: the archive's
// entry list and each entry's content are read with python's zipfile before and after. Entries
// the program rewrites on a save (the job storage, the preview, the job database, the pictures)
// are compared by what they hold; every other entry byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_objects.h"
#include "image_container.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;
using testsupport::RunTool;

// Prints one line per entry: its name and what it holds.
constexpr char kDescribe[] = R"PY(
import hashlib, io, os, sqlite3, sys, tempfile, zipfile, olefile
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
for name in sorted(z.namelist()):
    data = z.read(name)
    low = name.lower()
    if low.endswith('.kdx11'):
        ole = olefile.OleFileIO(io.BytesIO(data))
        what = 'job storage, version ' + ole.openstream('Version').read().hex()
    elif low.endswith('.prv'):
        ole = olefile.OleFileIO(io.BytesIO(data))
        what = 'preview ' + str(ole.exists('MiscellaneousData'))
    elif low.endswith('.kdxi'):
        ole = olefile.OleFileIO(io.BytesIO(data))
        index = ole.openstream('ImageIndex').read()
        pictures = sorted(hashlib.sha256(ole.openstream(s).read()).hexdigest()[:12]
                          for s in ('/'.join(p) for p in ole.listdir()) if s.startswith('Image') and s != 'ImageIndex')
        what = 'pictures ' + hashlib.sha256(index).hexdigest()[:12] + ' ' + ','.join(pictures)
    elif name == 'HXO.db':
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, 'x.db')
            open(path, 'wb').write(data)
            c = sqlite3.connect(path)
            assert c.execute('PRAGMA integrity_check').fetchone()[0] == 'ok'
            what = 'job database, points ' + ','.join(r[0] for r in c.execute('SELECT number FROM points ORDER BY number'))
            c.close()
    else:
        what = 'bytes ' + hashlib.sha256(data).hexdigest()
    print(name + '\t' + what)
)PY";

// Appends entries to the archive: pairs of entry name and source file.
constexpr char kAppend[] = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1], 'a', zipfile.ZIP_DEFLATED)
for entry, source in zip(sys.argv[2::2], sys.argv[3::2]):
    z.write(source, entry)
z.close()
)PY";

// Makes a small SQLite database with one table of marks.
constexpr char kDatabase[] = R"PY(
import sqlite3, sys
c = sqlite3.connect(sys.argv[1])
c.execute('CREATE TABLE marks (name TEXT)')
c.execute('INSERT INTO marks VALUES (?)', (sys.argv[2],))
c.commit()
c.close()
)PY";

// Builds the source files an archive is filled with and turns an archive into text that can be
// compared. Sources live in a folder of their own, apart from the folders the jobs are saved in.
class JobArchiveEntriesTest : public JobTestBase {
 protected:
  std::string Describe(const fs::path& archive) {
    // The script sorts the entry names, so a save may reorder entries without failing the
    // comparison. A damaged archive or job database trips an assert in the script and shows up as
    // a non-zero exit code.
    const auto r = RunTool({"/usr/bin/python3", "-c", kDescribe, archive.string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return r.output;
  }
  fs::path Source(const std::string& name, const std::string& bytes) {
    const fs::path path = Dir() / "sources" / name;
    // Creating a folder that already exists is no error, so the helpers can be called in any
    // order.
    fs::create_directories(path.parent_path());
    testsupport::WriteFile(path, bytes);
    return path;
  }
  fs::path Database(const std::string& name, const std::string& mark) {
    const fs::path path = Dir() / "sources" / name;
    fs::create_directories(path.parent_path());
    // The mark is stored as the single row, which gives databases with different marks different
    // contents. A name can be used once per test, since creating the table a second time in the
    // same file would fail.
    const auto r = RunTool({"/usr/bin/python3", "-c", kDatabase, path.string(), mark});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    return path;
  }
};

TEST_F(JobArchiveEntriesTest, EveryKindOfEntrySurvivesAnOpenAndASaveInPlace) {
  std::string binary;
  // 7 and 256 have no common factor, so the 4096 bytes run through all 256 values 16 times, zero
  // and line ends included. A save that treated content as text or stopped at a zero byte would
  // change it.
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 7 % 256);
  const std::vector<std::pair<std::string, fs::path>> roads = {{"$HXO3RD$1-Main St.rd", Source("main.rd", "road one")},
                                                               {"$HXO3RD$2-Ramp.rd", Source("ramp.rd", binary)}};
  // The extra byte makes this attachment differ from the binary road file, so mixing the two up
  // would change the hashes.
  const std::vector<std::pair<std::string, fs::path>> attachments = {{"notes.txt", Source("notes.txt", "site notes\n")},
                                                                     {"scan.bin", Source("scan.bin", binary + "x")}};
  // These databases are hashed as plain bytes; the script looks inside a database only when the
  // entry is named HXO.db. Even a rewrite that kept the same rows could therefore fail the test.
  const std::vector<std::pair<std::string, fs::path>> surveyDb = {{"site.db", Database("survey.db", "survey")}};
  const std::vector<std::pair<std::string, fs::path>> codesDb = {
      {"$CSVYCODES$1-SurveyCodes.db", Database("codes.db", "codes")}};
  // The entries are added to the saved job from outside, whereas pictures go in through the
  // document before its first save.
  struct Case {
    const char* kind;
    bool pictures;
    std::vector<std::pair<std::string, fs::path>> entries;
  };
  std::vector<Case> cases = {
      {"job file, preview and working database", false, {}},
      {"pictures", true, {}},
      {"survey database", false, surveyDb},
      {"survey-code database", false, codesDb},
      {"road files", false, roads},
      {"attachments", false, attachments},
      {"everything at once", true, {}},
  };
  // Fills the last case from the lists above, so the combined case has to stay at the end of the
  // table.
  for (const auto* part : {&surveyDb, &codesDb, &roads, &attachments})
    cases.back().entries.insert(cases.back().entries.end(), part->begin(), part->end());

  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // A folder per case, case0 to case6, lets the jobs share the name site.rvp without one case
    // finding another's file.
    const fs::path folder = Dir() / ("case" + std::to_string(round++));
    fs::create_directories(folder);
    const fs::path job = folder / "site.rvp";
    {
      auto* doc = new KdrxDoc;
      ASSERT_TRUE(doc->OnNewDocument());
      // Two points give the job database rows to lose: the description prints their numbers, so a
      // save that dropped one would no longer match.
      for (const char16_t* name : {u"101", u"102"}) {
        kdx::UDBPoint p(doc->GetSurveyDocument());
        p.SetName(name);
        p.SetPosition(1, 2);
        ASSERT_TRUE(p.Save(1));
      }
      if (c.pictures) {
        doc->GetImageContainer()->AddImage(u"front", "picture one");
        // The second picture holds the binary pattern, so picture content is checked with zero
        // bytes in it as well.
        doc->GetImageContainer()->AddImage(u"back", binary);
      }
      ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
      // The job is closed before python appends to its archive, so the document and the script do
      // not work on the file at the same time.
      doc->OnCloseDocument();
    }
    if (!c.entries.empty()) {
      std::vector<std::string> argv = {"/usr/bin/python3", "-c", kAppend, job.string()};
      // The script reads its arguments in pairs, so each entry name must be followed directly by
      // its source path.
      for (const auto& [entry, source] : c.entries) {
        argv.push_back(entry);
        argv.push_back(source.string());
      }
      const auto r = RunTool(argv);
      ASSERT_EQ(r.exit_code, 0) << r.output;
    }
    // The reference is taken after the appending, so it includes the added entries along with
    // those the program wrote.
    const std::string before = Describe(job);
    // Without this check, an entry that was missing from the start would be missing on both sides
    // and the comparison would still pass. The tab ties the match to the end of a name.
    for (const auto& [entry, source] : c.entries) EXPECT_NE(before.find(entry + "\t"), std::string::npos) << entry;
    if (c.pictures) {
      EXPECT_NE(before.find("site.kdxi\t"), std::string::npos) << before;
    }

    // A second document has to get everything from the archive, as nothing is left in memory from
    // the one that wrote it.
    auto* doc = new KdrxDoc;
    ASSERT_TRUE(doc->OnOpenDocument(U16(job.string()))) << Shown();
    // Marks the job as changed although nothing was edited, so a difference found afterwards comes
    // from opening and saving alone.
    doc->SetModified(1);
    ASSERT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
    // Comparing the whole text catches lost, changed and added entries alike.
    EXPECT_EQ(Describe(job), before);
  }
  // Checked after the last case, so files left behind by any of the rounds would show.
  EXPECT_EQ(LeftInTmp(), "");
}

}  // namespace
}  // namespace office::testing
