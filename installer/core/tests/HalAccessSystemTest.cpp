// Special folders, facts of the system, device identification, shortcuts and the target variants.
#include <sys/stat.h>

#include <filesystem>

#include "HalAccessLocal.h"
#include "HalAccessTargets.h"
#include "HalSandbox.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

class HalSystemTest : public HalSandbox {
 protected:
  HalAccessWin32 hal;
  std::string Folder(int csidl) {
    CQvsStringW path;
    return hal.GetSpecialFolderPath(csidl, &path) ? U8(path) : "<none>";
  }
};

TEST_F(HalSystemTest, SpecialFoldersMapOntoXdgFoldersAndTheSystemRoot) {
  const std::string home = Home().string();
  const std::string root = SystemRoot().string();
  // Folders of the user are expected below the home folder and shared ones below the system root.
  // The paths end in a slash, and the comparison is exact, so a missing or doubled separator
  // fails.
  const struct {
    int csidl;
    std::string path;
  } cases[] = {
      {2, home + "/.local/share/applications/"},
      {16, home + "/Desktop/"},
      {5, home + "/Documents/"},
      {26, home + "/.local/share/"},
      {23, root + "/applications/"},
      {25, root + "/common-desktop/"},
      {35, root + "/common-appdata/"},
      {38, root + "/program-files/"},
      {38 | 0x8000, root + "/program-files/"},  // the create flag is not part of the number
      {37, root + "/windows/system32/"},
      {43, root + "/program-files/common-files/"},
      {40, home + "/"},
      {7, home + "/.config/autostart/"},
      {255, "<none>"},
  };
  // The number is added to the message because a failure in a loop would not otherwise say which
  // row it came from.
  for (const auto& c : cases) EXPECT_EQ(Folder(c.csidl), c.path) << c.csidl;

  // The local implementation answers with its program folder whatever the argument says.
  EXPECT_EQ(U8(hal.GetProgramPath(u"ignored")), root + "/program-files/");
  EXPECT_EQ(U8(hal.GetPredefinedInstallPath(true)), root + "/program-files/");
  // Without the machine-wide choice the install goes to the user's data folder, the same path as
  // number 26 in the table.
  EXPECT_EQ(U8(hal.GetPredefinedInstallPath(false)), home + "/.local/share/");
  // The tail keeps its backslash as a literal character, so this text mixes both separators and
  // must not be compared in a normalised form.
  EXPECT_EQ(U8(hal.GetInstallerPath()), root + "/common-appdata/Quorvane\\_QuorvaneSuperInstaller");
  CQvsStringW temp;
  ASSERT_TRUE(hal.GetTempPath(&temp));
  // The user id in the name keeps the temporary folders of different users apart.
  EXPECT_EQ(U8(temp), (Root() / "tmp").string() + "/hal-" + std::to_string(::getuid()) + "/");
}

