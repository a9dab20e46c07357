// Tablet-mode detection over the user's registry hive and the system metrics, and the 32-bit
// registry reader.
#include "qvs_tablet.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testsupport.h"

namespace {

namespace reg = platform::registry;

constexpr char16_t kImmersiveShell[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ImmersiveShell";
constexpr char16_t kTabletTip[] = u"SOFTWARE\\Microsoft\\TabletTip\\1.7";

int g_tabletPc = 0;
int Metrics(int index) { return index == QVS_SM_TABLETPC ? g_tabletPc : 0; }

// A user hive and system root of its own, and metrics the test sets.
class QvsTabletTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Save("XDG_CONFIG_HOME", m_oldConfig);
    Save("HALCYRA_SYSTEM_ROOT", m_oldRoot);
    setenv("XDG_CONFIG_HOME", (m_temp / "config").c_str(), 1);
    setenv("HALCYRA_SYSTEM_ROOT", (m_temp / "system").c_str(), 1);
    m_oldProvider = SetQvsSystemMetricsProvider(&Metrics);
    qvs_tablet_detail::ResetTabletModeCapableCache();
  }
  void TearDown() override {
    SetQvsSystemMetricsProvider(m_oldProvider);
    qvs_tablet_detail::ResetTabletModeCapableCache();
    Restore("XDG_CONFIG_HOME", m_oldConfig);
    Restore("HALCYRA_SYSTEM_ROOT", m_oldRoot);
  }

  static void SetDword(const char16_t* subkey, const char16_t* name, uint32_t value) {
    reg::HKEY key{};
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, subkey, reg::KEY_ALL_ACCESS, &key), 0u);
    ASSERT_EQ(reg::RegSetDword(key, name, value), 0u);
    reg::RegCloseKey(key);
  }

  // The state of one machine; the capability is computed again for it.
  static bool AutoInvoke() {
    qvs_tablet_detail::ResetTabletModeCapableCache();
    return IsTouchKeyboardAutoInvoke();
  }

 private:
  static void Save(const char* name, std::optional<std::string>& out) {
    if (const char* value = getenv(name)) out = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

  testsupport::TempDir m_temp;
  std::optional<std::string> m_oldConfig, m_oldRoot;
  QvsSystemMetricsProvider m_oldProvider = nullptr;
};

TEST_F(QvsTabletTest, RegistryDwordReader) {
  uint32_t value = 7;
  EXPECT_FALSE(QvsReadRegistryDword(reg::HKEY_CURRENT_USER, kTabletTip, u"EnableDesktopModeAutoInvoke", &value));
  EXPECT_EQ(value, 7u);
  SetDword(kTabletTip, u"EnableDesktopModeAutoInvoke", 0x01020304);
  EXPECT_TRUE(QvsReadRegistryDword(reg::HKEY_CURRENT_USER, kTabletTip, u"EnableDesktopModeAutoInvoke", &value));
  EXPECT_EQ(value, 0x01020304u);
  EXPECT_FALSE(QvsReadRegistryDword(reg::HKEY_CURRENT_USER, u"", u"EnableDesktopModeAutoInvoke", &value));
  EXPECT_FALSE(QvsReadRegistryDword(reg::HKEY_CURRENT_USER, nullptr, u"x", &value));
  // A value longer than 4 bytes is not a 32-bit value.
  reg::HKEY key{};
  ASSERT_EQ(reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, kTabletTip, reg::KEY_SET_VALUE, &key), 0u);
  ASSERT_EQ(reg::RegSetString(key, u"Text", u"long text"), 0u);
  reg::RegCloseKey(key);
  EXPECT_FALSE(QvsReadRegistryDword(reg::HKEY_CURRENT_USER, kTabletTip, u"Text", &value));
}

