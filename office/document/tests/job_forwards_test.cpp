// The job's forwards to its sewer and trench containers, the renames, temporary kerbs, the
// attribute database and the ePlan menu lists merged into the job's attributes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "attributes.h"
#include "job_containers.h"
#include "job_test_util.h"
#include "kdrx_doc.h"
#include "recorder.h"
#include "survey_doc.h"
#include "utf.h"

namespace office::testing {
namespace {

// One recorder serves the whole test program, so calls and scripted answers outlive a job or a
// test until Reset is called.
kdx::CallRecorder& Rec() { return kdx::CallRecorder::Instance(); }

// Gathers the arguments of the recorded calls to one function, in the order the recorder gives
// them. Comparing the whole list therefore checks the number of calls as well as their arguments;
// a function that was not called gives an empty list.
std::vector<std::vector<std::u16string>> ArgsOf(const std::string& function) {
  std::vector<std::vector<std::u16string>> args;
  for (const kdx::RecordedCall& call : Rec().CallsOf(function)) args.push_back(call.args);
  return args;
}

kdx::UAttributeEntry Entry(const std::u16string& name, std::uint32_t type, std::vector<std::u16string> menu) {
  return {name, type, std::move(menu)};
}

// The tests share two things outside the job: the call recorder, emptied before each test, and the
// ePlan library table, emptied after it. A test that needs another shared setting must put it back
// here as well.
class JobForwardsTest : public OpenJobsTestBase {
 protected:
  void SetUp() override {
    OpenJobsTestBase::SetUp();
    // Comes after the base set-up, so that calls recorded during it do not count in a test's
    // expectations.
    Rec().Reset();
  }
  void TearDown() override {
    // Most tests return with a job still open and rely on this to close it.
    CloseAll();
    // The library table is set outside any job, so closing the jobs does not remove it. An empty
    // table keeps one test's menus out of the next.
    kdx::SetEPlanLibraryTable(kState, kdx::UAttributeTable());
    OpenJobsTestBase::TearDown();
  }

