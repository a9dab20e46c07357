// The model of a new job: the storage names, the container index, the defaults taken from the
// style libraries, the layer translation table, the job's own answers and the table-name texts.
#include <gtest/gtest.h>

#include <string>

#include "job_containers.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "named_table.h"
#include "recorder.h"
#include "storage.h"
#include "style_library.h"
#include "style_managers.h"
#include "table_names.h"
#include "testsupport.h"
#include "utf.h"

namespace office::testing {
namespace {

namespace fs = std::filesystem;
using platform::text::U16;

class JobModelTest : public JobTestBase {
 protected:
  // A new job saved as a job archive, then what python's zipfile and olefile read of its job
  // storage: per table named, "<table>:<entry names>", then the layer translation table as
  // "layers:<magic> <record size> <header strings> <records> <all zero>".
  std::string NewJobAsOutsideReadersSeeIt(const std::vector<std::string>& tables) {
    auto* doc = new KdrxDoc;
    EXPECT_TRUE(doc->OnNewDocument());
    const fs::path job = Dir() / "new.rvp";
    EXPECT_TRUE(doc->DoSave(U16(job.string()).c_str(), true)) << Shown();
    doc->OnCloseDocument();
    std::vector<std::string> argv = {"/usr/bin/python3", "-c", R"(
import io, olefile, struct, sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
f = olefile.OleFileIO(io.BytesIO(z.read([n for n in z.namelist() if n.endswith('.kdx11')][0])))
for t in sys.argv[2:]:
    text = f.openstream('Tables/%s/Contents' % t).read().decode('utf-8')
    print('%s:%s' % (t, ','.join(l[1:-1] for l in text.splitlines() if l.startswith('['))))
d = f.openstream('SurveyData/LayerTransLookUpTable').read()
size, hb = struct.unpack('<II', d[4:12])
h = d[12:12 + hb]
n, = struct.unpack('<I', h[:4])
i, strings = 4, []
for _ in range(n):
    l, = struct.unpack('<I', h[i:i + 4])
    strings.append(h[i + 4:i + 4 + 2 * l].decode('utf-16-le'))
    i += 4 + 2 * l
r = d[12 + hb:]
print('layers:%s %d %s %d %s' % (d[:4].decode(), size, '|'.join(strings), len(r) // size, r.count(0) == len(r)))
)", job.string()};
    argv.insert(argv.end(), tables.begin(), tables.end());
    const auto run = testsupport::RunTool(argv);
    EXPECT_EQ(run.exit_code, 0) << run.output;
    return run.output;
  }
};

TEST_F(JobModelTest, NewJobHoldsEveryNamedEntryAndTheContainerIndex) {
  auto* doc = new KdrxDoc;
  EXPECT_EQ(doc->GetVersion(), 0x80002u);
  for (std::size_t i = 0; i < kContainerIndexSize; ++i) EXPECT_EQ(doc->GetContainer(i), nullptr);
  ASSERT_TRUE(doc->OnNewDocument());
  for (const StorageEntry& entry : kJobStorageEntries) {
    ASSERT_NE(doc->GetEntry(entry.number), nullptr) << platform::text::U8(entry.name);
    EXPECT_EQ(doc->GetEntry(entry.number)->GetStorageName(), entry.name);
  }
  EXPECT_EQ(doc->GetEntry(48)->GetParent(), doc->GetEntry(42));
  EXPECT_EQ(doc->GetEntry(31)->GetStorageName(), u"SelectByString");
  EXPECT_EQ(doc->GetEntry(32)->GetStorageName(), u"SelectByPolyline");
  EXPECT_EQ(doc->GetContainer(0), doc->GetTextTable());
  EXPECT_EQ(doc->GetContainer(16), nullptr);
  EXPECT_EQ(doc->GetContainer(17), doc->GetEntry(1));
  EXPECT_EQ(doc->GetContainer(37), doc);
  EXPECT_EQ(doc->GetContainer(38), nullptr);
  EXPECT_FALSE(doc->IsModified());
  doc->OnCloseDocument();
}

// Without a library of the user's, the text-style library is made with its standard entries and
// the survey library's standard ones serve: a new job gets every "$$DEFAULT" with the styles they
// name, and the layer translation table, as outside readers see the saved job.
TEST_F(JobModelTest, NewJobCarriesTheLibraryDefaultsAndTheLayerTranslationTable) {
  const std::string seen = NewJobAsOutsideReadersSeeIt(
      {"Text", "Justification", "BearingAnnotation", "PointAnnotation", "ArcAnnotation", "LotAnnotation",
       "DimensionStyles", "ArrowStyles", "ContourSettings", "InstrumentSettings", "Materials", "SelectByText"});
  EXPECT_EQ(seen,
            "Text:$$DEFAULT,Annotation,Point Label\n"
            "Justification:$$DEFAULT,Point\n"
            "BearingAnnotation:$$DEFAULT\n"
            "PointAnnotation:$$DEFAULT\n"
            "ArcAnnotation:$$DEFAULT\n"
            "LotAnnotation:$$DEFAULT\n"
            "DimensionStyles:$$DEFAULT\n"
            "ArrowStyles:$$DEFAULT\n"
            "ContourSettings:$$DEFAULT\n"
            "InstrumentSettings:$$DEFAULT\n"
            "Materials:\n"
            "SelectByText:\n"
            "layers:FLR1 264 $$DEFAULT|0 1 True\n");
  EXPECT_EQ(Shown(), "");
  // The library made for the user is a compound file outside readers take.
  const auto library = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,sys; f=olefile.OleFileIO(sys.argv[1]); print(','.join(sorted(e[0] for e in f.listdir())))",
       (LibraryDir() / "TextStyles.kdxl").string()});
  EXPECT_EQ(library.output,
            "AngleAnnotation,ArcAnnotation,AreaAnnotation,ArrowStyles,BearingAnnotation,DimensionStyles,"
            "DistanceAnnotation,Justification,LineAnnotation,LotAnnotation,PointAnnotation,PolyLineAnnotation,Text\n");
}

// The user's own library: a style that a default names is taken from the library with what it
// names in turn, or, when the library lacks it, made with its name alone. A library that cannot
// be read is said so, and nothing is seeded.
TEST_F(JobModelTest, StylesTheDefaultsNameComeFromTheLibraryOrAreMadeByName) {
  fs::create_directories(LibraryDir());
  const std::u16string path = U16((LibraryDir() / "TextStyles.kdxl").string());
  {
    namespace stg = platform::storage;
    stg::StoragePtr root;
    ASSERT_EQ(stg::StgCreateDocfile(path.c_str(), stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root),
              stg::S_OK);
    const auto table = [&](const char16_t* name, std::vector<kdx::UTableEntry> entries) {
      kdx::UNamedTable t;
      for (const auto& e : entries) t.Add(e);
      ASSERT_TRUE(t.Save(name, *root));
    };
    kdx::UTableEntry points{u"$$DEFAULT", 7, {{u"NumberTextStyle", u"Big Numbers"}, {u"Justification", u"Right"}}};
    kdx::UTableEntry lines{u"$$DEFAULT", 0, {{u"BearingStyle", u"Survey Bearings"}}};
    kdx::UTableEntry bearings{u"Survey Bearings", 9, {{u"TextStyle", u"Bearing Text"}}};
    kdx::UTableEntry bearingText{u"Bearing Text", 3, {{u"Height", u"3.5"}}};
    table(u"PointAnnotation", {points});
    table(u"LineAnnotation", {lines});
    table(u"BearingAnnotation", {bearings});
    table(u"Text", {bearingText});
    ASSERT_EQ(root->Commit(stg::STGC_DEFAULT), stg::S_OK);
  }
  KdrxDoc* doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  const auto names = [&](int entry) {
    std::string all;
    for (const auto& e : doc->GetEntry(entry)->Table().Entries()) all += platform::text::U8(e.name) + "|";
    return all;
  };
  EXPECT_EQ(names(11), "$$DEFAULT|");
  EXPECT_EQ(names(2), "Big Numbers|Bearing Text|") << "made by name; taken from the library";
  EXPECT_EQ(names(4), "Right|");
  EXPECT_EQ(names(16), "Survey Bearings|");
  kdx::UTableEntry entry;
  ASSERT_TRUE(doc->GetEntry(2)->Table().Load(entry, u"Bearing Text"));
  EXPECT_EQ(entry.recordIndex, 0u);
  EXPECT_EQ(entry.Get(u"Height"), u"3.5");
  ASSERT_TRUE(doc->GetEntry(2)->Table().Load(entry, u"Big Numbers"));
  EXPECT_TRUE(entry.values.empty());
  EXPECT_EQ(Shown(), "");
  doc->OnCloseDocument();

  testsupport::WriteFile(LibraryDir() / "TextStyles.kdxl", "not a library");
  doc = new KdrxDoc;
  ASSERT_TRUE(doc->OnNewDocument());
  EXPECT_EQ(Shown(), "Failed to open text style library!\n");
  EXPECT_EQ(doc->GetTextTable()->Table().GetCount(), 0);
  EXPECT_EQ(doc->GetEntry(22)->Table().GetCount(), 1) << "the survey library still gives its contour default";
  doc->OnCloseDocument();
}

// What the job answers the libraries: a symbol size in the job's length unit, its start-up window
// and whether it is the target of a compression; and its symbol manager, which looks at the job's
// own symbols before the library's.
TEST_F(JobModelTest, TheJobsOwnAnswersToTheLibraries) {
  KdrxDoc* doc = new KdrxDoc;
  EXPECT_FALSE(doc->IsBeingCompressedTo());
  EXPECT_EQ(doc->GetSymbolManager(), nullptr);
  ASSERT_TRUE(doc->OnNewDocument());
  kdx::UJobSettings settings = doc->GetJobSettings();
  settings.m_dScalableSymbolSize = 2.0;
  const struct {
    std::int16_t unit;
    double size;
  } units[] = {{kdx::kMetres, 2.0}, {kdx::kInternationalFeet, 2.0 / 3.280839895013123}, {kdx::kUsSurveyFeet, 2.0 / 3.28083333333}};
  for (const auto& u : units) {
    settings.m_nLengthUnit = u.unit;
    doc->UpdateJobSettings(settings);
    EXPECT_DOUBLE_EQ(doc->GetScalableSymbolSize(), u.size) << u.unit;
  }
  const auto window = static_cast<platform::ui::WindowHandle>(41);
  doc->SetStartUpActiveDoc(window, true);
  doc->SetStartUpActiveDoc(static_cast<platform::ui::WindowHandle>(42), false);
  EXPECT_EQ(doc->GetStartUpWindow(), static_cast<platform::ui::WindowHandle>(42));
  EXPECT_TRUE(doc->IsStartUpActiveDoc()) << "a later false does not take the maximised start back";
  doc->SetBeingCompressedTo(true);
  EXPECT_TRUE(doc->IsBeingCompressedTo());

  kdx::USymbolMgr* symbols = doc->GetSymbolManager();
  ASSERT_NE(symbols, nullptr);
  ASSERT_NE(doc->GetLineStyleManager(), nullptr);
  int id = 0;
  EXPECT_FALSE(symbols->GetSymbol(u"Tree", id)) << "in neither the job nor the library";
  const int tree = doc->GetSurveyDocument()->CreateSymbol(u"Tree", {{{0, 0, 0}, {0, 1, 0}}}, {0, 0, 0});
  ASSERT_GT(tree, 0);
  ASSERT_TRUE(symbols->GetSymbol(u"tree", id));
  EXPECT_EQ(id, tree);
  kdx::CallRecorder::Instance().Script("USymbolMgr::GetLibSymbol", 1);
  ASSERT_TRUE(symbols->GetSymbol(u"Manhole", id));
  EXPECT_EQ(id, -1) << "only the library has it";
  kdx::CallRecorder::Instance().Script("USymbolMgr::AddLibSymbolToJob", 1);
  const int manhole = symbols->AddLibSymbolToJob(u"Manhole");
  EXPECT_GT(manhole, tree);
  EXPECT_EQ(symbols->GetSymbolName(manhole), u"Manhole");
  doc->OnCloseDocument();
}

TEST(TableNamesTest, TextsAndClipCodes) {
  EXPECT_EQ(table_names::roads::kXSectSelecChainages, u"XSectSelecChainages");
  EXPECT_EQ(table_names::drainage::kIlsaxNetworkSettings, u"IlsaxNetworkSettings");
  EXPECT_EQ(table_names::roads::kCL, u"CL");
  EXPECT_DOUBLE_EQ(table_names::kCos7p2Degrees, 0.9921147013144779);
  EXPECT_DOUBLE_EQ(table_names::kTan1p8Degrees, 0.03142626604335115);
  const struct { float x, y; int code; } cases[] = {{-1, 20, 1}, {-1, -1, 9}, {5, -1, 8}, {0, 0, 0}, {10, 10, 0}, {11, 20, 2}, {5, 11, 4}};
  for (const auto& c : cases) EXPECT_EQ(table_names::ClipCode(c.x, c.y, 10, 10), c.code) << c.x << "," << c.y;
}

}  // namespace
}  // namespace office::testing
