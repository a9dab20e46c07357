// The whole-job calls and the copy-data channel in process, on a real job: the list of open jobs
// and its sizes, the survey codes through XML read back by an outside parser, opening and making
// jobs through the host, the imports' answers, and the kind-3 field table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "copy_data.h"
#include "dispatch_table.h"
#include "job_fixture.h"
#include "job_settings.h"
#include "kdrx_doc.h"
#include "kdrx_proxy.h"
#include "message_box.h"
#include "recorder.h"
#include "status_codes.h"
#include "survey_calls.h"
#include "survey_doc.h"
#include "testsupport.h"
#include "utf.h"

namespace office::automation {
namespace {

// Drives the whole-job methods and the copy-data channel against a real job, with this host
// standing in for the program around it. The host scripts what opening or making a job answers and
// keeps what it was asked, so a test can tell a call refused early from one that reached the
// program. Method calls go by name through the dispatch table, while copy-data blocks go straight
// to HandleCopyData with the host. Calls into the survey library are read from a recorder shared
// by the whole process, which has to be reset around each test.
class JobHostFake : public AutomationHost {
 public:
  KdrxDoc* ActiveJob() override { return job; }
  bool IsViewIdle() override { return true; }
  bool ZoomAll(KdrxDoc&) override { return false; }
  bool ZoomWindow(KdrxDoc&, const kdx::UWRect&) override { return false; }
  std::vector<std::u16string> OpenJobPaths() override { return paths; }
  bool OpenJobFile(const std::u16string& path) override {
    opened.push_back(path);
    return open_succeeds;
  }
  bool NewJob() override {
    ++new_jobs;
    return new_job_made;
  }
  void ShowMainWindow() override { ++shown; }

  KdrxDoc* job = nullptr;
  // Paths of the open jobs as the program would list them; the active job may be among them in
  // another spelling.
  std::vector<std::u16string> paths;
  // Grows on each request, also when open_succeeds makes the request fail.
  std::vector<std::u16string> opened;
  bool open_succeeds = true;
  bool new_job_made = true;
  int new_jobs = 0;
  int shown = 0;
};

class JobLevelTest : public JobFixture<JobHostFake> {
 protected:
  // The reset comes before the job is opened, so calls and scripted answers left by an earlier
  // test cannot be counted here.
  void SetUp() override {
    kdx::CallRecorder::Instance().Reset();
    JobFixture::SetUp();
  }
  // The job closes first, so that whatever closing records is wiped as well.
  void TearDown() override {
    JobFixture::TearDown();
    kdx::CallRecorder::Instance().Reset();
  }

