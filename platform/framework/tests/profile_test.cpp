// Profile values and the recent-file list in the user registry hive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_app.h"

namespace platform::framework {
namespace {

class ProfileTest : public ::testing::Test {
 protected:
  void TearDown() override { testing::DeleteRegistryKey(key); }
  // Each test gets its own fixture and so its own key. That keeps the tests apart, and TearDown
  // can delete the key with whatever a test stored.
  const std::u16string key = testing::UniqueRegistryKey("profile");
};

TEST_F(ProfileTest, ValuesRoundTripUnderTheProfileKey) {
  // The backslash in the name makes two levels of keys below the registry key, as the path checked
  // below shows.
  CWinApp app(u"Halcyra\\Devedu");
  EXPECT_EQ(app.GetProfileString(u"Settings", u"Name", u"fallback"), u"fallback");  // no key set yet
  EXPECT_FALSE(app.WriteProfileString(u"Settings", u"Name", u"x"));
  app.SetRegistryKey(key);
  EXPECT_EQ(app.ProfileKeyPath(), u"Software\\" + key + u"\\Halcyra\\Devedu");

  EXPECT_TRUE(app.WriteProfileString(u"Settings", u"Name", u"value"));
  EXPECT_TRUE(app.WriteProfileString(u"", u"TopLevel", u"Yes"));
  // A backslash in a section name nests one section in another. Window State therefore lies below
  // Settings and shares its fate when that is removed.
  EXPECT_TRUE(app.WriteProfileInt(u"Settings\\Window State", u"Minimized Ribbon", 1));
  // Zero in front and 255 at the end: the blob comes back whole only if it is stored by length and
  // not as text.
  const std::vector<std::uint8_t> blob{0, 1, 2, 255};
  EXPECT_TRUE(app.WriteProfileBinary(u"Settings", u"Blob", blob.data(), blob.size()));

  // A second application object with the same name and key reads the values back, so they must
  // come from the registry and not from the first object's memory.
  CWinApp again(u"Halcyra\\Devedu");
  again.SetRegistryKey(key);
  EXPECT_EQ(again.GetProfileString(u"Settings", u"Name"), u"value");
  EXPECT_EQ(again.GetProfileString(u"", u"TopLevel", u"No"), u"Yes");  // an empty section is the key itself
  EXPECT_EQ(again.GetProfileInt(u"Settings\\Window State", u"Minimized Ribbon", 7), 1u);
  EXPECT_EQ(again.GetProfileInt(u"Settings", u"Missing", 7), 7u);
  EXPECT_EQ(again.GetProfileInt(u"Settings", u"Name", 9), 9u);  // a string is no number
  std::vector<std::uint8_t> read;
  EXPECT_TRUE(again.GetProfileBinary(u"Settings", u"Blob", &read));
  EXPECT_EQ(read, blob);
  // The types are kept apart in this direction too: a string is not handed out as binary data.
  EXPECT_FALSE(again.GetProfileBinary(u"Settings", u"Name", &read));

  // The stored value as the registry holds it.
  std::u16string stored;
  // Reads with the registry call itself, so a mistake shared by the profile's writer and reader
  // would show.
  EXPECT_EQ(registry::RegGetString(registry::HKEY_CURRENT_USER, u"Software\\" + key + u"\\Halcyra\\Devedu\\Settings",
                                   u"Name", &stored),
            kErrorSuccess);
  EXPECT_EQ(stored, u"value");

  EXPECT_TRUE(again.WriteProfileString(u"Settings", u"Name", nullptr));  // removes the entry
  EXPECT_EQ(again.GetProfileString(u"Settings", u"Name", u"gone"), u"gone");
  EXPECT_TRUE(again.WriteProfileString(u"Settings", nullptr, nullptr));  // removes the section
  EXPECT_FALSE(again.GetProfileBinary(u"Settings", u"Blob", &read));
  // The nested section went with Settings, so the default comes back. TopLevel sits one level
  // higher and stays.
  EXPECT_EQ(again.GetProfileInt(u"Settings\\Window State", u"Minimized Ribbon", 7), 7u);
  EXPECT_EQ(again.GetProfileString(u"", u"TopLevel"), u"Yes");
}

// Stops at the first empty slot, so the result holds the used entries at the front of the list, in
// order.
std::vector<std::u16string> Entries(const CRecentFileList& list) {
  std::vector<std::u16string> out;
  for (std::size_t i = 0; i < list.GetSize() && !list[i].empty(); ++i) out.push_back(list[i]);
  return out;
}

TEST_F(ProfileTest, RecentFilesKeepEightNewestFirstAcrossARestart) {
  {
    CWinApp app(u"Recent");
    app.SetRegistryKey(key);
    app.LoadStdProfileSettings(8);
    // Nine files go into eight places: job1 drops out, leaving job9 down to job2.
    for (int i = 1; i <= 9; ++i) app.AddToRecentFileList(text::U16("/jobs/job" + std::to_string(i) + ".rvp"));
    app.AddToRecentFileList(u"/jobs/job5.rvp");  // moves up, listed once
    // Leaving the application writes the list to the profile, from where the second application
    // below loads it.
    app.ExitInstance();
  }
  CWinApp app(u"Recent");
  app.SetRegistryKey(key);
  app.LoadStdProfileSettings(8);
  EXPECT_EQ(Entries(*app.m_pRecentFileList),
            (std::vector<std::u16string>{u"/jobs/job5.rvp", u"/jobs/job9.rvp", u"/jobs/job8.rvp", u"/jobs/job7.rvp",
                                         u"/jobs/job6.rvp", u"/jobs/job4.rvp", u"/jobs/job3.rvp", u"/jobs/job2.rvp"}));
  EXPECT_EQ(app.GetProfileString(u"Recent File List", u"File1"), u"/jobs/job5.rvp");
  EXPECT_EQ(app.GetProfileString(u"Recent File List", u"File9", u"none"), u"none");

  // A shorter list written over a longer one leaves no stale entries behind.
  app.m_pRecentFileList->Remove(0);
  // The first removal takes job5 and moves the others up, so this one takes job9. Six entries
  // remain with job8 in front, and the save has to clear the old File7 and File8.
  app.m_pRecentFileList->Remove(0);
  app.SaveStdProfileSettings();
  EXPECT_EQ(app.GetProfileString(u"Recent File List", u"File7", u"none"), u"none");
  EXPECT_EQ(app.GetProfileString(u"Recent File List", u"File1"), u"/jobs/job8.rvp");
}

TEST_F(ProfileTest, ARecentFileThatNoLongerOpensLeavesTheList) {
  testing::ScriptedServices services;
  CWinApp app(u"Recent");
  app.SetRegistryKey(key);
  app.LoadStdProfileSettings(4);
  app.AddToRecentFileList(u"/jobs/a.rvp");
  // Added last, so it stands first in the list, which is the entry that the first recent-file
  // command opens.
  app.AddToRecentFileList(u"/jobs/gone.rvp");
  // No template can open anything: the command drops the entry.
  EXPECT_TRUE(app.OnCmdMsg(ID_FILE_MRU_FILE1, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(Entries(*app.m_pRecentFileList), (std::vector<std::u16string>{u"/jobs/a.rvp"}));
  EXPECT_EQ(services.boxes->Boxes().at(0).text, u"Failed to open document.");
}

}  // namespace
}  // namespace platform::framework
