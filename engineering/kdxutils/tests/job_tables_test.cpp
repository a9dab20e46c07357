/*
 * Checks the parts of a job file by writing them to storages, reading them back into fresh objects
 * and comparing. Each fixture test has its own temporary folder with the job file in it, so no
 * test sees the data of another. Round trips are paired with refusals, such as duplicate names, a
 * stream cut short or a bitmap with too few pixels. The closing test needs no storage and covers
 * the splitting of comma-separated lines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "flr_file.h"
#include "image_container.h"
#include "job_details.h"
#include "job_settings.h"
#include "named_table.h"
#include "storage.h"
#include "testsupport.h"
#include "utf.h"

namespace kdx {
namespace {

namespace stg = platform::storage;
using platform::text::U16;

// Structured storage wants child storages and streams opened with exclusive sharing, so the same
// modes serve for the root and for what lies in it.
constexpr uint32_t kCreate = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
constexpr uint32_t kOpen = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

// The test framework makes a new fixture object for each test, and with it a new folder.
class JobTablesTest : public ::testing::Test {
 protected:
  std::u16string File() const { return U16((dir_ / "job.kdx6").string()); }
  // EXPECT is used here because ASSERT returns without a value and so works only in functions
  // returning void. After a failure the caller gets a null pointer.
  stg::StoragePtr Create() {
    stg::StoragePtr root;
    EXPECT_EQ(stg::StgCreateDocfile(File().c_str(), kCreate, &root), stg::S_OK);
    return root;
  }
  stg::StoragePtr Reopen() {
    stg::StoragePtr root;
    EXPECT_EQ(stg::StgOpenStorage(File().c_str(), kOpen, &root), stg::S_OK);
    return root;
  }
  testsupport::TempDir dir_;
};

// Fills one object of each sort, saves them all into one file, then loads them into new objects
// after the file has been closed and opened again.
TEST_F(JobTablesTest, TablesSettingsAndDetailsSurviveTheCompoundFile) {
  UNamedTable text;
  // The record index 3 differs from the entry's place in the table, so reading it back shows that
  // it is stored and not counted anew.
  UTableEntry standard{u"$$DEFAULT", 3, {{u"Font", u"Arial"}}};
  standard.SetDouble(u"Height", 2.5);
  EXPECT_TRUE(text.Add(standard));
  EXPECT_FALSE(text.Add(UTableEntry{u"$$default", 0, {}}));  // names ignore case
  // An entry without a name is refused.
  EXPECT_FALSE(text.Add(UTableEntry{}));
  // Line breaks, brackets, equals signs and backslashes could be mistaken for the structure of a
  // text form, so both the name and the value carry some.
  EXPECT_TRUE(text.Add(UTableEntry{u"Line\nbreak [x]=y", 0, {{u"Note", u"a=b\\c\r\n"}}}));
  UTableEntry changed = standard;
  changed.Set(u"Font", u"DejaVu Sans");
  // Saving under a name that exists replaces that entry, which is why the count stays at 2.
  EXPECT_TRUE(text.Save(changed));
  EXPECT_EQ(text.GetCount(), 2);

  UColourTable colours;
  colours.LoadFromLibrary();
  // White is found among the library's colours, whose ids go up to 15. The next colour is new and
  // gets the following id, 16, which makes 17 colours after loading.
  EXPECT_EQ(colours.GetId(0xFFFFFF), 15u);
  EXPECT_EQ(colours.GetId(0xFF123456), 16u);  // the top byte is not part of the colour
  EXPECT_EQ(colours.GetColour(16), 0x123456u);
  UFontTable fonts;
  // Asking for an unknown font adds it, with ids starting at 1. The third request differs only in
  // case and must find the first font again instead of adding another.
  EXPECT_EQ(fonts.GetFontId(u"Arial"), 1);
  EXPECT_EQ(fonts.GetFontId(u"Courier"), 2);
  EXPECT_EQ(fonts.GetFontId(u"ARIAL"), 1);

  UJobSettings settings;
  settings.m_nLengthUnit = kUsSurveyFeet;
  settings.SetScaleFactor(0.9996);
  settings.m_System[0] = {u"UTM", u"Zone 33", 33, u"WGS84", u"EGM96"};
  settings.m_bSwitch[2] = 1;
  // The letter outside ASCII shows whether the text encoding survives the round trip.
  settings.m_strSiteJobName = u"North \u00c5 site";
  UJobDetailsData details;
  details.SetDescription(u"Survey of the \u00c5 bridge");
  details.Set(1, u"Client");
  details.m_Diary = {{u"2026-12-17", u"Set out\nkerbs"}};
  {
    // Both storages are released at the end of this block. They must be, because Reopen asks for
    // exclusive access to the same file.
    stg::StoragePtr root = Create();
    stg::StoragePtr misc;
    ASSERT_EQ(root->CreateStorage(u"MiscellaneousData", kCreate, &misc), stg::S_OK);
    ASSERT_TRUE(text.Save(u"Text", *root));
    ASSERT_TRUE(colours.Save(u"Colours", *root));
    ASSERT_TRUE(fonts.Save(u"Fonts", *root));
    ASSERT_TRUE(settings.Save(u"Settings", *root));
    ASSERT_TRUE(details.SaveDetails(*misc));
    ASSERT_TRUE(details.SaveDiary(*misc));
    ASSERT_EQ(root->Commit(0), stg::S_OK);
  }
  stg::StoragePtr root = Reopen();
  UNamedTable textBack;
  ASSERT_TRUE(textBack.Load(u"Text", *root));
  UTableEntry entry;
  // The lookup ignores case after loading too, and finds the changed font under the original
  // record index.
  ASSERT_TRUE(textBack.Load(entry, u"$$Default"));
  EXPECT_EQ(entry.recordIndex, 3u);
  EXPECT_EQ(entry.Get(u"Font"), u"DejaVu Sans");
  EXPECT_DOUBLE_EQ(entry.GetDouble(u"Height"), 2.5);
  ASSERT_TRUE(textBack.Load(entry, u"Line\nbreak [x]=y"));
  EXPECT_EQ(entry.Get(u"Note"), u"a=b\\c\r\n");
  EXPECT_EQ(textBack.Find(u"missing"), 0);

  UColourTable coloursBack;
  ASSERT_TRUE(coloursBack.Load(u"Colours", *root));
  EXPECT_EQ(coloursBack.GetCount(), 17);
  EXPECT_EQ(coloursBack.GetColour(16), 0x123456u);
  UFontTable fontsBack;
  ASSERT_TRUE(fontsBack.Load(u"Fonts", *root));
  EXPECT_EQ(fontsBack.Find(u"Courier"), 2);

  UJobSettings settingsBack;
  ASSERT_TRUE(settingsBack.Load(u"Settings", *root));
  EXPECT_EQ(settingsBack, settings);
  EXPECT_FALSE(settingsBack.Load(u"Missing", *root));

  stg::StoragePtr misc;
  ASSERT_EQ(root->OpenStorage(u"MiscellaneousData", kOpen, &misc), stg::S_OK);
  UJobDetailsData detailsBack;
  ASSERT_TRUE(detailsBack.LoadDetails(*misc));
  ASSERT_TRUE(detailsBack.LoadDiary(*misc));
  EXPECT_EQ(detailsBack, details);
  // The file is let go before another process reads it.
  root.reset();
  misc.reset();

  // An outside reader finds the details where the layout says: count, format, then type 1 and
  // the description (type 9) as UTF-16LE.
  auto outside = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,struct,sys\n"
       "d=olefile.OleFileIO(sys.argv[1]).openstream('MiscellaneousData/Job Details').read()\n"
       "n,f=struct.unpack_from('<ii',d,0);o=8\n"
       "for i in range(n):\n"
       "  t,l=struct.unpack_from('<ii',d,o);o+=8\n"
       "  if t==9: print(d[o:o+l].decode('utf-16-le'))\n"
       "  o+=l\n",
       (dir_ / "job.kdx6").string()});
  // The tool's output is attached to the failure, so a Python without the olefile module can be
  // told from a wrong layout.
  EXPECT_EQ(outside.exit_code, 0) << outside.output;
  EXPECT_EQ(outside.output, "Survey of the \u00c5 bridge\n");
}

// Converts between metres and the job's length unit, with rounding to the asked number of
// decimals. 100 m is 328.08399 international feet, rounded to 328.0840, but 328.08333 US survey
// feet, rounded to 328.0833.
TEST_F(JobTablesTest, ConvertLengthByUnit) {
  struct Case {
    LengthUnit unit;
    double value;
    int decimals;
    // False goes from metres to the unit, true from the unit to metres.
    bool toMetres;
    double expected;
  } cases[] = {
      {kMetres, 100.0, 4, false, 100.0},
      {kInternationalFeet, 100.0, 4, false, 328.0840},
      {kUsSurveyFeet, 100.0, 4, false, 328.0833},
      {kInternationalFeet, 1.0, -1, true, 0.3048},
      {kInternationalFeet, 1.0 / 150.0, 4, false, 0.0219},
  };
  for (const Case& c : cases) {
    UJobSettings s;
    s.m_nLengthUnit = c.unit;
    // The narrow tolerance makes the rounding itself part of the check: 1/150 m is about 0.02187
    // feet, and only the rounded 0.0219 passes.
    EXPECT_NEAR(s.ConvertLength(c.value, c.decimals, c.toMetres), c.expected, 1e-9) << c.unit << " " << c.value;
  }
}

TEST_F(JobTablesTest, DetailsTakeTheFirstDescriptionWithTextAndRefuseDamage) {
  stg::StoragePtr root = Create();
  // The stream is released when the lambda ends, so the load that follows can open it. Creating it
  // again under the same name replaces the earlier content. A failed ASSERT leaves only the
  // lambda, not the test.
  auto write = [&](const std::string& bytes) {
    stg::StreamPtr s;
    ASSERT_EQ(root->CreateStream(u"Job Details", kCreate, &s), stg::S_OK);
    uint32_t written = 0;
    ASSERT_EQ(s->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), stg::S_OK);
  };
  // Three records: type 2 "x", an empty type 9, type 9 "ab".
  std::string good("\x03\0\0\0\x01\0\0\0"
                   "\x02\0\0\0\x02\0\0\0x\0"
                   "\x09\0\0\0\0\0\0\0"
                   "\x09\0\0\0\x04\0\0\0a\0b\0",
                   8 + 10 + 8 + 12);
  // The length is given explicitly because the bytes contain zeros: 8 for the head, 10 for "x", 8
  // for the empty record and 12 for "ab", 38 in all.
  write(good);
  UJobDetailsData details;
  ASSERT_TRUE(details.LoadDetails(*root));
  EXPECT_EQ(details.GetDescription(), u"ab");
  EXPECT_EQ(details.Get(2), u"x");
  write(good.substr(0, good.size() - 1));  // cut short
  UJobDetailsData untouched = details;
  // The last record announces 4 bytes of text and only 3 are left. The load must fail as a whole
  // and leave the object with its earlier values, not with the records read before the damage.
  EXPECT_FALSE(details.LoadDetails(*root));
  EXPECT_EQ(details, untouched);
}

// Follows a record file through its order of calls: create, header, records, close, then open and
// read.
TEST_F(JobTablesTest, RecordFileKeepsHeaderAndRecords) {
  // Records are passed as raw memory with the size fixed at creation. The checks compare a field,
  // since padding between the two members has no defined content.
  struct Entry {
    int32_t a;
    double b;
  };
  stg::StoragePtr root = Create();
  UFLRFile file;
  ASSERT_TRUE(file.Create(*root, u"LayerTransLookUpTable", sizeof(Entry)));
  ASSERT_TRUE(file.WriteHeader({u"$$DEFAULT", u"0"}));
  Entry first{7, 1.5}, second{8, 2.5};
  ASSERT_TRUE(file.Append(&first));
  ASSERT_TRUE(file.Append(&second));
  // The header has to come before the first record; once records are there it is refused.
  EXPECT_FALSE(file.WriteHeader({u"late"}));
  Entry changed{9, 3.5};
  // Positions start at 0, so this replaces the second record and the count stays at 2.
  ASSERT_TRUE(file.Write(1, &changed));
  file.Close();

  UFLRFile again;
  ASSERT_TRUE(again.Open(*root, u"LayerTransLookUpTable"));
  EXPECT_EQ(again.GetHeader(), (std::vector<std::u16string>{u"$$DEFAULT", u"0"}));
  ASSERT_EQ(again.GetCount(), 2u);
  Entry read{};
  ASSERT_TRUE(again.Read(1, &read));
  EXPECT_EQ(read.a, 9);
  // With two records the last valid position is 1.
  EXPECT_FALSE(again.Read(2, &read));
  again.Close();

  stg::StreamPtr junk;
  ASSERT_EQ(root->CreateStream(u"Junk", kCreate, &junk), stg::S_OK);
  uint32_t written = 0;
  ASSERT_EQ(junk->Write("FLR1\x10\0\0\0\xff\xff\0\0", 12, &written), stg::S_OK);
  // Released first, so that the refusal below comes from the content and not from a stream still
  // in use.
  junk.reset();
  EXPECT_FALSE(again.Open(*root, u"Junk"));
  EXPECT_FALSE(again.Open(*root, u"Missing"));
}

TEST_F(JobTablesTest, PicturesAndPreviewBitmap) {
  UImageContainer images(0);
  images.AddImage(u"site photo.jpg", std::string("\xff\xd8 jpeg bytes", 13));
  std::u16string job = U16((dir_ / "job.kdx6").string());
  // Pictures are kept beside the job, in a file of the same name with the extension kdxi.
  EXPECT_EQ(UImageContainer::GetImageContainerFileName(job), U16((dir_ / "job.kdxi").string()));
  ASSERT_TRUE(images.SaveContainer(job, false, true));
  EXPECT_NE(images.GetSepFileLPStorage(), nullptr);
  UImageContainer back(0);
  ASSERT_TRUE(back.OpenContainer(job));
  std::string bytes;
  ASSERT_TRUE(back.GetImage(u"site photo.jpg", bytes));
  EXPECT_EQ(bytes, std::string("\xff\xd8 jpeg bytes", 13));
  // A new container takes the place of the opened one, so the save below has no picture to write.
  back = UImageContainer(0);
  ASSERT_TRUE(back.SaveContainer(job));  // no pictures: the file goes
  EXPECT_FALSE(std::filesystem::exists(dir_ / "job.kdxi"));

  // Three by two pixels need six values. Their top bytes differ (FF, 80 and 00), so the comparison
  // also shows that this byte is kept.
  UBitmap bitmap{3, 2, {0xFF000000, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF, 0}};
  stg::StoragePtr root = Create();
  ASSERT_TRUE(SaveBitmapToStorage(*root, u"Preview Thumbnails", bitmap, 0));
  UBitmap read;
  ASSERT_TRUE(LoadBitmapFromStorage(*root, u"Preview Thumbnails", read));
  EXPECT_EQ(read, bitmap);
  // Two by two pixels need four values and only one is given.
  EXPECT_FALSE(SaveBitmapToStorage(*root, u"Bad", UBitmap{2, 2, {1}}, 0));
  EXPECT_FALSE(LoadBitmapFromStorage(*root, u"Missing", read));
}

}  // namespace
}  // namespace kdx

#include "record_text.h"

namespace kdx {
namespace {

// A line with n commas gives n + 1 fields: "a,,b," has three and gives four, two of them empty.
// The same vector serves all three calls, so going from four fields to one also shows that old
// fields are dropped.
TEST(ParseRecord, SplitsAtEveryCommaAndKeepsTheFieldsAsWritten) {
  std::vector<std::u16string> fields;
  EXPECT_EQ(ParseRecord(u" PT , 33001 ,Place point", fields), 3);
  EXPECT_EQ(fields, (std::vector<std::u16string>{u" PT ", u" 33001 ", u"Place point"}));
  EXPECT_EQ(ParseRecord(u"a,,b,", fields), 4);
  EXPECT_EQ(fields, (std::vector<std::u16string>{u"a", u"", u"b", u""}));
  EXPECT_EQ(ParseRecord(u"", fields), 1);
  EXPECT_EQ(fields, (std::vector<std::u16string>{u""}));
}

}  // namespace
}  // namespace kdx