  // The id under which a test stores its library table. The scripted state lookup must answer the
  // same id, or the merge would look for another table; it shows up as "42" in the recorded
  // arguments.
  static constexpr int kState = 42;
};

TEST_F(JobForwardsTest, ForwardsAnswerTheirDefaultsWithoutContainersOrDatabase) {
  KdrxDoc doc;  // no model: no containers, no attribute database
  EXPECT_FALSE(doc.FindSewer(u"S"));
  EXPECT_TRUE(doc.CanDeleteSewer(u"S"));
  EXPECT_FALSE(doc.FindTrench(u"T"));
  EXPECT_TRUE(doc.CanDeleteTrench(u"T"));
  EXPECT_FALSE(doc.RenameKerb(u"a", u"b"));
  EXPECT_FALSE(doc.RenameDrain(u"a", u"b"));
  EXPECT_FALSE(doc.RenameSewer(u"a", u"b"));
  EXPECT_FALSE(doc.RenameTrench(u"a", u"b"));
  doc.DeleteSewer(u"S");
  doc.DeleteTrench(u"T");
  doc.DeleteTempKerb(u"K");
  doc.StartTransactionAttributesDatabase();
  doc.EndTransactionAttributesDatabase();
  // The entry is there beforehand so that a load which cleared or filled the array without a
  // database would be noticed.
  kdx::UAttributeArray attributes{{u"stale", u"x"}};
  doc.SaveAttributesToDatabase(7, attributes, true);
  doc.LoadAttributesFromDatabase(7, attributes);
  EXPECT_EQ(attributes.size(), 1u) << "left as it was";
  kdx::UAttributeTable table(7);
  doc.SaveAttributeTableToDatabase(table, true);
  doc.LoadAttributeTableFromDatabase(table);
  doc.LoadAttributeObjectsMenuList(table, attributes);
  // With the options switched on, the 0 below can only come from the job having no database, not
  // from the switch.
  Rec().Script("ePlanOptionsActive", 1);
  EXPECT_EQ(doc.UpdateEPlanAttributeMenuList(), 0);
  EXPECT_TRUE(Rec().CallsOf("UDatabase::SaveAttributesToDatabase").empty());
  EXPECT_TRUE(Rec().CallsOf("LoadAttributeTableFromEPlanLibrary").empty());
}

// The diameter of pipe "P1" in the sewer "Trunk"; empty when there is no such pipe.
std::u16string TrunkPipeDiameter(const KdrxDoc* doc) {
  // The container is used without a null check, so the job must have its model. A missing sewer
  // gives the empty text too, just as a missing pipe does.
  const USewerDoc* sewer = doc->GetSewerDataContainer()->GetSewerDoc(u"Trunk");
  kdx::UTableEntry pipe;
  return sewer && sewer->Table().Load(pipe, u"P1") ? pipe.Get(u"Diameter") : u"";
}

// The job is saved and opened twice, so the names and the pipe must survive in the file and not
// just in memory.
TEST_F(JobForwardsTest, SewersTrenchesAndDrainsAreFoundDeletedAndRenamedAcrossSaveAndReopen) {
  KdrxDoc* doc = NewJob();
  ASSERT_NE(doc->GetSewerDataContainer(), nullptr);
  ASSERT_NE(doc->GetTrenchDataContainer(), nullptr);
  USewerDoc* sewer = doc->GetSewerDataContainer()->AddSewer(u"Main");
  ASSERT_NE(sewer, nullptr);
  kdx::UTableEntry pipe;
  pipe.name = u"P1";
  // The pipe's diameter is the mark that shows later whether a rename carried the sewer's table
  // along or made an empty sewer.
  pipe.Set(u"Diameter", u"300");
  ASSERT_TRUE(sewer->Table().Add(pipe));
  ASSERT_NE(doc->GetSewerDataContainer()->AddSewer(u"Branch"), nullptr);
  ASSERT_NE(doc->GetTrenchDataContainer()->AddDocument(u"T1"), nullptr);
  ASSERT_NE(doc->GetDrainDataContainer()->AddDrain(u"North"), nullptr);
  ASSERT_TRUE(doc->DoSave(Path("net.rvp").c_str(), true)) << Shown();
  Close(doc);

  KdrxDoc* back = Open(Path("net.rvp"));
  // Names are matched without regard to case: the sewer was added as "Main".
  EXPECT_TRUE(back->FindSewer(u"main"));
  EXPECT_TRUE(back->FindTrench(u"T1"));
  EXPECT_FALSE(back->FindTrench(u"Main"));
  // Renames: the data move with the name; refused for a missing name, an empty or a taken one.
  const struct {
    const char* what;
    // A pointer to a member lets one table drive all three renames. The rows run in order on the
    // same job and build on each other: the first turns "Main" into "Trunk", so the second can
    // start from "Trunk" and the fourth finds no "Main".
    bool (KdrxDoc::*rename)(const std::u16string&, const std::u16string&);
    const char16_t* from;
    const char16_t* to;
    bool expected;
  } cases[] = {
      {"sewer", &KdrxDoc::RenameSewer, u"Main", u"Trunk", true},
      {"sewer to a taken name", &KdrxDoc::RenameSewer, u"Trunk", u"branch", false},
      {"sewer, case only", &KdrxDoc::RenameSewer, u"Branch", u"BRANCH", false},
      {"missing sewer", &KdrxDoc::RenameSewer, u"Main", u"Other", false},
      {"sewer to no name", &KdrxDoc::RenameSewer, u"Branch", u"", false},
      {"trench", &KdrxDoc::RenameTrench, u"T1", u"T2", true},
      {"drain", &KdrxDoc::RenameDrain, u"north", u"N2", true},
      {"drain to a sewer's name", &KdrxDoc::RenameDrain, u"N2", u"Trunk", true},
  };
  for (const auto& c : cases) EXPECT_EQ((back->*c.rename)(c.from, c.to), c.expected) << c.what;
  EXPECT_FALSE(back->FindSewer(u"Main"));
  EXPECT_EQ(TrunkPipeDiameter(back), u"300");
  EXPECT_TRUE(back->FindSewer(u"Branch"));
  EXPECT_TRUE(back->FindTrench(u"T2"));
  EXPECT_TRUE(back->FindDrain(u"Trunk"));
  EXPECT_TRUE(back->IsModified());

  // What is asked before a deletion reaches the container's rule, and the deletion goes through.
  Rec().Script("USewerDataContainer::CanDeleteSewer", 0);
  // The scripted 0 makes the sewer container refuse. The trench rule has no script and gives its
  // usual yes, so the two answers differ and cannot come from one fixed value.
  EXPECT_FALSE(back->CanDeleteSewer(u"Branch"));
  EXPECT_TRUE(back->CanDeleteTrench(u"T2"));
  EXPECT_EQ(ArgsOf("USewerDataContainer::CanDeleteSewer"), (std::vector<std::vector<std::u16string>>{{u"Branch"}}));
  EXPECT_EQ(ArgsOf("UTrenchDataContainer::CanDeleteDocument"), (std::vector<std::vector<std::u16string>>{{u"T2"}}));
  // The sewer is deleted although the question about it was just answered with no, and it is found
  // under another case of its name.
  back->DeleteSewer(u"branch");
  back->DeleteTrench(u"T2");
  EXPECT_FALSE(back->FindSewer(u"Branch"));
  EXPECT_FALSE(back->FindTrench(u"T2"));

  ASSERT_TRUE(back->DoSave(Path("net.rvp").c_str(), true)) << Shown();
  // An outside reader sees the renamed storages, and none left under the old names.
  ASSERT_TRUE(back->DoSave(Path("net.kdx11").c_str(), false)) << Shown();
  // Lists just the storages directly below the three data folders, so deeper storages and other
  // parts of the job cannot disturb the comparison.
  const auto listed = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import olefile,sys\n"
       "f=olefile.OleFileIO(sys.argv[1])\n"
       "print(sorted('/'.join(e[-2:]) for e in f.listdir(streams=False,storages=True)"
       " if len(e)==2 and e[0] in ('SewerData','TrenchData','DrainageData')))\n",
       (Dir() / "net.kdx11").string()});
  // "Branch" and "T2" were deleted, which leaves one sewer and one drain. Both may be called
  // "Trunk" because each kind has its own storage.
  EXPECT_EQ(listed.output, "['DrainageData/Trunk', 'SewerData/Trunk']\n") << listed.output;
  Close(back);
  KdrxDoc* third = Open(Path("net.rvp"));
  EXPECT_TRUE(third->FindSewer(u"Trunk"));
  EXPECT_FALSE(third->FindSewer(u"Main"));
  EXPECT_FALSE(third->FindSewer(u"Branch"));
  EXPECT_FALSE(third->FindTrench(u"T1"));
  EXPECT_FALSE(third->FindTrench(u"T2"));
  EXPECT_TRUE(third->FindDrain(u"Trunk"));
  EXPECT_EQ(TrunkPipeDiameter(third), u"300");
}