  // Expects the call to get past the table's own checks; what the method answers is left to the
  // caller. The arguments are taken by reference because methods write their results into them.
  AutoValue Call(const char* name, std::vector<AutoValue>& args) {
    AutoValue result;
    int bad = -1;
    EXPECT_EQ(InvokeEntry(proxy_, LookUpDispatchId(name), args, result, bad), CallError::kNone) << name;
    return result;
  }
  // Takes a temporary list, for calls whose written-back arguments do not matter, and reads the
  // answer as an integer.
  int Status(const char* name, std::vector<AutoValue>&& args) { return Call(name, args).i; }
  std::string Write(const std::string& name, const std::string& text) {
    const std::filesystem::path file = env_.Folder() / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a method opens it.
    std::ofstream(file) << text;
    return file.string();
  }
  static AutoValue Path(const std::string& path) { return AutoValue::Text(platform::text::U16(path)); }

};

TEST_F(JobLevelTest, OpenJobListPutsTheActiveJobFirstOnceAndCountsBytes) {
  host_.job->SetPathName(u"/jobs/A.kdxx", false);
  // The second path is the active job in other letter case and must not be listed again.
  host_.paths = {u"/jobs/B.kdxx", u"/JOBS/a.KDXX", u"/jobs/C.kdxx"};
  // The size goes in as -1 and the list is still written, so the room is judged by the string's
  // own length.
  std::vector<AutoValue> args = {AutoValue::Text(std::u16string(40, u'#')), AutoValue::I4(-1)};
  EXPECT_EQ(Call("GetListOfAllOpenSurveyDocuments", args).i, kStatusOk);
  const std::u16string list = u"/jobs/A.kdxx|/jobs/B.kdxx|/jobs/C.kdxx";
  // Three paths of 12 characters and two separators make 38; with the closing NUL that is 39
  // characters, or 78 bytes, which fit the 80 bytes given.
  EXPECT_EQ(args[1].i, static_cast<int>((list.size() + 1) * 2));
  EXPECT_EQ(args[0].s.text.substr(0, list.size() + 1), list + u'\0');
  EXPECT_EQ(args[0].s.text.size(), 40u) << "the caller's length stays";

  // A path of 10 characters needs 22 bytes: 11 characters take it, 10 take nothing.
  host_.job->SetPathName(u"/tmp/a.kdx", false);
  host_.paths.clear();
  struct Case {
    std::size_t characters;
    bool written;
  } cases[] = {{11, true}, {10, false}};
  for (const Case& c : cases) {
    std::vector<AutoValue> sized = {AutoValue::Text(std::u16string(c.characters, u'#')), AutoValue::I4(0)};
    // A string that is too short is no error: the status stays kStatusOk and the size tells the
    // client how much to bring next time.
    EXPECT_EQ(Call("GetListOfAllOpenSurveyDocuments", sized).i, kStatusOk);
    EXPECT_EQ(sized[1].i, 22);
    // The explicit length of 11 keeps the NUL in the expected text.
    EXPECT_EQ(sized[0].s.text, c.written ? std::u16string(u"/tmp/a.kdx\0", 11) : std::u16string(c.characters, u'#'));
  }

  // Taken out of the host only for this check. It must be put back below, or TearDown finds no job
  // to close.
  KdrxDoc* job = std::exchange(host_.job, nullptr);
  std::vector<AutoValue> none = {AutoValue::Text(std::u16string(40, u'#')), AutoValue::I4(7)};
  EXPECT_EQ(Call("GetListOfAllOpenSurveyDocuments", none).i, kStatusNoJob);
  // Without a job the size is still written, as 0, so the 7 sent does not remain.
  EXPECT_EQ(none[1].i, 0);
  host_.job = job;
}

TEST_F(JobLevelTest, SurveyCodesGoInAndOutAsXml) {
  const std::string in = Write("codes.xml",
                               "<SurveyCodes><Code name='TR' description='Tree &amp; bush' layer='Vegetation'/>"
                               "<Code name='FH' description='Fire hydrant' layer='Services'/>"
                               "<Layer name='Vegetation' colour='3'/><Layer name='Services' colour='5'/></SurveyCodes>");
  EXPECT_EQ(Status("ImportSurveyCodesFromXMLFile", {Path(in), AutoValue::Bool(false)}), kStatusOk);
  EXPECT_TRUE(host_.job->IsModified());
  EXPECT_NE(host_.job->GetSurveyDocument()->GetLayerId(u"Vegetation"), 0u) << "the file's layers are made";
  // Two codes came in, but the library is saved once for the whole import.
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("USvyCodeLib::Save").size(), 1u);
  EXPECT_EQ(kdx::CallRecorder::Instance().CallsOf("USvyCodeLib::SetModified").size(), 1u);