TEST_F(HalSystemTest, OsVersionIsTheConfiguredWindowsEquivalent) {
  const struct {
    const char* setting;
    bool ok;
    uint32_t major, minor, sp;
  } cases[] = {
      {nullptr, true, 10, 0, 0}, {"6.1", true, 6, 1, 0},  {"5.1.2", true, 5, 1, 2},
      {"10", false, 0, 0, 0},    {"abc", false, 0, 0, 0}, {"6.1.x", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    // The variable is removed for the default case, so that a value set in the surrounding
    // environment cannot answer in its place.
    if (c.setting) SetEnv(kOsVersionVariable, c.setting);
    else UnsetEnv(kOsVersionVariable);
    // All four start with values that are expected in no row. A setting that cannot be read must
    // leave zeros and not the old numbers: "6.1.x" gives 0, 0, 0 although its first two parts are
    // valid, and "10" is refused for lack of a minor number.
    uint32_t major = 9, minor = 9, sp = 9;
    bool server = true;
    EXPECT_EQ(hal.GetOSVersion(&major, &minor, &sp, &server), c.ok) << (c.setting ? c.setting : "default");
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
    EXPECT_EQ(sp, c.sp);
    EXPECT_FALSE(server);
  }
}

// Counts how often the device is identified.
class CountingHal : public HalAccessWin64Target {
 public:
  int calls = 0;
  // Counting works because GetDeviceType reaches this method through virtual dispatch. The
  // identification itself stays with the base class.
  int32_t IdentifyDevice(int32_t* type) override {
    ++calls;
    return HalAccessWin64Target::IdentifyDevice(type);
  }
};

TEST_F(HalSystemTest, DeviceTypeIsIdentifiedOnceAndFromTheFirmwareFamily) {
  CountingHal hal64;
  int32_t type = 0;
  EXPECT_EQ(hal64.GetDeviceType(&type, false), kDeviceConnected);
  EXPECT_EQ(type, kDeviceTypeWin64);
  // The second request without a refresh must be answered from the stored result, so the counter
  // stays at 1.
  EXPECT_EQ(hal64.GetDeviceType(&type, false), kDeviceConnected);
  EXPECT_EQ(hal64.calls, 1);

  const CQvsStringW bios = u"HARDWARE\\DESCRIPTION\\System\\BIOS";
  ASSERT_TRUE(hal64.WriteRegistryStringValue(kHalKeyLocalMachine, bios, 0, u"SystemFamily", u"KT-7400 Rugged", false));
  EXPECT_EQ(hal64.GetDeviceType(&type, false), kDeviceConnected);
  EXPECT_EQ(type, kDeviceTypeWin64);  // from the cache
  // Passing true drops the stored result and identifies again, which is when the new registry
  // value takes effect.
  hal64.GetDeviceType(&type, true);
  EXPECT_EQ(type, kDeviceTypeTabletController);
  EXPECT_EQ(hal64.calls, 2);
  // The model number now stands behind another word. The type falls back to the plain 64-bit one,
  // so the family name has to begin with the number and not merely contain it.
  ASSERT_TRUE(hal64.WriteRegistryStringValue(kHalKeyLocalMachine, bios, 0, u"SystemFamily", u"Model KT-7400", false));
  hal64.GetDeviceType(&type, true);
  EXPECT_EQ(type, kDeviceTypeWin64);

  int32_t local = 0;
  EXPECT_EQ(hal.IdentifyDevice(&local), kDeviceConnected);
  // The local answer depends on the machine that runs the test, so the expected value is derived
  // and not fixed.
  EXPECT_EQ(local, hal.Is64bitOS() ? kDeviceTypeWin64 : kDeviceTypeWin32);
  EXPECT_FALSE(hal.IsRemote());
  EXPECT_TRUE(hal.Reconnect());
}

TEST_F(HalSystemTest, DrivesAndStoreInformation) {
  CQvsStringArray drives;
  // An old entry shows that the list is replaced: were it appended to, "stale" would still be
  // first.
  drives.Add(u"stale");
  const int count = hal.GetDrives(&drives);
  ASSERT_GE(count, 1);
  EXPECT_EQ(static_cast<size_t>(count), drives.size());
  EXPECT_EQ(U8(drives[0]), "/");
  uint64_t total = 0, free = 0;
  ASSERT_TRUE(hal.GetStoreInformation(W(Work()), &total, &free));
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_FALSE(hal.GetStoreInformation(W(Work() / "missing"), &total, &free));
}

TEST_F(HalSystemTest, ShortcutsAreDesktopEntriesWhereTheLinksWouldGo) {
  // Blank, dollar sign and double quotes each need care in the Exec line of a desktop entry, so
  // one name covers them together.
  const fs::path tool = Work() / "my $tool \"x\"";
  testsupport::WriteFile(tool, "#!/bin/true\n");
  ::chmod(tool.c_str(), 0755);
  // Unlike the tool above, this file is not made executable here. It is expected to become an
  // entry of type Link with a URL, and the tool one of type Application with an Exec line.
  testsupport::WriteFile(Work() / "read me.txt", "text");
  // The backslash in the menu group separates folders, so the entry ends up in Quorvane/Halcyra
  // below the user's applications folder.
  ShortcutLink program{kLinkPosStartMenu, u"My Tool", u"", u"Quorvane\\Halcyra", u""};
  ShortcutLink document{kLinkPosStartMenu, u"Read Me", u"", u"Quorvane\\Halcyra", u""};
  ShortcutLink desktop{kLinkPosDesktop, u"Tool", u"", u"", u""};

  EXPECT_FALSE(hal.CreateShortcut(program, false, W(Work() / "missing")));
  ASSERT_TRUE(hal.CreateShortcut(program, false, W(tool)));
  ASSERT_TRUE(hal.CreateShortcut(document, false, W(Work() / "read me.txt")));
  // True selects the desktop shared by all users, so the entry is looked for below the system root
  // and not below the home folder.
  ASSERT_TRUE(hal.CreateShortcut(desktop, true, W(tool)));
  const fs::path menu = Home() / ".local/share/applications/Quorvane/Halcyra";
  const std::string entry = testsupport::ReadFile(menu / "My Tool.desktop");
  EXPECT_NE(entry.find("Type=Application\n"), std::string::npos) << entry;
  // Two layers of escaping meet here. Quoting the argument puts a backslash before the dollar sign
  // and the inner quotes, and the string rules of the file format then double that backslash. In
  // the file, $tool therefore reads \\$tool.
  EXPECT_NE(entry.find("Exec=\"" + Work().string() + "/my \\\\$tool \\\\\"x\\\\\"\"\n"), std::string::npos)
      << entry;
  const std::string link = testsupport::ReadFile(menu / "Read Me.desktop");
  EXPECT_NE(link.find("Type=Link\n"), std::string::npos) << link;
  EXPECT_NE(link.find("read%20me.txt"), std::string::npos) << link;
  EXPECT_TRUE(fs::exists(SystemRoot() / "common-desktop" / "Tool.desktop"));

  // GLib's desktop-entry reader finds the program, with its quoting undone, and the document.
  testsupport::SaveArtifact(menu / "My Tool.desktop");
  // get_commandline undoes the outer layer and shell_parse_argv the inner one, which must give
  // back the exact file name. filename_from_uri does the same for the %20 in the document's URL.
  const auto py = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import sys, gi; gi.require_version('Gio', '2.0'); from gi.repository import Gio, GLib\n"
       "app = Gio.DesktopAppInfo.new_from_filename(sys.argv[1])\n"
       "print(app.get_name()); print(GLib.shell_parse_argv(app.get_commandline())[1][0])\n"
       "k = GLib.KeyFile(); k.load_from_file(sys.argv[2], GLib.KeyFileFlags.NONE)\n"
       "print(k.get_string('Desktop Entry', 'Type')); print(GLib.filename_from_uri(k.get_string('Desktop Entry', 'URL'))[0])",
       (menu / "My Tool.desktop").string(), (menu / "Read Me.desktop").string()});
  ASSERT_EQ(py.exit_code, 0) << py.output;
  EXPECT_EQ(py.output, "My Tool\n" + tool.string() + "\nLink\n" + (Work() / "read me.txt").string() + "\n");

  // Names that would leave their folder are refused.
  ShortcutLink evil{kLinkPosDesktop, u"../../escape", u"", u"", u""};
  EXPECT_FALSE(hal.CreateShortcut(evil, false, W(tool)));
  // The folder is checked as well as the name, and with Windows separators, because the
  // backslashes become folder borders.
  ShortcutLink evilFolder{kLinkPosStartMenu, u"x", u"", u"..\\..", u""};
  EXPECT_FALSE(hal.CreateShortcut(evilFolder, false, W(tool)));

  // The start-menu folder goes with its last entry only.
  EXPECT_TRUE(hal.DeleteShortcut(program, false));
  // The document's entry is still in the folder, so removing the folder now would take a shortcut
  // that nobody asked to delete.
  EXPECT_TRUE(fs::exists(menu));
  EXPECT_TRUE(hal.DeleteShortcut(document, false));
  EXPECT_FALSE(fs::exists(menu));
  // Deleting a shortcut that is already gone is reported as a failure.
  EXPECT_FALSE(hal.DeleteShortcut(document, false));
  EXPECT_TRUE(hal.DeleteShortcut(desktop, true));
  EXPECT_FALSE(fs::exists(SystemRoot() / "common-desktop" / "Tool.desktop"));
}

