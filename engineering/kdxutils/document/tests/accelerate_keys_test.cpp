// The configured accelerator keys, read from the application's profile.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "accelerate_keys.h"
#include "registry.h"
#include "utf.h"
#include "win_app.h"

namespace kdx {
namespace {

namespace reg = platform::registry;

// A value name is a decimal key code, optionally followed by a comma and a mode from 0 to 2;
// without the comma the mode is 0. A dangling comma, a sign, letters or mode 3 reject the whole
// name.
TEST(AccelerateKeys, ValueNamesAreKeysWithTheirShiftMode) {
  const struct {
    std::u16string name;
    bool ok;
    int key, mode;
  } cases[] = {
      {u"116", true, 116, 0},   {u"117,1", true, 117, 1}, {u"117,2", true, 117, 2}, {u"65,0", true, 65, 0},
      {u"117,3", false, 0, 0},  {u"0", false, 0, 0},      {u"255", false, 0, 0},    {u"", false, 0, 0},
      {u"F5", false, 0, 0},     {u"116,", false, 0, 0},   {u"-5", false, 0, 0},     {u"99999999", false, 0, 0},
  };
  for (const auto& c : cases) {
    int key = 0, mode = 0;
    EXPECT_EQ(ParseAccelerateKeyName(c.name, &key, &mode), c.ok) << platform::text::U8(c.name);
    // The zeros listed for rejected names are fillers: what a failed parse leaves in key and mode
    // is not checked.
    if (c.ok) {
      EXPECT_EQ(key, c.key);
      EXPECT_EQ(mode, c.mode);
    }
  }
}

TEST(AccelerateKeys, TheTableComesFromTheProfileAndTellsTheShiftKeysApart) {
  // The process id keeps concurrent runs out of one another's keys.
  const std::u16string registryKey = platform::text::U16("HalAccelTest-" + std::to_string(::getpid()));
  platform::framework::CWinApp app(u"Halcyra\\Devedu");
  app.SetRegistryKey(registryKey);
  {
    reg::ScopedKey key;
    ASSERT_EQ(reg::RegCreateKeyEx(reg::HKEY_CURRENT_USER, app.ProfileKeyPath() + u"\\Settings\\Accelerate Keys",
                                  reg::KEY_ALL_ACCESS, key.put(), nullptr),
              platform::kErrorSuccess);
    reg::RegSetDword(key.get(), u"116", 57600);
    reg::RegSetDword(key.get(), u"117,1", 33401);
    reg::RegSetDword(key.get(), u"118,0", 0);      // a key without a command
    reg::RegSetString(key.get(), u"119", u"57601");  // not a DWORD: skipped
    reg::RegSetDword(key.get(), u"Ctrl+X", 57601);   // no key: skipped
  }
  UAccelerateKeyItems table;
  // Initialize gets no path, so the application and its registry key have to be set up first.
  table.Initialize(false);
  // Five values were written and two are skipped; command 0 still counts as an entry.
  EXPECT_EQ(table.Items().size(), 3u);
  AccelerateKeyItem item;
  EXPECT_TRUE(table.FindByKey(116, 0, item, -1));
  EXPECT_EQ(item.commandId, 57600u);
  EXPECT_FALSE(table.FindByKey(116, 1, item, -1));
  EXPECT_TRUE(table.FindByKey(117, 1, item, -1));
  EXPECT_EQ(item.commandId, 33401u);
  EXPECT_FALSE(table.FindByKey(117, 2, item, -1));  // the left Shift only, not the right one
  EXPECT_TRUE(table.FindByKey(118, 0, item, -1));
  EXPECT_EQ(item.commandId, 0u);
  EXPECT_FALSE(table.FindByKey(119, 0, item, -1));
  // With -1 the whole table is searched. Index 1 limits the lookup to that entry, which is not the
  // one for 116.
  EXPECT_FALSE(table.FindByKey(116, 0, item, 1));  // only the entry asked for
  table.Uninitialize();
  EXPECT_FALSE(table.FindByKey(116, 0, item, -1));

  reg::RegDeleteTree(reg::HKEY_CURRENT_USER, u"Software\\" + registryKey);
  reg::RegDeleteKey(reg::HKEY_CURRENT_USER, u"Software\\" + registryKey);
}

}  // namespace
}  // namespace kdx
