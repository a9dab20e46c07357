// The installed-product log: its document passes xmllint and reads back, and its readers'
// rules hold.
#include <gtest/gtest.h>

#include "InstalledLog.h"
#include "testsupport.h"

using namespace instlogic;

namespace {

// Checks the log mainly as a round trip: a log is filled or loaded, WriteXml turns it into bytes,
// and Load reads them into a second log to be compared. Where xmllint is present it serves as an
// outside judge of the written document, by way of a file in a temporary folder. Other cases feed
// handmade documents to Load to pin what it accepts, what it replaces with a default and what it
// refuses.
CQvsStringW W(const std::string& s) { return CQvsStringW(s.c_str(), 65001u); }
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Puts body in as it stands, without escaping or checking, so that a test can also build a broken
// document.
std::string Doc(const std::string& body) { return "<?xml version=\"1.0\"?><data>" + body + "</data>"; }

}  // namespace

TEST(InstalledLogTest, WritesAWellFormedDocumentThatReadsBack) {
  InstalledLog log;
  // The <, > and & must be escaped in XML and come back unchanged; the file name below adds a
  // non-ASCII letter and a percent sign.
  log.SetProgramName(W("Halcyra <Survey> & Co"));
  log.SetProgramVersion(VersionNumber(W("4.1.2")));
  log.SetTargetDir(W("/opt/halcyra"));
  log.SetLanguage(1031, W("Deutsch"));
  auto f = std::make_shared<Feature>();
  f->SetName(W("Core"));
  f->ClearContent();
  auto opt = std::make_shared<FolderNode>(W("opt"));
  auto hal = std::make_shared<FolderNode>(W("halcyra"));
  auto file = std::make_shared<FileNode>(W("Übersicht 100%.txt"));
  file->SetFlags(16);
  hal->AddChild(file);
  opt->AddChild(hal);
  f->AddRootFolder(opt);
  auto key = std::make_shared<RegistryKeyNode>(W("SOFTWARE"));
  key->AddChild(std::make_shared<RegistryValueNode>(W("Path"), kRegFormatString, W("<TARGETDIR>")));
  f->GetRegistryModel()->GetRoot(2)->AddChild(key);
  log.AddFeature(f);
  log.AddPendingPath(W("/opt/halcyra/a.dll"));
  std::vector<uint8_t> bytes;
  log.WriteXml(&bytes);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "InstalledLog.xml", std::string(bytes.begin(), bytes.end()));
  testsupport::SaveArtifact(dir / "InstalledLog.xml");
  // Without xmllint only this check falls away; the reading back below still runs.
  if (testsupport::HaveTool("xmllint")) {
    const auto r = testsupport::RunTool({"xmllint", "--noout", (dir / "InstalledLog.xml").string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
  }
  InstalledLog back;
  ASSERT_TRUE(back.Load(bytes));
  EXPECT_EQ(back.GetProgramName(), log.GetProgramName());
  EXPECT_EQ(back.GetTargetDir(), W("/opt/halcyra"));
  EXPECT_EQ(back.GetLanguageId(), 1031);
  ASSERT_EQ(back.GetFeatureCount(), 1);
  const Ref<Feature> g = back.GetFeature(0);
  ASSERT_EQ(g->GetRootFolderCount(), 1);
  // Goes from opt to halcyra to the file, so the nesting built above must have survived.
  const auto read = g->GetRootFolder(0)->GetChild(0)->GetChild(0);
  EXPECT_EQ(read->GetName(), W("Übersicht 100%.txt"));
  EXPECT_EQ(read->GetFlags(), 16);
  EXPECT_TRUE(g->GetRegistryModel()->FindKey(2, W("SOFTWARE")));
  EXPECT_EQ(back.GetPendingPathCount(), 1);
}

TEST(InstalledLogTest, AFreshLogHoldsEveryTopLevelElementInOrder) {
  InstalledLog log;
  std::vector<uint8_t> bytes;
  log.WriteXml(&bytes);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "empty.xml", std::string(bytes.begin(), bytes.end()));
  if (!testsupport::HaveTool("xmllint")) GTEST_SKIP() << "xmllint is missing";
  // Each expression is a boolean, for which xmllint prints true or false, so finding "true" means
  // it holds. The following-sibling ones fix the order Features, Registry, PendingRegistrations
  // with no element in between.
  for (const char* path : {"count(/data/Registry)=1 and count(/data/Registry/*)=0",
                           "name(/data/Features/following-sibling::*[1])='Registry'",
                           "name(/data/Registry/following-sibling::*[1])='PendingRegistrations'",
                           "/data/InstalledForAllUsers='No' and /data/InstalledProgramDailyBuild='No'",
                           "/data/Versions/Installer='3.0' and /data/Versions/MinAuto='3.0'",
                           "/data/Language/LocaleId='0' and count(/data/Features/*)=0",
                           "count(/data/PendingRegistrations/*)=0"}) {
    const auto r = testsupport::RunTool({"xmllint", "--xpath", path, (dir / "empty.xml").string()});
    EXPECT_NE(r.output.find("true"), std::string::npos) << path << "\n" << r.output;
  }
  InstalledLog back;
  EXPECT_TRUE(back.Load(bytes));
  EXPECT_EQ(back.GetFeatureCount(), 0);
}

