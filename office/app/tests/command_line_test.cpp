/*
 * Feeds argument lists through ParseCommandLine into a UCommandLineInfo and checks what is left
 * there. The cases go through Parse, which copies the outcome into a Parsed value. The exporter
 * flag is program-wide rather than part of the info object, so Parse reads it first and then
 * clears it, keeping one case from affecting the next.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "command_line_info.h"
#include "kdx_app.h"
#include "utf.h"

namespace office {
namespace {

using platform::framework::CCommandLineInfo;

// Filled by position in Parse, so the field order must match the list there; swapping count and
// format, both int, would still compile.
struct Parsed {
  bool exporter;
  int count;
  int format;
  std::u16string file;
  std::u16string output;
  CCommandLineInfo::ShellCommand command;
  bool embedded;
  bool automated;
};

Parsed Parse(std::vector<std::u16string> args) {
  UCommandLineInfo info;
  platform::framework::ParseCommandLine(args, info);
  Parsed p{kdx::IsRunAsExporter(), info.m_nParamCount, info.m_nFormat, info.m_strFileName, info.m_strOutputPath,
           info.m_nShellCommand, info.m_bRunEmbedded, info.m_bRunAutomated};
  kdx::SetRunAsExporter(false);
  return p;
}

std::u16string Cwd() {
  char buffer[4096];
  return platform::text::U16(getcwd(buffer, sizeof buffer));
}

TEST(CommandLine, ExporterKeywordInEveryForm) {
  for (const char16_t* word : {u"exporter", u"EXPORTER", u"Exporter", u"-exporter", u"/exporter", u"--exporter", u"/-exporter"}) {
    const Parsed p = Parse({word, u"/jobs/a.rvp", u"dwg", u"/out/a.dwg"});
    EXPECT_TRUE(p.exporter) << platform::text::U8(word);
    // The keyword itself counts: exporter, job, format and output make 4.
    EXPECT_EQ(p.count, 4);
    EXPECT_EQ(p.format, kFormatDwg);
    EXPECT_EQ(p.file, u"/jobs/a.rvp");
    EXPECT_EQ(p.output, u"/out/a.dwg");
    EXPECT_EQ(p.command, CCommandLineInfo::FileOpen);
  }
}

// Case does not matter but the whole word does: "DWG " with a trailing space gives 0, like an
// unknown or empty keyword.
TEST(CommandLine, FormatKeywords) {
  const struct {
    const char16_t* keyword;
    int format;
  } cases[] = {{u"DWG", 1}, {u"rvd", 2}, {u"Kqz", 3}, {u"HalcyraXML", 4}, {u"LANDXML", 5}, {u"PDF", 0}, {u"", 0}, {u"DWG ", 0}};
  for (const auto& c : cases) EXPECT_EQ(Parse({u"exporter", u"/a.rvp", c.keyword, u"/o"}).format, c.format);
}

TEST(CommandLine, ExporterPathsBecomeAbsoluteAgainstTheCurrentFolder) {
  const std::u16string cwd = Cwd();
  Parsed p = Parse({u"exporter", u"jobs/../a.rvp", u"KQZ", u"out.dwg"});
  // The path is normalised as well as made absolute: "jobs/.." cancels out.
  EXPECT_EQ(p.file, cwd + u"/a.rvp");
  EXPECT_EQ(p.output, cwd + u"/out.dwg");  // a bare name is the caller's folder, never the root
  p = Parse({u"exporter", u"a.rvp", u"KQZ", u"exports/"});
  EXPECT_EQ(p.output, cwd + u"/exports/");  // a folder keeps its trailing separator
}

// The count is neither padded nor capped at the four an export takes, so both too few and too many
// can be told from it.
TEST(CommandLine, TooFewParametersAreCounted) {
  EXPECT_EQ(Parse({u"exporter"}).count, 1);
  EXPECT_EQ(Parse({u"exporter", u"/a.rvp", u"DWG"}).count, 3);
  EXPECT_EQ(Parse({u"exporter", u"/a.rvp", u"DWG", u"/o", u"extra"}).count, 5);
}

TEST(CommandLine, AFileToOpen) {
  // A leading '/' is a path, not a switch: only known switch words are switches.
  Parsed p = Parse({u"/home/u/a.rvp"});
  EXPECT_FALSE(p.exporter);
  EXPECT_EQ(p.file, u"/home/u/a.rvp");
  EXPECT_EQ(p.command, CCommandLineInfo::FileOpen);
  p = Parse({u"site.rvp"});
  EXPECT_EQ(p.file, Cwd() + u"/site.rvp");
  // Later parameters outside exporter mode are ignored unless they are switches.
  p = Parse({u"/a.rvp", u"/b.rvp"});
  EXPECT_EQ(p.file, u"/a.rvp");
  // With no arguments there is no file to open, and the command is FileNew.
  EXPECT_EQ(Parse({}).command, CCommandLineInfo::FileNew);
}

// The switch must not be taken for a path, which would turn the command into FileOpen.
TEST(CommandLine, AutomationSwitchIsNoFileName) {
  for (const char16_t* word : {u"/Automation", u"-Automation", u"-automation"}) {
    const Parsed p = Parse({word});
    EXPECT_TRUE(p.automated);
    EXPECT_TRUE(p.file.empty());
    EXPECT_EQ(p.command, CCommandLineInfo::FileNew);
  }
  EXPECT_TRUE(Parse({u"/Embedding"}).embedded);
  // "/automation.rvp" is a path.
  EXPECT_FALSE(Parse({u"/automation.rvp"}).automated);
}

}  // namespace
}  // namespace office