TEST_F(HalSystemTest, DeviceStandInIsOnePrivateFolderForEveryRun) {
  const fs::path temp = Root() / "tmp" / ("hal-" + std::to_string(::getuid()));
  HalAccessWinForDevice device;
  HalAccessWinForDevice other;
  // The storage name has no influence on the result; the empty argument below gives the same
  // folder.
  const std::string program = U8(device.GetProgramPath(u"\\Storage Card"));
  const std::string folder = U8(device.GetDeviceFolder());
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(program, folder + "/Program Files");
  EXPECT_EQ(U8(device.GetProgramPath(u"")), program);
  EXPECT_EQ(U8(other.GetDeviceFolder()), folder);  // a later run finds the same device
  EXPECT_EQ(fs::path(folder), temp / "device");
  struct stat st{};
  // lstat looks at the folder entry itself. With stat a link to a private folder would pass as
  // well.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link or a folder open to others planted in its place is refused and left as it is.
  fs::remove(folder);
  fs::create_directories(Root() / "elsewhere");
  fs::create_directory_symlink(Root() / "elsewhere", folder);
  // A new object is needed because the first two have already accepted the folder while it was
  // private.
  HalAccessWinForDevice linked;
  EXPECT_TRUE(linked.GetDeviceFolder().IsEmpty());
  EXPECT_TRUE(linked.GetProgramPath(u"").IsEmpty());
  CQvsStringW none;
  EXPECT_FALSE(linked.GetSpecialFolderPath(kCsidlProgramFiles, &none));
  EXPECT_TRUE(fs::is_symlink(folder));
  // Nothing may have been written through the link, so its target has to be as empty as it was
  // made.
  EXPECT_TRUE(fs::is_empty(Root() / "elsewhere"));
  // Removes the link and not the folder it points to.
  fs::remove(folder);
  fs::create_directory(folder);
  // Set explicitly because the umask would normally take rights away from a newly created folder.
  fs::permissions(folder, fs::perms::all);
  HalAccessWinForDevice open;
  EXPECT_TRUE(open.GetDeviceFolder().IsEmpty());
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::all);

  // A run that found the folder private writes nothing into it once it is open to others; private
  // again, it is used.
  ShortcutLink shortcut{kLinkPosDesktop, u"Tool", u"", u"", u""};
  // device accepted the folder earlier, so this fails only if the rights are looked at again at
  // the time of writing. Remembering the first answer would not be enough.
  EXPECT_FALSE(device.CreateShortcut(shortcut, false, W(Work() / "missing")));
  fs::permissions(folder, fs::perms::owner_all);
  // The target does not exist, yet the call succeeds, while the local implementation refuses a
  // missing target. This also shows that the failure just above came from the folder's rights.
  EXPECT_TRUE(device.CreateShortcut(shortcut, false, W(Work() / "missing")));
  EXPECT_TRUE(device.DeleteShortcut(shortcut, false));
  // The device's desktop must not end up on the desktop of the user who runs the program.
  EXPECT_FALSE(fs::exists(Home() / "Desktop"));
}

