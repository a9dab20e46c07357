// The utility library's string resources read from the program's resource file.
#include "resource_strings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "qvs_log.h"
#include "qvs_resources.h"
#include "qvs_string.h"
#include "resources.h"
#include "testsupport.h"
#include "utf.h"

namespace {

using qvs_text::CQvsStringW;

// A resource file beside the program, under a module name of this test process only, chosen as
// the module that answers; removed again at the end.
class ProgramResourceFile {
 public:
  explicit ProgramResourceFile(const std::string& xmlBody)
      : m_module("strings_probe_" + std::to_string(getpid())),
        m_file(platform::ui::ProgramFolder() / (m_module + ".res.xml")) {
    testsupport::WriteFile(m_file, "<resources>" + xmlBody + "</resources>");
    hvf_ui::SetStringResourceModule(platform::text::U16(m_module));
  }
  ~ProgramResourceFile() {
    hvf_ui::SetStringResourceModule(u"");
    std::filesystem::remove(m_file);
  }

 private:
  std::string m_module;
  std::filesystem::path m_file;
};

TEST(ResourceStrings, LoadedFromTheProgramsResourceFile) {
  EXPECT_EQ(hvf_ui::StringResourceModule(), u"hvfUiUtils_gui_tests");  // the program's own by default
  const std::string long300(300, 'x');
  const ProgramResourceFile file("<string id=\"101\">Close</string><string id=\"0x66\">" + long300 +
                                 "</string>");

  CQvsStringW text;
  EXPECT_TRUE(text.LoadString(101));
  EXPECT_EQ(std::u16string(text.View()), u"Close");
  const CQvsStringW byId(reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(101)));
  EXPECT_EQ(std::u16string(byId.View()), u"Close");
  EXPECT_TRUE(text.LoadString(102));  // grows past a first buffer
  EXPECT_EQ(text.GetLength(), 300);

  char16_t buffer[256];
  EXPECT_EQ(QvsLoadStringResource(102, buffer, 256), 255);
  EXPECT_EQ(std::u16string(buffer), platform::text::U16(long300.substr(0, 255)));

  // A missing string is empty, and said so in the log.
  EXPECT_EQ(QvsLoadStringResource(999, buffer, 256), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_FALSE(text.LoadString(999));
  const std::string log = testsupport::ReadFile(platform::text::U8(QvsGetLogPath().View()));
  EXPECT_NE(log.find("no string 999 in module strings_probe_"), std::string::npos);
}

}  // namespace