TEST_F(JobForwardsTest, RenamedKerbKeepsItsIndexAndColour) {
  KdrxDoc* doc = NewJob();
  ASSERT_TRUE(doc->GetKerbDataContainer()->AddKerb(u"K1", 2));
  ASSERT_TRUE(doc->GetKerbDataContainer()->AddKerb(u"K2", 4));
  // Clears any mark left by adding the kerbs, so that the last check speaks for the renames alone.
  doc->SetModified(0);
  EXPECT_TRUE(doc->RenameKerb(u"k1", u"Kerb A"));
  // Kerbs differ from sewers here: a sewer refuses a new name that differs in case alone.
  EXPECT_TRUE(doc->RenameKerb(u"K2", u"k2")) << "a change of case alone";
  // The kerb is called "k2" by now, and "K2" still counts as taken because case is ignored.
  EXPECT_FALSE(doc->RenameKerb(u"Kerb A", u"K2"));
  EXPECT_FALSE(doc->RenameKerb(u"K9", u"K10"));
  EXPECT_FALSE(doc->RenameKerb(u"k2", u""));
  EXPECT_EQ(doc->GetKerbName(0), u"Kerb A");
  EXPECT_EQ(doc->GetKerbName(1), u"k2");
  EXPECT_EQ(doc->GetKerbDataContainer()->GetKerbColour(0), 2);
  EXPECT_FALSE(doc->FindKerb(u"K1"));
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(JobForwardsTest, DeletingATemporaryKerbLeavesTheOthers) {
  KdrxDoc* doc = NewJob();
  kdx::UTempKerbDataContainer* kerbs = doc->GetTempKerbDataContainer();
  kerbs->AddTempKerbDoc(u"TK1");
  kerbs->AddTempKerbDoc(u"TK2");
  doc->DeleteTempKerb(u"TK1");
  // Deleting an unknown name must do nothing, and "TK2" must still be there.
  doc->DeleteTempKerb(u"missing");
  EXPECT_EQ(kerbs->GetDocumentList(), std::vector<std::u16string>{u"TK2"});
  EXPECT_EQ(kerbs->GetTempKerbDoc(u"TK1"), nullptr);
}

TEST_F(JobForwardsTest, AttributeForwardsReachTheDatabaseWithTheirFixedArguments) {
  KdrxDoc* doc = NewJob();
  kdx::UDatabase* database = doc->GetAttributeDatabase();
  ASSERT_NE(database, nullptr);
  doc->StartTransactionAttributesDatabase();
  // Transactions nest by counting: two starts give depth 2, and it takes two ends to return to 0.
  doc->StartTransactionAttributesDatabase();
  EXPECT_EQ(database->GetTransactionDepth(), 2);
  doc->EndTransactionAttributesDatabase();
  doc->EndTransactionAttributesDatabase();
  EXPECT_EQ(database->GetTransactionDepth(), 0);

  // The last argument chooses between replacing and merging. With true, object 7 holds just what
  // is passed; with false, "class" = "B" takes the place of "Class" = "A", new spelling included,
  // and "Owner" stays.
  doc->SaveAttributesToDatabase(7, {{u"Owner", u"Council"}, {u"Class", u"A"}}, true);
  doc->SaveAttributesToDatabase(7, {{u"class", u"B"}}, false);
  doc->SaveAttributesToDatabase(8, {{u"Owner", u"Private"}}, true);
  kdx::UAttributeArray values;
  doc->LoadAttributesFromDatabase(7, values);
  EXPECT_EQ(values, (kdx::UAttributeArray{{u"Owner", u"Council"}, {u"class", u"B"}}));
  // Replacing with "Owner" alone drops "class". The load then overwrites what the array held from
  // the previous load.
  doc->SaveAttributesToDatabase(7, {{u"Owner", u"Utility"}}, true);
  doc->LoadAttributesFromDatabase(7, values);
  EXPECT_EQ(values, (kdx::UAttributeArray{{u"Owner", u"Utility"}}));

  kdx::UAttributeTable table(3);
  table.Set(Entry(u"Owner", 1, {u"Council", u"Private"}));
  table.Set(Entry(u"Class", 2, {u"A"}));
  doc->SaveAttributeTableToDatabase(table, false);
  // The number is a mask of attribute types. The saved table covers 1 and 2 (1 + 2 = 3), while
  // this one asks for type 1, so "Class" stays out.
  kdx::UAttributeTable back(1);
  doc->LoadAttributeTableFromDatabase(back);
  ASSERT_EQ(back.Entries().size(), 1u) << "only the table's types";
  EXPECT_EQ(back.Entries()[0], Entry(u"Owner", 1, {u"Council", u"Private"})) << "with its menu list";
  // The types and the caller's false come first; the closing 1 is not passed by the caller but
  // added by the forward.
  EXPECT_EQ(ArgsOf("UDatabase::SaveAttributeTableToDatabase"),
            (std::vector<std::vector<std::u16string>>{{u"3", u"0", u"1"}}));
  EXPECT_EQ(ArgsOf("UDatabase::LoadAttributeTableFromDatabase"),
            (std::vector<std::vector<std::u16string>>{{u"1", u"1", u"0"}}));

  // "Council" is on the table's menu but no object holds it any longer, and it is absent from the
  // result. "Utility" and "Private" are the values saved for objects 7 and 8.
  doc->LoadAttributeObjectsMenuList(table, values);
  EXPECT_EQ(values, (kdx::UAttributeArray{{u"Owner", u"Utility"}, {u"Owner", u"Private"}}));
}

TEST_F(JobForwardsTest, EPlanMenuListsMergeOnlyWhenTheOptionsAreOn) {
  KdrxDoc* doc = NewJob();
  kdx::UJobDetailsData details;
  doc->GetJobDetails(details);
  details.Set(kdx::UJobDetailsData::kJurisdiction, u"Northern Territory");
  doc->UpdateJobDetails(details);
  kdx::UAttributeTable job(7);
  job.Set(Entry(u"Parcel use", 1, {u"Residential"}));
  job.Set(Entry(u"Monument", 4, {u"Peg"}));
  doc->SaveAttributeTableToDatabase(job, true);
  kdx::UAttributeTable library;
  // The name differs in case from the job's "Parcel use" and must still match it. "Residential" is
  // on both menus and must not appear twice.
  library.Set(Entry(u"parcel use", 1, {u"Residential", u"Road", u"Reserve"}));
  library.Set(Entry(u"Easement", 2, {u"Drainage"}));  // not a job attribute: not added
  library.Set(Entry(u"Monument", 8, {u"Nail"}));      // a type the menus do not cover
  kdx::SetEPlanLibraryTable(kState, library);

  // Off: nothing is read or changed.
  doc->SetModified(0);
  // Building the job has recorded calls of its own, which would spoil the count of one below.
  Rec().Reset();
  EXPECT_EQ(doc->UpdateEPlanAttributeMenuList(), 0);
  EXPECT_EQ(Rec().Calls().size(), 1u) << "only the question whether the options are on";
  EXPECT_FALSE(doc->IsModified());

  // On: the jurisdiction leads to the state, whose menus extend the job's.
  const auto run = [&] {
    // Each run starts from an empty record, so the lists below describe that run alone. The
    // scripts then lead from the jurisdiction's name to 3, and from 3 to the state id 42.
    Rec().Reset();
    Rec().Script("ePlanOptionsActive", 1);
    Rec().Script("get_eplan_jurisdiction_enum", 3);
    Rec().Script("ePlanAttributesStateIdByStateIndex", kState);
    return doc->UpdateEPlanAttributeMenuList();
  };
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(ArgsOf("get_eplan_jurisdiction_enum"), (std::vector<std::vector<std::u16string>>{{u"Northern Territory"}}));
  EXPECT_EQ(ArgsOf("ePlanAttributesStateIdByStateIndex"), (std::vector<std::vector<std::u16string>>{{u"3"}}));
  // State 42 and the type mask 7, which takes in types 1, 2 and 4 but not 8. That is why the
  // library's "Monument" is left out.
  EXPECT_EQ(ArgsOf("LoadAttributeTableFromEPlanLibrary"),
            (std::vector<std::vector<std::u16string>>{{u"42", u"7", u"null", u"null", u"null", u"null"}}));
  EXPECT_EQ(ArgsOf("UDatabase::LoadAttributeTableFromDatabase"),
            (std::vector<std::vector<std::u16string>>{{u"7", u"1", u"0"}}));
  kdx::UAttributeTable stored(7);
  doc->LoadAttributeTableFromDatabase(stored);
  ASSERT_EQ(stored.Entries().size(), 2u);
  // The job keeps its own spelling of the name and gains the two new items after its own.
  EXPECT_EQ(stored.Entries()[0], Entry(u"Parcel use", 1, {u"Residential", u"Road", u"Reserve"}));
  EXPECT_EQ(stored.Entries()[1], Entry(u"Monument", 4, {u"Peg"}));

  // Merged once, a second run finds nothing new and leaves the job as it is.
  doc->SetModified(0);
  EXPECT_EQ(run(), 0);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(Rec().CallsOf("UDatabase::SaveAttributeMenuList").empty());
}

TEST_F(JobForwardsTest, OpeningAsksForTheEPlanMenusOfTheSavedJurisdiction) {
  KdrxDoc* doc = NewJob();
  kdx::UJobDetailsData details;
  doc->GetJobDetails(details);
  details.Set(kdx::UJobDetailsData::kJurisdiction, u"Capital Territory");
  doc->UpdateJobDetails(details);
  ASSERT_TRUE(doc->DoSave(Path("eplan.rvp").c_str(), true)) << Shown();
  Close(doc);

  // The reset and the script must come before the open, since the options are asked about while
  // the job is being opened.
  Rec().Reset();
  Rec().Script("ePlanOptionsActive", 1);
  KdrxDoc* back = Open(Path("eplan.rvp"));
  EXPECT_EQ(ArgsOf("get_eplan_jurisdiction_enum"), (std::vector<std::vector<std::u16string>>{{u"Capital Territory"}}));
  // The job's attributes hold nothing to merge into, so the job opens unchanged.
  EXPECT_FALSE(back->IsModified());
}

TEST_F(JobForwardsTest, OpeningSetsTheSurveySettingsEPlanSwitchFromTheJobDetails) {
  // Both values are tried because a switch that is off must be set as well, not merely left at
  // whatever it was.
  for (int flag : {1, 0}) {
    KdrxDoc* doc = NewJob();
    kdx::UJobDetailsData details;
    doc->GetJobDetails(details);
    details.SetEPlan(flag);
    doc->UpdateJobDetails(details);
    // Each round has its own file, as the job reopened in the first round stays open until the
    // test is torn down.
    const std::u16string path = Path(flag ? "eplan-on.rvp" : "eplan-off.rvp");
    ASSERT_TRUE(doc->DoSave(path.c_str(), true)) << Shown();
    Close(doc);

    Rec().Reset();
    KdrxDoc* back = Open(path);
    ASSERT_NE(back->GetSurveyDocument(), nullptr);
    EXPECT_EQ(back->GetSurveyDocument()->GetSurveySettings().get_ePlan(), flag != 0) << flag;
    // The switch is set exactly once during the open, and doing so must not mark the job as
    // modified.
    EXPECT_EQ(ArgsOf("USurveySettings::set_ePlan"), (std::vector<std::vector<std::u16string>>{{flag ? u"1" : u"0"}}));
    EXPECT_FALSE(back->IsModified());
  }
}

}  // namespace
}  // namespace office::testing
