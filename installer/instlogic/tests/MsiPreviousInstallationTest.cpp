// Products of other installers: the packed product code, the lookup in the uninstall registry,
// the uninstallers' argument lists, and their runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "HalAccessLocal.h"
#include "MsiPreviousInstallation.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

namespace fs = std::filesystem;

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }
std::string U(const std::u16string& text) { return platform::text::Utf16ToUtf8(text); }

// Without braces; the tests add them where a registry key or a code list needs them.
constexpr char kCode[] = "12345678-1234-1234-1234-123456789012";

// The first three groups are reversed as a whole, the last two pair by pair: 12345678 becomes
// 87654321 and 1234 becomes 4321, but the fourth group's 1234 becomes 2143 and 123456789012
// becomes 214365870921. Braces are optional, and a malformed code gives an empty text.
TEST(MsiPreviousInstallationTest, PackedProductCodes) {
  struct Case {
    const char* code;
    const char* packed;
  } cases[] = {
      {"{12345678-1234-1234-1234-123456789012}", "87654321432143212143214365870921"},
      {"12345678-1234-1234-1234-123456789012", "87654321432143212143214365870921"},
      {"{12345678-1234-1234-1234-12345678901}", ""},    // 37 characters
      {"{12345678-1234-1234-1234-1234567890}", ""},     // braces around 34
      {"(12345678-1234-1234-1234-123456789012)", ""},   // not braces
      {"12345678+1234-1234-1234-123456789012", ""},     // a dash missing
      {"1234567G-1234-1234-1234-123456789012", ""},     // not hexadecimal
  };
  for (const Case& c : cases) EXPECT_EQ(U(std::u16string(MsiPackedGuid(W(c.code)).View())), c.packed) << c.code;
}