  const std::string out = (env_.Folder() / "out.xml").string();
  EXPECT_EQ(Status("ExportSurveyCodesToXMLFile", {Path(out)}), kStatusOk);
  // An outside parser reads what was written.
  const testsupport::ToolResult read = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import sys, xml.etree.ElementTree as E\n"
       "r = E.parse(sys.argv[1]).getroot()\n"
       "print(';'.join(c.get('name') + '=' + c.get('description') + '@' + c.get('layer') for c in r.iter('Code')))\n"
       "print(';'.join(l.get('name') + ':' + l.get('colour') for l in r.iter('Layer')))",
       out});
  EXPECT_EQ(read.exit_code, 0) << read.output;
  // The ampersand was decoded on the way in and has to be escaped again on the way out, or the
  // parser would reject the file. Codes and layers keep the order they had in the imported file.
  EXPECT_EQ(read.output, "TR=Tree & bush@Vegetation;FH=Fire hydrant@Services\nVegetation:3;Services:5\n");

  // A file without codes changes nothing; one that is no survey-code file is a failure.
  host_.job->SetModifiedFlag(false);
  // Forgets the Save of the first import, so the check after the loop sees only these four calls.
  kdx::CallRecorder::Instance().Reset();
  const std::string empty = Write("empty.xml", "<SurveyCodes/>");
  struct Case {
    std::string file;
    bool flag;
    int expected;
  } cases[] = {{empty, false, kStatusOk},
               {empty, true, kStatusOk},
               {Write("other.xml", "<Other/>"), false, kStatusFailed},
               {(env_.Folder() / "missing.xml").string(), false, kStatusFailed}};
  for (const Case& c : cases) {
    EXPECT_EQ(Status("ImportSurveyCodesFromXMLFile", {Path(c.file), AutoValue::Bool(c.flag)}), c.expected) << c.file;
  }
  // Checked once after the loop, so none of the four imports may have marked the job or saved the
  // library.
  EXPECT_FALSE(host_.job->IsModified());
  EXPECT_TRUE(kdx::CallRecorder::Instance().CallsOf("USvyCodeLib::Save").empty());
  // The folder does not exist and the export answers a failure instead of making it.
  EXPECT_EQ(Status("ExportSurveyCodesToXMLFile", {Path((env_.Folder() / "no-folder" / "x.xml").string())}), kStatusFailed);
}

