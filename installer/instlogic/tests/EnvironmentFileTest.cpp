// The shell file of the environment variables, read by a real shell.
#include <gtest/gtest.h>

#include "EnvironmentFile.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

// Renders environment entries to shell text, runs that in a real sh under an otherwise cleared
// environment and compares what the variables then hold. Quoting and expansion are thus judged by
// the shell and not by the look of the script.
CQvsStringW W(const char* text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }

TEST(EnvironmentFileTest, ShellReadsTheValuesAsWritten) {
  const std::vector<EnvironmentEntry> entries = {
      {W("PATH"), W("/opt/a;/opt/it's here"), true},
      {W("HALCYRA_QUOTES"), W("a 'b' \"c\" $HOME `x` \\ ;"), false},
      {W("HALCYRA_REF"), W("%HALCYRA_QUOTES%/sub%"), true},  // a lone "%" stays
      {W("HALCYRA_PLAIN_PERCENT"), W("%HOME%"), false},      // not expandable: literal
      {W("bad-name"), W("skipped"), false},
  };
  const std::string script = RenderEnvironmentScript(entries);
  EXPECT_EQ(script.find("bad-name"), std::string::npos);
  const auto run = testsupport::RunTool(
      {"env", "-i", "PATH=/usr/bin:/bin", "HOME=/home/x", "sh", "-c",
       script + "printf '%s|%s|%s|%s' \"$PATH\" \"$HALCYRA_QUOTES\" \"$HALCYRA_REF\" \"$HALCYRA_PLAIN_PERCENT\""});
  ASSERT_EQ(run.exit_code, 0) << run.output;
  // The ; in the PATH entry comes out as : behind the PATH that env set, while the ; inside
  // HALCYRA_QUOTES stays as it is.
  EXPECT_EQ(run.output,
            "/usr/bin:/bin:/opt/a:/opt/it's here|a 'b' \"c\" $HOME `x` \\ ;|a 'b' \"c\" $HOME `x` \\ ;/sub%|%HOME%");
  EXPECT_EQ(RenderEnvironmentScript({}), "");
}

}  // namespace
}  // namespace instlogic