TEST_F(HalSystemTest, SixtyFourBitTargetReadsItsProgramFoldersFromTheRegistry) {
  HalAccessWin64Target target;
  EXPECT_TRUE(target.Is64bitOS());
  CQvsStringW path;
  // Without the registry values the local folders answer.
  ASSERT_TRUE(target.GetSpecialFolderPath(kCsidlProgramFiles, &path));
  // The local fallback ends in a slash while a value from the registry is handed on as it was
  // stored, so callers cannot rely on a trailing separator.
  EXPECT_EQ(U8(path), SystemRoot().string() + "/program-files/");

  const CQvsStringW key = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  // Written to the 64-bit view because that is where the target looks; the last check shows that
  // the 32-bit view does not see it.
  ASSERT_TRUE(target.WriteRegistryStringValue(kHalKeyLocalMachine, key, kRegViewForce64, u"ProgramFilesDir",
                                              W(SystemRoot() / "pf64"), false));
  ASSERT_TRUE(target.WriteRegistryStringValue(kHalKeyLocalMachine, key, kRegViewForce64, u"CommonFilesDir",
                                              W(SystemRoot() / "pf64" / "Common"), false));
  ASSERT_TRUE(target.GetSpecialFolderPath(kCsidlProgramFiles, &path));
  EXPECT_EQ(U8(path), (SystemRoot() / "pf64").string());  // no separator appended
  ASSERT_TRUE(target.GetSpecialFolderPath(kCsidlProgramFilesCommon, &path));
  EXPECT_EQ(U8(path), (SystemRoot() / "pf64" / "Common").string());
  // Only the program folders were given registry values. Other numbers such as this one still get
  // the local answer.
  ASSERT_TRUE(target.GetSpecialFolderPath(kCsidlAppData, &path));
  EXPECT_EQ(U8(path), Home().string() + "/.local/share/");
  // The machine-wide install path follows the registry value too, and the per-user one is not
  // affected by it.
  EXPECT_EQ(U8(target.GetPredefinedInstallPath(true)), (SystemRoot() / "pf64").string());
  EXPECT_EQ(U8(target.GetPredefinedInstallPath(false)), Home().string() + "/.local/share/");
  // The 32-bit view does not hold the 64-bit folder.
  CQvsStringW text;
  EXPECT_FALSE(target.ReadRegistryStringValue(kHalKeyLocalMachine, key, kRegViewForce32, u"ProgramFilesDir", &text));
}

}  // namespace