// Points the system root and the home folder into a temporary folder, so that registrations and
// uninstaller runs stay apart from the real user's. The variables are set before the HAL object is
// created, and that object is released before they are restored.
class MsiPreviousInstallationRuns : public ::testing::Test {
 protected:
  // An unset variable is saved as nullopt, not as an empty text, so that TearDown can unset it
  // again.
  void SetUp() override {
    for (const char* name : {"HALCYRA_SYSTEM_ROOT", "HOME"}) {
      const char* old = std::getenv(name);
      m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    ::setenv("HALCYRA_SYSTEM_ROOT", (m_dir / "system").c_str(), 1);
    ::setenv("HOME", (m_dir / "home").c_str(), 1);
    m_hal = std::make_shared<HalAccessWin32>();
  }
  void TearDown() override {
    m_hal.reset();
    for (const auto& [name, value] : m_saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  // An uninstaller that records its arguments and exits with `code`.
  fs::path Uninstaller(int code) {
    // The path is the same on each call, so a second call replaces the script behind a command
    // that is already registered; that is how a test changes the exit code later.
    const fs::path program = m_dir / "old uninstaller";
    // Each argument is written with a `|` after it and each run ends its line, so "calls" shows
    // both where arguments were split and how many runs there were. The file is appended to until
    // a test removes it.
    testsupport::WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + (m_dir / "calls").string() + "'\necho >> '" +
                                        (m_dir / "calls").string() + "'\nexit " + std::to_string(code) + "\n");
    fs::permissions(program, fs::perms::owner_all);
    return program;
  }
  // A second call with the same root and base overwrites the values of the same key. A failed
  // ASSERT here leaves only this helper, and the calling test goes on.
  void Register(HalKey root, const std::string& base, const std::string& command) {
    ASSERT_TRUE(m_hal->WriteRegistryStringValue(root, W(base + "\\{" + kCode + "}"), kRegViewDefault, W("UninstallString"), W(command), false));
    ASSERT_TRUE(m_hal->WriteRegistryStringValue(root, W(base + "\\{" + kCode + "}"), kRegViewDefault, W("DisplayVersion"), W("7.1"), false));
  }

  testsupport::TempDir m_dir;
  std::shared_ptr<HalAccessWin32> m_hal;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

TEST_F(MsiPreviousInstallationRuns, FoundWhereverRegisteredAndRemovedByItsUninstaller) {
  // Stands for a package without response files.
  const ResponseFileReader none = [](const CQvsStringW&, std::vector<uint8_t>*) { return false; };
  std::vector<std::unique_ptr<PreviousInstallation>> found;
  EXPECT_FALSE(FindMsiPreviousInstallations(m_hal, W(std::string("{") + kCode + "}"), W("{other}"), kOldInstallAware, none, &found));

  // Only below the current user's 32-bit view, with a program that exists.
  const fs::path program = Uninstaller(0);
  Register(kHalKeyCurrentUser, "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall", "\"" + program.string() + "\" /x");
  // The product's own code is never an earlier installation.
  EXPECT_FALSE(FindMsiPreviousInstallations(m_hal, W(kCode), W(std::string("{") + kCode + "}"), kOldInstallAware, none, &found));
  // The code list may have a leading blank and a trailing separator; the code inside is still
  // found.
  ASSERT_TRUE(FindMsiPreviousInstallations(m_hal, W(std::string(" {") + kCode + "} ;"), W("{other}"), kOldInstallAware, none, &found));
  ASSERT_EQ(found.size(), 1u);
  auto& product = static_cast<MsiPreviousInstallation&>(*found[0]);
  EXPECT_FALSE(product.IsInstalledForAllUsers());
  EXPECT_EQ(U(std::u16string(product.GetDisplayVersion().View())), "7.1");
  CQvsStringW response;
  const std::vector<std::u16string> argv = product.BuildCommand(true, &response);
  // The program and four arguments: the `/x` of the registered command is not carried over.
  ASSERT_EQ(argv.size(), 5u);
  EXPECT_EQ(U(argv[0]), program.string());
  EXPECT_EQ(U(argv[1] + u" " + argv[2] + u" " + argv[3] + u" " + argv[4]), "/s MODIFY=FALSE REMOVE=TRUE UNINSTALL=YES");
  // The script leaves the registry entry in place, so for this kind exit code 0 is enough to count
  // as removed. The kOldInstallShield product in the next test is judged by its entry instead.
  EXPECT_EQ(product.Remove(nullptr), kRemoved);
  EXPECT_EQ(testsupport::ReadFile(m_dir / "calls"), "/s|MODIFY=FALSE|REMOVE=TRUE|UNINSTALL=YES|\n");

  // A failing uninstaller is tried silently, then with its interface, and the failure stands.
  fs::remove(m_dir / "calls");
  Uninstaller(4);
  EXPECT_EQ(product.Remove(nullptr), kRemovalFailed);
  // Two lines for two runs, with the same arguments in both.
  EXPECT_EQ(testsupport::ReadFile(m_dir / "calls"), "/s|MODIFY=FALSE|REMOVE=TRUE|UNINSTALL=YES|\n/s|MODIFY=FALSE|REMOVE=TRUE|UNINSTALL=YES|\n");
}

TEST_F(MsiPreviousInstallationRuns, CommandsByInstallerKind) {
  const fs::path program = Uninstaller(0);
  const std::string base = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
  Register(kHalKeyLocalMachine, base, "\"" + program.string() + "\" -x");
  std::vector<uint8_t> answers = {'[', 'a', ']'};
  const ResponseFileReader reader = [&](const CQvsStringW& entry, std::vector<uint8_t>* bytes) {
    // "IssFile_" has eight characters, so the reader answers for any entry with that prefix and
    // refuses others.
    if (entry.Left(8) != CQvsStringW(u"IssFile_")) return false;
    *bytes = answers;
    return true;
  };
  MsiPreviousInstallation shield(m_hal, kOldInstallShield, reader);
  ASSERT_TRUE(shield.Find(W(kCode)));
  EXPECT_TRUE(shield.IsInstalledForAllUsers());
  CQvsStringW response;
  std::vector<std::u16string> argv = shield.BuildCommand(false, &response);
  // With its interface the command is the program and `-uninst` alone; the registered `-x` is
  // dropped.
  ASSERT_EQ(argv.size(), 2u);
  EXPECT_EQ(U(argv[1]), "-uninst");
  argv = shield.BuildCommand(true, &response);
  ASSERT_EQ(argv.size(), 7u);
  EXPECT_EQ(U(argv[1]), "-removeonly");
  // The path follows `/f1` without a space, in one argument. BuildCommand has already written the
  // reader's bytes to that file, as the next check shows.
  EXPECT_EQ(U(argv[5]), "/f1" + U(std::u16string(response.View())));
  EXPECT_EQ(testsupport::ReadFile(U(std::u16string(response.View()))), "[a]");
  // Still registered after its uninstaller ended: still there.
  EXPECT_EQ(shield.Run(nullptr, true), kRemovalFailed);
  EXPECT_FALSE(fs::exists(U(std::u16string(response.View()))));  // the answers do not stay behind
  MsiPreviousInstallation unanswered(m_hal, kOldInstallShield, [](const CQvsStringW&, std::vector<uint8_t>*) { return false; });
  ASSERT_TRUE(unanswered.Find(W(kCode)));
  // A silent run of this kind needs recorded answers; without them there is no command at all,
  // which the empty list tells.
  EXPECT_TRUE(unanswered.BuildCommand(true, &response).empty());

  // A Windows Installer product is removed by its code, whatever its command said.
  Register(kHalKeyLocalMachine, base, "MsiExec.exe /I{" + std::string(kCode) + "} /passive");
  MsiPreviousInstallation msi(m_hal, kOldGenericMsi, reader);
  ASSERT_TRUE(msi.Find(W(kCode)));
  argv = msi.BuildCommand(true, &response);
  ASSERT_EQ(argv.size(), 3u);
  // The registered `/I` and `/passive` give way to `/x` and `/quiet`, with the code attached to
  // `/x` in the same argument.
  EXPECT_EQ(U(argv[0] + u" " + argv[1] + u" " + argv[2]), std::string("msiexec /x{") + kCode + "} /quiet");
  // A program that is not there is no installation.
  Register(kHalKeyLocalMachine, base, "\"" + (m_dir / "gone").string() + "\"");
  MsiPreviousInstallation gone(m_hal, kOldInstallAware, reader);
  EXPECT_FALSE(gone.Find(W(kCode)));
}

}  // namespace
}  // namespace instlogic
