// The installation log's lines and the console of unattended runs.
#include <gtest/gtest.h>


#include "InstallLogLines.h"
#include "InstallerPrompts.h"
#include "qvs_log.h"
#include "testsupport.h"

using namespace instlogic;

namespace {

// The flush comes first so that lines still buffered reach the file before it is read. 65001 is
// the UTF-8 code page, used to turn the path into narrow characters.
std::string LogText() {
  QvsLogFlush();
  const CQvsStringA path(QvsGetLogPath().c_str(), 65001u);
  return testsupport::ReadFile(path.c_str());
}

}  // namespace

// The names hold `%s`, `% T` and `%n`: if a text were used as a printf format, these would be
// taken as conversions and the line would come out changed. Lines are searched as substrings, so
// neither their order nor the text around them matters.
TEST(LogLinesTest, FixedWordsWithTextsAsTheyStand) {
  LogInvokeError(u"setup helper", 5);
  LogFeatureInstallStart(u"Feature/100% Tools %s");
  LogFeatureInstallEnd(u"Feature/100% Tools %s", false);
  LogCreateFile(u"/opt/a%n.txt", false);
  LogPostponedCopy(u"/opt/b.dll", true);
  InstallLogEvents prompts;
  EXPECT_EQ(prompts.AskFileInUse(u"/opt/b.dll"), 0);
  EXPECT_FALSE(prompts.AskResumeInstallation());
  const std::string log = LogText();
  for (const char* line : {"********** Error invoking setup helper. Error code is 5 **********",
                           "<--- Starting installation of Feature/100% Tools %s",
                           "<--- Installation of Feature/100% Tools %s failed!",
                           "********** Failed to create file /opt/a%n.txt **********",
                           "Postponed copying file /opt/b.dll at reboot time succeed",
                           "System reboot is required to finalize the installation.",
                           "********** An error occurred while trying to installing program's features **********"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line;
  }
}