TEST_F(QvsTabletTest, TouchKeyboardAutoInvoke) {
  // No "TabletMode" value (an older system): false whatever the TabletTip setting says.
  g_tabletPc = 1;
  SetDword(kTabletTip, u"EnableDesktopModeAutoInvoke", 1);
  EXPECT_FALSE(IsTabletModeCapable());
  EXPECT_FALSE(AutoInvoke());

  // A tablet PC with tablet mode off follows the TabletTip setting.
  SetDword(kImmersiveShell, u"TabletMode", 0);
  EXPECT_TRUE(IsTabletModeCapable());
  EXPECT_FALSE(IsWindowsTabletModeOn());
  EXPECT_TRUE(AutoInvoke());
  SetDword(kTabletTip, u"EnableDesktopModeAutoInvoke", 0);
  EXPECT_FALSE(AutoInvoke());

  // Tablet mode on: true, and the switch is followed at once without recomputing the capability.
  SetDword(kImmersiveShell, u"TabletMode", 1);
  EXPECT_TRUE(IsWindowsTabletModeOn());
  EXPECT_TRUE(IsTouchKeyboardAutoInvoke());
  SetDword(kImmersiveShell, u"TabletMode", 0);
  EXPECT_FALSE(IsTouchKeyboardAutoInvoke());

  // A desktop (not a tablet PC): false even in tablet mode.
  g_tabletPc = 0;
  SetDword(kImmersiveShell, u"TabletMode", 1);
  EXPECT_FALSE(AutoInvoke());
  // The capability is kept for the process: a later change of the metrics does not count.
  g_tabletPc = 1;
  EXPECT_FALSE(IsTabletModeCapableCached());
  EXPECT_TRUE(IsTabletModeCapable());
}

// What the desktop says serves where the registry holds no value; a stored value wins.
std::optional<uint32_t> g_desktopTabletMode, g_desktopAutoInvoke;
bool Desktop(QvsTabletSetting setting, uint32_t* value) {
  const std::optional<uint32_t>& answer =
      setting == QvsTabletSetting::kTabletMode ? g_desktopTabletMode : g_desktopAutoInvoke;
  if (answer) *value = *answer;
  return answer.has_value();
}

TEST_F(QvsTabletTest, DesktopAnswersWhatTheRegistryDoesNotHold) {
  const QvsTabletSettingsProvider previous = SetQvsTabletSettingsProvider(&Desktop);
  g_tabletPc = 1;
  g_desktopTabletMode = 0;
  g_desktopAutoInvoke = 1;
  EXPECT_TRUE(IsTabletModeCapable());
  EXPECT_FALSE(IsWindowsTabletModeOn());
  EXPECT_TRUE(AutoInvoke());
  g_desktopAutoInvoke.reset();
  EXPECT_FALSE(AutoInvoke());
  g_desktopTabletMode = 1;
  EXPECT_TRUE(IsWindowsTabletModeOn());
  EXPECT_TRUE(AutoInvoke());

  SetDword(kImmersiveShell, u"TabletMode", 0);  // stored values win over the desktop
  SetDword(kTabletTip, u"EnableDesktopModeAutoInvoke", 0);
  g_desktopAutoInvoke = 1;
  EXPECT_FALSE(IsWindowsTabletModeOn());
  EXPECT_FALSE(AutoInvoke());

  g_desktopTabletMode.reset();
  g_desktopAutoInvoke.reset();
  SetQvsTabletSettingsProvider(previous);
}

TEST_F(QvsTabletTest, MetricsComeFromTheInstalledProvider) {
  g_tabletPc = 1;
  EXPECT_TRUE(IsTabletPc());
  EXPECT_EQ(QvsGetSystemMetrics(QVS_SM_TABLETPC), 1);
  const QvsSystemMetricsProvider ours = SetQvsSystemMetricsProvider(nullptr);
  EXPECT_EQ(ours, &Metrics);
  EXPECT_FALSE(IsTabletPc());
  SetQvsSystemMetricsProvider(ours);
}

}  // namespace