TEST_F(JobLevelTest, OpeningMakingAndImportingAnswerTheirOutcome) {
  // A relative path is refused: the client's folder is not the program's.
  const std::string site = Write("site.kdxx", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
  // The refusal comes before the host is asked, which the empty list of opened paths shows.
  EXPECT_EQ(Status("OpenCAD_ProjectFile", {AutoValue::Text(u"jobs/../site.kdxx")}), kStatusInvalid);
  EXPECT_TRUE(host_.opened.empty());
  // An absolute one reaches the program normalised, once the file begins as a job does.
  EXPECT_EQ(Status("OpenCAD_ProjectFile", {Path((env_.Folder() / "jobs" / ".." / "site.kdxx").string())}), kStatusOk);
  ASSERT_EQ(host_.opened.size(), 1u);
  // The pair "jobs/.." is gone from the path the host receives.
  EXPECT_EQ(host_.opened[0], platform::text::U16(site));
  host_.open_succeeds = false;
  EXPECT_EQ(Status("OpenCAD_ProjectFile", {Path(site)}), kStatusInvalid);
  // A failed open gives the same status as a refused path; only the second entry here shows that
  // the program was asked this time.
  EXPECT_EQ(host_.opened.size(), 2u);

  std::vector<AutoValue> none;
  EXPECT_EQ(Call("CreateNewJob", none).type, VarType::kBool);
  EXPECT_EQ(Call("CreateNewJob", none).i, 1) << "a job that was made answers true";
  host_.new_job_made = false;
  EXPECT_EQ(Call("CreateNewJob", none).i, 0);
  // Three calls were made above, and the one that failed counts too.
  EXPECT_EQ(host_.new_jobs, 3);

  const std::string exchange = Write("site.hxo", "exchange");
  const std::string missing = (env_.Folder() / "missing.hxo").string();
  struct Case {
    const char* method;
    std::string file;
    int expected;
  } cases[] = {{"ImportHalcyraOfficeExchangeFiles", exchange, kStatusOk},
               {"ImportHalcyraOfficeExchangeFiles", missing, kStatusFailed},
               {"ImportHcXML", exchange, kStatusOk},
               {"ImportHcXML", missing, kStatusFailed},
               {"ImportHalcyraFieldJob", missing, kStatusOk}};
  // The two exchange imports fail on a missing file, while the field-job import answers kStatusOk
  // for one.
  for (const Case& c : cases) EXPECT_EQ(Status(c.method, {Path(c.file)}), c.expected) << c.method << " " << c.file;
  // Four of the five rows are exchange imports, and the window is shown for the missing files too.
  EXPECT_EQ(host_.shown, 4) << "the exchange imports bring the main window forward";
  auto& rec = kdx::CallRecorder::Instance();
  // Two calls although one file was missing: the importer itself is handed the path and reports
  // the failure. The recorder keeps arguments as text, hence "1" and "0" below.
  ASSERT_EQ(rec.CallsOf("ImportFromHXOExchangeFormat").size(), 2u);
  EXPECT_EQ(rec.CallsOf("ImportFromHXOExchangeFormat")[0].args[3], u"Halcyra");
  EXPECT_EQ(rec.CallsOf("ImportFromHXOExchangeFormat")[0].args[4], u"1");
  EXPECT_EQ(rec.CallsOf("ImportHcXMLFileAsExchange")[0].args[3], u"1");
  EXPECT_EQ(rec.CallsOf("ImportTervikJob")[0].args[2], u"0");

  // The file used below exists, so the absent job is the only reason for the refusals.
  KdrxDoc* job = std::exchange(host_.job, nullptr);
  for (const char* method : {"ImportHalcyraFieldJob", "ImportHalcyraOfficeExchangeFiles", "ImportHcXML",
                             "ExportSurveyCodesToXMLFile"})
    EXPECT_EQ(Status(method, {Path(exchange)}), kStatusNoJob) << method;
  // Stands outside the loop because it takes a second argument, and a wrong count would be refused
  // before the method ran.
  EXPECT_EQ(Status("ImportSurveyCodesFromXMLFile", {Path(exchange), AutoValue::Bool(true)}), kStatusNoJob);
  host_.job = job;
}

std::vector<std::uint8_t> Block(std::u16string_view text) {
  std::vector<std::uint8_t> block = CopyDataBlock(text);
  // The terminator is one UTF-16 unit, so two bytes go: "abc" shrinks from 8 bytes to 6.
  block.resize(block.size() - 2);  // without its NUL, as a client may send it
  return block;
}

// The block's length is the limit and a NUL only ends the text sooner: in the first block "c" lies
// behind the NUL and is dropped. A single byte left at the end is half a character and is ignored.
TEST(CopyDataText, StopsAtTheFirstNulAndNeverReadsPastTheBlock) {
  const std::vector<std::uint8_t> with_nul = {'a', 0, 'b', 0, 0, 0, 'c', 0};
  EXPECT_EQ(CopyDataText(with_nul), u"ab");
  EXPECT_EQ(CopyDataText(Block(u"abc")), u"abc");
  const std::vector<std::uint8_t> odd = {'a', 0, 'b'};
  EXPECT_EQ(CopyDataText(odd), u"a");
  EXPECT_EQ(CopyDataText({}), u"");
  // The low byte comes first, and the NUL is part of the block.
  EXPECT_EQ(CopyDataBlock(u"\u00e9"), (std::vector<std::uint8_t>{0xe9, 0, 0, 0}));
}

// Leading white space is skipped, one sign may follow, and reading stops at the first character
// that is no digit. In "- 1" the sign is not followed by a digit, so the value is 0. Numbers too
// large for 32 bits stop at the nearest limit. The lowest value is written as -2147483647 - 1
// because 2147483648 does not fit an int.
TEST(CopyDataText, DecimalsAreReadAsTheRunTimeReadsThem) {
  struct Case {
    std::u16string_view text;
    std::int32_t value;
  } cases[] = {{u"7", 7},          {u"  -12x", -12},         {u"+3", 3},        {u"\t\n 5", 5},
               {u"", 0},           {u"x1", 0},               {u"- 1", 0},       {u"1 2", 1},
               {u"2147483647", 2147483647}, {u"99999999999", 2147483647}, {u"-2147483648", -2147483647 - 1},
               {u"-99999999999", -2147483647 - 1}};
  for (const Case& c : cases) EXPECT_EQ(ReadDecimal(c.text), c.value) << platform::text::U8(c.text);
}

// The settings a list changes, as text, to compare against the field table.
std::string Describe(const kdx::UJobSettings& s) {
  auto sys = [](const kdx::UCoordinateSystem& c) {
    return platform::text::U8(c.projection1 + u"/" + c.projection2 + u"/") + std::to_string(c.value) + "/" +
           platform::text::U8(c.ellipsoid + u"/" + c.geoid);
  };
  // The three switches stand side by side without separators, so sw011 means the first is off and
  // the other two are on.
  return sys(s.m_System[0]) + " " + sys(s.m_System[1]) + " sw" + std::to_string(s.m_bSwitch[0]) +
         std::to_string(s.m_bSwitch[1]) + std::to_string(s.m_bSwitch[2]) + " unit" + std::to_string(s.m_nLengthUnit) +
         " opt" + std::to_string(s.m_nLengthUnitOption);
}

// Fields 1 to 5 fill the first system and 6 to 10 the second. Field 11 sets the second switch and
// field 12 the first, 13 the length unit, 14 its option and 15 the third switch. An empty field
// among the first ten leaves its setting alone, but an empty field 11 ends the list, so nothing
// after it is stored.
TEST(CopyDataFields, EachFieldSetsItsSettingAndAGapEndsTheList) {
  kdx::UJobSettings before;
  before.m_System[0] = {u"P", u"Q", 1, u"E", u"G"};
  before.m_System[1] = {u"p", u"q", 2, u"e", u"g"};
  before.m_bSwitch[0] = 1;
  before.m_nLengthUnit = 1;
  before.m_nLengthUnitOption = 9;
  // Makes sure of the starting text, since the rows below expect parts of it to remain.
  ASSERT_EQ(Describe(before), "P/Q/1/E/G p/q/2/e/g sw100 unit1 opt9");
  struct Case {
    std::u16string_view list;
    // Counts the settings stored, not the fields sent. A field counts only once its comma has
    // come: "a,b" stores 1, and the full list without its last comma stores 14 and leaves the
    // third switch off.
    int stored;
    // Text keeps its spaces, "x7" reads as 0, and of 65538 only the low 16 bits reach the unit,
    // which gives 2.
    std::string after;
  } cases[] = {
      {u"a,b,7,c,d,e,f,8,g,h,1,0,2,3,1,", 15, "a/b/7/c/d e/f/8/g/h sw011 unit2 opt3"},
      {u"a,b,7,c,d,e,f,8,g,h,1,0,2,3,1", 14, "a/b/7/c/d e/f/8/g/h sw010 unit2 opt3"},
      {u",,,,,,,,,,1,1,1,1,1,", 5, "P/Q/1/E/G p/q/2/e/g sw111 unit1 opt1"},
      {u"a,b,7,c,d,e,f,8,g,h,,1,2,3,1,", 10, "a/b/7/c/d e/f/8/g/h sw100 unit1 opt9"},
      {u"a,b", 1, "a/Q/1/E/G p/q/2/e/g sw100 unit1 opt9"},
      {u" a , b,x7,,,,,,,,,", 3, " a / b/0/E/G p/q/2/e/g sw100 unit1 opt9"},
      {u",,,,,,,,,,1,1,65538,-1,0,", 5, "P/Q/1/E/G p/q/2/e/g sw110 unit2 opt-1"},
      {u"", 0, "P/Q/1/E/G p/q/2/e/g sw100 unit1 opt9"},
  };
  for (const Case& c : cases) {
    // Starts from the same settings for each row, so no row builds on the one before.
    kdx::UJobSettings s = before;
    EXPECT_EQ(ApplyJobCoordinateList(c.list, s), c.stored) << platform::text::U8(c.list);
    EXPECT_EQ(Describe(s), c.after) << platform::text::U8(c.list);
  }
}

TEST_F(JobLevelTest, CopyDataAnswersKindOneAndAppliesKindThreeToTheActiveJob) {
  auto& rec = kdx::CallRecorder::Instance();
  // Scripts the calculator's answer, so the test depends on how the text is passed through and not
  // on any geodetic data.
  rec.ScriptText("USurveyDoc::GetGeodeticParameters.answer", u"ETRS89,GRS80");
  CopyDataReply reply = HandleCopyData(host_, kCopyDataGeodeticRequest, Block(u"zone 32"));
  EXPECT_TRUE(reply.handled);
  EXPECT_EQ(reply.kind, kCopyDataGeodeticAnswer);
  EXPECT_EQ(reply.data, CopyDataBlock(u"ETRS89,GRS80"));
  ASSERT_EQ(rec.CallsOf("USurveyDoc::GetGeodeticParameters").size(), 1u);
  // The request came without a NUL and arrives whole.
  EXPECT_EQ(rec.CallsOf("USurveyDoc::GetGeodeticParameters")[0].args[0], u"zone 32");
  // An empty request still gets its answer, empty when the calculator gives none.
  reply = HandleCopyData(host_, kCopyDataGeodeticRequest, {});
  EXPECT_EQ(reply.kind, kCopyDataGeodeticAnswer);
  EXPECT_EQ(reply.data, (std::vector<std::uint8_t>{0, 0}));

  const kdx::UJobSettings before = host_.job->GetJobSettings();
  // The last kind has 3 in its low 32 bits, so a comparison cut to 32 bits would wrongly apply the
  // list.
  for (std::uint64_t kind : {0ull, 2ull, 4ull, 0x100000003ull}) {
    reply = HandleCopyData(host_, kind, Block(u"a,b,7,c,d,e,f,8,g,h,1,0,2,3,1,"));
    EXPECT_FALSE(reply.handled) << kind;
    EXPECT_EQ(reply.kind, 0u);
    EXPECT_TRUE(reply.data.empty());
  }
  EXPECT_TRUE(host_.job->GetJobSettings() == before);
  EXPECT_FALSE(host_.job->IsModified());

  reply = HandleCopyData(host_, kCopyDataJobCoordinates, Block(u"a,b,7,c,d,e,f,8,g,h,1,0,2,3,1,"));
  EXPECT_TRUE(reply.handled);
  EXPECT_EQ(Describe(host_.job->GetJobSettings()), "a/b/7/c/d e/f/8/g/h sw011 unit2 opt3");
  EXPECT_TRUE(host_.job->IsModified());
  // The same list again changes nothing, so the job is not marked; no job, nothing applied.
  host_.job->SetModifiedFlag(false);
  // A list that changes nothing is still handled; only the modified flag tells the two cases
  // apart.
  EXPECT_TRUE(HandleCopyData(host_, kCopyDataJobCoordinates, Block(u"a,b,7,c,d,e,f,8,g,h,1,0,2,3,1,")).handled);
  EXPECT_FALSE(host_.job->IsModified());
  KdrxDoc* job = std::exchange(host_.job, nullptr);
  // The list would store a field if there were a job, so the answer comes from the missing job
  // alone.
  EXPECT_FALSE(HandleCopyData(host_, kCopyDataJobCoordinates, Block(u"x,")).handled);
  host_.job = job;
}

}  // namespace
}  // namespace office::automation