TEST(InstalledLogTest, ReaderRules) {
  InstalledLog log;
  // A comes twice. The later one wins and stands behind B, so the count is 2 and index 1 holds the
  // prompt "second"; had it taken the first one's place, index 1 would be B.
  ASSERT_TRUE(log.Load(Bytes(Doc("<InstalledForAllUsers>yes</InstalledForAllUsers>"
                                 "<InstalledProgramDailyBuild>yes</InstalledProgramDailyBuild>"
                                 "<InstalledProgramVersion>abc</InstalledProgramVersion>"
                                 "<Features><Feature Name=\"A\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\"/>"
                                 "<Feature Name=\"B\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\"/>"
                                 "<Feature Name=\"A\" Prompt=\"second\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\"/>"
                                 "</Features>"))));
  EXPECT_FALSE(log.IsInstalledForAllUsers());  // case counts here
  EXPECT_TRUE(log.IsDailyBuild());              // and not here
  EXPECT_EQ(log.GetProgramVersion().ToString(), W("3.0"));
  ASSERT_EQ(log.GetFeatureCount(), 2);
  EXPECT_EQ(log.GetFeature(1)->GetPrompt(), W("second"));
  // The first two are well-formed, but a file or folder directly under data is refused; the third
  // leaves Features unclosed, so the XML itself is broken.
  for (const char* bad : {"<File Name=\"x\" Flags=\"0\"/>", "<Folder Name=\"x\" Flags=\"0\"/>", "<Features>"}) {
    InstalledLog other;
    EXPECT_FALSE(other.Load(Bytes(Doc(bad)))) << bad;
  }
  EXPECT_FALSE(InstalledLog().Load({}));
}

// Inputs the fuzzer found. A log written once reads back into a log that writes itself again
// byte for byte; only the first reading may settle a value, as an empty program version reads as
// "3.0" (the format's rule for any version text that does not parse).
TEST(InstalledLogTest, WhatALogAcceptsSettlesAfterOneWriteAndReadsBackTheSame) {
  const std::vector<std::vector<uint8_t>> inputs = {
      {0xbc, 0x78, 0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
      Bytes(Doc("<InstalledProgramVersion></InstalledProgramVersion>")),
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(std::string(input.begin(), input.end()));
    InstalledLog log;
    // Load may refuse an input; only what it accepts has to settle.
    if (!log.Load(input)) continue;
    std::vector<uint8_t> first, second, third;
    log.WriteXml(&first);
    InstalledLog again;
    ASSERT_TRUE(again.Load(first)) << std::string(first.begin(), first.end());
    again.WriteXml(&second);
    // The text must be stable from the second writing on, so second is searched for the settled
    // version and then compared with third, while first only has to load again.
    EXPECT_NE(std::string(second.begin(), second.end()).find("<InstalledProgramVersion>3.0</InstalledProgramVersion>"),
              std::string::npos);
    InstalledLog third_log;
    ASSERT_TRUE(third_log.Load(second));
    third_log.WriteXml(&third);
    EXPECT_EQ(std::string(third.begin(), third.end()), std::string(second.begin(), second.end()));
  }
}
