// The desktop's metrics and tablet settings asked in-process, on the test display.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <wx/display.h>

#include <string>
#include <thread>

#include "desktop_metrics.h"
#include "qvs_message_box.h"
#include "qvs_tablet.h"
#include "ui_test_support.h"

namespace {

// The same question is asked twice. On the thread that ran QvsUiStartup the answers must match
// what wxWidgets reports for display 0; on a worker thread the metric must be 0 and the setting
// call must return false.
TEST(DesktopSettings, AskedOnTheUserInterfaceThreadOnly) {
  QvsUiStartup();
  const wxRect screen = wxDisplay(0u).GetGeometry();
  EXPECT_EQ(QvsGetSystemMetrics(hvf_ui::kSmCxScreen), screen.width);
  EXPECT_EQ(QvsGetSystemMetrics(hvf_ui::kSmCyScreen), screen.height);
  // One monitor is a precondition: only then is the virtual screen as wide as display 0, which the
  // next check expects.
  EXPECT_EQ(QvsGetSystemMetrics(hvf_ui::kSmCMonitors), 1);
  EXPECT_EQ(QvsGetSystemMetrics(hvf_ui::kSmCxVirtualScreen), screen.width);
  // 7 is not a value the checks accept, so a call that returns true without writing the value
  // still fails.
  uint32_t mode = 7;
  EXPECT_TRUE(hvf_ui::DesktopTabletSetting(QvsTabletSetting::kTabletMode, &mode));
  EXPECT_EQ(mode, 0u);

  // Both start values are the opposite of the expected refusal, so the worker has to overwrite
  // them.
  int fromWorker = -1;
  bool settingFromWorker = true;
  std::thread worker([&] {
    fromWorker = QvsGetSystemMetrics(hvf_ui::kSmCxScreen);
    settingFromWorker = hvf_ui::DesktopTabletSetting(QvsTabletSetting::kTabletMode, &mode);
  });
  worker.join();
  EXPECT_EQ(fromWorker, 0);
  EXPECT_FALSE(settingFromWorker);
}

TEST(DesktopSettings, ScreenKeyboardSettingOfTheDesktop) {
  constexpr char kSchema[] = "org.gnome.desktop.a11y.applications";
  // g_settings_new aborts the process when the schema is not installed, so it is looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, kSchema, TRUE) : nullptr;
  if (schema == nullptr) GTEST_SKIP() << "the desktop's accessibility schema is not installed";
  g_settings_schema_unref(schema);
  // The process's settings live in memory only, so the test never changes the user's desktop;
  // skipped when this process chose another store before.
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  GSettings* settings = g_settings_new(kSchema);
  GObject* backend = nullptr;
  // g_object_get hands out a new reference; the type name is copied before that reference is
  // dropped.
  g_object_get(settings, "backend", &backend, nullptr);
  const std::string backendType = backend ? G_OBJECT_TYPE_NAME(backend) : "";
  if (backend) g_object_unref(backend);
  if (backendType != "GMemorySettingsBackend") {
    g_object_unref(settings);
    GTEST_SKIP() << "settings store " << backendType << " is not private to the test";
  }
  QvsUiStartup();
  for (const bool enabled : {true, false}) {
    ASSERT_TRUE(g_settings_set_boolean(settings, "screen-keyboard-enabled", enabled));
    uint32_t value = 7;
    EXPECT_TRUE(QvsReadTabletSetting(QvsTabletSetting::kDesktopModeAutoInvoke, &value)) << enabled;
    EXPECT_EQ(value, enabled ? 1u : 0u);
  }
  g_object_unref(settings);
}

}  // namespace
